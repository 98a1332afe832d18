/*
 * Turns sprite-page entries and plain textures into textured quads in the shared vertex batch.
 * Each draw works out four corners, turned by Place only when the angle passes a small threshold,
 * plus texture coordinates and four corner colours. Emit then writes two triangles as six vertices
 * through WriteQuad. First, ClipToView may cut an unturned one-colour quad that crosses the view
 * edge down to its visible part, using a clip rectangle derived from the world-view-projection
 * matrix and cached per g_MatrixSetID. Unturned entry draws can be prepared once as a TPageQuad
 * and replayed at any position, and tiled draws repeat the quad over an area.
 */
#include "draw/tpage_quads.h"

#include <algorithm>
#include <cmath>

#include "datafile/header.h"
#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"

// Optional hook: while it is set, tiled entry draws under g_isOstrel ask it and draw a single copy
// when it returns true.
bool (*g_pActiveCameraIsNot2D)() = nullptr;

namespace {

constexpr int kPrimTriangleList = 4;
constexpr int kPrimTriangleFan = 6;
// Angles whose magnitude is below these are drawn unturned; the part-colour forms use the finer
// one.
constexpr float kAngleEpsilon = 0.001f;
constexpr float kFineAngleEpsilon = 0.0001f;

struct Point {
    float x, y;
};
// Corners in the order top-left, top-right, bottom-right, bottom-left.
struct Quad {
    Point p[4];
};
struct UVRect {
    float u0, v0, u1, v1;
};
struct Colours {
    uint32_t c[4];
};

enum class Layout { A, B, C };

// The local rectangle (l, t)-(r, b) about (x, y), turned by angle when it is above threshold.
Quad Place(float x, float y, float l, float t, float r, float b, float angle, float threshold)
{
    // Turning uses x + lx cos + ly sin and y - lx sin + ly cos, with angle in radians, so on a
    // y-down screen positive angles turn counter-clockwise. Callers passing angle 0 with threshold
    // 1 always get the plain rectangle.
    if (std::fabs(angle) < threshold)
        return {{{x + l, y + t}, {x + r, y + t}, {x + r, y + b}, {x + l, y + b}}};
    const float s = std::sin(angle), c = std::cos(angle);
    auto turn = [&](float lx, float ly) { return Point{x + lx * c + ly * s, y - lx * s + ly * c}; };
    return {{turn(l, t), turn(r, t), turn(r, b), turn(l, b)}};
}

void WriteQuad(Vertex_PosColourUV* v, const Quad& q, const UVRect& uv, const Colours& col, Layout layout)
{
    const float z = GR_Depth;
    const float us[4] = {uv.u0, uv.u1, uv.u1, uv.u0};
    const float vs[4] = {uv.v0, uv.v0, uv.v1, uv.v1};
    // Layout C hands the colours out from the bottom-left corner, clockwise.
    const int colourOf[4] = {1, 2, 3, 0};
    // Corner indices of the two triangles: A splits along top-left to bottom-right, B and C along
    // top-right to bottom-left, with C starting from the bottom-left corner.
    static constexpr int kOrder[3][6] = {{0, 1, 2, 2, 3, 0}, {0, 1, 3, 1, 2, 3}, {3, 0, 1, 1, 2, 3}};
    const int* order = kOrder[static_cast<int>(layout)];
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        // In layout C the top-left corner takes c[1], top-right c[2], bottom-right c[3] and
        // bottom-left c[0].
        const uint32_t colour = layout == Layout::C ? col.c[colourOf[k]] : col.c[k];
        v[i] = {q.p[k].x, q.p[k].y, z, colour, us[k], vs[k]};
    }
}

// The view's clip rectangle in drawing coordinates, for the built-in shaders under a projection
// that keeps x and y apart and ignores depth; unusable otherwise.
struct ClipRect {
    bool usable = false;
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A hair inside the clip volume, so that corners cut to the edge stay inside it after the vertex
// transform rounds; far below half a pixel for any viewport up to 8192 pixels.
constexpr double kClipInset = 1.0 - 1.0 / 16384.0;
// Past this size a coordinate's rounding could lose a pixel at the edge: such quads are left whole.
constexpr float kClipMaxCoordinate = 1 << 20;

[[gnu::noinline]] void RebuildClipRect(ClipRect& rect)
{
    const float* m = m_CurrentMatrix[eMatrix_WorldViewProjection].m;
    // Usable only when the matrix maps x to m[0] x + m[12] and y to m[5] y + m[13] with a constant
    // positive w of m[15]; each bound is then solved back from plus or minus w. With m[0] 2/640,
    // m[12] -1 and w 1, the x range is about 0.0195 to 639.98, the inset taking 320/16384 off each
    // side.
    rect.usable = m[1] == 0 && m[3] == 0 && m[4] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[11] == 0 &&
                  m[15] > 0 && m[0] != 0 && m[5] != 0;
    if (!rect.usable)
        return;
    // Clip space keeps -w <= x, y <= w.
    const double w = m[15] * kClipInset;
    double x0 = (-w - m[12]) / m[0], x1 = (w - m[12]) / m[0], y0 = (-w - m[13]) / m[5], y1 = (w - m[13]) / m[5];
    rect.left = static_cast<float>(std::min(x0, x1));
    rect.right = static_cast<float>(std::max(x0, x1));
    rect.top = static_cast<float>(std::min(y0, y1));
    rect.bottom = static_cast<float>(std::max(y0, y1));
    // A flipped axis swaps the ends, hence min and max; a range that collapses after the inset is
    // also unusable.
    rect.usable = rect.left < rect.right && rect.top < rect.bottom;
}

ClipRect g_clipRect;
// The matrix-set id the cached rectangle was built for, and -1 before the first build.
int g_clipMatrixSet = -1;

const ClipRect& CurrentClipRect()
{
    // Rebuilt only when g_MatrixSetID has moved on, so draws under one matrix set share one
    // rebuild.
    if (g_clipMatrixSet != g_MatrixSetID) {
        g_clipMatrixSet = g_MatrixSetID;
        RebuildClipRect(g_clipRect);
    }
    return g_clipRect;
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Cuts a screen-aligned quad of one colour that crosses the view's edge down to the part inside:
// the driver would clip it anyway, but on a path many times slower than the one for primitives
// wholly inside. The pixels drawn do not change. False leaves the quad as it is.
bool ClipToView(Quad& q, UVRect& uv, const Colours& col)
{
    const Point* p = q.p;
    // Only a screen-aligned rectangle in corner order is cut, so its edges stay on four clamped
    // lines.
    if (p[0].y != p[1].y || p[2].y != p[3].y || p[0].x != p[3].x || p[1].x != p[2].x)
        return false;
    // A user shader, active or queued, leaves the quad uncut, matching the rectangle's rule of
    // built-in shaders only.
    if (g_ActiveUserShaderM != -1 || g_NextActiveUserShaderM != -1)
        return false;
    const ClipRect& clip = CurrentClipRect();
    if (!clip.usable)
        return false;
    const float xa = p[0].x, xb = p[1].x, ya = p[0].y, yb = p[2].y;
    const float left = std::min(xa, xb), right = std::max(xa, xb), top = std::min(ya, yb), bottom = std::max(ya, yb);
    if (left >= clip.left && right <= clip.right && top >= clip.top && bottom <= clip.bottom)
        return false;
    // Wholly outside: the driver drops it whole, cheaply enough.
    if (right <= clip.left || left >= clip.right || bottom <= clip.top || top >= clip.bottom)
        return false;
    // Cutting moves corners, so only a quad whose four corners share one colour keeps its look.
    if (col.c[1] != col.c[0] || col.c[2] != col.c[0] || col.c[3] != col.c[0])
        return false;
    if (std::max({std::fabs(left), std::fabs(right), std::fabs(top), std::fabs(bottom)}) > kClipMaxCoordinate)
        return false;
    // Corners are clamped in their own order, so a mirrored quad with xa > xb stays mirrored, and
    // texture coordinates follow by the same fraction. For example, x 100 to 300 with u 0 to 1,
    // cut at a right edge of 200, keeps u 0 to 0.5.
    const float nxa = std::clamp(xa, clip.left, clip.right), nxb = std::clamp(xb, clip.left, clip.right);
    const float nya = std::clamp(ya, clip.top, clip.bottom), nyb = std::clamp(yb, clip.top, clip.bottom);
    const UVRect old = uv;
    uv.u0 = Lerp(old.u0, old.u1, (nxa - xa) / (xb - xa));
    uv.u1 = Lerp(old.u0, old.u1, (nxb - xa) / (xb - xa));
    uv.v0 = Lerp(old.v0, old.v1, (nya - ya) / (yb - ya));
    uv.v1 = Lerp(old.v0, old.v1, (nyb - ya) / (yb - ya));
    q = {{{nxa, nya}, {nxb, nya}, {nxb, nyb}, {nxa, nyb}}};
    return true;
}

void Emit(Texture* texture, Quad q, UVRect uv, const Colours& col, Layout layout = Layout::A)
{
    // When ClipToView declines, the quad and its coordinates go through whole.
    ClipToView(q, uv, col);
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(kPrimTriangleList, texture, kVertexFormat_PosColourUV, 6));
    WriteQuad(v, q, uv, col, layout);
}

// An unturned quad from (xa, ya) to (xb, yb), either way round, in layout A. Every sprite drawn
// plainly comes through here: a quad wholly inside the view goes straight into the batch.
void EmitAligned(Texture* texture, float xa, float ya, float xb, float yb, const UVRect& uv, const uint32_t* c)
{
    const ClipRect& clip = CurrentClipRect();
    // Anything not wholly inside a usable clip rectangle goes through Emit, which may cut it.
    if (!(clip.usable && std::min(xa, xb) >= clip.left && std::max(xa, xb) <= clip.right &&
          std::min(ya, yb) >= clip.top && std::max(ya, yb) <= clip.bottom)) {
        Emit(texture, {{{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}}}, uv, {{c[0], c[1], c[2], c[3]}});
        return;
    }
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(kPrimTriangleList, texture, kVertexFormat_PosColourUV, 6));
    // Shared corners are written twice from registers: reading one back from the batch would
    // wait on the stores just made.
    const float z = GR_Depth;
    const Vertex_PosColourUV topLeft{xa, ya, z, c[0], uv.u0, uv.v0}, bottomRight{xb, yb, z, c[2], uv.u1, uv.v1};
    v[0] = topLeft;
    v[1] = {xb, ya, z, c[1], uv.u1, uv.v0};
    v[2] = bottomRight;
    v[3] = bottomRight;
    v[4] = {xa, yb, z, c[3], uv.u0, uv.v1};
    v[5] = topLeft;
}

Colours ColourArray(uint32_t colour, float alpha)
{
    const uint32_t* c = Graphics::GetColourArray(colour, alpha);
    return {{c[0], c[1], c[2], c[3]}};
}

uint32_t AlphaTruncated(float alpha)
{
    // Alpha 0.5 gives 127 here, truncated after scaling, and 128 from AlphaRounded; both keep the
    // byte within 0 to 255.
    return static_cast<uint32_t>(std::clamp(static_cast<int>(alpha * 255.0f), 0, 255));
}
uint32_t AlphaRounded(float alpha)
{
    return static_cast<uint32_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
}
Colours Uniform(uint32_t colour, uint32_t alphaByte)
{
    const uint32_t c = (colour & 0xFFFFFFu) | alphaByte << 24;
    return {{c, c, c, c}};
}

// Four given colours with the corner ids of GetColourArray when they are on.
Colours Marked(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t alphaByte)
{
    Colours out = {{c1, c2, c3, c4}};
    for (uint32_t& c : out.c)
        c = (c & 0xFFFFFFu) | alphaByte << 24;
    // Corner k gets bit 0 set for k 1 and 3 and bit 16 set for k 2 and 3, giving each corner a
    // distinct id in the low bits of two channels.
    if (g_MarkVerts) {
        out.c[0] &= ~0x10001u;
        out.c[1] = (out.c[1] & ~0x10001u) | 0x1u;
        out.c[2] = (out.c[2] & ~0x10001u) | 0x10000u;
        out.c[3] |= 0x10001u;
    }
    return out;
}

TextureTableEntry* PageOf(const VXTPageEntry* entry)
{
    return entry ? GR_Texture_Get(entry->tp) : nullptr;
}

UVRect ImageUV(const VXTPageEntry& e, const TextureTableEntry& t)
{
    return {e.x * t.texelWidth, e.y * t.texelHeight, (e.x + e.w) * t.texelWidth, (e.y + e.h) * t.texelHeight};
}

void RepairCrop(VXTPageEntry& e)
{
    // Writes back into the entry: a zero crop size becomes 1, which also keeps PartUV from
    // dividing by zero.
    if (e.CropWidth == 0)
        e.CropWidth = 1;
    if (e.CropHeight == 0)
        e.CropHeight = 1;
}

// A texture-id entry with a usable texture; an empty record becomes an 8 x 8 texture.
TextureTableEntry* TextureOf(int id)
{
    TextureTableEntry* t = GR_Texture_Get(id);
    if (t && (t->width == 0 || t->height == 0)) {
        // The repair is written into the table record, so it lasts for later draws.
        t->width = t->height = t->textureWidth = t->textureHeight = 8;
        t->texelWidth = t->texelHeight = 0.125f;
    }
    return t;
}

UVRect WholeUV(const TextureTableEntry& t)
{
    return {0.0f, 0.0f, t.width * t.texelWidth, t.height * t.texelHeight};
}

// The part of an entry, in stored-image pixels, and where it starts on screen.
struct EntryPart {
    float x, y;
    float left, top, width, height;
};

// Skips the trimmed-away margin of a part (left, top in full-frame pixels); false when nothing of
// the stored image is left. The skipped margin moves the start along the turned axes.
bool TrimPart(const VXTPageEntry& e, float left, float top, float width, float height, float x, float y,
              float xscale, float yscale, float angle, EntryPart& out)
{
    const float s = std::sin(angle), c = std::cos(angle);
    // left and top are rebased onto the stored image by the trim offsets. At angle 0, XOffset 4,
    // left 0, width 20 and CropWidth 10 move the start 4 * xscale right, and width drops to 16 and
    // then to the 10 the crop holds.
    out = {x, y, left - e.XOffset, top - e.YOffset, width, height};
    if (left < e.XOffset) {
        const float d = e.XOffset - left;
        // The x margin moves along the turned x axis (cos, -sin) and the y margin along (sin,
        // cos), the same axes Place uses.
        out.x += d * xscale * c;
        out.y -= d * xscale * s;
        out.width -= d;
        out.left = 0;
    }
    if (top < e.YOffset) {
        const float d = e.YOffset - top;
        out.x += d * yscale * s;
        out.y += d * yscale * c;
        out.height -= d;
        out.top = 0;
    }
    if (out.left + out.width > e.CropWidth)
        out.width = e.CropWidth - out.left;
    if (out.top + out.height > e.CropHeight)
        out.height = e.CropHeight - out.top;
    return out.width > 0 && out.height > 0;
}

// Frame pixels to page texels: a page may store the image scaled.
UVRect PartUV(const VXTPageEntry& e, const TextureTableEntry& t, const EntryPart& p)
{
    // Stored size over crop size: a 64-pixel crop stored 32 wide gives rx 0.5, so a part starting
    // at frame pixel 10 starts 5 texels into the entry.
    const float rx = static_cast<float>(e.w) / e.CropWidth, ry = static_cast<float>(e.h) / e.CropHeight;
    return {(e.x + p.left * rx) * t.texelWidth, (e.y + p.top * ry) * t.texelHeight,
            (e.x + (p.left + p.width) * rx) * t.texelWidth, (e.y + (p.top + p.height) * ry) * t.texelHeight};
}

bool DrawEntryPart(VXTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, const Colours& colours, float threshold, Layout layout)
{
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return false;
    RepairCrop(*entry);
    EntryPart p;
    if (!TrimPart(*entry, left, top, width, height, x, y, xscale, yscale, angle, p))
        return true;
    const Quad q = Place(p.x, p.y, 0, 0, p.width * xscale, p.height * yscale, angle, threshold);
    Emit(page->texture, q, PartUV(*entry, *page, p), colours, layout);
    return true;
}

bool DrawTexturePart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, const Colours& colours, float threshold)
{
    TextureTableEntry* t = TextureOf(id);
    if (!t)
        return false;
    const Quad q = Place(x, y, 0, 0, width * xscale, height * yscale, angle, threshold);
    // Texture parts are in texture pixels from its corner, with no trimming.
    Emit(t->texture, q,
         {left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth, (top + height) * t->texelHeight},
         colours);
    return true;
}

// Tile starts along one axis of a tiled entry: the first start and the count.
void EntryTileSpan(bool tiled, float pos, float lo, float hi, float pitch, float& start, int& count)
{
    if (!tiled) {
        start = pos;
        count = 1;
        return;
    }
    // Starts one pitch before the first tile position at or after lo and counts enough tiles to
    // pass hi. For example, pos 250, lo 0, hi 640 and pitch 100 give start -50 and count 9,
    // covering -50 to 850. fmod keeps the sign of pos - lo, so a position left of lo starts
    // further back.
    start = std::fmod(pos - lo, pitch) + lo - pitch;
    count = static_cast<int>((pitch - 1 + (hi - lo)) / pitch + 2);
}

// Tile positions along one axis of a tiled texture.
void TextureTileSpan(bool tiled, int pos, int pitch, float lo, float extent, int& start, int& count)
{
    const float end = lo + extent;
    if (!tiled) {
        start = pos;
        // Untiled: one tile at pos unless pos is at or past the area's end.
        count = pos < end ? 1 : 0;
        return;
    }
    // % keeps the sign of pos, so only a positive remainder is stepped back one pitch; tiles
    // ending before lo are then skipped. For example, pos 130, pitch 50, lo 0 and extent 200 give
    // start -20 and tiles at -20, 30, 80, 130 and 180, a count of 5.
    const int m = pos % pitch;
    start = m > 0 ? m - pitch : m;
    while (start + pitch < lo)
        start += pitch;
    count = 0;
    for (int p = start; p < end; p += pitch)
        ++count;
}

}  // namespace

bool GR_Texture_Draw_Simple(VXTPageEntry* entry, float x, float y)
{
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return false;
    // White at the global Draw_Alpha, placed at the entry's trim offsets.
    const uint32_t* col = Graphics::GetColourArray(0xFFFFFF, Draw_Alpha / 255.0f);
    const float l = entry->XOffset, t = entry->YOffset;
    EmitAligned(page->texture, x + l, y + t, x + (l + entry->CropWidth), y + (t + entry->CropHeight),
                ImageUV(*entry, *page), col);
    return true;
}

bool GR_Texture_Draw_Simple(int id, float x, float y)
{
    TextureTableEntry* t = TextureOf(id);
    if (!t)
        return false;
    const uint32_t* col = Graphics::GetColourArray(0xFFFFFF, Draw_Alpha / 255.0f);
    EmitAligned(t->texture, x + 0, y + 0, x + t->width, y + t->height, WholeUV(*t), col);
    return true;
}

bool GR_Texture_Draw(VXTPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha)
{
    // Near-zero angles take the prepared-quad path, so a direct draw and a replayed TPageQuad
    // place the same pixels; Prepare cannot report Turned here.
    if (std::fabs(angle) < kAngleEpsilon) {
        TPageQuad quad;
        if (GR_Texture_Prepare(entry, xorig, yorig, xscale, yscale, angle, colour, alpha, quad) == TPageQuadPrep::NoPage)
            return false;
        GR_Texture_Draw_Prepared(quad, x, y);
        return true;
    }
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return false;
    const uint32_t* col = Graphics::GetColourArray(colour, alpha);
    RepairCrop(*entry);
    // The corner rectangle is taken relative to the origin and scaled, then turned about (x, y).
    const float l = (entry->XOffset - xorig) * xscale, t = (entry->YOffset - yorig) * yscale;
    const float r = l + entry->CropWidth * xscale, b = t + entry->CropHeight * yscale;
    Emit(page->texture, Place(x, y, l, t, r, b, angle, kAngleEpsilon), ImageUV(*entry, *page),
         {{col[0], col[1], col[2], col[3]}});
    return true;
}

TPageQuadPrep GR_Texture_Prepare(VXTPageEntry* entry, float xorig, float yorig, float xscale, float yscale,
                                 float angle, uint32_t colour, float alpha, TPageQuad& out)
{
    // Written as a negated test, so a NaN angle also counts as turned.
    if (!(std::fabs(angle) < kAngleEpsilon))
        return TPageQuadPrep::Turned;
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return TPageQuadPrep::NoPage;
    const uint32_t* col = Graphics::GetColourArray(colour, alpha);
    RepairCrop(*entry);
    out.texture = page->texture;
    // A page still loading may get its texture at its next lookup.
    out.reusable = page->texture != nullptr && !page->lent;
    // Edges are kept relative to the drawing point, and Draw_Prepared adds x and y.
    out.left = (entry->XOffset - xorig) * xscale;
    out.top = (entry->YOffset - yorig) * yscale;
    out.right = out.left + entry->CropWidth * xscale;
    out.bottom = out.top + entry->CropHeight * yscale;
    const UVRect uv = ImageUV(*entry, *page);
    out.u0 = uv.u0, out.v0 = uv.v0, out.u1 = uv.u1, out.v1 = uv.v1;
    std::copy(col, col + 4, out.colours);
    return TPageQuadPrep::Ready;
}

void GR_Texture_Draw_Prepared(const TPageQuad& quad, float x, float y)
{
    EmitAligned(quad.texture, x + quad.left, y + quad.top, x + quad.right, y + quad.bottom,
                {quad.u0, quad.v0, quad.u1, quad.v1}, quad.colours);
}

bool GR_Texture_Draw(int id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha)
{
    TextureTableEntry* t = TextureOf(id);
    if (!t)
        return false;
    // Draws the whole texture, with alpha truncated to a byte.
    const float l = -xorig * xscale, top = -yorig * yscale;
    const Quad q = Place(x, y, l, top, l + t->width * xscale, top + t->height * yscale, angle, kAngleEpsilon);
    Emit(t->texture, q, WholeUV(*t), Uniform(colour, AlphaTruncated(alpha)));
    return true;
}

bool GR_Texture_Draw_Stretched(int id, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    TextureTableEntry* t = TextureOf(id);
    if (!t)
        return false;
    // Angle 0 with threshold 1 never turns.
    Emit(t->texture, Place(x, y, 0, 0, w, h, 0, 1), WholeUV(*t), Uniform(colour, AlphaTruncated(alpha)));
    return true;
}

bool GR_Texture_Draw_Pos(VXTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha)
{
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return false;
    // Four free corners; ClipToView cuts them only when they happen to form a screen-aligned
    // rectangle.
    Emit(page->texture, {{{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}}, ImageUV(*entry, *page), ColourArray(colour, alpha));
    return true;
}

bool GR_Texture_Draw_Part(VXTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (!PageOf(entry))
        return false;
    // Entry parts split along the other diagonal (layout B) and use GetColourArray's colours.
    return DrawEntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle, ColourArray(colour, alpha),
                         kAngleEpsilon, Layout::B);
}

bool GR_Texture_Draw_Part(int id, float left, float top, float width, float height, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha)
{
    return DrawTexturePart(id, left, top, width, height, x, y, xscale, yscale, angle,
                           Uniform(colour, AlphaTruncated(alpha)), kAngleEpsilon);
}

bool GR_Texture_Draw_Part_Color(VXTPageEntry* entry, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha)
{
    // The colour form uses layout A, the finer angle threshold, rounded alpha and corner marking.
    return DrawEntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle,
                         Marked(c1, c2, c3, c4, AlphaRounded(alpha)), kFineAngleEpsilon, Layout::A);
}

bool GR_Texture_Draw_Part_Color(int id, float left, float top, float width, float height, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha)
{
    // The texture form truncates alpha and applies no corner marking.
    const uint32_t a = AlphaTruncated(alpha) << 24;
    const Colours col = {{(c1 & 0xFFFFFFu) | a, (c2 & 0xFFFFFFu) | a, (c3 & 0xFFFFFFu) | a, (c4 & 0xFFFFFFu) | a}};
    return DrawTexturePart(id, left, top, width, height, x, y, xscale, yscale, angle, col, kFineAngleEpsilon);
}

bool GR_Texture_Draw_Tiled(VXTPageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, bool htiled, bool vtiled, float, float, float, float, uint32_t colour,
                           float alpha)
{
    if (!entry || std::fabs(xscale) < 0.0001f || std::fabs(yscale) < 0.0001f)
        return false;
    TextureTableEntry* page = PageOf(entry);
    if (!page)
        return false;
    // Under g_isOstrel with a hook reporting a non-2D camera, tiling is off and a single copy is
    // drawn.
    if (g_isOstrel && g_pActiveCameraIsNot2D != nullptr && g_pActiveCameraIsNot2D())
        htiled = vtiled = false;
    if (!htiled && !vtiled)
        return GR_Texture_Draw(entry, xorig, yorig, x, y, xscale, yscale, 0, colour, alpha);
    RepairCrop(*entry);
    const RoomExtents area = g_roomExtents;
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    // Tiles step by the entry's ow and oh times the scale's magnitude, while each quad spans
    // CropWidth and CropHeight times the signed scale, so a negative scale flips each tile within
    // a grid that still steps forward.
    const float pitchX = entry->ow * ax, pitchY = entry->oh * ay;
    if (pitchX <= 0 || pitchY <= 0)
        return true;
    float x0, y0;
    int cols, rows;
    EntryTileSpan(htiled, x, area.left, area.right, pitchX, x0, cols);
    EntryTileSpan(vtiled, y, area.top, area.bottom, pitchY, y0, rows);
    if (cols <= 0 || rows <= 0)
        return true;
    const Colours col = ColourArray(colour, alpha);
    const UVRect uv = ImageUV(*entry, *page);
    const float w = entry->CropWidth * xscale, h = entry->CropHeight * yscale;

    int maxChunk = Graphics::GetMaxDynamicVertexCount();
    // Vertices go out in blocks of at most maxChunk, rounded down to whole quads: a limit of 1000
    // gives 996, or 166 quads a block, and 27 tiles need one block of 162 vertices.
    if (maxChunk > 6)
        maxChunk -= maxChunk % 6;
    long remaining = 6L * cols * rows;
    Vertex_PosColourUV* v = nullptr;
    long room = 0;
    float ty = y0 + entry->YOffset * ay;
    for (int r = 0; r < rows; ++r, ty += pitchY) {
        float tx = x0 + entry->XOffset * ax;
        for (int c = 0; c < cols; ++c, tx += pitchX) {
            // A new block is allocated only when the current one is used up; room falls by 6 per
            // tile, so a block always ends between quads.
            if (room == 0) {
                room = std::min<long>(remaining, maxChunk);
                v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(
                    kPrimTriangleList, page->texture, kVertexFormat_PosColourUV, static_cast<int>(room)));
            }
            WriteQuad(v, Place(tx, ty, 0, 0, w, h, 0, 1), uv, col, Layout::C);
            v += 6;
            room -= 6;
            remaining -= 6;
        }
    }
    return true;
}

bool GR_Texture_Draw_Tiled(int id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float left, float top, float width, float height,
                           uint32_t colour, float alpha)
{
    TextureTableEntry* t = TextureOf(id);
    if (!t)
        return false;
    const float tw = t->width * xscale, th = t->height * yscale;
    // Pitches are the scaled size truncated: tw 33.6 steps tiles by 33 while each quad still spans
    // 33.6.
    const int pitchX = static_cast<int>(tw), pitchY = static_cast<int>(th);
    if (pitchX <= 0 || pitchY <= 0)
        return false;
    const uint32_t c = Uniform(colour, AlphaRounded(alpha)).c[0];
    int x0, y0, cols, rows;
    // Positions are rounded to whole pixels before the grid is laid, and the area comes from the
    // left, top, width and height arguments.
    TextureTileSpan(htiled, static_cast<int>(std::nearbyint(x)), pitchX, left, width, x0, cols);
    TextureTileSpan(vtiled, static_cast<int>(std::nearbyint(y)), pitchY, top, height, y0, rows);
    const float u1 = t->width * t->texelWidth, v1 = t->height * t->texelHeight;
    const float z = GR_Depth;
    for (int i = 0; i < cols; ++i) {
        // The origin shift is applied after the grid, moving every tile by xscale * xorig.
        const float px = x0 + i * pitchX - xscale * xorig;
        for (int j = 0; j < rows; ++j) {
            const float py = y0 + j * pitchY - yscale * yorig;
            // Each tile is its own four-vertex fan, written straight into the batch without
            // clipping.
            auto* v = static_cast<Vertex_PosColourUV*>(
                Graphics::AllocVerts(kPrimTriangleFan, t->texture, kVertexFormat_PosColourUV, 4));
            v[0] = {px, py, z, c, 0, 0};
            v[1] = {px + tw, py, z, c, u1, 0};
            v[2] = {px + tw, py + th, z, c, u1, v1};
            v[3] = {px, py + th, z, c, 0, v1};
        }
    }
    return true;
}

// Four given corners, texture edges and colours are drawn as layout A through Emit, and the result
// is always true.
bool DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float uLeft, float vTop, float uRight, float vBottom, uint32_t c1, uint32_t c2, uint32_t c3,
                  uint32_t c4)
{
    Emit(texture, {{{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}}, {uLeft, vTop, uRight, vBottom}, {{c1, c2, c3, c4}});
    return true;
}
