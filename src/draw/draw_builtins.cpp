/*
 * Binds the script's draw built-ins to the drawing routines. Each one unpacks its positional
 * arguments as floats (F), int32 colours (I) or flags, and then makes one call. Getters store
 * their answer with SetResultReal; setters and shapes return nothing. Most outline flags are read
 * with VXGetBool, while the triangle and the extended rounded rectangle use Positive. The health
 * bar is the only built-in that derives an argument of its own: a middle colour.
 */
#include "draw/draw_builtins.h"

#include "draw/colour.h"
#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "draw/shapes.h"
#include "script/arg_getters.h"
#include "script/result.h"

#define VX_ARGS RValue& result, CInstance*, CInstance*, int, RValue* args

namespace {
// Shorthand for a float argument at position i.
float F(const RValue* args, int i) { return VXGetFloat(args, i); }
// Shorthand for an int32 argument, used for colours and counts.
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
// A switch that counts as set above 0, unlike a bool argument.
bool Positive(const RValue* args, int i) { return VXGetFloat(args, i) > 0.0f; }
// The corner size of the rounded rectangles that take none.
constexpr float kRoundrectCorner = 10.0f;
}  // namespace

void F_DrawSetColour(VX_ARGS) { VXQSL_draw_set_colour(I(args, 0)); }
void F_DrawSetAlpha(VX_ARGS) { VXQSL_draw_set_alpha(F(args, 0)); }
// Drops the alpha byte, so the script sees only the 24-bit colour.
void F_DrawGetColour(VX_ARGS) { SetResultReal(result, Draw_Color & 0xFFFFFFu); }
// Draw_Alpha is stored as a byte, so reading it back loses precision; e.g. setting 0.5 stores 127
// and reads back about 0.498.
void F_DrawGetAlpha(VX_ARGS) { SetResultReal(result, GR_Draw_Get_Alpha()); }

// Forces the alpha byte to 255, so this clear is always opaque.
void F_DrawClear(VX_ARGS) { GR_Draw_Clear(static_cast<uint32_t>(I(args, 0)) | 0xFF000000u); }

void F_DrawClearAlpha(VX_ARGS)
{
    const uint32_t colour = static_cast<uint32_t>(I(args, 0));
    // The alpha travels as a separate 0..1 float rather than in the colour word.
    GR_Draw_Clear_Alpha(colour, F(args, 1));
}

void F_DrawPoint(VX_ARGS) { VXQSL_draw_point(F(args, 0), F(args, 1)); }
void F_DrawPointColour(VX_ARGS) { VXQSL_draw_point_ext(F(args, 0), F(args, 1), I(args, 2)); }
void F_DrawLine(VX_ARGS) { GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
void F_DrawLineWidth(VX_ARGS) { GR_Draw_Line_Width(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }

void F_DrawLineColour(VX_ARGS)
{
    // Arguments 4 and 5 are two separate colours given to the extended line routine.
    GR_Draw_Line_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5));
}

void F_DrawLineWidthColour(VX_ARGS)
{
    GR_Draw_Line_Width_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), I(args, 6));
}

void F_DrawRectangle(VX_ARGS)
{
    // Argument 4 is the outline flag.
    VXQSL_draw_rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), VXGetBool(args, 4));
}

void F_DrawRectangleColour(VX_ARGS)
{
    GR_Draw_Rectangle_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), I(args, 6),
                          I(args, 7), VXGetBool(args, 8));
}

void F_DrawTriangle(VX_ARGS)
{
    // The outline switch counts only above 0, so a negative argument draws the same as 0.
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}

void F_DrawTriangleColour(VX_ARGS)
{
    GR_Draw_Triangle_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                         I(args, 7), I(args, 8), VXGetBool(args, 9));
}

void F_DrawArrow(VX_ARGS) { GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }

void F_DrawButton(VX_ARGS)
{
    GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), VXGetBool(args, 4));
}

void F_DrawHealthbar(VX_ARGS)
{
    const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3), amount = F(args, 4);
    const int back = I(args, 5), minColour = I(args, 6), maxColour = I(args, 7), direction = I(args, 8);
    const bool showBack = VXGetBool(args, 9), showBorder = VXGetBool(args, 10);
    // The middle colour is the even blend of the two ends, rounded half to even per channel. E.g.
    // 0x0000FF and 0x00FF00 each give 127.5 in the changing channels, which rounds to 128, so the
    // result is 0x008080.
    const int mid = static_cast<int>(Color_Merge(static_cast<uint32_t>(minColour), static_cast<uint32_t>(maxColour), 0.5f));
    // The routine receives the low, middle and high colours in that order, plus the two display
    // flags.
    GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, minColour, mid, maxColour, direction, showBack, showBorder);
}

void F_DrawRoundrect(VX_ARGS)
{
    // Uses a fixed corner size of 10 on both axes.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundrectCorner, kRoundrectCorner,
                      VXGetBool(args, 4));
}

void F_DrawRoundrectExt(VX_ARGS)
{
    // Both corner radii come from arguments 4 and 5, and the outline switch counts only above 0.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}

void F_DrawRoundrectColour(VX_ARGS)
{
    GR_Draw_RoundRect_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundrectCorner, kRoundrectCorner,
                          I(args, 4), I(args, 5), VXGetBool(args, 6));
}

void F_DrawRoundrectColourExt(VX_ARGS)
{
    GR_Draw_RoundRect_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                          I(args, 7), VXGetBool(args, 8));
}

void F_DrawCircle(VX_ARGS) { GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), VXGetBool(args, 3)); }

void F_DrawCircleColour(VX_ARGS)
{
    GR_Draw_Circle_Ext(F(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), VXGetBool(args, 5));
}

void F_DrawEllipse(VX_ARGS)
{
    GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), VXGetBool(args, 4));
}

void F_DrawEllipseColour(VX_ARGS)
{
    GR_Draw_Ellipse_Ext(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), VXGetBool(args, 6));
}

void F_DrawGetCirclePrecision(VX_ARGS) { SetResultReal(result, GR_Draw_Get_Circle_Precision()); }
// The precision is truncated to an int before it is stored.
void F_DrawSetCirclePrecision(VX_ARGS) { GR_Draw_Circle_Precision(I(args, 0)); }

// A texture of -1 begins an untextured primitive.
void F_DrawPrimitiveBegin(VX_ARGS) { GR_Draw_Primitive_Begin(I(args, 0), -1); }

void F_DrawPrimitiveBeginTexture(VX_ARGS)
{
    const int kind = I(args, 0);
    // The texture argument may arrive as either a pointer or an integer, so it is read with
    // VXGetPtrOrInt.
    GR_Draw_Primitive_Begin(kind, VXGetPtrOrInt(args, 1));
}

void F_DrawPrimitiveEnd(VX_ARGS) { GR_Draw_Primitive_End(); }
void F_DrawVertex(VX_ARGS) { GR_Draw_Vertex(F(args, 0), F(args, 1)); }

void F_DrawVertexColour(VX_ARGS)
{
    // The per-vertex alpha is read at double precision.
    GR_Draw_Vertex_Color(F(args, 0), F(args, 1), I(args, 2), VXGetReal(args, 3));
}

void F_DrawVertexTexture(VX_ARGS) { GR_Draw_Vertex_Texture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }

void F_DrawVertexTextureColour(VX_ARGS)
{
    // Arguments 2 and 3 are texture coordinates, followed by a colour and an alpha.
    GR_Draw_Vertex_Texture_Color(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), VXGetReal(args, 5));
}
