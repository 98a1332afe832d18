// Background, sprite and tile elements on layers.
#include <cmath>
#include "platform/memory_manager.h"
#include "room/layer_builtin_args.h"
#include "room/layer_builtins.h"
#include "room/legacy_backgrounds.h"
#include "script/result.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/array.h"

using namespace layerargs;

// Left null unless set elsewhere; layer_sprite_index consults it only for a sprite with a
// sequence, and while it is null the index is stored as given.
SequenceSpriteIndexHook g_pfnSequenceSpriteIndex = nullptr;

namespace {

// A getter's result: -1 while the count is wrong, then its own default until the field is read.
template <class E>
E* GetterElement(RValue& result, double fallback, int argc, RValue* args, const char* name, int kind)
{
    // Setting -1 before the count check and the fallback after it means a wrong count reports -1,
    // while a right count with no matching element reports the getter's fallback; the macro bodies
    // overwrite it only when an element is returned.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, name)) return nullptr;
    SetResultReal(result, fallback);
    return ElementOf<E>(CLayerManager::GetTargetRoomObj(), args, 0, kind);
}

template <class E>
E* SetterElement(RValue& result, int argc, RValue* args, const char* name, int kind, int count = 2)
{
    // Setters keep the -1 on every path, since storing a value does not change it; count defaults
    // to two, the element id and the value, and layer_tile_region passes five.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, count, name)) return nullptr;
    return ElementOf<E>(CLayerManager::GetTargetRoomObj(), args, 0, kind);
}

CBackQS2* BackgroundOf(CLayerBackgroundElement* e)
{
    // A null element yields null, so the background macros skip their statement without a separate
    // check.
    return e != nullptr ? e->m_pBackground : nullptr;
}

// The first element of the layer with the name, when it is of the kind; else -1.
void ElementIdByName(RValue& result, CLayer* layer, const char* name, int kind)
{
    // Every early exit and a kind mismatch leave the result as the caller set it, which is -1 in
    // both callers; only the first element carrying the name is looked at, so a same-named element
    // of another kind ahead of it hides a match.
    if (layer == nullptr || name == nullptr) return;
    CLayerElementBase* e = CLayerManager::GetElementFromName(layer, name);
    if (e != nullptr && e->m_type == kind) SetResultReal(result, e->m_id);
}

// Whether the first element of the layer with the id argument is of the kind.
void ElementExists(RValue& result, int argc, RValue* args, const char* name, int kind)
{
    // The answer is 0 unless the count is two, the first argument names a layer of the target
    // room, and the element with the second argument's id on that layer has the kind; an id on
    // another layer gives 0.
    SetResultReal(result, 0.0);
    if (!CountIs(argc, 2, name)) return;
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer == nullptr) return;
    CLayerElementBase* e = CLayerManager::GetElementFromID(layer, VXGetInt32(args, 1));
    if (e != nullptr && e->m_type == kind) SetResultReal(result, 1.0);
}

// Removes the element of any kind; its instance, if any, lives on.
void DestroyElement(RValue& result, int argc, RValue* args, const char* name)
{
    // The result stays -1 even after a removal, and nothing is removed while there is no target
    // room; the id alone picks the element, so a sprite's id passed to layer_tile_destroy removes
    // that sprite.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, name)) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room != nullptr) CLayerManager::RemoveElement(room, VXGetInt32(args, 0), true, false);
}

// Widens a packed colour without sign, so a colour with all bits set reads back as 4294967295,
// where going through a signed int would give -1.
double Unsigned(uint32_t colour)
{
    return static_cast<double>(colour);
}

// A frame index wrapped into 0 .. frames; an index that is no finite number cannot be wrapped and
// is kept as it is.
float WrapIndex(float value, int frames)
{
    return std::isfinite(value) ? fwrap(value, static_cast<float>(frames)) : value;
}

}  // namespace

// ---- Background elements ----

void F_LayerBackgroundGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Takes only the layer; the name searched for is the layer's own m_pName, not an argument, so
    // a result other than -1 needs a background element named like its layer.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, "layer_background_get_id")) return;
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer != nullptr) ElementIdByName(result, layer, layer->m_pName, eLayerElementType_Background);
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExists(result, argc, args, "layer_background_exists", eLayerElementType_Background);
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The arguments are the layer and the sprite index; a missing layer raises an error, and the
    // result then stays -1.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_background_create")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        VXErrorC("layer_background_create() - could not find specified layer in current room");
        return;
    }
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    // The background record is allocated on its own and hung on the element; the defaults set
    // below are what the getters report until a setter runs: visible, scale 1 on both axes, alpha
    // 1, and frame 0 advancing at speed 1.
    auto* b = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
    b->visible = true;
    b->index = VXGetInt32(args, 1);
    b->xscale = 1.0f;
    b->yscale = 1.0f;
    b->blend = 0xFFFFFFFFu;
    b->alpha = 1.0f;
    b->imageIndex = 0.0f;
    b->imageSpeed = 1.0f;
    e->m_pBackground = b;
    e->m_pName = nullptr;
    // PlaceNewElement puts the element on the layer in the target room, and its return value
    // becomes the result.
    SetResultReal(result, PlaceNewElement(room, layer, e));
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_background_destroy");
}

// Each setter reads its value from the second argument and stores it only on an element of the
// background kind; the result is -1 whether or not anything was stored.
#define VX_BACKGROUND_SETTER(native, name, statement)                                                       \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                             \
    {                                                                                                        \
        CBackQS2* b = BackgroundOf(                                                                          \
            SetterElement<CLayerBackgroundElement>(result, argc, args, name, eLayerElementType_Background)); \
        if (b != nullptr) statement;                                                                         \
    }
// When the count is right but no background element has the id, the listed fallback is returned
// instead of the field: 1 for visible and the scales, -1 for sprite and index, and 0 for the rest.
#define VX_BACKGROUND_GETTER(native, name, fallback, value)                                                 \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                             \
    {                                                                                                        \
        const CBackQS2* b = BackgroundOf(GetterElement<CLayerBackgroundElement>(result, fallback, argc, args, \
                                                                                 name, eLayerElementType_Background)); \
        if (b != nullptr) SetResultReal(result, value);                                                      \
    }

// The index setter wraps by the frame count of the sprite the element holds at call time, so when
// both change, set the sprite before the index.
VX_BACKGROUND_SETTER(F_LayerBackgroundVisible, "layer_background_visible", b->visible = VXGetBool(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundHTiled, "layer_background_htiled", b->htiled = VXGetBool(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundVTiled, "layer_background_vtiled", b->vtiled = VXGetBool(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundStretch, "layer_background_stretch", b->stretch = VXGetBool(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundXScale, "layer_background_xscale", b->xscale = VXGetFloat(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundYScale, "layer_background_yscale", b->yscale = VXGetFloat(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundBlend, "layer_background_blend",
                     b->blend = static_cast<uint32_t>(VXGetInt32(args, 1)))
VX_BACKGROUND_SETTER(F_LayerBackgroundAlpha, "layer_background_alpha", b->alpha = VXGetFloat(args, 1))
VX_BACKGROUND_SETTER(F_LayerBackgroundIndex, "layer_background_index",
                     b->imageIndex = WrapIndex(VXGetFloat(args, 1), _GetSpriteFrames(b->index)))
VX_BACKGROUND_SETTER(F_LayerBackgroundSpeed, "layer_background_speed", b->imageSpeed = VXGetFloat(args, 1))
// layer_background_change shares this native and reports under its name.
VX_BACKGROUND_SETTER(F_LayerBackgroundSprite, "layer_background_sprite", b->index = VXGetInt32(args, 1))

VX_BACKGROUND_GETTER(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1.0, b->visible ? 1.0 : 0.0)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1.0, b->index)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", 0.0, b->htiled ? 1.0 : 0.0)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", 0.0, b->vtiled ? 1.0 : 0.0)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetXScale, "layer_background_get_xscale", 1.0, b->xscale)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetYScale, "layer_background_get_yscale", 1.0, b->yscale)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0.0, b->stretch ? 1.0 : 0.0)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0.0, Unsigned(b->blend))
VX_BACKGROUND_GETTER(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0.0, b->alpha)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetIndex, "layer_background_get_index", -1.0, b->imageIndex)
VX_BACKGROUND_GETTER(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0.0, b->imageSpeed)

#undef VX_BACKGROUND_SETTER
#undef VX_BACKGROUND_GETTER

// ---- Sprite elements ----

void F_LayerSpriteGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The arguments are the layer and the element name; the result stays -1 when the layer is not
    // found, or the name is not, or the element with it is not of the sprite kind.
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_sprite_get_id")) return;
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer != nullptr) ElementIdByName(result, layer, VXGetString(args, 1), eLayerElementType_Sprite);
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExists(result, argc, args, "layer_sprite_exists", eLayerElementType_Sprite);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // The arguments run layer, x, y, sprite: the sprite index is the fourth argument, after the
    // position.
    if (!CountIs(argc, 4, "layer_sprite_create")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        VXErrorC("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Fields not set below keep whatever GetNewSpriteElement gives them.
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = VXGetInt32(args, 3);
    e->m_x = VXGetFloat(args, 1);
    e->m_y = VXGetFloat(args, 2);
    SetResultReal(result, PlaceNewElement(room, layer, e));
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_sprite_destroy");
}

void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = SetterElement<CLayerSpriteElement>(result, argc, args, "layer_sprite_index", eLayerElementType_Sprite);
    // A wrong count leaves -1, and a right count reports 0 even when no sprite element has the id;
    // the result is never the new index.
    if (argc == 2) SetResultReal(result, 0.0);
    if (e == nullptr) return;
    // The value is neither wrapped nor checked against the frame count here, unlike in the
    // background index setter.
    float v = VXGetFloat(args, 1);
    const CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    // The hook works on copies of the index and sequence position: it may rewrite v, and the
    // position is written back only when it returns true; a non-finite index or a missing sprite,
    // sequence or hook skips it.
    float position = e->m_sequencePos;
    if (sprite != nullptr && sprite->m_sequence != nullptr && g_pfnSequenceSpriteIndex != nullptr &&
        std::isfinite(v) && g_pfnSequenceSpriteIndex(sprite, &v, &position))
        e->m_sequencePos = position;
    // The index, as the hook may have changed it, is stored on every path that reaches here.
    e->m_imageIndex = v;
}

// Same pattern as the background setters, with the element itself as the target and the result
// left at -1.
#define VX_SPRITE_SETTER(native, name, statement)                                                        \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                          \
    {                                                                                                     \
        if (auto* e = SetterElement<CLayerSpriteElement>(result, argc, args, name, eLayerElementType_Sprite)) \
            statement;                                                                                    \
    }
// A right count with no sprite element of that id returns the fallback: -1 for sprite and index, 1
// for the scales, and 0 otherwise.
#define VX_SPRITE_GETTER(native, name, fallback, value)                                                  \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                          \
    {                                                                                                     \
        if (const auto* e = GetterElement<CLayerSpriteElement>(result, fallback, argc, args, name,      \
                                                               eLayerElementType_Sprite))                 \
            SetResultReal(result, value);                                                                 \
    }

// Changing the sprite leaves the image index, speed and sequence position as they were.
VX_SPRITE_SETTER(F_LayerSpriteChange, "layer_sprite_change", e->m_spriteIndex = VXGetInt32(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", e->m_imageSpeed = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteXScale, "layer_sprite_xscale", e->m_imageScaleX = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteYScale, "layer_sprite_yscale", e->m_imageScaleY = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", e->m_imageAngle = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteBlend, "layer_sprite_blend", e->m_imageBlend = static_cast<uint32_t>(VXGetInt32(args, 1)))
VX_SPRITE_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", e->m_imageAlpha = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteX, "layer_sprite_x", e->m_x = VXGetFloat(args, 1))
VX_SPRITE_SETTER(F_LayerSpriteY, "layer_sprite_y", e->m_y = VXGetFloat(args, 1))

VX_SPRITE_GETTER(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1.0, e->m_spriteIndex)
VX_SPRITE_GETTER(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1.0, e->m_imageIndex)
VX_SPRITE_GETTER(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0.0, e->m_imageSpeed)
VX_SPRITE_GETTER(F_LayerSpriteGetXScale, "layer_sprite_get_xscale", 1.0, e->m_imageScaleX)
VX_SPRITE_GETTER(F_LayerSpriteGetYScale, "layer_sprite_get_yscale", 1.0, e->m_imageScaleY)
VX_SPRITE_GETTER(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0.0, e->m_imageAngle)
VX_SPRITE_GETTER(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0.0, Unsigned(e->m_imageBlend))
VX_SPRITE_GETTER(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0.0, e->m_imageAlpha)
VX_SPRITE_GETTER(F_LayerSpriteGetX, "layer_sprite_get_x", 0.0, e->m_x)
VX_SPRITE_GETTER(F_LayerSpriteGetY, "layer_sprite_get_y", 0.0, e->m_y)

#undef VX_SPRITE_SETTER
#undef VX_SPRITE_GETTER

// ---- Tile elements ----

void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The answer starts at 0, and a count other than one or two fails CountOk with its own
    // message.
    SetResultReal(result, 0.0);
    if (!CountOk(argc == 1 || argc == 2, "layer_tile_exists() - takes one or two parameters")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // With one argument, the id is looked up over the whole target room by AnyElementOf, with no
    // tile-kind check here; with two, the first argument names the layer and the element must be a
    // tile.
    if (argc == 1) {
        if (AnyElementOf(room, args, 0) != nullptr) SetResultReal(result, 1.0);
        return;
    }
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) return;
    CLayerElementBase* e = CLayerManager::GetElementFromID(layer, VXGetInt32(args, 1));
    if (e != nullptr && e->m_type == eLayerElementType_Tile) SetResultReal(result, 1.0);
}

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // The arguments are layer, x, y and tile set index, then the region offsets xo and yo, then
    // width and height.
    if (!CountIs(argc, 8, "layer_tile_create")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        // A missing layer is only printed to the console, not raised as an error as in the
        // background and sprite creators; the result stays -1.
        Console("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTileElement* e = CLayerManager::GetNewTileElement();
    e->m_index = VXGetInt32(args, 3);
    e->m_x = VXGetFloat(args, 1);
    e->m_y = VXGetFloat(args, 2);
    e->m_xo = VXGetInt32(args, 4);
    e->m_yo = VXGetInt32(args, 5);
    e->m_w = VXGetInt32(args, 6);
    e->m_h = VXGetInt32(args, 7);
    // Visibility is set here; other fields keep what GetNewTileElement gives them.
    e->m_visible = true;
    SetResultReal(result, PlaceNewElement(room, layer, e));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_tile_destroy");
}

void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Five arguments: the element id, then xo, yo, width and height; the result stays -1.
    auto* e = SetterElement<CLayerTileElement>(result, argc, args, "layer_tile_region", eLayerElementType_Tile, 5);
    if (e == nullptr) return;
    e->m_xo = VXGetInt32(args, 1);
    e->m_yo = VXGetInt32(args, 2);
    e->m_w = VXGetInt32(args, 3);
    e->m_h = VXGetInt32(args, 4);
}

void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong count or a missing tile element leaves the real -1.
    auto* e = GetterElement<CLayerTileElement>(result, -1.0, argc, args, "layer_tile_get_region", eLayerElementType_Tile);
    if (e == nullptr) return;
    // The result holds a real at this point; it is released before CreateArray builds the
    // four-entry array [xo, yo, w, h] in it.
    FREE_RValue(&result);
    CreateArray(&result, 4, double(e->m_xo), double(e->m_yo), double(e->m_w), double(e->m_h));
}

// The other tile built-ins name themselves in double quotes when the count is wrong.
#define VX_TILE_SETTER(native, name, statement)                                                                 \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                            \
        if (auto* e = SetterElement<CLayerTileElement>(result, argc, args, "\"" name "\"", eLayerElementType_Tile)) \
            statement;                                                                                           \
    }
// Fallbacks are -1 for sprite, 1 for the scales, and 0 for blend, alpha, position and visible.
#define VX_TILE_GETTER(native, name, fallback, value)                                                           \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                            \
        if (const auto* e = GetterElement<CLayerTileElement>(result, fallback, argc, args, "\"" name "\"",     \
                                                             eLayerElementType_Tile))                            \
            SetResultReal(result, value);                                                                        \
    }

// layer_tile_change sets the same index that layer_tile_get_sprite reads back; region, scale and
// the rest are left as they were.
VX_TILE_SETTER(F_LayerTileChange, "layer_tile_change", e->m_index = VXGetInt32(args, 1))
VX_TILE_SETTER(F_LayerTileXScale, "layer_tile_xscale", e->m_xscale = VXGetFloat(args, 1))
VX_TILE_SETTER(F_LayerTileYScale, "layer_tile_yscale", e->m_yscale = VXGetFloat(args, 1))
VX_TILE_SETTER(F_LayerTileBlend, "layer_tile_blend", e->m_blend = static_cast<uint32_t>(VXGetInt32(args, 1)))
VX_TILE_SETTER(F_LayerTileAlpha, "layer_tile_alpha", e->m_alpha = VXGetFloat(args, 1))
VX_TILE_SETTER(F_LayerTileX, "layer_tile_x", e->m_x = VXGetFloat(args, 1))
VX_TILE_SETTER(F_LayerTileY, "layer_tile_y", e->m_y = VXGetFloat(args, 1))
// Any value but zero shows the tile, one that is no number included.
VX_TILE_SETTER(F_LayerTileVisible, "layer_tile_visible", e->m_visible = VXGetFloat(args, 1) != 0.0f)

VX_TILE_GETTER(F_LayerTileGetSprite, "layer_tile_get_sprite", -1.0, e->m_index)
VX_TILE_GETTER(F_LayerTileGetXScale, "layer_tile_get_xscale", 1.0, e->m_xscale)
VX_TILE_GETTER(F_LayerTileGetYScale, "layer_tile_get_yscale", 1.0, e->m_yscale)
VX_TILE_GETTER(F_LayerTileGetBlend, "layer_tile_get_blend", 0.0, Unsigned(e->m_blend))
VX_TILE_GETTER(F_LayerTileGetAlpha, "layer_tile_get_alpha", 0.0, e->m_alpha)
VX_TILE_GETTER(F_LayerTileGetX, "layer_tile_get_x", 0.0, e->m_x)
VX_TILE_GETTER(F_LayerTileGetY, "layer_tile_get_y", 0.0, e->m_y)
VX_TILE_GETTER(F_LayerTileGetVisible, "layer_tile_get_visible", 0.0, e->m_visible ? 1.0 : 0.0)

#undef VX_TILE_SETTER
#undef VX_TILE_GETTER
