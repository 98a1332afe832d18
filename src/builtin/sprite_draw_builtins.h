// The sprite drawing built-ins (draw_self and the draw_sprite family) and the entry points the
// compiled game calls for the common ones. They read the calling instance and the running room,
// which stand above the sprite layer, so they live with the built-in table.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

#define VX_SPRITE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SPRITE_BUILTIN(F_DrawSelf);
VX_SPRITE_BUILTIN(F_DrawSprite);
VX_SPRITE_BUILTIN(F_DrawSpriteExt);
VX_SPRITE_BUILTIN(F_DrawSpritePart);
VX_SPRITE_BUILTIN(F_DrawSpritePartExt);
VX_SPRITE_BUILTIN(F_DrawSpriteGeneral);
VX_SPRITE_BUILTIN(F_DrawSpriteStretched);
VX_SPRITE_BUILTIN(F_DrawSpriteStretchedExt);
VX_SPRITE_BUILTIN(F_DrawSpriteTiled);
VX_SPRITE_BUILTIN(F_DrawSpriteTiledExt);
VX_SPRITE_BUILTIN(F_DrawSpritePos);
#undef VX_SPRITE_BUILTIN

void VXQSL_draw_self(CInstance* self);
void VXQSL_draw_sprite(CInstance* self, int sprite, double frame, double x, double y);
void VXQSL_draw_sprite_ext(CInstance* self, int sprite, double frame, double x, double y, double xscale,
                           double yscale, double angle, int32_t colour, double alpha);
void VXQSL_draw_sprite_part(CInstance* self, int sprite, double frame, double left, double top, double width,
                            double height, double x, double y);
