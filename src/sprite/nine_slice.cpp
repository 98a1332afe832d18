/*
 * Draws a bitmap sprite frame as a nine-slice: the border bands keep their pixel size, the edges
 * and centre fill the requested width and height, and negative sizes mirror. When every part
 * stretches, Draw writes 9 quads straight into the vertex batch on each call. Otherwise
 * GenerateCacheData lays out stretched, repeated, mirrored or hidden pieces once in unrotated
 * local space, keyed on size, sprite and frame, and DrawFromCache only places those vertices. The
 * object is also a collected script struct whose left, top, right, bottom and tilemode setters
 * mark the cache invalid. A sprite roots it through Sprite_GCProxy.
 */
#include "sprite/nine_slice.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include "draw/draw_color.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "script/result.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

// ---- Where a frame's pixels lie ----

struct FrameSource {
    Texture* texture = nullptr;
    float texelW = 0.0f, texelH = 0.0f;  // 1 / texture size
    float pageX = 0.0f, pageY = 0.0f;
    float offX = 0.0f, offY = 0.0f;      // the trimmed image inside the frame
    float cropW = 0.0f, cropH = 0.0f;
    // Maps a frame pixel to a texture coordinate: subtract the trim offset, add the entry's page
    // position, then scale by the texel size. With page x 64, XOffset 4 and a 512-wide page, frame
    // x 8 gives 68 / 512.
    float U(float sx) const { return (sx - offX + pageX) * texelW; }
    float V(float sy) const { return (sy - offY + pageY) * texelH; }
};

// A page-entry sprite takes position, trim and crop from the frame's entry; a sprite with bare
// textures uses the frame's texture whole, untrimmed. Returns false when the frame has no entry or
// no texture, and callers then draw nothing.
bool SourceOf(const CSprite* sprite, int frame, FrameSource& s)
{
    int id = -1;
    if (sprite->m_ppTPE != nullptr) {
        const VXTPageEntry* e = sprite->m_ppTPE[frame];
        if (e == nullptr) return false;
        id = e->tp;
        s.pageX = e->x, s.pageY = e->y;
        s.offX = e->XOffset, s.offY = e->YOffset;
        s.cropW = e->CropWidth, s.cropH = e->CropHeight;
    } else {
        id = sprite->m_pTextures != nullptr && frame < sprite->m_numTextures ? sprite->m_pTextures[frame] : -1;
        s.cropW = static_cast<float>(sprite->m_width), s.cropH = static_cast<float>(sprite->m_height);
    }
    TextureTableEntry* entry = id >= 0 ? GR_Texture_Get(id) : nullptr;
    if (entry == nullptr || entry->texture == nullptr) return false;
    s.texture = entry->texture;
    s.texelW = entry->texelWidth, s.texelH = entry->texelHeight;
    return true;
}

// ---- The 3 x 3 grid ----

struct Axis {
    float src[4];  // source boundaries in frame pixels
    float dst[4];  // destination boundaries, before the flip sign
    float factor;  // the centre's scale
};

// Splits one axis: lead and trail keep their pixel size and the centre scales by factor. For size
// 100 on a 32-pixel sprite with borders 8 and 8, the centre is 16 and factor is 84 / 16 = 5.25,
// giving src 0, 8, 24, 32 and dst 0, 8, 92, 100.
Axis AxisOf(float size, float spriteSize, float lead, float trail)
{
    const float centre = spriteSize - lead - trail;
    float first = lead, last = trail, factor = 0.0f;
    // With too little room for the lead, only its first size pixels show: size 6 gives src 0, 6,
    // 22, 22 and dst 0, 6, 6, 6. With too little room for both borders, the centre collapses and
    // the trail is cut: size 12 gives src 0, 8, 24, 28 and dst 0, 8, 8, 12.
    if (lead > size) first = size, last = 0.0f;
    else if (lead + trail > size) last = size - lead;
    else factor = centre != 0.0f ? (size - lead - trail) / centre : 0.0f;
    return {{0.0f, first, first + centre, first + centre + last},
            {0.0f, first, first + factor * centre, first + factor * centre + last},
            factor};
}

// The grid of a drawn size: flip signs, both axes and the origin scaled to the size.
struct Grid {
    float signX, signY;
    Axis cols, rows;
    float originX, originY;
    // Works on magnitudes and keeps the signs apart. The origin scales with the drawn size, so
    // origin 16 on a 32-wide sprite drawn at width -100 becomes -50.
    Grid(float width, float height, const CSprite* sprite, const CNineSliceData& n)
    {
        const float w = std::fabs(width), h = std::fabs(height);
        const auto sw = static_cast<float>(sprite->m_width), sh = static_cast<float>(sprite->m_height);
        signX = width < 0.0f ? -1.0f : 1.0f, signY = height < 0.0f ? -1.0f : 1.0f;
        cols = AxisOf(w, sw, static_cast<float>(n.m_left), static_cast<float>(n.m_right));
        rows = AxisOf(h, sh, static_cast<float>(n.m_top), static_cast<float>(n.m_bottom));
        originX = w / sw * static_cast<float>(sprite->m_xorigin) * signX;
        originY = h / sh * static_cast<float>(sprite->m_yorigin) * signY;
    }
};

// Puts the clamped alpha in the top byte over the colour's low 24 bits; alpha 0.5 gives 127.
uint32_t VertexColour(uint32_t colour, float alpha)
{
    const auto a = static_cast<uint32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    return (a << 24) | (colour & 0xFFFFFFu);
}

// Places a vertex: back by the origin offset, turned by the angle, then to (x, y).
struct Placement {
    float x, y, ox, oy, s, c;
    bool turned;
    Placement(float px, float py, float angle, float originX, float originY)
        : x(px), y(py), ox(originX), oy(originY), s(std::sin(angle * kDegToRad)), c(std::cos(angle * kDegToRad)),
          turned(angle != 0.0f)
    {
    }
    // With y growing downward, a positive angle turns counter-clockwise: at 90 degrees the local
    // point (1, 0) lands at (x, y - 1).
    void Apply(float px, float py, float& outX, float& outY) const
    {
        px -= ox, py -= oy;
        if (!turned) {
            outX = x + px, outY = y + py;
            return;
        }
        outX = x + px * c + py * s;
        outY = y - px * s + py * c;
    }
};

// One quad as two triangles: with exactly one axis flipped the winding is kept by another order.
template <typename Emit>
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, bool oneFlip, Emit&& emit)
{
    // Flipping both axes is a half turn and keeps the winding, so only an odd flip takes the first
    // order.
    if (oneFlip) {
        emit(x0, y1, u0, v1), emit(x1, y0, u1, v0), emit(x0, y0, u0, v0);
        emit(x1, y1, u1, v1), emit(x1, y0, u1, v0), emit(x0, y1, u0, v1);
    } else {
        emit(x0, y0, u0, v0), emit(x1, y0, u1, v0), emit(x0, y1, u0, v1);
        emit(x0, y1, u0, v1), emit(x1, y0, u1, v0), emit(x1, y1, u1, v1);
    }
}

VXObjectBase* g_pNineSlicePrototype = nullptr;

}  // namespace

// ---- The cache ----

CNineSliceCacheData::~CNineSliceCacheData()
{
    MemoryManager::Free(m_pPositions);
    MemoryManager::Free(m_pUVs);
}

// Keys the cache to this size, sprite and frame and empties it; the buffers stay allocated for
// reuse.
void CNineSliceCacheData::Reset(float width, float height, int spriteIndex, int imageIndex)
{
    m_width = width, m_height = height;
    m_spriteIndex = spriteIndex, m_imageIndex = imageIndex;
    m_count = 0;
    m_invalid = false;
}

void CNineSliceCacheData::AddVert(float x, float y, float u, float v)
{
    // Capacity doubles from 1 and is shared by both arrays, so n vertices cost about log2(n)
    // reallocations.
    if (m_count == m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        const size_t bytes = sizeof(float) * 2 * static_cast<size_t>(m_capacity);
        m_pPositions = static_cast<float*>(MemoryManager::ReAlloc(m_pPositions, bytes, __FILE__, __LINE__, false));
        m_pUVs = static_cast<float*>(MemoryManager::ReAlloc(m_pUVs, bytes, __FILE__, __LINE__, false));
    }
    m_pPositions[2 * m_count] = x, m_pPositions[2 * m_count + 1] = y;
    m_pUVs[2 * m_count] = u, m_pUVs[2 * m_count + 1] = v;
    ++m_count;
}

// ---- Drawing ----

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int image, CSprite* sprite, bool ignoreOrigin)
{
    // Only bitmap sprites with frames are drawn. The frame is wrapped before it serves as a cache
    // key or an entry index.
    if (sprite == nullptr || sprite->m_kind != SPRITE_KIND_BITMAP || sprite->m_numb <= 0) return;
    image = sprite->WrapFrame(image);
    // Any mode other than stretch goes through the cache; all-stretch is drawn directly.
    if (std::any_of(std::begin(m_tileMode), std::end(m_tileMode), [](int32_t m) { return m != NINESLICE_STRETCH; })) {
        DrawComplex(x, y, width, height, angle, colour, alpha, image, sprite, ignoreOrigin);
        return;
    }
    FrameSource s;
    if (!SourceOf(sprite, image, s)) return;
    const Grid g(width, height, sprite, *this);
    const float signX = g.signX, signY = g.signY;
    const Axis &cols = g.cols, &rows = g.rows;
    // Source boundaries kept inside the trimmed image; the destination follows them.
    float X[4], Y[4], DX[4], DY[4];
    for (int i = 0; i < 4; ++i) {
        X[i] = std::clamp(cols.src[i], s.offX, s.offX + s.cropW);
        Y[i] = std::clamp(rows.src[i], s.offY, s.offY + s.cropH);
    }
    // Destination bands follow the clamped source: the lead and trail keep their width and the
    // centre scales by factor. Trim 4 with crop 24 turns src 0, 8, 24, 32 into X 4, 8, 24, 28, and
    // with factor 5.25 gives DX 4, 8, 92, 96.
    DX[0] = X[0], DX[1] = X[1], DX[2] = X[1] + cols.factor * (X[2] - X[1]), DX[3] = DX[2] + (X[3] - X[2]);
    DY[0] = Y[0], DY[1] = Y[1], DY[2] = Y[1] + rows.factor * (Y[2] - Y[1]), DY[3] = DY[2] + (Y[3] - Y[2]);
    const float ox = ignoreOrigin ? 0.0f : g.originX, oy = ignoreOrigin ? 0.0f : g.originY;
    const Placement place(x, y, angle, ox, oy);
    const uint32_t c = VertexColour(colour, alpha);
    // 54 vertices: 9 quads of two triangles each.
    auto* v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(ePrim_TriangleList, s.texture, kVertexFormat_PosColourUV, 54));
    const bool oneFlip = (signX < 0.0f) != (signY < 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            Quad(DX[col] * signX, DY[r] * signY, DX[col + 1] * signX, DY[r + 1] * signY, s.U(X[col]), s.V(Y[r]),
                 s.U(X[col + 1]), s.V(Y[r + 1]), oneFlip, [&](float px, float py, float u, float vv) {
                     float outX = 0.0f, outY = 0.0f;
                     place.Apply(px, py, outX, outY);
                     *v++ = {outX, outY, GR_Depth, c, u, vv};
                 });
}

void CNineSliceData::DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour,
                                 float alpha, int image, CSprite* sprite, bool ignoreOrigin)
{
    // Colour, alpha, angle and position are applied while drawing, so only the invalid flag, size,
    // frame and sprite decide a rebuild.
    if (m_cache.m_invalid || m_cache.m_width != width || m_cache.m_height != height ||
        m_cache.m_imageIndex != image || m_cache.m_spriteIndex != sprite->m_index)
        GenerateCacheData(width, height, image, sprite);
    DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
}

void CNineSliceData::GenerateCacheData(float width, float height, int image, CSprite* sprite)
{
    // Reset runs first, so a frame without a texture leaves an empty cache. That cache draws
    // nothing until the key changes or a setter invalidates it.
    m_cache.Reset(width, height, sprite->m_index, image);
    FrameSource s;
    if (!SourceOf(sprite, image, s)) return;
    const Grid g(width, height, sprite, *this);
    const float signX = g.signX, signY = g.signY;
    const Axis &cols = g.cols, &rows = g.rows;
    // The origin is stored with the vertices because it depends on the size the cache was built
    // for.
    m_cache.m_originX = g.originX;
    m_cache.m_originY = g.originY;
    const bool oneFlip = (signX < 0.0f) != (signY < 0.0f);
    auto add = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        Quad(x0 * signX, y0 * signY, x1 * signX, y1 * signY, u0, v0, u1, v1, oneFlip,
             [&](float px, float py, float u, float v) { m_cache.AddVert(px, py, u, v); });
    };
    // Corners always stretch. Tile mode 1 is the top edge, 0 the left, 4 the centre, 2 the right
    // and 3 the bottom.
    const int32_t modes[3][3] = {{NINESLICE_STRETCH, m_tileMode[1], NINESLICE_STRETCH},
                                 {m_tileMode[0], m_tileMode[4], m_tileMode[2]},
                                 {NINESLICE_STRETCH, m_tileMode[3], NINESLICE_STRETCH}};
    const float right = s.offX + s.cropW, bottom = s.offY + s.cropH;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int32_t mode = modes[r][c];
            if (mode == NINESLICE_HIDE) continue;
            float sx0 = cols.src[c], sx1 = cols.src[c + 1], sy0 = rows.src[r], sy1 = rows.src[r + 1];
            float dx0 = cols.dst[c], dx1 = cols.dst[c + 1], dy0 = rows.dst[r], dy1 = rows.dst[r + 1];
            // Empty bands, and bands lying wholly left of or above the trimmed image, add nothing.
            if (sx1 <= sx0 || sy1 <= sy0 || sx1 < s.offX || sy1 < s.offY) continue;
            if (mode == NINESLICE_STRETCH) {
                // The parts of the source outside the trimmed image are cut off, and the
                // destination with them in proportion.
                if (sx0 < s.offX) dx0 += (dx1 - dx0) * (s.offX - sx0) / (sx1 - sx0), sx0 = s.offX;
                if (sy0 < s.offY) dy0 += (dy1 - dy0) * (s.offY - sy0) / (sy1 - sy0), sy0 = s.offY;
                if (dx0 >= dx1 || dy0 >= dy1 || sx0 > right || sy0 > bottom) continue;
                if (sx1 > right) dx1 -= (dx1 - dx0) * (sx1 - right) / (sx1 - sx0), sx1 = right;
                if (sy1 > bottom) dy1 -= (dy1 - dy0) * (sy1 - bottom) / (sy1 - sy0), sy1 = bottom;
                if (dx1 <= dx0 || dy1 <= dy0) continue;
                add(dx0, dy0, dx1, dy1, s.U(sx0), s.V(sy0), s.U(sx1), s.V(sy1));
                continue;
            }
            // Non-stretch pieces keep the source band's size. Repeat and mirror lay ceil(area /
            // band) tiles: an 84-pixel area of a 16-pixel band takes 6 tiles, the last clipped to
            // 4. Any other mode places a single tile.
            const float tw = sx1 - sx0, th = sy1 - sy0;
            const bool tiled = mode == NINESLICE_REPEAT || mode == NINESLICE_MIRROR;
            const int ncols = tiled ? static_cast<int>(std::ceil((dx1 - dx0) / tw)) : 1;
            const int nrows = tiled ? static_cast<int>(std::ceil((dy1 - dy0) / th)) : 1;
            // startX to endX, and likewise for Y, is the part of a tile that lies inside the
            // trimmed image, in tile-local pixels; the cut-off margins stay empty.
            const float startX = sx0 < s.offX ? s.offX - sx0 : 0.0f, startY = sy0 < s.offY ? s.offY - sy0 : 0.0f;
            const float endX = tw - std::max(sx1 - right, 0.0f), endY = th - std::max(sy1 - bottom, 0.0f);
            if (endX <= startX || endY <= startY) continue;
            for (int tr = 0; tr < nrows; ++tr)
                for (int tc = 0; tc < ncols; ++tc) {
                    // In mirror mode, odd tiles flip: the visible part moves to the mirrored side
                    // of the tile and the texture coordinates swap.
                    const bool flipX = mode == NINESLICE_MIRROR && (tc & 1) != 0;
                    const bool flipY = mode == NINESLICE_MIRROR && (tr & 1) != 0;
                    const float tx = dx0 + static_cast<float>(tc) * tw, ty = dy0 + static_cast<float>(tr) * th;
                    float qx0 = tx + (flipX ? tw - endX : startX), qx1 = tx + (flipX ? tw - startX : endX);
                    float qy0 = ty + (flipY ? th - endY : startY), qy1 = ty + (flipY ? th - startY : endY);
                    float u0 = s.U(sx0 + startX), u1 = s.U(sx0 + endX);
                    float v0 = s.V(sy0 + startY), v1 = s.V(sy0 + endY);
                    if (flipX) std::swap(u0, u1);
                    if (flipY) std::swap(v0, v1);
                    // A tile is clipped at the piece's far edge, and its texture coordinate is cut
                    // in the same proportion. A 16-wide tile with 4 pixels of room keeps a quarter
                    // of its u range.
                    if (qx0 >= dx1 || qy0 >= dy1) continue;
                    if (qx1 > dx1) u1 = u0 + (u1 - u0) * (dx1 - qx0) / (qx1 - qx0), qx1 = dx1;
                    if (qy1 > dy1) v1 = v0 + (v1 - v0) * (dy1 - qy0) / (qy1 - qy0), qy1 = dy1;
                    add(qx0, qy0, qx1, qy1, u0, v0, u1, v1);
                }
        }
}

void CNineSliceData::DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                   bool ignoreOrigin)
{
    FrameSource s;
    // The cached frame's texture is looked up again on each draw.
    if (m_cache.m_count == 0 || !SourceOf(sprite, m_cache.m_imageIndex, s)) return;
    const Placement place(x, y, angle, ignoreOrigin ? 0.0f : m_cache.m_originX, ignoreOrigin ? 0.0f : m_cache.m_originY);
    const uint32_t c = VertexColour(colour, alpha);
    // Batches hold whole triangles: with a 1000-vertex limit, each batch takes 999.
    const int chunk = std::max(Graphics::GetMaxDynamicVertexCount() / 3, 1) * 3;
    for (int first = 0; first < m_cache.m_count; first += chunk) {
        const int n = std::min(chunk, m_cache.m_count - first);
        auto* v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(ePrim_TriangleList, s.texture, kVertexFormat_PosColourUV, n));
        for (int i = first; i < first + n; ++i, ++v) {
            place.Apply(m_cache.m_pPositions[2 * i], m_cache.m_pPositions[2 * i + 1], v->x, v->y);
            v->z = GR_Depth;
            v->colour = c;
            v->u = m_cache.m_pUVs[2 * i];
            v->v = m_cache.m_pUVs[2 * i + 1];
        }
    }
}

// ---- The script object ----

namespace {

// Null unless self is a nine-slice object.
CNineSliceData* AsNineSlice(CInstance* self)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(obj) : nullptr;
}

// The access's array index, or ARRAY_INDEX_NO_INDEX. A getter gets it first; a setter gets the
// value first and the index after it, outside the count of one it is called with.
int64_t IndexAt(int argc, VXRValue** args, int position)
{
    if (args == nullptr || argc < 1 || args[position] == nullptr) return ARRAY_INDEX_NO_INDEX;
    const RValue* v = args[position];
    // An int64 index is taken as is; any other kind is converted through its real value and
    // truncated.
    return (v->kind & KIND_MASK) == VALUE_INT64 ? v->v64 : static_cast<int64_t>(REAL_RValue(v));
}

// One getter and one setter per border, through a member pointer. An indexed read or write raises
// an error because borders are not arrays.
template <int32_t CNineSliceData::*Field> VXRValue& GetBorder(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr) return result;
    if (IndexAt(argc, args, 0) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("trying to index a property which is not an array");
        return result;
    }
    SetResultReal(result, n->*Field);
    return result;
}

template <int32_t CNineSliceData::*Field> VXRValue& SetBorder(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    if (IndexAt(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("trying to index a property which is not an array");
        return result;
    }
    // A new border rebuilds the cache at the next cached draw; the all-stretch path recomputes on
    // every call anyway.
    n->*Field = INT32_RValue(args[0]);
    n->m_cache.m_invalid = true;
    return result;
}

VXRValue& GetEnabled(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr) return result;
    if (IndexAt(argc, args, 0) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("trying to index a property which is not an array");
        return result;
    }
    SetResultReal(result, n->m_enabled ? 1.0 : 0.0);
    return result;
}

VXRValue& SetEnabled(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    if (IndexAt(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        VXErrorC("trying to index a property which is not an array");
        return result;
    }
    // enabled is only stored; the cache does not depend on it.
    n->m_enabled = BOOL_RValue(args[0]);
    return result;
}

// Tile modes are indexed from 0 to kNineSliceModes - 1; any other index raises an error and the
// access is dropped.
bool ModeIndexValid(int64_t index)
{
    if (index >= 0 && index < kNineSliceModes) return true;
    VXError("trying to access index %d from an array with %d elements", static_cast<int>(index), kNineSliceModes);
    return false;
}

VXRValue& GetTilemode(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr) return result;
    const int64_t index = IndexAt(argc, args, 0);
    // Without an index, the whole set comes back as a new array of reals.
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        CreateArray(&result, 0);
        for (int32_t mode : n->m_tileMode) {
            RValue v;
            v.kind = VALUE_REAL, v.flags = 0, v.val = mode;
            AddRValueToArray(&result, &v);
        }
        return result;
    }
    if (ModeIndexValid(index)) SetResultReal(result, n->m_tileMode[index]);
    return result;
}

VXRValue& SetTilemode(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    CNineSliceData* n = AsNineSlice(self);
    if (n == nullptr || argc < 1 || args == nullptr || args[0] == nullptr) return result;
    const int64_t index = IndexAt(argc, args, 1);
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (!ModeIndexValid(index)) return result;
        // A single indexed write stores the value as given, while the whole-array path below
        // replaces each out-of-range mode with stretch.
        n->m_tileMode[index] = INT32_RValue(args[0]);
        n->m_cache.m_invalid = true;
        return result;
    }
    const RValue* value = args[0];
    // A value that is not an array, given without an index, changes nothing.
    if (KIND_RValue(value) != VALUE_ARRAY || value->pArray == nullptr) return result;
    const RefDynamicArrayOfRValue* array = value->pArray;
    if (array->length > 0 && array->m_Array == nullptr) {
        VXErrorC("Invalid array passed to tilemode property");
        return result;
    }
    // A shorter array is refused whole; elements past the mode count are ignored.
    if (array->length < kNineSliceModes) {
        VXError("Array passed to tilemode property is too small - should have %d elements", kNineSliceModes);
        return result;
    }
    for (int i = 0; i < kNineSliceModes; ++i) {
        int32_t mode = INT32_RValue(&array->m_Array[i]);
        if (mode < NINESLICE_STRETCH || mode > NINESLICE_HIDE) {
            dbg_csol->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINESLICE_STRETCH;
        }
        n->m_tileMode[i] = mode;
    }
    n->m_cache.m_invalid = true;
    return result;
}

const PropListEntry kNineSliceProps[] = {
    {"left", GetBorder<&CNineSliceData::m_left>, SetBorder<&CNineSliceData::m_left>},
    {"top", GetBorder<&CNineSliceData::m_top>, SetBorder<&CNineSliceData::m_top>},
    {"right", GetBorder<&CNineSliceData::m_right>, SetBorder<&CNineSliceData::m_right>},
    {"bottom", GetBorder<&CNineSliceData::m_bottom>, SetBorder<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTilemode, SetTilemode},
};

}  // namespace

// Registers with the collector, then sets the kind that AsNineSlice checks and attaches the shared
// prototype that carries the property list.
CNineSliceData::CNineSliceData() : VXObjectBase(0, VALUE_UNSET)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_NINESLICE;
    JS_SharedPrototypeObjectConstructor(this, &g_pNineSlicePrototype, "NineSlice", "NineSlicePrototype",
                                        kNineSliceProps, static_cast<int>(std::size(kNineSliceProps)));
}

// Frees the object's variables and then the object; the cache's buffers go in its destructor.
void CNineSliceData::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CNineSliceData::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

// The record holds left, top, right, bottom, enabled (any non-zero value is true) and then five
// tile modes.
CNineSliceData* NineSlice_FromRecord(const int32_t words[10])
{
    auto* n = new CNineSliceData();
    n->m_left = words[0], n->m_top = words[1], n->m_right = words[2], n->m_bottom = words[3];
    n->m_enabled = words[4] != 0;
    std::copy(words + 5, words + 10, n->m_tileMode);
    return n;
}

// Copies the settings through the record form; the cache is not copied.
CNineSliceData* NineSlice_Copy(const CNineSliceData* other)
{
    const int32_t words[10] = {other->m_left,        other->m_top,         other->m_right,       other->m_bottom,
                               other->m_enabled,     other->m_tileMode[0], other->m_tileMode[1], other->m_tileMode[2],
                               other->m_tileMode[3], other->m_tileMode[4]};
    return NineSlice_FromRecord(words);
}

// ---- Rooting through the sprite ----

bool Sprite_GCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // Goes on to the sprite's nine-slice only when the base marking returns true; a detached
    // proxy, with no sprite, marks only itself.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    if (m_pSprite != nullptr && m_pSprite->m_pNineSlice != nullptr) m_pSprite->m_pNineSlice->Mark4GC(bitmap, bitCount);
    return true;
}

void Sprite_GCProxy::Detach()
{
    // Clearing the sprite first keeps a later mark from reaching a sprite that no longer uses this
    // proxy.
    m_pSprite = nullptr;
    LeaveGlobalContainer();
}

void Sprite_SetNineSliceData(CSprite* sprite, CNineSliceData* data)
{
    // Without the collector, the sprite owns its nine-slice and deletes the old one, unless the
    // same one is set again.
    if (!g_fGarbageCollection) {
        if (sprite->m_pNineSlice != data) delete sprite->m_pNineSlice;
        sprite->m_pNineSlice = data;
        return;
    }
    // With the collector, the old data is left to be collected. The proxy, made on first use, is
    // what DeterminePotentialRoot receives, and clearing the data detaches the proxy and drops it
    // from the sprite.
    sprite->m_pNineSlice = data;
    if (data != nullptr) {
        if (sprite->m_pProxy == nullptr) sprite->m_pProxy = new Sprite_GCProxy(sprite);
        DeterminePotentialRoot(sprite->m_pProxy, data);
    } else if (sprite->m_pProxy != nullptr) {
        sprite->m_pProxy->Detach();
        sprite->m_pProxy = nullptr;
    }
}
