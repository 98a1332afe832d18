// The room and layer records of the game-state save. Reading trusts no count: each is judged
// against the bytes left, so a damaged save is refused instead of building a room that later
// reads out of bounds. Asset indices are kept as read: scripts can set missing ones too, and
// whoever draws an element looks its asset up.
#include <string>
#include <unordered_set>
#include "buffer/buffer.h"
#include "buffer/save_stream.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/conversions.h"
#include "value/gc_containers.h"

namespace {

// Element names live as long as the process, as the data file's names do: elements never free
// their names.
const char* InternName(char* text)
{
    static std::unordered_set<std::string> names;
    if (text == nullptr) return nullptr;
    const char* kept = names.insert(text).first->c_str();
    MemoryManager::Free(text);
    return kept;
}

// -1 for a method (or any object), else the value as a 32-bit integer.
int32_t SavedScript(const RValue& v)
{
    return KIND_RValue(&v) == VALUE_OBJECT ? -1 : INT32_RValue(&v);
}

int32_t SavedEffect(const RValue& v)
{
    const uint32_t kind = KIND_RValue(&v);
    return kind == VALUE_OBJECT || kind == VALUE_UNDEFINED ? -1 : INT32_RValue(&v);
}

void WriteBackground(SaveWriter& w, const CBackQS& b)
{
    w.Bool(b.visible);
    w.Bool(b.foreground);
    w.S32(b.index);
    w.F32(b.x);
    w.F32(b.y);
    w.Bool(b.htiled);
    w.Bool(b.vtiled);
    for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale}) w.F32(f);
    w.S32(b.blend);
    w.F32(b.alpha);
}

void ReadBackground(SaveReader& r, CBackQS& b)
{
    b.visible = r.Bool();
    b.foreground = r.Bool();
    b.index = r.S32();
    b.x = r.F32();
    b.y = r.F32();
    b.htiled = r.Bool();
    b.vtiled = r.Bool();
    for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) *f = r.F32();
    b.blend = r.S32();
    b.alpha = r.F32();
}

void WriteView(SaveWriter& w, const CViewQS& v)
{
    w.Bool(v.visible);
    for (float f : {v.xview, v.yview, v.wview, v.hview}) w.S32(static_cast<int32_t>(f));
    for (int32_t n : {v.xport, v.yport, v.wport, v.hport}) w.S32(n);
    w.F32(v.angle);
    for (int32_t n : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.camera}) w.S32(n);
}

void ReadView(SaveReader& r, CViewQS& v)
{
    v.visible = r.Bool();
    for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = static_cast<float>(r.S32());
    for (int32_t* n : {&v.xport, &v.yport, &v.wport, &v.hport}) *n = r.S32();
    v.angle = r.F32();
    for (int32_t* n : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.camera}) *n = r.S32();
}

void WriteTile(SaveWriter& w, const RTile& t)
{
    w.F32(t.x);
    w.F32(t.y);
    for (int32_t n : {t.index, t.xo, t.yo, t.w, t.h}) w.S32(n);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(t.blend);
    w.F32(t.alpha);
    w.Bool(t.visible);
}

RTile ReadTile(SaveReader& r)
{
    RTile t{};
    t.x = r.F32();
    t.y = r.F32();
    for (int32_t* n : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) *n = r.S32();
    t.depth = r.F32();
    t.id = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = r.S32();
    t.alpha = r.F32();
    t.visible = r.Bool();
    return t;
}

// Smallest byte counts of the records, for judging counts against what is left.
constexpr int kLayerRecordBytes = 4 * 17;
constexpr int kBackgroundRecordBytes = 4 * 13;
constexpr int kTilemapRecordBytes = 4 * 8 + 1;
constexpr int kSpriteRecordBytes = 4 * 10;
constexpr int kTileRecordBytes = 4 * 13;
constexpr int kInstanceRecordBytes = 4 * 47;
constexpr int kRoomTileBytes = 4 * 14;

template <typename T> T* Attach(CRoom* room, CLayer* layer, T* element)
{
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
    return element;
}

// Instances of one list: new instances of the dummy object, read, registered with the collector
// and appended. Nothing enters the id map or the object lists here.
bool ReadInstances(SaveReader& r, CRoom* room, LinkedList<CInstance>& list, bool deactivated)
{
    const int32_t count = r.Count("instance", kInstanceRecordBytes);
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        CInstance* instance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        if (!instance->DeSerialise(r, false)) break;
        AddGlobalObject(instance);
        list.Append(instance);
        if (deactivated) instance->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
    }
    (void)room;
    return r.Ok();
}

}  // namespace

void CLayer::Serialize(IBuffer* buffer)
{
    SaveWriter w(buffer);
    w.S32(m_id);
    w.Text(m_pName);
    w.S32(m_depth);
    for (float f : {m_xoffset, m_yoffset, m_hspeed, m_vspeed}) w.F32(f);
    w.Bool(m_visible);
    w.Bool(m_dynamic);
    w.S32(SavedScript(m_beginScript));
    w.S32(SavedScript(m_endScript));
    w.S32(SavedEffect(m_effect));
    w.S32(m_shaderID);
    int counts[4] = {0, 0, 0, 0};
    const int32_t kinds[4] = {eLayerElementType_Background, eLayerElementType_Tilemap, eLayerElementType_Sprite,
                              eLayerElementType_Tile};
    for (const CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        for (int k = 0; k < 4; ++k) {
            const bool hasRecord = e->m_type != eLayerElementType_Background ||
                                   static_cast<const CLayerBackgroundElement*>(e)->m_pBackground != nullptr;
            if (e->m_type == kinds[k] && hasRecord) ++counts[k];
        }
    }
    for (int k = 0; k < 4; ++k) {
        w.S32(counts[k]);
        for (const CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            if (e->m_type != kinds[k]) continue;
            switch (e->m_type) {
            case eLayerElementType_Background: {
                const CBackQS2* b = static_cast<const CLayerBackgroundElement*>(e)->m_pBackground;
                if (b == nullptr) break;
                w.Bool(b->visible);
                w.Bool(b->foreground);
                w.S32(b->index);
                w.Bool(b->htiled);
                w.Bool(b->vtiled);
                w.F32(b->xscale);
                w.F32(b->yscale);
                w.Bool(b->stretch);
                w.S32(static_cast<int32_t>(b->blend));
                w.F32(b->alpha);
                w.F32(b->imageIndex);
                w.F32(b->imageSpeed);
                w.S32(b->playbackSpeedType);
                break;
            }
            case eLayerElementType_Tilemap: {
                const auto* t = static_cast<const CLayerTilemapElement*>(e);
                w.S32(t->m_backgroundIndex);
                w.Text(t->m_pName);
                w.F32(t->m_x);
                w.F32(t->m_y);
                w.S32(t->m_mapWidth);
                w.S32(t->m_mapHeight);
                w.F32(t->m_animationFrame);
                const int64_t cells = int64_t(t->m_mapWidth) * t->m_mapHeight;
                for (int64_t c = 0; c < cells; ++c) w.U32(t->m_pTiles != nullptr ? t->m_pTiles[c] : 0u);
                w.U32(t->m_tiledataMask);
                break;
            }
            case eLayerElementType_Sprite: {
                const auto* s = static_cast<const CLayerSpriteElement*>(e);
                w.S32(s->m_spriteIndex);
                w.F32(s->m_imageSpeed);
                w.S32(s->m_playbackspeedtype);
                for (float f : {s->m_imageScaleX, s->m_imageScaleY, s->m_imageAngle}) w.F32(f);
                w.U32(s->m_imageBlend);
                for (float f : {s->m_imageAlpha, s->m_x, s->m_y}) w.F32(f);
                break;
            }
            case eLayerElementType_Tile: {
                const auto* t = static_cast<const CLayerTileElement*>(e);
                w.Bool(t->m_visible);
                w.S32(t->m_index);
                w.F32(t->m_x);
                w.F32(t->m_y);
                w.S32(t->m_w);
                w.S32(t->m_h);
                for (float f : {t->m_xscale, t->m_yscale, t->m_spare}) w.F32(f);
                w.U32(t->m_blend);
                w.F32(t->m_alpha);
                w.S32(t->m_xo);
                w.S32(t->m_yo);
                break;
            }
            default:
                break;
            }
        }
    }
}

bool CLayerManager::DeSerializeLayer(CRoom* room, SaveReader& r)
{
    if (room == nullptr) return false;
    const int32_t id = r.S32();
    char* name = r.Text();
    const int32_t depth = r.S32();
    float offsets[4];
    for (float& f : offsets) f = r.F32();
    const bool visible = r.Bool();
    const bool dynamic = r.Bool();
    const int32_t begin = r.S32();
    const int32_t end = r.S32();
    const int32_t effect = r.S32();
    const int32_t shader = r.S32();
    if (!r.Ok()) {
        MemoryManager::Free(name);
        return false;
    }
    CLayer* layer = m_LayerPool.GetFromPool();
    layer->m_id = id;
    layer->m_pName = name;
    layer->m_depth = depth;
    layer->m_xoffset = offsets[0];
    layer->m_yoffset = offsets[1];
    layer->m_hspeed = offsets[2];
    layer->m_vspeed = offsets[3];
    layer->m_visible = visible;
    layer->m_dynamic = dynamic;
    const RValue beginValue = RealRValue(begin), endValue = RealRValue(end);
    Layer_StoreValue(layer, &layer->m_beginScript, &beginValue);
    Layer_StoreValue(layer, &layer->m_endScript, &endValue);
    RValue effectValue;
    effectValue.v64 = 0;
    effectValue.v32 = effect;
    effectValue.flags = 0;
    effectValue.kind = VALUE_INT32;
    Layer_StoreValue(layer, &layer->m_effect, &effectValue);
    layer->m_shaderID = shader;
    // Linked at once, so the room frees it with its other layers whatever happens below.
    InsertLayerIntoActiveList(room, layer);

    const int32_t backgrounds = r.Count("background element", kBackgroundRecordBytes);
    for (int32_t i = 0; i < backgrounds && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewBackgroundElement());
        e->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
        CBackQS2& b = *e->m_pBackground;
        b.visible = r.Bool();
        b.foreground = r.Bool();
        b.index = r.S32();
        b.htiled = r.Bool();
        b.vtiled = r.Bool();
        b.xscale = r.F32();
        b.yscale = r.F32();
        b.stretch = r.Bool();
        b.blend = static_cast<uint32_t>(r.S32());
        b.alpha = r.F32();
        b.imageIndex = r.F32();
        b.imageSpeed = r.F32();
        b.playbackSpeedType = r.S32();
    }
    const int32_t tilemaps = r.Count("tilemap element", kTilemapRecordBytes);
    for (int32_t i = 0; i < tilemaps && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewTilemapElement());
        e->m_backgroundIndex = r.S32();
        e->m_pName = InternName(r.Text());
        e->m_x = r.F32();
        e->m_y = r.F32();
        const int32_t width = r.S32();
        const int32_t height = r.S32();
        e->m_animationFrame = r.F32();
        if (!r.Ok()) break;
        if (width < 0 || height < 0 || int64_t(width) * height * 4 > r.Remaining()) {
            r.Fail("tilemap of " + std::to_string(width) + " x " + std::to_string(height) + " cells is beyond the data");
            break;
        }
        e->m_mapWidth = width;
        e->m_mapHeight = height;
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (cells > 0) e->m_pTiles = static_cast<uint32_t*>(VX_MM_ALLOC(cells * 4, true));
        for (size_t c = 0; c < cells && r.Ok(); ++c) e->m_pTiles[c] = r.U32();
        e->m_tiledataMask = r.U32();
    }
    const int32_t sprites = r.Count("sprite element", kSpriteRecordBytes);
    for (int32_t i = 0; i < sprites && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewSpriteElement());
        e->m_spriteIndex = r.S32();
        e->m_imageSpeed = r.F32();
        e->m_playbackspeedtype = r.S32();
        for (float* f : {&e->m_imageScaleX, &e->m_imageScaleY, &e->m_imageAngle}) *f = r.F32();
        e->m_imageBlend = static_cast<uint32_t>(r.S32());
        for (float* f : {&e->m_imageAlpha, &e->m_x, &e->m_y}) *f = r.F32();
    }
    const int32_t tiles = r.Count("tile element", kTileRecordBytes);
    for (int32_t i = 0; i < tiles && r.Ok(); ++i) {
        auto* e = Attach(room, layer, GetNewTileElement());
        e->m_visible = r.Bool();
        e->m_index = r.S32();
        e->m_x = r.F32();
        e->m_y = r.F32();
        e->m_w = r.S32();
        e->m_h = r.S32();
        for (float* f : {&e->m_xscale, &e->m_yscale, &e->m_spare}) *f = r.F32();
        e->m_blend = r.U32();
        e->m_alpha = r.F32();
        e->m_xo = r.S32();
        e->m_yo = r.S32();
    }
    return r.Ok();
}

void CRoom::Serialise(IBuffer* buffer)
{
    if (m_physicsWorld) VXError("ERROR: game_save unavailable for rooms using physics");
    SaveWriter w(buffer);
    w.Text(m_pCaption != nullptr ? m_pCaption : "");
    w.S32(m_width);
    w.S32(m_height);
    w.S32(m_speed);
    w.Bool(m_persistent);
    w.U32(m_colour);
    w.Bool(m_showColour);
    w.Text(m_pCreationCodeText != nullptr ? m_pCreationCodeText : "");
    for (const CBackQS* b : m_pBackgrounds) WriteBackground(w, *b);
    w.Bool(m_enableViews);
    for (const CViewQS* v : m_pViews) WriteView(w, *v);
    w.S32(m_numTiles);
    for (int i = 0; i < m_numTiles && m_pTiles != nullptr; ++i) WriteTile(w, m_pTiles[i]);
    int layers = 0;
    for (const CLayer* l = m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) ++layers;
    w.S32(layers);
    for (CLayer* l = m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) l->Serialize(buffer);
    for (LinkedList<CInstance>* list : {&m_Active, &m_Deactive}) {
        int count = 0;
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) ++count;
        w.S32(count);
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) i->Serialise(buffer);
    }
}

bool CRoom::DeSerialise(SaveReader& r)
{
    // A restored room shares nothing with its definition: record lists it takes on later are its
    // own to free.
    m_ownsRecords = true;
    MemoryManager::Free(m_pCaption);
    m_pCaption = r.Text();
    m_width = r.S32();
    m_height = r.S32();
    m_speed = r.S32();
    m_persistent = r.Bool();
    m_colour = r.U32();
    m_showColour = r.Bool();
    MemoryManager::Free(m_pCreationCodeText);
    m_pCreationCodeText = r.Text();
    for (CBackQS* b : m_pBackgrounds) ReadBackground(r, *b);
    m_enableViews = r.Bool();
    for (CViewQS* v : m_pViews) ReadView(r, *v);

    const int32_t tiles = r.Count("tile", kRoomTileBytes);
    MemoryManager::Free(m_pTiles);
    m_pTiles = nullptr;
    m_numTiles = 0;
    m_TilesCapacity = 0;
    if (tiles > 0) {
        m_pTiles = static_cast<RTile*>(VX_MM_ALLOC(sizeof(RTile) * static_cast<size_t>(tiles), true));
        m_TilesCapacity = tiles;
    }
    for (int32_t i = 0; i < tiles && r.Ok(); ++i) {
        const RTile tile = ReadTile(r);
        if (!r.Ok()) break;
        const int at = AddTile(&tile);
        m_pTiles[at].id = tile.id;
        Room_Set_maxtileid(Room_Get_maxtileid() - 1);
    }

    const int32_t layers = r.Count("layer", kLayerRecordBytes);
    for (int32_t i = 0; i < layers && r.Ok(); ++i) CLayerManager::DeSerializeLayer(this, r);
    if (r.Ok()) ReadInstances(r, this, m_Active, false);
    if (r.Ok()) ReadInstances(r, this, m_Deactive, true);
    return r.Ok();
}
