// The running room's per-step layer animation, its legacy backgrounds' scrolling, the legacy tile
// array and the room's sequence-instance and effect-layer id lists.
#include "room/legacy_backgrounds.h"

#include <cmath>
#include <cstring>
#include "datafile/header.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "platform/memory_manager.h"
#include "platform/timing.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/tilemap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

LayerSequenceSpriteHook g_pfnAnimateSequenceSprite = nullptr;

// Gives 0 when the index has no sprite; WrapImage then leaves any index unchanged, since adding or
// subtracting 0 frames does nothing.
int _GetSpriteFrames(int index)
{
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return 0;
    if (sprite->m_kind != SPRITE_KIND_SKELETON) return sprite->m_numb;
    // No skeleton runtime yet: a skeleton sprite has no skeleton data to count.
    return 1;
}

namespace {

// One correction per step: an index a whole count out of range stays out until the next step.
float WrapImage(float index, int frames)
{
    // With 4 frames, 4.5 becomes 0.5 and -0.5 becomes 3.5, but 9 becomes 5 and stays out of range
    // for this step.
    const float n = float(frames);
    if (index >= n) return index - n;
    if (index < 0.0f) return index + n;
    return index;
}

void AnimateBackground(CLayerBackgroundElement* e, double fps)
{
    CBackQS2* b = e->m_pBackground;
    if (b == nullptr) return;
    // Type 1 adds imageSpeed unchanged each step; any other type divides it by the frame rate,
    // e.g. speed 30 at 60 fps adds 0.5. A zero fps skips the division and leaves the index only
    // wrapped.
    if (b->playbackSpeedType == 1)
        b->imageIndex += b->imageSpeed;
    else if (fps != 0.0)
        b->imageIndex += float(b->imageSpeed / fps);
    b->imageIndex = WrapImage(b->imageIndex, _GetSpriteFrames(b->index));
}

void AnimateSprite(CLayerSpriteElement* e, double fps)
{
    CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    // A sprite with a sequence is advanced only by the hook, and the early return also skips the
    // wrap below.
    if (sprite != nullptr && sprite->m_sequence != nullptr) {
        if (g_pfnAnimateSequenceSprite != nullptr) g_pfnAnimateSequenceSprite(e, sprite, fps);
        return;
    }
    if (sprite != nullptr && fps != 0.0) {
        // A per-game-frame speed divides by 1, any other by fps: playback 15, element speed 1 and
        // 30 fps add 0.5 a step. Because of the fps test above, even per-game-frame sprites stand
        // still when fps is 0.
        const double rate = sprite->m_playbackspeedtype == SPRITE_SPEED_PER_GAME_FRAME ? 1.0 : fps;
        e->m_imageIndex += float(sprite->m_playbackspeed / rate * e->m_imageSpeed);
    }
    // Runs even when nothing was added, so an index set out of range elsewhere is still pulled
    // back.
    e->m_imageIndex = WrapImage(e->m_imageIndex, _GetSpriteFrames(e->m_spriteIndex));
}

void AnimateTilemap(CLayerTilemapElement* e, double fps)
{
    Tileset tileset;
    if (!Tileset_Get(e->m_backgroundIndex, &tileset)) return;
    // A tileset without animation (no frame length or frames) has nothing to advance.
    if (tileset.frameLengthUs <= 0 || tileset.framesPerTile <= 0 || fps == 0.0) return;
    e->m_animationFrame = Tilemap_NextFrame(e->m_animationFrame, tileset, fps);
}

void AnimateLayer(CLayer* layer, double fps)
{
    // Offsets scroll every step, before the animated-count test, so layers without animated
    // elements still move.
    layer->m_xoffset += layer->m_hspeed;
    layer->m_yoffset += layer->m_vspeed;
    // A count of 0 skips walking the element list.
    if (layer->m_elements.m_animatedCount == 0) return;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        switch (e->m_type) {
        case eLayerElementType_Background:
            AnimateBackground(static_cast<CLayerBackgroundElement*>(e), fps);
            break;
        case eLayerElementType_Instance: {
            // Deactivated instances' elements sit at the tail: nothing after them animates.
            const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            // Returns rather than breaks: the walk over the whole layer ends at the first
            // deactivated instance.
            if (inst != nullptr && (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) return;
            break;
        }
        case eLayerElementType_Sprite:
            AnimateSprite(static_cast<CLayerSpriteElement*>(e), fps);
            break;
        case eLayerElementType_Tilemap:
            AnimateTilemap(static_cast<CLayerTilemapElement*>(e), fps);
            break;
        default:
            break;
        }
    }
}

// The tile's box, each axis ordered.
void TileBox(const RTile& t, float* x0, float* y0, float* x1, float* y1)
{
    // A negative scale puts the far edge before the origin, hence the ordering: x 10, w 16, xscale
    // -1 gives 10 and -6, so x0 -6 and x1 10.
    const float ax = t.x, bx = t.x + float(t.w) * t.xscale;
    const float ay = t.y, by = t.y + float(t.h) * t.yscale;
    *x0 = ax < bx ? ax : bx;
    *x1 = ax < bx ? bx : ax;
    *y0 = ay < by ? ay : by;
    *y1 = ay < by ? by : ay;
}

bool TileUnder(const RTile& t, float px, float py)
{
    float x0, y0, x1, y1;
    TileBox(t, &x0, &y0, &x1, &y1);
    // Half-open box: a point on the left or top edge is inside, one on the right or bottom edge is
    // not.
    return x0 <= px && px < x1 && y0 <= py && py < y1;
}

void AppendId(CRoomIdList& list, int id)
{
    if (list.m_Count == list.m_Capacity) {
        // Capacity goes 0, 1, 2, 4 and so on; the existing ids are kept across the reallocation.
        const int capacity = list.m_Capacity == 0 ? 1 : list.m_Capacity * 2;
        list.m_pData = static_cast<int32_t*>(
            MemoryManager::ReAlloc(list.m_pData, sizeof(int32_t) * size_t(capacity), __FILE__, __LINE__, false));
        list.m_Capacity = capacity;
    }
    list.m_pData[list.m_Count++] = id;
}

void RemoveId(CRoomIdList& list, int id)
{
    for (int i = 0; i < list.m_Count; ++i) {
        if (list.m_pData[i] != id) continue;
        // Swaps the last id into the hole, so order is not kept; only the first match is removed
        // and a missing id does nothing.
        list.m_pData[i] = list.m_pData[list.m_Count - 1];
        --list.m_Count;
        return;
    }
}

}  // namespace

void CRoom::UpdateLayers()
{
    // Nothing animates unless g_isOstrel is set; the frame rate is read afresh for each layer.
    if (!g_isOstrel) return;
    for (CLayer* layer = m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        AnimateLayer(layer, g_GameTimer.GetFPS());
}

void CRoom::ScrollBackground()
{
    for (CBackQS* b : m_pBackgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

// ---- Legacy tiles ----

int CRoom::AddTile(const RTile* tile)
{
    if (m_numTiles >= m_TilesCapacity) {
        // Grows to ten past the current count, e.g. from 0 to 10, rather than doubling.
        const int capacity = m_numTiles + 10;
        m_pTiles = static_cast<RTile*>(
            MemoryManager::ReAlloc(m_pTiles, sizeof(RTile) * size_t(capacity), __FILE__, __LINE__, false));
        m_TilesCapacity = capacity;
    }
    RTile& t = m_pTiles[m_numTiles];
    t = *tile;
    // Ids come from the room-wide maximum plus one, so each new tile's id is above every earlier
    // one; the returned value is an array index, which later deletions shift.
    t.id = Room_Get_maxtileid() + 1;
    Room_Set_maxtileid(t.id);
    m_lastTile = m_numTiles++;
    return m_lastTile;
}

int CRoom::FindTile(int id)
{
    // The cached index is bounds-checked and its id compared, because deletions shift tiles and
    // can leave it stale or past the end.
    if (m_lastTile >= 0 && m_lastTile < m_numTiles && m_pTiles[m_lastTile].id == id) return m_lastTile;
    for (int i = 0; i < m_numTiles; ++i) {
        if (m_pTiles[i].id != id) continue;
        m_lastTile = i;
        return i;
    }
    return -1;
}

namespace {

// Keeps the tiles `keep` accepts, in order; the array goes when none remains.
template <typename Keep> void FilterTiles(CRoom* room, Keep keep)
{
    // Compacts in place in one pass, keeping the order of the tiles kept.
    int n = 0;
    for (int i = 0; i < room->m_numTiles; ++i)
        if (keep(room->m_pTiles[i])) room->m_pTiles[n++] = room->m_pTiles[i];
    room->m_numTiles = n;
    if (n == 0) room->ClearTiles();
}

}  // namespace

void CRoom::DeleteTile(int index)
{
    if (index < 0 || index >= m_numTiles) return;
    // m_lastTile is not adjusted here; FindTile checks the id at it before using it.
    std::memmove(m_pTiles + index, m_pTiles + index + 1, sizeof(RTile) * size_t(m_numTiles - index - 1));
    if (--m_numTiles == 0) ClearTiles();
}

void CRoom::ClearTiles()
{
    MemoryManager::Free(m_pTiles);
    m_pTiles = nullptr;
    m_numTiles = 0;
    m_TilesCapacity = 0;
    m_lastTile = -1;
}

void CRoom::SortTiles()
{
    // In order means no tile is deeper than the one before it, i.e. descending depth; the sort
    // runs only when that fails.
    bool sorted = true;
    for (int i = 1; i < m_numTiles && sorted; ++i) sorted = !(m_pTiles[i].depth > m_pTiles[i - 1].depth);
    if (sorted) return;
    for (int i = 1; i < m_numTiles; ++i) {
        const RTile t = m_pTiles[i];
        int j = i;
        // Stable insertion sort by descending depth: depths 5, 10, 3 become 10, 5, 3, and equal
        // depths keep their order.
        for (; j > 0 && m_pTiles[j - 1].depth < t.depth; --j) m_pTiles[j] = m_pTiles[j - 1];
        m_pTiles[j] = t;
    }
}

void CRoom::HideTilesDepth(float depth)
{
    for (int i = 0; i < m_numTiles; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = false;
}

void CRoom::ShowTilesDepth(float depth)
{
    for (int i = 0; i < m_numTiles; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = true;
}

void CRoom::DeleteTilesDepth(float depth)
{
    FilterTiles(this, [depth](const RTile& t) { return t.depth != depth; });
}

void CRoom::ShiftTilesDepth(float depth, float dx, float dy)
{
    for (int i = 0; i < m_numTiles; ++i) {
        if (m_pTiles[i].depth != depth) continue;
        m_pTiles[i].x += dx;
        m_pTiles[i].y += dy;
    }
}

int CRoom::FindTileAtDepth(float depth, float x, float y)
{
    // Among tiles under the point, picks the one whose box centre is nearest; on a tie the earlier
    // tile stays. Gives -1 when none covers it.
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < m_numTiles; ++i) {
        const RTile& t = m_pTiles[i];
        if (t.depth != depth || !TileUnder(t, x, y)) continue;
        float x0, y0, x1, y1;
        TileBox(t, &x0, &y0, &x1, &y1);
        const float dx = (x0 + x1) * 0.5f - x, dy = (y0 + y1) * 0.5f - y;
        const float d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void CRoom::DeleteTilesAtDepth(float depth, float x, float y)
{
    // Removes every tile at that depth covering the point, not only the nearest one.
    FilterTiles(this, [=](const RTile& t) { return !(t.depth == depth && TileUnder(t, x, y)); });
}

void CRoom::ChangeTilesDepth(float from, float to)
{
    for (int i = 0; i < m_numTiles; ++i)
        if (m_pTiles[i].depth == from) m_pTiles[i].depth = to;
}

// ---- Id lists ----

void CRoom::AddSeqInstance(int id)
{
    AppendId(m_SeqInstances, id);
}

void CRoom::RemoveSeqInstance(int id)
{
    RemoveId(m_SeqInstances, id);
}

void CRoom::AddEffectLayerID(int id)
{
    // Effect layer ids are kept unique; sequence instance ids are appended without that check.
    for (int i = 0; i < m_EffectLayerIDs.m_Count; ++i)
        if (m_EffectLayerIDs.m_pData[i] == id) return;
    AppendId(m_EffectLayerIDs, id);
}

void CRoom::RemoveEffectLayerID(int id)
{
    RemoveId(m_EffectLayerIDs, id);
}

void CRoom::ClearEffectLayerIDs()
{
    // Keeps the allocated storage for later appends.
    m_EffectLayerIDs.m_Count = 0;
}

void ChangeInstanceDepths()
{
    // Moves each queued instance to a layer of its new depth in the running room, then empties the
    // queue.
    for (int32_t i = 0; i < g_InstanceChangeDepth.m_Count; ++i)
        CLayerManager::ChangeInstanceDepth(Run_Room, g_InstanceChangeDepth.m_pArray[i]);
    g_InstanceChangeDepth.Clear();
}
