/*
 * Draws 2-D primitives (points, lines, wide lines, triangles, rectangles, arrows, bevelled buttons
 * and health bars) by writing vertices into batches taken from Alloc16 and Alloc24 and filling
 * them with Put. Public functions use either Draw_Color as it is or explicit colours passed
 * through WithAlpha, then hand the coordinates to file-local helpers. Points, lines and outlines
 * are nudged by a hundredth of g_CoordFixScaleX/Y, while filled rectangles instead have their far
 * edges moved out by one whole step of those scales. GR_Draw_Clear flushes the batched geometry
 * first, so that anything drawn earlier lands before the clear.
 */
#include "draw/primitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "draw/draw_color.h"
#include "draw/shape_vertices.h"
#include "draw/surface.h"
#include "gfx/device_state.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"

namespace {

using namespace shape_vertices;

// Points, lines and outlines land on pixel centres with this nudge.
float NudgeX(float x) { return x + 0.01f * g_CoordFixScaleX; }
float NudgeY(float y) { return y + 0.01f * g_CoordFixScaleY; }

// Each end keeps its own colour, and the line list blends between them.
void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    Vertex_PosColour* v = Alloc16(ePrim_LineList, 2);
    Put(v[0], NudgeX(x1), NudgeY(y1), c1);
    Put(v[1], NudgeX(x2), NudgeY(y2), c2);
}

void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // The negated test also drops a NaN length; a zero-length line would otherwise divide by zero
    // below.
    if (!(len > 0.0f)) return;
    const float h = w / 2.0f;
    // The half-width is applied across the line: (0,0) to (10,0) with w = 4 gives px = 0 and py =
    // 2, so the corners are (0,2), (10,2), (10,-2) and (0,-2).
    const float px = (y2 - y1) * h / len;
    const float py = (x2 - x1) * h / len;
    const float X1 = NudgeX(x1), Y1 = NudgeY(y1), X2 = NudgeX(x2), Y2 = NudgeY(y2);
    Vertex_PosColour* v = Alloc16(ePrim_TriangleFan, 4);
    Put(v[0], X1 - px, Y1 + py, c1);
    Put(v[1], X2 - px, Y2 + py, c2);
    Put(v[2], X2 + px, Y2 - py, c2);
    Put(v[3], X1 + px, Y1 - py, c1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline)
{
    // An outline repeats the first corner as a fourth vertex to close the line strip.
    Vertex_PosColourUV* v = Alloc24(outline ? ePrim_LineStrip : ePrim_TriangleList, outline ? 4 : 3);
    Put(v[0], NudgeX(x1), NudgeY(y1), c1);
    Put(v[1], NudgeX(x2), NudgeY(y2), c2);
    Put(v[2], NudgeX(x3), NudgeY(y3), c3);
    if (outline) Put(v[3], NudgeX(x1), NudgeY(y1), c1);
}

// Five-vertex outline or fan over already placed corners, packed colours c[0..3].
void RectangleVerts(float l, float t, float r, float b, const uint32_t c[4], bool outline)
{
    // Five vertices close the outline strip; as a fan, the fifth only repeats the first corner.
    Vertex_PosColourUV* v = Alloc24(outline ? ePrim_LineStrip : ePrim_TriangleFan, 5);
    Put(v[0], l, t, c[0]);
    Put(v[1], r, t, c[1]);
    Put(v[2], r, b, c[2]);
    Put(v[3], l, b, c[3]);
    Put(v[4], l, t, c[0]);
    if (!outline) return;
    // Line rasterisation leaves the corner pixels out.
    Vertex_PosColourUV* p = Alloc24(ePrim_PointList, 4);
    Put(p[0], l, t, c[0]);
    Put(p[1], r, t, c[1]);
    Put(p[2], r, b, c[2]);
    Put(p[3], l, b, c[3]);
}

// The far edges move out by a whole pixel after ordering, so that swapped corners cover the same
// pixels.
void WidenFilled(float& x1, float& y1, float& x2, float& y2)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // With a scale of 1, corners (10,10) and (0,0) become (0,0) and (11,11), the same as when they
    // are given in order.
    x2 += g_CoordFixScaleX;
    y2 += g_CoordFixScaleY;
}

void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t packed)
{
    WidenFilled(x1, y1, x2, y2);
    OrderCorners(x1, y1, x2, y2);
    const uint32_t c[4] = {packed, packed, packed, packed};
    RectangleVerts(x1, y1, x2, y2, c, false);
}

}  // namespace

void VXQSL_draw_point(float x, float y)
{
    Put(Alloc16(ePrim_PointList, 1)[0], NudgeX(x), NudgeY(y), Draw_Color);
}

void VXQSL_draw_point_ext(float x, float y, int colour)
{
    Put(Alloc16(ePrim_PointList, 1)[0], NudgeX(x), NudgeY(y), WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { Line(x1, y1, x2, y2, Draw_Color, Draw_Color); }

void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, int c1, int c2)
{
    Line(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float w)
{
    WideLine(x1, y1, x2, y2, w, Draw_Color, Draw_Color);
}

void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float w, int c1, int c2)
{
    WideLine(x1, y1, x2, y2, w, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, Draw_Color, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, int c1, int c2, int c3,
                          bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

void VXQSL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const int c = static_cast<int>(Draw_Color);
    GR_Draw_Rectangle_Ext(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, int c1, int c2, int c3, int c4, bool outline)
{
    if (outline) {
        // Outlines get only the sub-pixel nudge, with no widening.
        x1 = NudgeX(x1), y1 = NudgeY(y1), x2 = NudgeX(x2), y2 = NudgeY(y2);
    } else {
        WidenFilled(x1, y1, x2, y2);
    }
    OrderCorners(x1, y1, x2, y2);
    const uint32_t c[4] = {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4)};
    RectangleVerts(x1, y1, x2, y2, c, outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (!(len > 0.0f)) return;
    Line(x1, y1, x2, y2, Draw_Color, Draw_Color);
    // The head is never longer than the line itself.
    const float s = std::fmin(size, len);
    // Direction scaled to head length; the head's half-width is a third of that. Drawing from
    // (0,0) to (100,0) with size 12 gives the corners (88,4), (100,0) and (88,-4).
    const float l = (x2 - x1) * s / len;
    const float g = (y2 - y1) * s / len;
    Vertex_PosColourUV* v = Alloc24(ePrim_TriangleList, 3);
    Put(v[0], NudgeX(x2 - l - g / 3.0f), NudgeY(y2 - g + l / 3.0f), Draw_Color);
    Put(v[1], NudgeX(x2), NudgeY(y2), Draw_Color);
    Put(v[2], NudgeX(x2 - l + g / 3.0f), NudgeY(y2 - g - l / 3.0f), Draw_Color);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t white = WithAlpha(0xFFFFFF), grey = WithAlpha(0x808080);
    // Raised, white covers the top-left triangle and grey the bottom-right; pressed swaps them.
    // The face is inset 2 pixels on each side.
    const uint32_t light = up ? white : grey, dark = up ? grey : white;
    Vertex_PosColourUV* v = Alloc24(ePrim_TriangleList, 3);
    Put(v[0], NudgeX(x1), NudgeY(y1), light);
    Put(v[1], NudgeX(x2), NudgeY(y1), light);
    Put(v[2], NudgeX(x1), NudgeY(y2), light);
    v = Alloc24(ePrim_TriangleList, 3);
    Put(v[0], NudgeX(x1), NudgeY(y2), dark);
    Put(v[1], NudgeX(x2), NudgeY(y1), dark);
    Put(v[2], NudgeX(x2), NudgeY(y2), dark);
    FilledRectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, Draw_Color);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int backColour, int minColour,
                       int midColour, int maxColour, int direction, bool showBack, bool showBorder)
{
    if (showBack) {
        FilledRectangle(x1, y1, x2, y2, WithAlpha(backColour));
        // A border colour of 0 passes through WithAlpha, keeping whatever alpha that adds.
        if (showBorder) GR_Draw_Rectangle_Ext(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // Clamped to 0..100; NaN passes this clamp unchanged and then fails the test below, so neither
    // it nor 0 draws a bar.
    amount = amount < 0.0f ? 0.0f : amount > 100.0f ? 100.0f : amount;
    if (!(amount > 0.0f)) return;
    const float f = amount / 100.0f;
    // Direction picks the fixed edge: 1 right, 2 top, 3 bottom, any other value left. Amount 25 on
    // x 0..200 with the default gives x2 = 50.
    switch (direction) {
    case 1: x1 = x2 - f * (x2 - x1); break;
    case 2: y2 = y1 + f * (y2 - y1); break;
    case 3: y1 = y2 - f * (y2 - y1); break;
    default: x2 = x1 + f * (x2 - x1); break;
    }
    // From 0 to 50 the colour goes from min to mid, above 50 from mid to max; 75 is halfway from
    // mid to max.
    const uint32_t bar = amount > 50.0f
        ? GR_Color_Merge(static_cast<uint32_t>(midColour), static_cast<uint32_t>(maxColour), (amount - 50.0f) / 50.0f)
        : GR_Color_Merge(static_cast<uint32_t>(minColour), static_cast<uint32_t>(midColour), amount / 50.0f);
    FilledRectangle(x1, y1, x2, y2, WithAlpha(static_cast<int>(bar)));
    if (showBorder) GR_Draw_Rectangle_Ext(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void GR_Draw_Clear(uint32_t packed)
{
    Graphics::Flush();
    const auto clear = [packed] {
        Graphics::Clear(packed, 1.0f, 0, eClear_Colour | eClear_DepthStencil | eClear_Stencil);
    };
    // A surface drawn whole into a larger texture: bilinear sampling of its edge reads the texel
    // row and column beyond it, so those are cleared as well.
    const RSurface* s = currenttargets[0] != -1 ? GR_Surface_Get(currenttargets[0]) : nullptr;
    const Texture* texture = TextureOf(s);
    // Any mismatch (no texture, a viewport other than the whole surface, or a texture the
    // surface's exact size) means a plain clear.
    if (texture == nullptr || g_ViewPortX != 0 || g_ViewPortY != 0 || g_ViewPortW != s->width ||
        g_ViewPortH != s->height || (texture->width == s->width && texture->height == s->height)) {
        clear();
        return;
    }
    const int x = g_ViewPortX, y = g_ViewPortY, w = g_ViewPortW, h = g_ViewPortH;
    // One more texel right and below, limited by the texture: a 100 by 50 surface in a 128 by 64
    // texture clears 101 by 51.
    GR_D3D_Set_View_Port(0, 0, std::min(s->width + 1, texture->width), std::min(s->height + 1, texture->height));
    clear();
    // The caller's viewport comes back after the wider clear.
    GR_D3D_Set_View_Port(x, y, w, h);
}

void GR_Draw_Clear_Alpha(uint32_t colour, double alpha)
{
    // Alpha fills the top byte by OR, so any high bits already in colour stay set.
    GR_Draw_Clear(colour | (static_cast<uint32_t>(ConvertAlpha(alpha)) << 24));
}
