// The draw state every 2D drawing call reads (colour, alpha, depth, corner ids) and the packing of
// script colours and alphas into vertex colours (script colour in bits 0-23, alpha byte on top).
#pragma once

#include <cstdint>

// The current drawing colour (alpha in the top byte).
extern uint32_t Draw_Color;
// The colour that game preparation and the text reset restore.
extern uint32_t g_InitialDrawColor;
// The draw alpha as a byte 0..255.
extern int32_t Draw_Alpha;
// The z of every 2D vertex.
extern float GR_Depth;
// Factors of the 0.01 nudge of points, lines and outlines.
extern float g_CoordFixScaleX, g_CoordFixScaleY;
// Corner ids in the lowest red and blue bits of quad corner colours.
extern bool g_MarkVerts;

// An alpha 0..1 as a byte: clamped, scaled by 255, truncated.
int ConvertAlpha(double alpha);

// ---- Draw state ----
void VXQSL_draw_set_colour(int colour);
void VXQSL_draw_set_alpha(double alpha);
// The platform shell's message box colour: a lands in bits 16-23, c in bits 0-7.
void GR_Draw_Set_Color4(int a, int b, int c, double alpha);
uint32_t GR_Draw_Get_Color();
float GR_Draw_Get_Alpha();

// ---- Packing ----
uint32_t GR_Draw_Create_Color(int r, int g, int b);
uint32_t GR_Color_To_D3DColor(uint32_t colour, int alphaByte);
uint32_t GR_D3DColor_Change_Alpha(uint32_t packed, int alphaByte);
// Per-channel blend c1 (1 - t) + c2 t, rounded half to even and cut to 8 bits; alpha byte 0.
uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t);

namespace Graphics {
// The four corner colours of a quad (top-left, top-right, bottom-right, bottom-left); the array is
// shared and valid until the next call.
const uint32_t* GetColourArray(uint32_t colour, float alpha);
}  // namespace Graphics
