/*
 * Draws circles, ellipses and rounded rectangles from a shared table of unit-circle points, and
 * gathers script-built primitives vertex by vertex before handing them to the batch. The table is
 * built for 24 steps during static initialisation and rebuilt whenever the precision changes. The
 * curved drawers read entries 0..g_circle_steps from it. A script primitive runs Begin, which
 * resets the count and picks a texture, then the vertex calls, which append to prim_v, then End,
 * which copies whole primitives into the batch and leaves prim_v as it was.
 */
#include "draw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/draw_color.h"
#include "draw/shape_vertices.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/error_raise.h"

using namespace shape_vertices;

int g_circle_steps = 24;
// Precision is clamped to at most 64 steps, so at most 65 of these 68 entries are used.
float g_circle_cos[68];
float g_circle_sin[68];

int g_PrimType = 0;
int g_PrimTexture = -1;
VXTPageEntry* g_pPrimTPE = nullptr;
float g_PrimTexturewidth = 1.0f, g_PrimTextureheight = 1.0f;
Vertex_PosColourUV prim_v[kMaxPrimVertices];
int g_NumPrims = 0;

namespace {

void BuildCircleTable(int steps)
{
    constexpr float kPi = 3.1415927f;
    // The loop includes i == steps so the last entry closes the ring and readers of i + 1 need no
    // wraparound; with 24 steps, entry 6 is a quarter turn with cos 0 and sin 1.
    for (int i = 0; i <= steps; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(steps);
        g_circle_cos[i] = std::cos(angle);
        g_circle_sin[i] = std::sin(angle);
    }
}

// Runs the 24-step build at static initialisation so shapes drawn before any precision call find a
// filled table; the bool exists only to make the call.
[[maybe_unused]] const bool g_circleTableBuilt = (BuildCircleTable(24), true);

// Corners may come in either order since the radii use fabs: a box 0,0 to 20,10 gives centre 10,5
// and radii 10 and 5. A filled shape is a list of separate centre-rim-rim triangles.
void Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline)
{
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
    const int steps = g_circle_steps;
    auto rimX = [&](int i) { return cx + g_circle_cos[i] * rx; };
    auto rimY = [&](int i) { return cy + g_circle_sin[i] * ry; };
    if (outline) {
        Vertex_PosColour* v = Alloc16(ePrim_LineStrip, steps + 1);
        for (int i = 0; i <= steps; ++i) Put(v[i], rimX(i), rimY(i), rim);
        return;
    }
    Vertex_PosColour* v = Alloc16(ePrim_TriangleList, 3 * steps);
    for (int i = 0; i < steps; ++i, v += 3) {
        Put(v[0], cx, cy, centre);
        Put(v[1], rimX(i), rimY(i), rim);
        Put(v[2], rimX(i + 1), rimY(i + 1), rim);
    }
}

// Corner arcs have radii ex / 2 and ey / 2, each centred dx, dy in from the box centre so the arc
// meets the edge. For example, 0,0 to 100,50 with rx = ry = 20 is nudged to 100.01 by 50.01,
// giving ex = ey = 20, dx = 40.005 and dy = 15.005.
void RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
               bool outline)
{
    OrderCorners(x1, y1, x2, y2);
    const float w = x2 - x1, h = y2 - y1;
    const float ex = std::min(w, rx), ey = std::min(h, ry);
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float dx = w / 2.0f - ex / 2.0f, dy = h / 2.0f - ey / 2.0f;
    const int steps = g_circle_steps, q = steps / 4;

    // One centre, four quarters of q + 1 points and one closing point make 4q + 6, which equals
    // steps + 6 because steps is a multiple of 4; 24 steps give 30.
    const int count = steps + 6;
    Vertex_PosColourUV* v = Alloc24(outline ? ePrim_LineStrip : ePrim_TriangleFan, count);
    // Put sets only position, depth and colour, so zeroing leaves u and v at 0.
    std::memset(static_cast<void*>(v), 0, sizeof(*v) * static_cast<size_t>(count));
    Put(v[0], cx, cy, centre);
    int n = 1;
    // Each quarter of the table around its own corner centre; the shared indices q, 2q, 3q end
    // one corner and start the next, so the straight edges run between them.
    const struct { int from, to; float sx, sy; } corners[] = {
        {0, q, 1, 1}, {q, 2 * q, -1, 1}, {2 * q, 3 * q, -1, -1}, {3 * q, steps, 1, -1}};
    for (const auto& c : corners)
        for (int i = c.from; i <= c.to; ++i, ++n)
            Put(v[n], g_circle_cos[i] * ex / 2.0f + cx + c.sx * dx, g_circle_sin[i] * ey / 2.0f + cy + c.sy * dy, edge);
    v[n++] = v[1];
    // An outline has no use for the centre, so slot 0 copies the first edge point and the strip
    // starts on the edge.
    if (outline) v[0] = v[1];
}

int PrimitiveCount(int kind, int n)
{
    switch (kind) {
    case ePrim_PointList: return n;
    case ePrim_LineList: return n / 2;
    case ePrim_LineStrip: return n - 1;
    case ePrim_TriangleList: return n / 3;
    case ePrim_TriangleStrip:
    case ePrim_TriangleFan: return n - 2;
    default: return 0;
    }
}

// The vertices of whole primitives: a surplus vertex of a list would pair up with the next
// shape's vertices in the same batch and draw a stray line or triangle.
int WholeVertices(int kind, int n)
{
    switch (kind) {
    case ePrim_LineList: return n / 2 * 2;
    case ePrim_TriangleList: return n / 3 * 3;
    default: return n;
    }
}

// With mapToEntry and a page entry, u and v in 0..1 are mapped into the entry's pixel rectangle
// and divided by the page size. An entry at x 64, w 32 on a 256-wide page turns u 0.5 into 80 /
// 256 = 0.3125. Otherwise u and v are stored unchanged.
void AddVertex(float x, float y, uint32_t colour, float u, float v, bool mapToEntry)
{
    if (g_NumPrims >= kMaxPrimVertices) return;
    if (mapToEntry && g_pPrimTPE != nullptr) {
        u = (static_cast<float>(g_pPrimTPE->x) + static_cast<float>(g_pPrimTPE->w) * u) / g_PrimTexturewidth;
        v = (static_cast<float>(g_pPrimTPE->y) + static_cast<float>(g_pPrimTPE->h) * v) / g_PrimTextureheight;
    }
    Vertex_PosColourUV& p = prim_v[g_NumPrims++];
    Put(p, x, y, colour);
    p.u = u;
    p.v = v;
}

uint32_t WithAlphaOf(int colour, double alpha)
{
    return GR_Color_To_D3DColor(static_cast<uint32_t>(colour), ConvertAlpha(alpha));
}

}  // namespace

void GR_Draw_Circle_Precision(int n)
{
    // Clamping comes before the mask, so 3 becomes 4, 30 becomes 28 and 100 becomes 64; a multiple
    // of 4 lets RoundRect split the table into equal quarters.
    n = std::clamp(n, 4, 64) & ~3;
    g_circle_steps = n;
    BuildCircleTable(n);
}

int GR_Draw_Get_Circle_Precision() { return g_circle_steps; }

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    Ellipse(x - r, y - r, x + r, y + r, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Circle_Ext(float x, float y, float r, int centre, int rim, bool outline)
{
    Ellipse(x - r, y - r, x + r, y + r, WithAlpha(centre), WithAlpha(rim), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    Ellipse(x1, y1, x2, y2, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, int centre, int rim, bool outline)
{
    Ellipse(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(rim), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    RoundRect(x1, y1, x2, y2, rx, ry, Draw_Color, Draw_Color, outline);
}

void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, int centre, int edge,
                           bool outline)
{
    RoundRect(x1, y1, x2, y2, rx, ry, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Primitive_Begin(int kind, int64_t texture)
{
    // Kind and count are reset before any texture check, so an illegal texture still leaves an
    // empty primitive of the new kind.
    g_NumPrims = 0;
    g_PrimType = kind;
    g_PrimTexture = -1;
    g_pPrimTPE = nullptr;
    if (texture == -1) return;
    if (texture >= 0 && texture < tex_numb && GR_Texture_Exists(static_cast<int>(texture), true, false, false, true)) {
        g_PrimTexture = static_cast<int>(texture);
        return;
    }
    // Only handles the runtime issued are read as entries; any other number names nothing.
    VXTPageEntry* entry = TPageEntry_FromHandle(texture);
    const TextureTableEntry* page = entry != nullptr ? GR_Texture_Get(entry->tp) : nullptr;
    if (page == nullptr) {
        VXError("Illegal texture supplied.");
        return;
    }
    g_pPrimTPE = entry;
    g_PrimTexture = entry->tp;
    // A page not loaded yet has no size; 1 keeps the coordinates finite.
    g_PrimTexturewidth = std::max<float>(page->textureWidth, 1.0f);
    g_PrimTextureheight = std::max<float>(page->textureHeight, 1.0f);
}

void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, Draw_Color, 0.0f, 0.0f, false); }

void GR_Draw_Vertex_Color(float x, float y, int colour, double alpha)
{
    AddVertex(x, y, WithAlphaOf(colour, alpha), 0.0f, 0.0f, false);
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v) { AddVertex(x, y, Draw_Color, u, v, true); }

void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, int colour, double alpha)
{
    AddVertex(x, y, WithAlphaOf(colour, alpha), u, v, true);
}

void GR_Draw_Primitive_End()
{
    if (PrimitiveCount(g_PrimType, g_NumPrims) < 1) return;
    const int n = WholeVertices(g_PrimType, g_NumPrims);
    Texture* texture = nullptr;
    // The texture id is looked up again here; if the table gives no entry, the vertices go to the
    // batch with a null texture.
    if (g_PrimTexture != -1) {
        if (const TextureTableEntry* entry = GR_Texture_Get(g_PrimTexture)) texture = entry->texture;
    }
    void* out = Graphics::AllocVerts(g_PrimType, texture, kVertexFormat_PosColourUV, n);
    std::memcpy(out, prim_v, sizeof(prim_v[0]) * static_cast<size_t>(n));
}
