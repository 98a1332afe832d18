/*
 * Implements draw_self, the draw_sprite script built-ins and the entry points the compiled game
 * calls for four of them. Each script built-in first resolves its frame argument, where -1 stands
 * for the calling instance's image_index. It then looks the sprite up through Drawable, which
 * raises an error and returns null for a missing sprite or for a vector or skeleton sprite the
 * form does not accept. Only then are the arguments converted and passed to a CSprite draw method.
 * The entry points take doubles, read any negative frame as image_index and report a missing
 * sprite with its id.
 */
#include "builtin/sprite_draw_builtins.h"

#include <cmath>
#include "draw/draw_color.h"
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/vx_rvalue.h"

// These built-ins set no result and ignore other and argc, so only self and args get names.
#define VX_ARGS RValue&, CInstance* self, CInstance*, int, RValue* args

namespace {

// The blend colour for forms that take no colour argument; it has no bits above the low 24.
constexpr uint32_t kWhite = 0xFFFFFF;

float F(const RValue* args, int i) { return VXGetFloat(args, i); }
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
// Keeps the bit pattern of the integer, so -1 becomes 0xFFFFFFFF.
uint32_t C(const RValue* args, int i) { return static_cast<uint32_t>(VXGetInt32(args, i)); }

// Without a calling instance, a -1 frame stays -1 after the float, floor and trunc conversions
// below.
float ImageIndex(const CInstance* self) { return self != nullptr ? self->GetImageIndex() : -1.0f; }

// Float frames: -1 (within the script epsilon) is the caller's image_index, unrounded.
float FloatFrame(const RValue* args, int i, const CInstance* self)
{
    const float frame = VXGetFloat(args, i);
    // The tolerance lets a computed -1 count: -1.0 with image_index 2.7 draws frame 2.7, while
    // -0.5 is passed on as -0.5.
    return std::fabs(frame + 1.0f) < g_QSLMathEpsilon ? ImageIndex(self) : frame;
}

// Integer frames: exactly -1 is the caller's image_index rounded down.
int IntFrame(const RValue* args, int i, const CInstance* self)
{
    const int frame = VXGetInt32(args, i);
    // Only an exact -1 is replaced: image_index 2.7 gives frame 2, and -2 is passed on as it
    // stands.
    return frame == -1 ? static_cast<int>(std::floor(ImageIndex(self))) : frame;
}

// The sprite a built-in may draw, or null after raising its error (errors may be suppressed, so
// the caller still stops).
CSprite* Drawable(int id, const char* builtin, bool vector, bool skeleton)
{
    // The checks run in a fixed order: missing sprite first, then vector, then skeleton, so a
    // missing sprite never reaches the kind tests.
    CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) {
        VXErrorC("Trying to draw non-existing sprite.");
        return nullptr;
    }
    // vector and skeleton say which sprite kinds the calling form accepts; a false flag refuses
    // that kind with the built-in's name in the message.
    if (!vector && sprite->m_kind == SPRITE_KIND_VECTOR) {
        VXError("%s: not supported for vector sprites", builtin);
        return nullptr;
    }
    if (!skeleton && sprite->m_kind == SPRITE_KIND_SKELETON) {
        VXError("%s: not supported for skeleton based sprites", builtin);
        return nullptr;
    }
    return sprite;
}

// Both read Run_Room without a check; the tiled forms test it for null before calling them.
float RoomWidth() { return static_cast<float>(Run_Room->m_width); }
float RoomHeight() { return static_cast<float>(Run_Room->m_height); }

}  // namespace

void F_DrawSelf(VX_ARGS)
{
    // Without an instance nothing is drawn and no error is raised.
    if (self == nullptr) return;
    // Only the missing-sprite test applies here; vector and skeleton sprites are drawn.
    CSprite* sprite = Sprite_Data(self->i_spriteindex);
    if (sprite == nullptr) {
        VXErrorC("Trying to draw non-existing sprite.");
        return;
    }
    // Every value comes from the instance itself: its frame, position, scale, angle, blend colour
    // and alpha.
    sprite->Draw(self->GetImageIndex(), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                 self->i_imageangle, self->i_imageblend, self->i_imagealpha);
}

void F_DrawSprite(VX_ARGS)
{
    // The frame is read before the sprite lookup, so it is resolved even when the lookup then
    // fails.
    const float frame = FloatFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite", true, true);
    if (sprite == nullptr) return;
    sprite->DrawSimple(frame, F(args, 2), F(args, 3));
}

void F_DrawSpriteExt(VX_ARGS)
{
    const float frame = FloatFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_ext", true, true);
    if (sprite == nullptr) return;
    sprite->Draw(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
}

void F_DrawSpritePart(VX_ARGS)
{
    const int frame = IntFrame(args, 1, self);
    // The part, general and pos forms refuse both vector and skeleton sprites.
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_part", false, false);
    if (sprite == nullptr) return;
    // Scale 1 on both axes, white blend and the current draw alpha stand in for the arguments the
    // _ext form takes.
    sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1.0f, 1.0f, kWhite,
                     GR_Draw_Get_Alpha());
}

void F_DrawSpritePartExt(VX_ARGS)
{
    const int frame = IntFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_part_ext", false, false);
    if (sprite == nullptr) return;
    sprite->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                     F(args, 9), C(args, 10), F(args, 11));
}

void F_DrawSpriteGeneral(VX_ARGS)
{
    const int frame = IntFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_general", false, false);
    if (sprite == nullptr) return;
    // Arguments 11 to 14 are four separate colours and argument 15 is the alpha.
    sprite->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                        F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

void F_DrawSpriteStretched(VX_ARGS)
{
    const int frame = IntFrame(args, 1, self);
    // The stretched and tiled forms accept vector sprites but refuse skeleton sprites.
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_stretched", true, false);
    if (sprite == nullptr) return;
    sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteStretchedExt(VX_ARGS)
{
    const int frame = IntFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_stretched_ext", true, false);
    if (sprite == nullptr) return;
    sprite->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

void F_DrawSpriteTiled(VX_ARGS)
{
    // This test comes before the frame and the sprite, so with no running room nothing is drawn
    // and no error is raised.
    if (Run_Room == nullptr) return;
    const int frame = IntFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_tiled", true, false);
    if (sprite == nullptr) return;
    // Tiles in both directions over the area from (0, 0) to the running room's width and height.
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                      kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteTiledExt(VX_ARGS)
{
    if (Run_Room == nullptr) return;
    const int frame = IntFrame(args, 1, self);
    CSprite* sprite = Drawable(I(args, 0), "draw_sprite_tiled_ext", true, false);
    if (sprite == nullptr) return;
    sprite->DrawTiled(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0.0f, 0.0f, RoomWidth(),
                      RoomHeight(), C(args, 6), F(args, 7));
}

void F_DrawSpritePos(VX_ARGS)
{
    const int id = I(args, 0);
    // The frame is read as a plain integer, so -1 is not replaced by image_index here.
    const int frame = I(args, 1);
    CSprite* sprite = Drawable(id, "draw_sprite_pos", false, false);
    if (sprite == nullptr) return;
    // Arguments 2 to 9 are eight coordinates, and the blend colour is fixed at 0xFFFFFFFF.
    sprite->DrawPos(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    F(args, 9), 0xFFFFFFFFu, F(args, 10));
}

namespace {

// The entry points' frame: any negative frame is the caller's image_index, truncated.
float EntryFrame(const CInstance* self, double frame)
{
    // Any negative frame counts, not only -1: -3 with image_index 2.7 gives 2.0, while 1.5 is
    // passed on as 1.5.
    return frame < 0.0 ? std::trunc(ImageIndex(self)) : static_cast<float>(frame);
}

CSprite* Renderable(int id)
{
    CSprite* sprite = Sprite_Data(id);
    // The message carries the id, and a null return makes the entry point draw nothing.
    if (sprite == nullptr) VXError("Unable to render sprite %d\n", id);
    return sprite;  // null after the error
}

}  // namespace

void VXQSL_draw_self(CInstance* self)
{
    // Calls the script built-in with no arguments; the result it would set is thrown away.
    RValue* none = nullptr;
    RValue unused{};
    F_DrawSelf(unused, self, self, 0, none);
}

void VXQSL_draw_sprite(CInstance* self, int sprite, double frame, double x, double y)
{
    const float f = EntryFrame(self, frame);
    if (CSprite* s = Renderable(sprite)) s->DrawSimple(f, static_cast<float>(x), static_cast<float>(y));
}

void VXQSL_draw_sprite_ext(CInstance* self, int sprite, double frame, double x, double y, double xscale,
                           double yscale, double angle, int32_t colour, double alpha)
{
    const float f = EntryFrame(self, frame);
    // The colour is masked to its low 24 bits, so any top byte the caller passes is dropped.
    if (CSprite* s = Renderable(sprite)) s->Draw(f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(xscale),
                             static_cast<float>(yscale), static_cast<float>(angle),
                             static_cast<uint32_t>(colour) & 0xFFFFFFu, static_cast<float>(alpha));
}

void VXQSL_draw_sprite_part(CInstance* self, int sprite, double frame, double left, double top, double width,
                            double height, double x, double y)
{
    // The cast truncates the resolved frame, so 1.9 draws frame 1.
    const int f = static_cast<int>(EntryFrame(self, frame));
    if (CSprite* s = Renderable(sprite)) s->DrawPart(f, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                                 static_cast<float>(height), static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f,
                                 kWhite, GR_Draw_Get_Alpha());
}
