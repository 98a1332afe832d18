/*
 * Draws the running room's layers from the last layer to the first, setting each one's depth and
 * bracketing its elements between LayerOpen and LayerClose. LayerOpen calls the effect's
 * layer_begin, sets the shader and runs the begin script; LayerClose undoes these in reverse
 * order. Instance elements go through a small memo that redraws the remembered quad for unbroken
 * runs of identical instances. Tilemaps are emitted as batched six-vertex cell quads from page
 * UVs, or cell by cell through the tile set's general draw when the page entry is trimmed. Numeric
 * layer scripts run on a lazily made shared instance, and particle and sequence elements draw
 * through hook tables that may be empty.
 */
#include "room/layer_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "camera/camera_manager.h"
#include "camera/transform3d.h"
#include "draw/draw_color.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/walk_prefetch.h"
#include "platform/error_raise.h"
#include "room/effects.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/layer_particles.h"
#include "room/layer_sequences.h"
#include "room/room.h"
#include "room/tilemap.h"
#include "script/profiler.h"
#include "script/script.h"
#include "sprite/background.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/method_call.h"
#include "value/object_base.h"

// Created on the first numeric layer script run and released by FreeLayerScriptInstance; null
// between those calls.
CInstance* CLayerManager::m_pScriptInstance = nullptr;

namespace {

// An instance draws only when VISIBLE is the only one of these four flags it has. Marked,
// deactivated or destroy-deferred each rule it out, for example VISIBLE|DEACTIVATED masks to
// something other than VISIBLE.
constexpr uint32_t kDrawnFlags = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE |
                                 INSTANCE_FLAG_DESTROY_DEFERRED;
// An instance carrying both flags is drawn by its sequence, and the layer walk skips it.
constexpr uint32_t kSequenceDrawn = INSTANCE_FLAG_SEQUENCE_DRIVEN | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;

// Last time's order of the layer walk, its elements and their instances: the two lines of an
// instance its drawing reads are prefetched a dozen elements ahead.
WalkPrefetch g_drawElementOrder;
WalkPrefetch g_drawInstanceOrder;

// Image corner per screen corner (top-left, top-right, bottom-left, bottom-right), indexed by
// mirror + 2 flip + 4 rotate.
constexpr uint8_t kCornerOrder[8][4] = {
    {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0},
    {2, 0, 3, 1}, {3, 1, 2, 0}, {0, 2, 1, 3}, {1, 3, 0, 2},
};

bool InstanceDrawable(const CInstance* inst)
{
    return (inst->m_Instflags & kDrawnFlags) == INSTANCE_FLAG_VISIBLE;
}

// Bit patterns make the memo's comparison exact: 0.0 and -0.0 differ, and a NaN matches itself.
uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The last instance that drew itself with its sprite in an unbroken run of such instances: the
// next one of the same object, sprite, frame and image transform draws the same quad at its own
// position, without the sprite's, page's and colours' lookups. Anything else that runs or draws
// in between (an event, a layer script, another kind of element) forgets it.
struct InstanceQuadMemo {
    const CObjectQS* object = nullptr;  // null: nothing remembered
    int32_t sprite = -1;
    int32_t frame = 0;
    // Holds only the INSTANCE_FLAG_UNTRANSFORMED bit of the remembered instance's flags.
    uint32_t untransformed = 0;
    // Compared as bit patterns: equal bits give equal vertices, NaNs included.
    uint32_t scaleX = 0, scaleY = 0, angle = 0, alpha = 0, blend = 0;
    // Filled by CSprite::DrawRemembering and replayed by CSprite::DrawQuadAgain at each matching
    // instance's position.
    SpriteFrameQuad quad;

    void Forget() { object = nullptr; }
    // Called only after DrawRemembering has filled quad, so the keys and the quad describe the
    // same draw.
    void Remember(const CInstance* inst)
    {
        object = inst->m_pObject;
        sprite = inst->i_spriteindex;
        frame = static_cast<int>(inst->GetImageIndex());
        untransformed = inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED;
        scaleX = Bits(inst->i_imagescalex);
        scaleY = Bits(inst->i_imagescaley);
        angle = Bits(inst->i_imageangle);
        alpha = Bits(inst->i_imagealpha);
        blend = inst->i_imageblend;
    }
    // The frame is compared after truncation, so image indices 1.2 and 1.7 both count as frame 1.
    // While g_bProfile is set nothing matches and every instance draws in full.
    bool Matches(const CInstance* inst) const
    {
        if (inst->m_pObject != object || object == nullptr || inst->i_spriteindex != sprite ||
            static_cast<int>(inst->GetImageIndex()) != frame ||
            (inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED) != untransformed || g_bProfile)
            return false;
        // The untransformed form draws with a unit transform whatever the fields hold.
        return untransformed != 0 ||
               (Bits(inst->i_imagescalex) == scaleX && Bits(inst->i_imagescaley) == scaleY &&
                Bits(inst->i_imageangle) == angle && Bits(inst->i_imagealpha) == alpha && inst->i_imageblend == blend);
    }
};

// Checks run in this order: drawable, sequence-drawn, memo hit, then a full draw. A Draw event
// defined anywhere up the object's parents wins over the sprite. The memo is refilled only when
// the sprite draw reports that it kept a quad.
void DrawInstanceElementRemembering(CLayerInstanceElement* element, InstanceQuadMemo& memo)
{
    CInstance* inst = element->m_pInstance;
    if (inst == nullptr || !InstanceDrawable(inst)) return;
    if ((inst->m_Instflags & kSequenceDrawn) == kSequenceDrawn) return;
    if (memo.Matches(inst)) {
        CSprite::DrawQuadAgain(memo.quad, inst->i_x, inst->i_y);
        return;
    }
    // Forgotten before any full draw, so a Draw event, which may draw anything, never leaves a
    // stale quad to replay.
    memo.Forget();
    const CObjectQS* object = inst->m_pObject;
    if (object == nullptr) return;
    if (object->HasEventRecursive(EVENT_DRAW, 0)) {
        Perform_Event(inst, inst, EVENT_DRAW, 0);
        return;
    }
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite != nullptr && sprite->DrawRemembering(inst, memo.quad)) memo.Remember(inst);
}

// Whether the box from (x, y) over (w, h) scaled touches the visible rectangle.
bool TileBoxVisible(const tagVXRECT* rect, float x, float y, float w, float h)
{
    // A negative scale makes w or h negative, so min and max put the edges in order: x 100 with w
    // -32 spans 68 to 100.
    const float x2 = x + w, y2 = y + h;
    return rect->right >= std::min(x, x2) && rect->bottom >= std::min(y, y2) && std::max(x, x2) >= rect->left &&
           std::max(y, y2) >= rect->top;
}

// Draws the left, top, w, h region of frame 0 of the sprite. A missing sprite or a box outside the
// rectangle draws nothing.
void DrawTilePart(const tagVXRECT* rect, const CLayer* layer, int sprite, float x, float y, int left, int top, int w,
                  int h, float xscale, float yscale, uint32_t blend, float alpha)
{
    CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) return;
    if (!TileBoxVisible(rect, x, y, static_cast<float>(w) * xscale, static_cast<float>(h) * yscale)) return;
    s->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(w), static_cast<float>(h),
                x + layer->m_xoffset, y + layer->m_yoffset, xscale, yscale, blend, alpha);
}

// Covers the whole render target with one colour, whatever the view.
void FillTarget(uint32_t blend, float alpha)
{
    // The three matrices are saved and replaced with identity, so the corners at -1 and 1 span the
    // whole clip space. They and the render states are restored after the flush.
    float world[16], view[16], projection[16];
    Graphics::GetMatrix(eMatrix_World, world);
    Graphics::GetMatrix(eMatrix_View, view);
    Graphics::GetMatrix(eMatrix_Projection, projection);
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    g_States.SaveStates();
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    // Alpha becomes a clamped byte on top of the blend's 24 colour bits: 0.5 gives 127 and 1.2
    // gives 255.
    const int a = std::clamp(static_cast<int>(alpha * 255.0f), 0, 255);
    const uint32_t colour = (static_cast<uint32_t>(a) << 24) | (blend & 0xFFFFFF);
    // This corner order makes a two-triangle strip over the full square.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    auto* v = static_cast<Vertex_PosColour*>(
        Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1.0f, colour};
    Graphics::Flush();
    Graphics::SetMatrices(world, view, projection);
    g_States.RestoreStates(false);
}

// The image cell of a masked tile word at an animation frame; 0 draws nothing, as does a word
// whose index lies outside the tile set's frame table.
uint32_t TileImage(const CBackground* set, uint32_t word, int frameOffset)
{
    // The word's index picks a run of m_FramesPerTile ids, and frameOffset picks one id in that
    // run. With index 5, 4 frames per tile and offset 2, at is 22; with 10 tiles the table holds
    // 40 ids, so id 22 is read. The 64-bit sums keep large values from overflowing.
    const uint32_t index = word & kTileIndexMask;
    if (index == 0 || set->m_pTileIds == nullptr) return 0;
    const int64_t at = static_cast<int64_t>(frameOffset) + static_cast<int64_t>(index) * set->m_FramesPerTile;
    const int64_t size = static_cast<int64_t>(set->m_TileCount) * set->m_FramesPerTile;
    if (at < 0 || at >= size) return 0;
    return set->m_pTileIds[at];
}

// The UV layout of a tile set on its texture, from CalcLayerTilemapParams. When batched is false
// the page entry is trimmed, and cells draw through DrawCellGeneral.
struct TileParams {
    Texture* texture = nullptr;
    float uBase = 0, vBase = 0, tileU = 0, tileV = 0, strideU = 0, strideV = 0, scaleX = 1, scaleY = 1;
    bool batched = false;
};

TileParams TileParamsOf(CBackground* set)
{
    TileParams p;
    CalcLayerTilemapParams(set, &p.texture, p.uBase, p.vBase, p.tileU, p.tileV, p.strideU, p.strideV, p.scaleX,
                           p.scaleY, p.batched);
    return p;
}

// Six vertices of one cell quad with the image corners the tile word's flags choose.
void WriteCell(Vertex_PosColourUV* v, const TileParams& p, const CBackground* set, uint32_t word, uint32_t image,
               float x0, float y0, float depth, uint32_t colour)
{
    // The image picks a cell by column and row. With 8 columns, image 10 is column 2, row 1, so uL
    // = 2·strideU + uBase. The screen box uses the unscaled tile size.
    const int columns = std::max(1, set->m_TileColumns);
    const float uL = static_cast<float>(image % columns) * p.strideU + p.uBase;
    const float vT = static_cast<float>(image / columns) * p.strideV + p.vBase;
    const float uR = uL + p.tileU, vB = vT + p.tileV;
    const float u[4] = {uL, uR, uL, uR}, vv[4] = {vT, vT, vB, vB};
    const uint8_t* order = TileCornerOrder(word);
    const float x1 = x0 + static_cast<float>(set->m_TileWidth), y1 = y0 + static_cast<float>(set->m_TileHeight);
    const float sx[4] = {x0, x1, x0, x1}, sy[4] = {y0, y0, y1, y1};
    // Two triangles per cell: corners 0,1,2 and 2,1,3. Screen corner i takes the UVs of image
    // corner order[i].
    static constexpr int kQuad[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int corner = kQuad[i];
        v[i] = {sx[corner], sy[corner], depth, colour, u[order[corner]], vv[order[corner]]};
    }
}

// A cell of a trimmed tile set, through the tile set's general draw.
void DrawCellGeneral(CBackground* set, const TileParams& p, uint32_t word, uint32_t image, float x, float y,
                     uint32_t colour, float alpha)
{
    // The source box is in page pixels scaled by p.scale, and the draw scale divides that back out
    // so the cell covers one tile. The ox and oy offsets move the origin so that a mirrored,
    // flipped or rotated draw still lands in the cell's box; a rotation without a flip starts at
    // ox = h.
    const int columns = std::max(1, set->m_TileColumns);
    const float tw = static_cast<float>(set->m_TileWidth) * p.scaleX, th = static_cast<float>(set->m_TileHeight) * p.scaleY;
    const float bx = static_cast<float>(set->m_HSep) * p.scaleX, by = static_cast<float>(set->m_VSep) * p.scaleY;
    const bool mirror = (word & kTileMirrorBit) != 0, flip = (word & kTileFlipBit) != 0;
    const bool rotate = (word & kTileRotateBit) != 0;
    const float w = static_cast<float>(set->m_TileWidth), h = static_cast<float>(set->m_TileHeight);
    float ox, oy;
    if (!rotate) {
        ox = mirror ? w : 0.0f;
        oy = flip ? h : 0.0f;
    } else {
        ox = flip ? 0.0f : h;
        oy = mirror ? w : 0.0f;
    }
    // Each tile has its separation on both sides. With HSep 2, width 16 and scale 1, column 3
    // starts at 3·20 + 2 = 62.
    const float left = static_cast<float>(image % columns) * (2 * bx + tw) + bx;
    const float top = static_cast<float>(image / columns) * (2 * by + th) + by;
    set->DrawGeneral(left, top, tw, th, x + ox, y + oy, (mirror ? -1.0f : 1.0f) / p.scaleX,
                     (flip ? -1.0f : 1.0f) / p.scaleY, rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

void DrawLayerElement(const tagVXRECT* rect, CLayer* layer, CLayerElementBase* e)
{
    // Each element kind goes to its own drawer. Sequences draw only when the sequence hook is set,
    // and unknown kinds draw nothing.
    switch (e->m_type) {
    case eLayerElementType_Background:
        DrawLayerBackgroundElement(rect, layer, static_cast<CLayerBackgroundElement*>(e));
        break;
    case eLayerElementType_Instance:
        DrawLayerInstanceElement(rect, layer, static_cast<CLayerInstanceElement*>(e));
        break;
    case eLayerElementType_OldTilemap:
        DrawLayerOldTilemapElement(rect, layer, static_cast<CLayerOldTilemapElement*>(e));
        break;
    case eLayerElementType_Sprite:
        DrawLayerSpriteElement(rect, layer, static_cast<CLayerSpriteElement*>(e));
        break;
    case eLayerElementType_Tilemap:
        DrawLayerTilemapElement(rect, layer, static_cast<CLayerTilemapElement*>(e), 0.0f, 0.0f, 0.0f);
        break;
    case eLayerElementType_Tile:
        DrawLayerTileElement(rect, layer, static_cast<CLayerTileElement*>(e));
        break;
    case eLayerElementType_ParticleSystem:
        DrawLayerParticleElement(rect, layer, static_cast<CLayerParticleElement*>(e));
        break;
    case eLayerElementType_Sequence:
        if (g_LayerSequenceHooks.drawElement != nullptr)
            g_LayerSequenceHooks.drawElement(rect, layer, static_cast<CLayerSequenceElement*>(e));
        break;
    default:
        break;
    }
}

}  // namespace

// Hook tables whose null members turn off drawing of the matching element kind.
LayerParticleHooks g_LayerParticleHooks;
LayerSequenceHooks g_LayerSequenceHooks;

// Draws only when both hooks are set and the system reports that it draws automatically. The world
// matrix is scale, then rotation, then the element's position, and the caller's matrix is put back
// afterwards.
void DrawLayerParticleElement(const tagVXRECT*, CLayer*, CLayerParticleElement* element)
{
    const LayerParticleHooks& hooks = g_LayerParticleHooks;
    if (hooks.drawSystem == nullptr || hooks.drawsAutomatically == nullptr) return;
    if (!hooks.drawsAutomatically(element->m_systemID)) return;
    vxMatrix saved, scale, rotation, world;
    Graphics::GetMatrix(eMatrix_World, saved.m);
    scale.SetIdentity();
    scale.m[0] = element->m_xscale;
    scale.m[5] = element->m_yscale;
    vxMatrix::SetZRotation(rotation, element->m_angle);
    vxMatrix::Multiply(world, scale, rotation);
    world.m[12] = element->m_x;
    world.m[13] = element->m_y;
    world.m[14] = 0.0f;
    Graphics::SetMatrix(eMatrix_World, world.m);
    hooks.drawSystem(element->m_systemID, element->m_blend, element->m_alpha);
    Graphics::SetMatrix(eMatrix_World, saved.m);
}

// Bits 28 to 30 of a tile word index kCornerOrder. A word with only bit 29 (flip) gives row 2,
// {2,3,0,1}: the screen's top-left takes the image's bottom-left.
const uint8_t* TileCornerOrder(uint32_t tileData)
{
    return kCornerOrder[(tileData >> 28) & 7];
}

// ---- Layer bracket ----

void SetLayerShader(int shader)
{
    // -1 means the layer has no shader of its own.
    if (shader != -1) Shader_SetM(shader);
}

void ResetLayerShader(int shader)
{
    // Resets only after a layer that set a shader, so a shader set outside the layers survives
    // layers without one.
    if (shader != -1) Shader_SetM(-1);
}

void FreeLayerScriptInstance()
{
    // The instance is dropped as a root and detached from its object. It is deleted here only when
    // garbage collection is off, otherwise the collector frees it. The pointer is cleared so the
    // next LayerScriptInstance makes a new one.
    CInstance*& inst = CLayerManager::m_pScriptInstance;
    if (inst == nullptr) return;
    RemoveGlobalObject(inst);
    // On no object list: it must not reach for its object when the collector frees it later.
    inst->m_pObject = nullptr;
    if (!g_fGarbageCollection) delete inst;
    inst = nullptr;
}

CInstance* LayerScriptInstance()
{
    CInstance*& inst = CLayerManager::m_pScriptInstance;
    if (inst == nullptr) {
        inst = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        // Referred to by nothing a script sees: a root, or the collector would free it mid-script.
        AddGlobalObject(inst);
    }
    return inst;
}

// A callable object runs through the script instance of g_CM. A number is a script index, and -1
// runs nothing. Numeric scripts run on the shared layer instance, which is flagged as on this
// layer with its id only for the call. The event context holds the layer id and event for the run,
// and the result is freed afterwards.
void ExecuteLayerScript(int layerId, const RValue* script, int eventType, int eventNumber)
{
    if (script == nullptr) return;
    EventContextScope context(layerId, eventType, eventNumber);
    RValue result;
    SetUndefined(&result);
    if (KIND_RValue(script) == VALUE_OBJECT) {
        // The call gets a copy of the stored value, so the layer's own value is not handed over.
        RValue fn = *script;
        Call_RValue(g_CM.GetScriptInstance(), &result, &fn, 0, nullptr);
    } else {
        const int id = static_cast<int>(REAL_RValue(script));
        if (id == -1) return;
        CInstance* self = LayerScriptInstance();
        self->m_Instflags |= INSTANCE_FLAG_ON_LAYER;
        self->m_nLayerID = layerId;
        Script_Perform(id, self, self, 0, &result, nullptr);
        // Cleared afterwards so the shared instance carries no layer between scripts.
        self->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
        self->m_nLayerID = -1;
    }
    FREE_RValue(&result);
}

void ExecuteEffectFunction(CLayer* layer, const char* name, int eventType, int eventNumber)
{
    // Runs only when the layer's effect is enabled. The named member of the effect object must
    // exist and be a callable object, otherwise nothing happens. It is called with the effect
    // object as self and the layer id as its one int32 argument.
    if (layer == nullptr || name == nullptr || !layer->m_effectEnabled) return;
    VXObjectBase* inner = EffectsManager::GetEffectFromRValue(&layer->m_effect);
    if (inner == nullptr) return;
    bool found = false;
    RValue* member = GetObjectVar(inner, name, &found);
    if (!found || member == nullptr || KIND_RValue(member) != VALUE_OBJECT || member->pObj == nullptr ||
        !JS_IsCallable_Object(member->pObj))
        return;
    EventContextScope context(layer->m_id, eventType, eventNumber);
    RValue fn = *member;
    RValue arg;
    // The whole value is zeroed before its fields are set, so no stale bits remain around the
    // 32-bit id.
    arg.v64 = 0;
    arg.flags = 0;
    arg.v32 = layer->m_id;
    arg.kind = VALUE_INT32;
    RValue result;
    SetUndefined(&result);
    Call_RValue(inner, &result, &fn, 1, &arg);
    FREE_RValue(&result);
}

// The order nests with LayerClose, which undoes these steps in reverse: end script, shader reset,
// effect layer_end.
void LayerOpen(CLayer* layer, int eventType, int eventNumber)
{
    ExecuteEffectFunction(layer, "layer_begin", eventType, eventNumber);
    SetLayerShader(layer->m_shaderID);
    ExecuteLayerScript(layer->m_id, &layer->m_beginScript, eventType, eventNumber);
}

void LayerClose(CLayer* layer, int eventType, int eventNumber)
{
    ExecuteLayerScript(layer->m_id, &layer->m_endScript, eventType, eventNumber);
    ResetLayerShader(layer->m_shaderID);
    ExecuteEffectFunction(layer, "layer_end", eventType, eventNumber);
}

void SetLayerDepth(const CLayer* layer)
{
    // Unlike the draw walk, which assigns a forced depth to GR_Depth directly, this sets it
    // through GR_3D_Set_Depth.
    if (CLayerManager::m_ForceDepth) GR_3D_Set_Depth(CLayerManager::m_ForcedDepth);
    else GR_3D_Set_Depth(static_cast<float>(layer->m_depth));
}

void DrawRoomLayers(const tagVXRECT* rect)
{
    // Layers are walked from m_pLast back to the first. k counts elements over all layers and
    // gives each one its position in the prefetch orders, which End(k) closes.
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    size_t k = 0;
    for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr;) {
        // Read first: a layer script may take the layer away.
        CLayer* next = layer->m_pPrev;
        if (layer->m_visible) {
            // Forced depth is set directly, unclamped.
            if (CLayerManager::m_ForceDepth) GR_Depth = CLayerManager::m_ForcedDepth;
            else GR_3D_Set_Depth(static_cast<float>(layer->m_depth));
            LayerOpen(layer, EVENT_DRAW, 0);
            // One memo per layer, so a run of identical instances never spans two layers. Any
            // other element kind clears it.
            InstanceQuadMemo memo;
            for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext, ++k) {
                // Its start and its base's end, next to an instance element's own fields.
                g_drawElementOrder.Peek(k, e, e);
                g_drawElementOrder.Step(k, e, &e->m_pPrev);
                if (e->m_type == eLayerElementType_Instance) {
                    const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                    if (inst != nullptr) {
                        g_drawInstanceOrder.Peek(k, inst, &inst->i_x);
                        g_drawInstanceOrder.Step(k, inst, &inst->m_Instflags);
                    }
                    // Deactivated instances' elements sit at the tail: nothing behind them draws.
                    if (inst != nullptr && (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) break;
                    DrawInstanceElementRemembering(static_cast<CLayerInstanceElement*>(e), memo);
                    continue;
                }
                memo.Forget();
                DrawLayerElement(rect, layer, e);
            }
            LayerClose(layer, EVENT_DRAW, 0);
        }
        layer = next;
    }
    g_drawElementOrder.End(k);
    g_drawInstanceOrder.End(k);
    // Submits whatever is still batched before the walk returns.
    Graphics::Flush();
}

// ---- Elements ----

void DrawLayerBackgroundElement(const tagVXRECT* rect, CLayer* layer, CLayerBackgroundElement* element)
{
    // A stretched background uses the room's size over the sprite's: a 1024×768 room with a
    // 256×256 sprite gives scales 4 and 3.
    const CBackQS2* b = element->m_pBackground;
    if (b == nullptr || !b->visible) return;
    CSprite* sprite = Sprite_Data(b->index);
    if (sprite == nullptr) {
        FillTarget(b->blend, b->alpha);
        return;
    }
    float sx = b->xscale, sy = b->yscale;
    const CRoom* room = Run_Room;
    if (b->stretch && room != nullptr && sprite->m_width > 0 && sprite->m_height > 0) {
        sx = static_cast<float>(room->m_width) / static_cast<float>(sprite->m_width);
        sy = static_cast<float>(room->m_height) / static_cast<float>(sprite->m_height);
    }
    if (sprite->m_pNineSlice != nullptr) {
        VXErrorC("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    // The origin is zeroed during the tiled draw so that tiling starts at the layer offset, and it
    // is restored afterwards.
    const int ox = sprite->m_xorigin, oy = sprite->m_yorigin;
    sprite->m_xorigin = sprite->m_yorigin = 0;
    sprite->DrawTiled(static_cast<int>(b->imageIndex), layer->m_xoffset, layer->m_yoffset, sx, sy, b->htiled,
                      b->vtiled, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, b->blend,
                      b->alpha);
    sprite->m_xorigin = ox;
    sprite->m_yorigin = oy;
}

void DrawLayerInstanceElement(const tagVXRECT*, CLayer*, CLayerInstanceElement* element)
{
    // A fresh memo per call, so an element drawn alone never replays another instance's quad.
    InstanceQuadMemo alone;
    DrawInstanceElementRemembering(element, alone);
}

void DrawLayerOldTilemapElement(const tagVXRECT* rect, CLayer* layer, CLayerOldTilemapElement* element)
{
    // Old tilemaps hold their tiles in a list of slabs, each with m_count tiles; invisible tiles
    // are skipped.
    for (const CTileSlab* slab = element->m_Slabs.m_pFirst; slab != nullptr; slab = slab->m_pNext) {
        for (int i = 0; i < slab->m_count; ++i) {
            const RTile& t = slab->m_tiles[i];
            if (!t.visible) continue;
            DrawTilePart(rect, layer, t.index, t.x, t.y, t.xo, t.yo, t.w, t.h, t.xscale, t.yscale,
                         static_cast<uint32_t>(t.blend), t.alpha);
        }
    }
}

void DrawLayerSpriteElement(const tagVXRECT*, CLayer* layer, CLayerSpriteElement* element)
{
    CSprite* sprite = Sprite_Data(element->m_spriteIndex);
    if (sprite == nullptr) return;
    sprite->Draw(element->m_imageIndex, element->m_x + layer->m_xoffset, element->m_y + layer->m_yoffset,
                 element->m_imageScaleX, element->m_imageScaleY, element->m_imageAngle, element->m_imageBlend,
                 element->m_imageAlpha);
}

void DrawLayerTileElement(const tagVXRECT* rect, CLayer* layer, CLayerTileElement* element)
{
    if (!element->m_visible) return;
    DrawTilePart(rect, layer, element->m_index, element->m_x, element->m_y, element->m_xo, element->m_yo, element->m_w,
                 element->m_h, element->m_xscale, element->m_yscale, element->m_blend, element->m_alpha);
}

void CalcLayerTilemapParams(CBackground* tileSet, Texture** texture, float& uBase, float& vBase, float& tileU,
                            float& tileV, float& strideU, float& strideV, float& scaleX, float& scaleY,
                            bool& batched)
{
    // Without a texture out-pointer nothing is written. There are three cases: a loose texture, a
    // trimmed page entry (only the scales are written and batched is false) and an untrimmed one
    // (full UVs from texel sizes). A missing page leaves *texture unchanged, which TileParamsOf
    // starts at null.
    if (texture == nullptr) return;
    if (tileSet == nullptr) {
        *texture = nullptr;
        return;
    }
    const VXTPageEntry* e = tileSet->m_pTPE;
    if (e == nullptr) {
        TextureTableEntry* t = tileSet->m_TextureId >= 0 ? GR_Texture_Get(tileSet->m_TextureId) : nullptr;
        if (t == nullptr || t->texture == nullptr || t->width <= 0 || t->height <= 0) {
            *texture = nullptr;
            return;
        }
        *texture = t->texture;
        // With a 256-wide texture, 16-pixel tiles and a separation of 1: tileU = 0.0625, uBase =
        // 1/256 and strideU = 18/256.
        const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
        tileU = static_cast<float>(tileSet->m_TileWidth) / w;
        tileV = static_cast<float>(tileSet->m_TileHeight) / h;
        uBase = static_cast<float>(tileSet->m_HSep) / w;
        vBase = static_cast<float>(tileSet->m_VSep) / h;
        strideU = 2 * uBase + tileU;
        strideV = 2 * vBase + tileV;
        scaleX = scaleY = 1.0f;
        batched = true;
        return;
    }
    TextureTableEntry* page = GR_Texture_Get(e->tp);
    if (page == nullptr || page->texture == nullptr) return;
    *texture = page->texture;
    // Untrimmed means the page entry holds the whole image, uncropped and unshifted.
    const bool untrimmed = e->XOffset == 0 && e->YOffset == 0 && e->CropWidth == e->ow && e->CropHeight == e->oh;
    if (!untrimmed) {
        scaleX = e->ow != 0 ? static_cast<float>(e->w) / static_cast<float>(e->ow) : 1.0f;
        scaleY = e->oh != 0 ? static_cast<float>(e->h) / static_cast<float>(e->oh) : 1.0f;
        batched = false;
        return;
    }
    // Page pixels per image pixel; the tile and separation sizes are multiplied by it before
    // becoming UVs.
    scaleX = e->CropWidth != 0 ? static_cast<float>(e->w) / static_cast<float>(e->CropWidth) : 1.0f;
    scaleY = e->CropHeight != 0 ? static_cast<float>(e->h) / static_cast<float>(e->CropHeight) : 1.0f;
    const float tu = page->texelWidth, tv = page->texelHeight;
    tileU = static_cast<float>(tileSet->m_TileWidth) * tu * scaleX;
    tileV = static_cast<float>(tileSet->m_TileHeight) * tv * scaleY;
    const float bu = static_cast<float>(tileSet->m_HSep) * tu * scaleX;
    const float bv = static_cast<float>(tileSet->m_VSep) * tv * scaleY;
    uBase = static_cast<float>(e->x) * tu + bu;
    vBase = static_cast<float>(e->y) * tv + bv;
    strideU = 2 * bu + tileU;
    strideV = 2 * bv + tileV;
    batched = true;
}

void DrawLayerTilemapElement(const tagVXRECT* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth)
{
    // With a layer, the origin is the element's position plus the layer offsets, and the depth is
    // the current GR_Depth. Without one, the caller's x, y and depth are used. The tile mask
    // combines the element's mask with the manager's.
    CBackground* set = Background_Data(element->m_backgroundIndex);
    if (set == nullptr || element->m_pTiles == nullptr || set->m_TileWidth <= 0 || set->m_TileHeight <= 0) return;
    const TileParams p = TileParamsOf(set);
    if (p.texture == nullptr) return;
    float ox = x, oy = y;
    if (layer != nullptr) {
        ox = element->m_x + layer->m_xoffset;
        oy = element->m_y + layer->m_yoffset;
        depth = GR_Depth;
    }
    const uint32_t mask = element->m_tiledataMask & CLayerManager::m_TiledataMask;
    const int frame = static_cast<int>(element->m_animationFrame);
    const int tw = set->m_TileWidth, th = set->m_TileHeight;
    // The trimmed path draws every cell with no culling against the rectangle.
    if (!p.batched) {
        for (int row = 0; row < element->m_mapHeight; ++row) {
            for (int col = 0; col < element->m_mapWidth; ++col) {
                const uint32_t word = element->m_pTiles[col + row * element->m_mapWidth] & mask;
                const uint32_t image = TileImage(set, word, frame);
                if (image == 0) continue;
                DrawCellGeneral(set, p, word, image, static_cast<float>(col * tw) + ox,
                                static_cast<float>(row * th) + oy, 0xFFFFFFFF, 1.0f);
            }
        }
        return;
    }
    // Each vertex allocation holds at most this many six-vertex cells.
    const int batchTiles = std::max(1, Graphics::GetMaxDynamicVertexCount() / 6);
    const float tox = std::trunc(ox), toy = std::trunc(oy);
    // Only cells touching the rectangle are visited. With rect left 100, right 200, origin 0 and
    // 16-pixel tiles, columns 6 to 12 are drawn.
    const int firstCol = std::max(0, static_cast<int>((rect->left - tox) / static_cast<float>(tw)));
    const int firstRow = std::max(0, static_cast<int>((rect->top - toy) / static_cast<float>(th)));
    const int endCol = std::min(element->m_mapWidth, static_cast<int>((rect->right - tox + static_cast<float>(tw)) / static_cast<float>(tw)));
    const int endRow = std::min(element->m_mapHeight, static_cast<int>((rect->bottom - toy + static_cast<float>(th)) / static_cast<float>(th)));
    if (endRow <= firstRow || endCol <= firstCol) return;
    // remaining counts all visible cells, empty ones included. An allocation may therefore be
    // larger than what is written, and the unused tail is handed back by FreeVerts.
    int64_t remaining = static_cast<int64_t>(endCol - firstCol) * (endRow - firstRow);
    Vertex_PosColourUV* v = nullptr;
    int free = 0;
    for (int row = firstRow; row < endRow; ++row) {
        const uint32_t* cells = element->m_pTiles + static_cast<size_t>(row) * element->m_mapWidth;
        for (int col = firstCol; col < endCol; ++col) {
            const uint32_t word = cells[col] & mask;
            const uint32_t image = TileImage(set, word, frame);
            if (image == 0) continue;
            if (free == 0) {
                free = static_cast<int>(std::min<int64_t>(remaining, batchTiles));
                v = static_cast<Vertex_PosColourUV*>(
                    Graphics::AllocVerts(ePrim_TriangleList, p.texture, kVertexFormat_PosColourUV, free * 6));
            }
            WriteCell(v, p, set, word, image, static_cast<float>(col * tw) + ox, static_cast<float>(row * th) + oy,
                      depth, 0xFFFFFFFF);
            v += 6;
            --free;
            --remaining;
        }
    }
    if (free > 0) Graphics::FreeVerts(free * 6);
}

void DrawTile(const tagVXRECT* rect, CBackground* tileSet, uint32_t tileData, int frame, float x, float y,
              float depth)
{
    // The frame wraps into 0 .. fpt-1 even when negative: frame -1 with 4 frames per tile gives 3.
    // The colour comes from the current draw colour and alpha.
    if (rect == nullptr || tileSet == nullptr || tileSet->m_FramesPerTile <= 0) return;
    const TileParams p = TileParamsOf(tileSet);
    if (p.texture == nullptr) return;
    const uint32_t word = tileData & CLayerManager::m_TiledataMask;
    const int fpt = tileSet->m_FramesPerTile;
    const uint32_t image = TileImage(tileSet, word, ((frame % fpt) + fpt) % fpt);
    if (image == 0) return;
    const uint32_t colour = GR_Color_To_D3DColor(Draw_Color & 0xFFFFFF, Draw_Alpha);
    if (!p.batched) {
        DrawCellGeneral(tileSet, p, word, image, x, y, Draw_Color & 0xFFFFFF, static_cast<float>(Draw_Alpha) / 255.0f);
        return;
    }
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, p.texture, kVertexFormat_PosColourUV, 6));
    WriteCell(v, p, tileSet, word, image, x, y, depth, colour);
}
