#include "sprite/sprite_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <tuple>
#include <vector>
#include "gfx/pixel_transfer.h"
#include "gfx/texture.h"
#include "gfx/texture_direct.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/bitmap.h"
#include "image/bitmap32.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "value/vx_rvalue.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kUnrotated = 0.0001f;

// Exact for |v| below 32768, as the sample grid needs.
int FastFloor(float v)
{
    return static_cast<int>(v + 32768.0f) - 32768;
}
int FastCeil(float v)
{
    return 32768 - static_cast<int>(32768.0f - v);
}

// Pixel index bounds of the sample grid: the fast forms near the room, exact ones beyond, clamped
// so that an absurd box still converts.
constexpr double kGridLimit = 1e15;
int64_t GridFloor(double v)
{
    if (std::fabs(v) < 32000.0) return FastFloor(static_cast<float>(v));
    return static_cast<int64_t>(std::floor(std::clamp(v, -kGridLimit, kGridLimit)));
}
int64_t GridCeil(double v)
{
    if (std::fabs(v) < 32000.0) return FastCeil(static_cast<float>(v));
    return static_cast<int64_t>(std::ceil(std::clamp(v, -kGridLimit, kGridLimit)));
}

// Whether v lies in [0, limit); checked before any conversion so that infinities and NaNs from a
// zero scale never reach an integer.
bool Inside(float v, int limit)
{
    return v >= 0.0f && v < static_cast<float>(limit);
}

int RowBytes(int width)
{
    return (width + 7) >> 3;
}

// Rotation of room offsets into sprite space for an angle in degrees.
struct Turn {
    float s = 0.0f, c = 1.0f;
    explicit Turn(float angle)
    {
        const float a = -angle * kPi / 180.0f;
        s = std::sin(a);
        c = std::cos(a);
    }
};

// The room rectangle {left, top, right, bottom} holding every sample whose local position, origin
// + turned offset / scale, falls in the local rectangle {l, t, r, b}; widened for the rounding of
// the float mappings. An overflowed bound comes out infinite or NaN, which narrows nothing.
void RoomExtent(const CSprite& sp, const double local[4], double x, double y, double xscale, double yscale,
                const Turn& turn, bool turned, double out[4])
{
    const double us[2] = {(local[0] - sp.m_xorigin) * xscale, (local[2] - sp.m_xorigin) * xscale};
    const double vs[2] = {(local[1] - sp.m_yorigin) * yscale, (local[3] - sp.m_yorigin) * yscale};
    const double c = turned ? turn.c : 1.0, s = turned ? turn.s : 0.0;
    out[0] = out[1] = std::numeric_limits<double>::infinity();
    out[2] = out[3] = -std::numeric_limits<double>::infinity();
    for (double u : us)
        for (double v : vs) {
            const double rx = x + (c * u - s * v), ry = y + (s * u + c * v);
            out[0] = std::min(out[0], rx), out[2] = std::max(out[2], rx);
            out[1] = std::min(out[1], ry), out[3] = std::max(out[3], ry);
        }
    for (int k = 0; k < 4; ++k) {
        const double margin = 2.0 + std::fabs(out[k]) * 1e-6;
        out[k] += k < 2 ? -margin : margin;
    }
}

// Inclusive whole-pixel bounds from a box, truncated as the shape tests always did, then narrowed
// to a room extent; clamped so that a damaged box neither overflows a conversion nor the loop.
void PixelBounds(double lo, double hi, double extLo, double extHi, int* first, int* last)
{
    constexpr double kLimit = std::numeric_limits<int>::max() / 2;
    if (std::isnan(lo) || std::isnan(hi)) lo = 1, hi = 0;
    *first = static_cast<int>(std::clamp(lo, -kLimit, kLimit));
    *last = static_cast<int>(std::clamp(hi, -kLimit, kLimit));
    if (extLo > *first) *first = static_cast<int>(std::floor(std::min(extLo, kLimit)));
    if (extHi < *last) *last = static_cast<int>(std::ceil(std::max(extHi, -kLimit)));
}

// Narrows [from, to] to the t with low <= a + b * t < high, widened by a margin for the float
// rounding of terms up to `size` in magnitude; false when no t is left.
bool Clip(double a, double b, double low, double high, double size, double* from, double* to)
{
    if (!(low < high)) return false;
    const double margin = 2.0 + (size + std::fabs(a) + std::fabs(low) + std::fabs(high)) * 1e-6;
    low -= margin, high += margin;
    if (!(b != 0.0) || !std::isfinite(b)) return std::isnan(a) || (a >= low && a <= high) || !std::isfinite(b);
    const double t1 = (low - a) / b, t2 = (high - a) / b;
    *from = std::max(*from, std::min(t1, t2));
    *to = std::min(*to, std::max(t1, t2));
    return !(*from > *to);
}

// Along a room column at offset dx from a placement, the local point origin + turn(dx, dy) / scale
// is affine in the row offset dy, so each bound of the local rectangle {left, top, right, bottom}
// is one bound on dy. The offsets [from, to] that can fall inside, widened for rounding; false
// when none can. Sampling only these rows makes a long thin or turned sprite cost its own pixels
// rather than its whole bounding rectangle.
bool LocalRows(const CSprite& sp, double xscale, double yscale, double c, double s, double dx,
               std::array<double, 4> local, double* from, double* to)
{
    *from = -std::numeric_limits<double>::infinity();
    *to = std::numeric_limits<double>::infinity();
    const double ux = c * dx / xscale, uy = s * dx / yscale;
    const double ox = sp.m_xorigin, oy = sp.m_yorigin;
    return Clip(ox + ux, s / xscale, local[0], local[2], std::fabs(ox) + std::fabs(ux), from, to) &&
           Clip(oy - uy, c / yscale, local[1], local[3], std::fabs(oy) + std::fabs(uy), from, to) &&
           *from <= *to;
}

// Columns [first, limit) of two placed convex regions: extent(i) is how many rows the two share in
// column i (negative where their spans miss each other, kNoRows where one has no rows, which
// happens only within rounding of the ends), hit(i) whether a sample of column i counts for both.
// The shared extent rises and falls once across the columns (it is concave), so a ternary search
// finds the widest column and the columns are tried outward from it, each side until the spans
// stop meeting: where two huge regions barely meet, or miss, only a few columns are visited.
constexpr double kNoRows = -std::numeric_limits<double>::infinity();

template <typename Extent, typename Hit> bool SearchColumns(int64_t first, int64_t limit, Extent extent, Hit hit)
{
    int64_t lo = first, hi = limit - 1;
    while (hi - lo > 8) {
        const int64_t m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        const double e1 = extent(m1), e2 = extent(m2);
        if (e1 == kNoRows && e2 == kNoRows) break;
        if (e1 < e2) lo = m1 + 1;
        else hi = m2;
    }
    int64_t widest = lo;
    double best = extent(lo);
    for (int64_t i = lo + 1; i <= hi && hi - lo <= 8; ++i)
        if (const double e = extent(i); e > best) widest = i, best = e;
    if (!(best >= 0.0)) {
        // No rows at either probe (only within rounding of the ends): the rest is walked whole.
        for (int64_t i = lo; i <= hi; ++i)
            if (hit(i)) return true;
        return false;
    }
    bool left = true, right = true;
    for (int64_t d = 0; left || right; ++d) {
        if (left) {
            const int64_t i = widest - d;
            if (i < first || !(extent(i) >= 0.0)) left = false;
            else if (hit(i)) return true;
        }
        if (right && d > 0) {
            const int64_t i = widest + d;
            if (i >= limit || !(extent(i) >= 0.0)) right = false;
            else if (hit(i)) return true;
        }
    }
    return false;
}

// One sprite placed as an instance, for the sprite-against-sprite test.
struct Placed {
    CSprite* sprite;
    const uint8_t* mask;
    float left, top, right, bottom;  // local region, right and bottom exclusive
    float x, y, xscale, yscale;
    bool rotated;
    Turn turn;

    Placed(CSprite* s, int frame, float px, float py, float sx, float sy, float angle, bool clipToImage)
        : sprite(s), mask(s->GetMaskData(frame)), left(s->m_bbox[0]), top(s->m_bbox[1]), right(s->m_bbox[2] + 1.0f),
          bottom(s->m_bbox[3] + 1.0f), x(px), y(py), xscale(sx), yscale(sy),
          rotated(std::fabs(angle) > static_cast<float>(g_QSLMathEpsilon)), turn(angle)
    {
        // A mask has no bits outside the image, so clipping changes no answer and bounds the samples.
        if (clipToImage || mask != nullptr) {
            left = std::max(left, 0.0f);
            top = std::max(top, 0.0f);
            right = std::min(right, static_cast<float>(s->m_width));
            bottom = std::min(bottom, static_cast<float>(s->m_height));
        }
    }
    void RoomExtent(double out[4]) const
    {
        const double local[4] = {left, top, right, bottom};
        ::RoomExtent(*sprite, local, x, y, xscale, yscale, turn, rotated, out);
    }
    // Offsets from the position are taken in double: far from the room's origin a float sample
    // loses the pixel centre.
    float LocalX(double px) const { return static_cast<float>(sprite->m_xorigin + (px - x) / xscale); }
    float LocalY(double py) const { return static_cast<float>(sprite->m_yorigin + (py - y) / yscale); }
    bool InColumns(float lx) const { return lx >= left && lx < right; }
    bool InRows(float ly) const { return ly >= top && ly < bottom; }
    bool Bit(float lx, float ly) const
    {
        return mask == nullptr ||
               sprite->ColMaskSet(static_cast<int>(std::floor(lx)), static_cast<int>(std::floor(ly)), mask);
    }
    // The room rows of column px whose samples can count; false when none can.
    bool RowSpan(double px, double* lo, double* hi) const
    {
        if (!rotated && mask == nullptr) {
            // Solid over its whole columns.
            *lo = -std::numeric_limits<double>::infinity();
            *hi = std::numeric_limits<double>::infinity();
            return true;
        }
        double from, to;
        if (!LocalRows(*sprite, xscale, yscale, rotated ? turn.c : 1.0, rotated ? turn.s : 0.0, px - x,
                       {left, top, right, bottom}, &from, &to))
            return false;
        *lo = y + from;
        *hi = y + to;
        return true;
    }
    // Whether the sample counts; lx is the column's local x of an unrotated sprite.
    bool Counts(float lx, double px, double py) const
    {
        if (!rotated) {
            const float ly = LocalY(py);
            return InRows(ly) && Bit(lx, ly);
        }
        const auto dx = static_cast<float>(px - x), dy = static_cast<float>(py - y);
        const float rx = static_cast<float>(sprite->m_xorigin) + (turn.c * dx + turn.s * dy) / xscale;
        const float ry = static_cast<float>(sprite->m_yorigin) + (turn.c * dy - turn.s * dx) / yscale;
        return InColumns(rx) && InRows(ry) && Bit(rx, ry);
    }
};

// The local pixel of a room sample for the shape tests: the general mapping of a sample's pixel
// centre; false outside the image.
bool MapSample(const CSprite& s, float i, float j, int x, int y, float xscale, float yscale, const Turn& t,
               int* col, int* row)
{
    const float di = i - static_cast<float>(x) + 0.5f, dj = j - static_cast<float>(y) + 0.5f;
    const float lx = (t.s * dj + t.c * di) / xscale + static_cast<float>(s.m_xorigin);
    const float ly = (t.c * dj - t.s * di) / yscale + static_cast<float>(s.m_yorigin);
    if (!Inside(lx, s.m_width) || !Inside(ly, s.m_height)) return false;
    *col = static_cast<int>(std::floor(lx));
    *row = static_cast<int>(std::floor(ly));
    return true;
}

}  // namespace

void CSprite::SetBoundingBox(const float rect[4])
{
    if (m_bboxmode == 2) std::copy(rect, rect + 4, m_bbox);
}

void CSprite::SetBoundingBoxMode(int mode)
{
    if (mode < 0 || mode > 2 || mode == m_bboxmode) return;
    m_bboxmode = mode;
    ComputeBoundingBox();
}

void CSprite::ComputeBoundingBox()
{
    ComputeCullRadius();
    if (m_bboxmode == 2) return;
    if (!m_transparent || m_bboxmode == 1) {
        m_bbox[0] = m_bbox[1] = 0.0f;
        m_bbox[2] = static_cast<float>(m_width - 1);
        m_bbox[3] = static_cast<float>(m_height - 1);
    }
    if (m_numb == 0) std::fill(std::begin(m_bbox), std::end(m_bbox), 0.0f);
    // Vector timelines are not read by this build, so a vector sprite keeps the box above.
    if (m_bboxmode != 0 || m_kind != SPRITE_KIND_BITMAP) return;
    auto widen = [this](CBitmap32* const* bitmaps, int count) {
        m_bbox[0] = static_cast<float>(m_width - 1), m_bbox[1] = static_cast<float>(m_height - 1);
        m_bbox[2] = m_bbox[3] = 0.0f;
        for (int i = 0; i < count; ++i) {
            if (bitmaps[i] == nullptr) continue;
            float* box = bitmaps[i]->BoundingBox();
            m_bbox[0] = std::min(m_bbox[0], box[0]), m_bbox[1] = std::min(m_bbox[1], box[1]);
            m_bbox[2] = std::max(m_bbox[2], box[2]), m_bbox[3] = std::max(m_bbox[3], box[3]);
            MemoryManager::Free(box);
        }
    };
    if (m_ppBitmaps != nullptr && m_numBitmaps > 0) {
        widen(m_ppBitmaps, m_numBitmaps);
        return;
    }
    // Frames that live only on texture pages are read back for the box and released at once.
    std::vector<CBitmap32*> made;
    for (int f = 0; f < m_numb; ++f) {
        CBitmap32* b = GenerateBitmapDataForFrame(f);
        if (b == nullptr) break;
        made.push_back(b);
    }
    if (!made.empty()) widen(made.data(), static_cast<int>(made.size()));
    for (CBitmap32* b : made) delete b;
}

void CSprite::GetScaledBoundingBox(float xscale, float yscale, float out[4]) const
{
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float ox = static_cast<float>(m_xorigin), oy = static_cast<float>(m_yorigin);
    float x1 = (m_bbox[0] - ox) * ax, y1 = (m_bbox[1] - oy) * ay;
    float x2 = (m_bbox[2] + 1.0f - ox) * ax, y2 = (m_bbox[3] + 1.0f - oy) * ay;
    if (xscale < 0.0f) x1 = -x1, x2 = -x2;
    if (yscale < 0.0f) y1 = -y1, y2 = -y2;
    out[0] = std::min(x1, x2);
    out[1] = std::min(y1, y2);
    out[2] = std::max(x1, x2);
    out[3] = std::max(y1, y2);
}

float* CSprite::GetBoundingBoxImg(int frame) const
{
    auto* box = static_cast<float*>(MemoryManager::Alloc(4 * sizeof(float), __FILE__, __LINE__, true));
    if (frame < 0 || frame >= m_numb) return box;
    if (m_kind == SPRITE_KIND_BITMAP && m_ppTPE != nullptr && m_ppTPE[frame] != nullptr) {
        const VXTPageEntry* e = m_ppTPE[frame];
        box[0] = static_cast<float>(e->XOffset);
        box[1] = static_cast<float>(e->YOffset);
        box[2] = static_cast<float>(e->XOffset + e->w);
        box[3] = static_cast<float>(e->YOffset + e->h);
    }
    else if (m_kind == SPRITE_KIND_BITMAP && m_ppTPE == nullptr && frame < m_numBitmaps &&
             m_ppBitmaps[frame] != nullptr) {
        float* image = m_ppBitmaps[frame]->BoundingBox();
        std::copy(image, image + 4, box);
        MemoryManager::Free(image);
    }
    return box;
}

void CSprite::FreeMask()
{
    if (m_runtimeMasksBuilt && m_pMasks != nullptr) {
        for (int i = 0; i < m_numMasks; ++i) MemoryManager::Free(m_pMasks[i].m_pMaskData);
        MemoryManager::Free(m_pMasks);
        m_pMasks = nullptr;
        m_numMasks = 0;
    }
    m_runtimeMasksBuilt = false;
}

uint8_t* CSprite::GetMaskData(int frame) const
{
    auto wrap = [frame](int count) {
        const int f = frame % count;
        return f < 0 ? f + count : f;
    };
    if (m_numMasks > 0 && m_pMasks != nullptr) return m_pMasks[m_sepMasks ? wrap(m_numMasks) : 0].m_pMaskData;
    if (m_pMaskBase == nullptr || m_maskCount <= 0) return nullptr;
    if (!m_sepMasks) return m_pMaskBase;
    const size_t maskBytes = static_cast<size_t>(RowBytes(m_width)) * static_cast<size_t>(m_height);
    return m_pMaskBase + maskBytes * static_cast<size_t>(wrap(m_maskCount));
}

bool CSprite::ColMaskSet(int x, int y, const uint8_t* mask) const
{
    if (mask == nullptr) return true;
    // A box that reaches past the image must not read past the mask.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
    return (mask[y * RowBytes(m_width) + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

void CSprite::SetColMaskBit(int x, int y, int rowBytes, uint8_t* mask, int maskSize)
{
    if (x < 0 || y < 0) return;
    const int64_t at = static_cast<int64_t>(y) * rowBytes + (x >> 3);
    if (at < maskSize) mask[at] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// ---- Masks and frame bitmaps made at run time ----

namespace {

uint32_t Alpha(uint32_t pixel)
{
    return pixel >> 24;
}

// One empty mask per frame at the sprite's size.
CMask* AllocateMasks(int count, int width, int height)
{
    auto* masks = static_cast<CMask*>(MemoryManager::Alloc(sizeof(CMask) * count, __FILE__, __LINE__, true));
    const int size = RowBytes(width) * height;
    for (int i = 0; i < count; ++i) {
        masks[i].m_size = size;
        masks[i].m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    }
    return masks;
}

// The solid pixels (alpha 1 or more) of the bitmap; bits past either's edge stay clear.
void PreciseBits(const CBitmap32* bitmap, int width, int height, CMask* target)
{
    std::fill(target->m_pMaskData, target->m_pMaskData + target->m_size, uint8_t{0});
    int length = 0;
    const uint32_t* pixels = bitmap != nullptr ? bitmap->GetData(&length) : nullptr;
    if (pixels == nullptr) return;
    const int w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Alpha(pixels[y * bitmap->GetWidth() + x]) >= 1)
                CSprite::SetColMaskBit(x, y, RowBytes(width), target->m_pMaskData, target->m_size);
}

}  // namespace

void CSprite::CreateMask()
{
    FreeMask();
    const bool sharesEntries = m_ppTPE != nullptr && !m_localTPE;
    if (m_colcheck != SPRITE_COLLISION_PRECISE || !m_transparent || m_numb <= 0 || m_kind != SPRITE_KIND_BITMAP ||
        m_ppBitmaps == nullptr || sharesEntries)
        return;
    // A mask is only as good as its frame's image: a frame without one leaves the sprite unmasked.
    if (m_numBitmaps < m_numb || std::any_of(m_ppBitmaps, m_ppBitmaps + m_numb, [](auto* b) { return b == nullptr; }))
        return;
    m_pMasks = AllocateMasks(m_numb, m_width, m_height);
    m_numMasks = m_numb;
    for (int f = 0; f < m_numb; ++f) PreciseBits(m_ppBitmaps[f], m_width, m_height, &m_pMasks[f]);
    m_runtimeMasksBuilt = true;
}

void CSprite::TMaskCreate(const CMask* combine, CMask* target, const CBitmap32* bitmap, int kind) const
{
    if (kind == 0) {
        PreciseBits(bitmap, m_width, m_height, target);
    } else {
        std::fill(target->m_pMaskData, target->m_pMaskData + target->m_size, uint8_t{0});
        const float cx = (m_bbox[0] + m_bbox[2]) / 2.0f, cy = (m_bbox[1] + m_bbox[3]) / 2.0f;
        const float rx = cx - m_bbox[0] + 0.5f, ry = cy - m_bbox[1] + 0.5f;
        if ((kind == 2 || kind == 3) && rx > 0.0f && ry > 0.0f) {
            for (int y = static_cast<int>(m_bbox[1]); y <= static_cast<int>(m_bbox[3]); ++y)
                for (int x = static_cast<int>(m_bbox[0]); x <= static_cast<int>(m_bbox[2]); ++x) {
                    const float u = (static_cast<float>(x) - cx) / rx, v = (static_cast<float>(y) - cy) / ry;
                    const bool inside = kind == 2 ? u * u + v * v < 1.0f : std::fabs(u) + std::fabs(v) < 1.0f;
                    if (inside) SetColMaskBit(x, y, RowBytes(m_width), target->m_pMaskData, target->m_size);
                }
        }
    }
    if (combine == nullptr) return;
    const int n = std::min(target->m_size, combine->m_size);
    for (int i = 0; i < n; ++i) target->m_pMaskData[i] |= combine->m_pMaskData[i];
}

void CSprite::ComputeMask(bool separate, int mode, const float rect[4], int kind, uint32_t threshold)
{
    if (m_kind != SPRITE_KIND_BITMAP) return;
    FreeMask();
    if (m_ppTPE != nullptr && !m_localTPE) return;
    m_bboxmode = mode;
    auto bitmap = [this](int f) { return f < m_numBitmaps && m_ppBitmaps != nullptr ? m_ppBitmaps[f] : nullptr; };
    if (mode == 2) {
        auto clamp = [](float v, int size) { return std::clamp(v, 0.0f, static_cast<float>(std::max(size - 1, 0))); };
        m_bbox[0] = clamp(rect[0], m_width), m_bbox[2] = clamp(rect[2], m_width);
        m_bbox[1] = clamp(rect[1], m_height), m_bbox[3] = clamp(rect[3], m_height);
    } else if (mode == 1) {
        m_bbox[0] = m_bbox[1] = 0.0f;
        m_bbox[2] = static_cast<float>(m_width - 1);
        m_bbox[3] = static_cast<float>(m_height - 1);
    } else if (mode == 0) {
        constexpr float kMax = std::numeric_limits<float>::max();
        m_bbox[0] = m_bbox[1] = kMax;
        m_bbox[2] = m_bbox[3] = -kMax;
        for (int f = 0; f < m_numb; ++f) {
            const CBitmap32* b = bitmap(f);
            int length = 0;
            const uint32_t* pixels = b != nullptr ? b->GetData(&length) : nullptr;
            if (pixels == nullptr) continue;
            int minX = b->GetWidth(), minY = b->GetHeight(), maxX = -1, maxY = -1;
            for (int y = 0; y < b->GetHeight(); ++y)
                for (int x = 0; x < b->GetWidth(); ++x) {
                    const uint32_t p = pixels[y * b->GetWidth() + x];
                    if ((Alpha(p) << 24) > threshold) {
                        m_bbox[0] = std::min(m_bbox[0], static_cast<float>(x));
                        m_bbox[1] = std::min(m_bbox[1], static_cast<float>(y));
                        m_bbox[2] = std::max(m_bbox[2], static_cast<float>(x));
                        m_bbox[3] = std::max(m_bbox[3], static_cast<float>(y));
                    }
                    if (Alpha(p) != 0) {
                        minX = std::min(minX, x), minY = std::min(minY, y);
                        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
                    }
                }
            if (!m_localTPE || m_ppTPE == nullptr || m_ppTPE[f] == nullptr) continue;
            VXTPageEntry* e = m_ppTPE[f];
            if (maxX < 0) {
                e->XOffset = e->YOffset = 0;
                e->CropWidth = e->CropHeight = 1;
                continue;
            }
            // Moved from where the stored image now starts, so that an entry trimmed before keeps
            // pointing at its own texels.
            e->x = static_cast<int16_t>(e->x + minX - e->XOffset);
            e->y = static_cast<int16_t>(e->y + minY - e->YOffset);
            e->w = e->CropWidth = static_cast<int16_t>(maxX - minX + 1);
            e->h = e->CropHeight = static_cast<int16_t>(maxY - minY + 1);
            e->XOffset = static_cast<int16_t>(minX);
            e->YOffset = static_cast<int16_t>(minY);
        }
        if (m_bbox[2] < m_bbox[0]) std::fill(std::begin(m_bbox), std::end(m_bbox), 0.0f);
    }
    if (kind == 1 || m_numb <= 0) return;
    m_pMasks = AllocateMasks(m_numb, m_width, m_height);
    m_numMasks = m_numb;
    for (int f = 0; f < m_numb; ++f)
        TMaskCreate(separate || f == 0 ? nullptr : &m_pMasks[0], &m_pMasks[f], bitmap(f), kind);
    m_runtimeMasksBuilt = true;
}

CBitmap32* CSprite::GenerateBitmapDataForFrame(int frame) const
{
    if (m_kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= m_numb || m_ppTPE == nullptr) return nullptr;
    const VXTPageEntry* e = m_ppTPE[frame];
    if (e == nullptr || e->w <= 0 || e->h <= 0 || e->CropWidth <= 0 || e->CropHeight <= 0) return nullptr;
    TextureTableEntry* page = GR_Texture_Get(e->tp);
    if (page == nullptr || page->texture == nullptr || page->lent) return nullptr;
    if (page->texture->format != eTextureFormat_A8R8G8B8) {
        VXError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                GetSurfaceFormatName(page->texture->format), GetSurfaceFormatName(eTextureFormat_A8R8G8B8));
        return nullptr;
    }
    auto* source = static_cast<const uint32_t*>(Graphics::Texture_GrabRect(page->texture, e->x, e->y, e->w, e->h));
    if (source == nullptr) return nullptr;
    const int sw = e->w, sh = e->h, tw = e->CropWidth, th = e->CropHeight;
    const float fx = static_cast<float>(tw) / static_cast<float>(sw);
    const float fy = static_cast<float>(th) / static_cast<float>(sh);
    const int width = std::max(tw, static_cast<int>(static_cast<float>(e->ow) * fx));
    const int height = std::max(th, static_cast<int>(static_cast<float>(e->oh) * fy));
    // A damaged offset must not place the image outside the bitmap.
    const int left = std::clamp(static_cast<int>(static_cast<float>(e->XOffset) * fx), 0, width - tw);
    const int top = std::clamp(static_cast<int>(static_cast<float>(e->YOffset) * fy), 0, height - th);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0u);
    const float fracX = static_cast<float>(e->XOffset) * fx - std::floor(static_cast<float>(e->XOffset) * fx);
    const float fracY = static_cast<float>(e->YOffset) * fy - std::floor(static_cast<float>(e->YOffset) * fy);
    for (int j = 0; j < th; ++j) {
        const int sy = sh == th ? j : std::min(static_cast<int>(fracY + static_cast<float>(j) / fy), sh - 1);
        for (int i = 0; i < tw; ++i) {
            const int sx = sw == tw ? i : std::min(static_cast<int>(fracX + static_cast<float>(i) / fx), sw - 1);
            pixels[static_cast<size_t>(top + j) * width + left + i] = source[static_cast<size_t>(sy) * sw + sx];
        }
    }
    MemoryManager::Free(source);
    IBitmapLoader* loader = IBitmapLoader::Create(pixels.data(), width, height);
    IBitmap* image = loader->Create(0);
    auto* result = new CBitmap32(image, false, false, true);
    delete image;
    delete loader;
    return result;
}

bool CSprite::GenerateBitmapData()
{
    if (m_kind != SPRITE_KIND_BITMAP) return false;
    FreeBitmapData();
    if (m_numb <= 0) return true;
    m_ppBitmaps = static_cast<CBitmap32**>(
        MemoryManager::Alloc(sizeof(CBitmap32*) * static_cast<size_t>(m_numb), __FILE__, __LINE__, true));
    for (int f = 0; f < m_numb; ++f) {
        m_ppBitmaps[f] = GenerateBitmapDataForFrame(f);
        if (m_ppBitmaps[f] == nullptr) return false;
        m_numBitmaps = f + 1;
    }
    return true;
}

void CSprite::FreeBitmapData()
{
    for (int i = 0; i < m_numBitmaps; ++i) delete m_ppBitmaps[i];
    MemoryManager::Free(m_ppBitmaps);
    m_ppBitmaps = nullptr;
    m_numBitmaps = 0;
}

bool CSprite::PreciseCollision(int frameA, const float boxA[4], float xA, float yA, float xscaleA, float yscaleA,
                               float angleA, CSprite* b, int frameB, const float boxB[4], float xB, float yB,
                               float xscaleB, float yscaleB, float angleB)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_PreciseCollision);
    if (b == nullptr || xscaleA == 0.0f || yscaleA == 0.0f || xscaleB == 0.0f || yscaleB == 0.0f) return false;
    const Placed pa(this, frameA, xA, yA, xscaleA, yscaleA, angleA, m_colcheck == SPRITE_COLLISION_PRECISE);
    const Placed pb(b, frameB, xB, yB, xscaleB, yscaleB, angleB, b->m_colcheck == SPRITE_COLLISION_PRECISE);
    // A region with no columns or no rows (a damaged box, an empty image) holds no sample.
    for (const Placed* p : {&pa, &pb})
        if (!(p->left < p->right) || !(p->top < p->bottom)) return false;
    // Samples run over whole room pixels of the overlap, narrowed to where both placements can be
    // solid, so a far position or a damaged box neither stalls a float step nor overflows an index.
    // An unturned sprite without a mask is solid over its whole columns: only they narrow.
    double area[4] = {std::max(boxA[0], boxB[0]), std::max(boxA[1], boxB[1]), std::min(boxA[2], boxB[2]),
                      std::min(boxA[3], boxB[3])};
    for (const Placed* p : {&pa, &pb}) {
        double ext[4];
        p->RoomExtent(ext);
        const int axes = p->mask == nullptr && !p->rotated ? 1 : 2;
        for (int k = 0; k < axes; ++k) {
            if (ext[k] > area[k]) area[k] = ext[k];
            if (ext[k + 2] < area[k + 2]) area[k + 2] = ext[k + 2];
        }
    }
    for (double v : area)
        if (std::isnan(v)) return false;
    const int64_t xFirst = GridFloor(area[0]), yFirst = GridFloor(area[1]);
    const int64_t xLimit = GridCeil(area[2]), yLimit = GridCeil(area[3]);
    if (yFirst >= yLimit || xFirst >= xLimit) return false;
    auto sample = [](int64_t i) { return static_cast<double>(i) + 0.5; };

    // The rows both placements can cover in column i; their extent is negative where the two
    // spans miss each other, kNone where a placement has no rows at all.
    auto rows = [&](int64_t i, double* lo, double* hi) {
        const double x = sample(i);
        double loA, hiA, loB, hiB;
        if ((!pa.rotated && !pa.InColumns(pa.LocalX(x))) || (!pb.rotated && !pb.InColumns(pb.LocalX(x))) ||
            !pa.RowSpan(x, &loA, &hiA) || !pb.RowSpan(x, &loB, &hiB))
            return kNoRows;
        *lo = std::max({loA, loB, static_cast<double>(yFirst)});
        *hi = std::min({hiA, hiB, static_cast<double>(yLimit)});
        return *hi - *lo;
    };
    auto extent = [&](int64_t i) {
        double lo, hi;
        return rows(i, &lo, &hi);
    };
    // Whether a sample of column i counts for both.
    auto hit = [&](int64_t i) {
        double rowLo, rowHi;
        if (!(rows(i, &rowLo, &rowHi) >= 0.0)) return false;
        const double x = sample(i);
        const float lxA = pa.LocalX(x), lxB = pb.LocalX(x);
        const int64_t jFirst = std::max(yFirst, GridFloor(rowLo - 0.5) - 1);
        const int64_t jLimit = std::min(yLimit, GridCeil(rowHi - 0.5) + 2);
        if (!pa.rotated && !pb.rotated) {
            if (pa.mask == nullptr && pb.mask == nullptr) return true;
            for (int64_t j = jFirst; j < jLimit; ++j) {
                const double y = sample(j);
                // A sprite without a mask is solid over its columns.
                if (pa.mask != nullptr) {
                    const float ly = pa.LocalY(y);
                    if (!pa.InRows(ly) || !pa.Bit(lxA, ly)) continue;
                }
                if (pb.mask != nullptr) {
                    const float ly = pb.LocalY(y);
                    if (!pb.InRows(ly) || !pb.Bit(lxB, ly)) continue;
                }
                return true;
            }
            return false;
        }
        for (int64_t j = jFirst; j < jLimit; ++j)
            if (pa.Counts(lxA, x, sample(j)) && pb.Counts(lxB, x, sample(j))) return true;
        return false;
    };

    return SearchColumns(xFirst, xLimit, extent, hit);
}

bool CSprite::OrigPreciseCollision(int frameA, const float boxA[4], float xA, float yA, float xscaleA,
                                   float yscaleA, float angleA, CSprite* b, int frameB, const float boxB[4], float xB,
                                   float yB, float xscaleB, float yscaleB, float angleB)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_PreciseCollision);
    if (b == nullptr || m_numb <= 0 || b->m_numb <= 0) return false;
    if (xscaleA == 0.0f || yscaleA == 0.0f || xscaleB == 0.0f || yscaleB == 0.0f) return false;
    const auto eps = static_cast<float>(g_QSLMathEpsilon);
    const float lo = static_cast<float>(1.0 - g_QSLMathEpsilon), hi = static_cast<float>(1.0 + g_QSLMathEpsilon);
    auto unit = [lo, hi](float s) { return s >= lo && s <= hi; };
    const bool scaled = !unit(xscaleA) || !unit(yscaleA) || !unit(xscaleB) || !unit(yscaleB);
    const bool rotated = angleA < -eps || angleA > eps || angleB < -eps || angleB > eps;
    const uint8_t* maskA = GetMaskData(frameA);
    const uint8_t* maskB = b->GetMaskData(frameB);
    // A mask of no pixels (a damaged size) has no bit to meet.
    if ((maskA != nullptr && (m_width <= 0 || m_height <= 0)) || (maskB != nullptr && (b->m_width <= 0 || b->m_height <= 0)))
        return false;
    // Pixels outside either image cannot count (the sliver left of the first one aside).
    double ext[4] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (const auto& [s, x, y, sx, sy, angle] : {std::tuple{this, xA, yA, xscaleA, yscaleA, angleA},
                                                 std::tuple{b, xB, yB, xscaleB, yscaleB, angleB}}) {
        const double local[4] = {-1.0, -1.0, static_cast<double>(s->m_width), static_cast<double>(s->m_height)};
        double e[4];
        RoomExtent(*s, local, x, y, sx, sy, Turn(angle), rotated, e);
        for (int k = 0; k < 2; ++k) ext[k] = std::max(ext[k], e[k]), ext[k + 2] = std::min(ext[k + 2], e[k + 2]);
    }
    int l, t, r, bt;
    PixelBounds(std::max(boxA[0], boxB[0]), std::min(boxA[2], boxB[2]), ext[0], ext[2], &l, &r);
    PixelBounds(std::max(boxA[1], boxB[1]), std::min(boxA[3], boxB[3]), ext[1], ext[3], &t, &bt);

    if (!scaled && !rotated) {
        if (std::isnan(xA) || std::isnan(yA) || std::isnan(xB) || std::isnan(yB)) return false;
        // Whole positions, clamped so that a far one neither overflows the conversion nor the sums.
        auto whole = [](float v) { return static_cast<int64_t>(std::clamp(std::nearbyint(double{v}), -1e15, 1e15)); };
        const int64_t dxA = m_xorigin - whole(xA), dyA = m_yorigin - whole(yA);
        const int64_t dxB = b->m_xorigin - whole(xB), dyB = b->m_yorigin - whole(yB);
        // Only the pixels inside both images can count: the loops run over those alone.
        const int64_t xFrom = std::max<int64_t>({l, -dxA, -dxB});
        const int64_t xTo = std::min<int64_t>({r, m_width - 1 - dxA, b->m_width - 1 - dxB});
        const int64_t yFrom = std::max<int64_t>({t, -dyA, -dyB});
        const int64_t yTo = std::min<int64_t>({bt, m_height - 1 - dyA, b->m_height - 1 - dyB});
        if (xFrom > xTo || yFrom > yTo) return false;
        for (int64_t x = xFrom; x <= xTo; ++x)
            for (int64_t y = yFrom; y <= yTo; ++y)
                if (ColMaskSet(static_cast<int>(x + dxA), static_cast<int>(y + dyA), maskA) &&
                    b->ColMaskSet(static_cast<int>(x + dxB), static_cast<int>(y + dyB), maskB))
                    return true;
        return false;
    }

    // A mirrored sprite's pixels start one to the left of (or above) its position.
    const float pxA = xscaleA < 0.0f ? xA - 1.0f : xA, pyA = yscaleA < 0.0f ? yA - 1.0f : yA;
    const float pxB = xscaleB < 0.0f ? xB - 1.0f : xB, pyB = yscaleB < 0.0f ? yB - 1.0f : yB;
    const Turn turnA(rotated ? angleA : 0.0f), turnB(rotated ? angleB : 0.0f);
    auto counts = [](const CSprite& s, const uint8_t* mask, float sx, float sy, float px, float py, const Turn& tn,
                     bool turned, int x, int y) {
        const float dx = static_cast<float>(x) - px, dy = static_cast<float>(y) - py;
        if (!turned) {
            const float fx = static_cast<float>(s.m_xorigin) + dx / sx;
            const float fy = static_cast<float>(s.m_yorigin) + dy / sy;
            // Truncation toward zero: the first pixel also takes the sliver left of (or above) it.
            if (!(fx > -1.0f && fx < static_cast<float>(s.m_width))) return false;
            if (!(fy > -1.0f && fy < static_cast<float>(s.m_height))) return false;
            return s.ColMaskSet(static_cast<int>(fx), static_cast<int>(fy), mask);
        }
        const float fx = static_cast<float>(s.m_xorigin) + (tn.c * dx + tn.s * dy) / sx;
        const float fy = static_cast<float>(s.m_yorigin) + (tn.c * dy - tn.s * dx) / sy;
        if (!Inside(fx, s.m_width) || !Inside(fy, s.m_height)) return false;
        return s.ColMaskSet(static_cast<int>(fx), static_cast<int>(fy), mask);
    };
    // Unturned, a sample counts from one pixel left of (or above) the image: fx > -1.
    const std::array<double, 4> imageA = rotated ? std::array<double, 4>{0.0, 0.0, 1.0 * m_width, 1.0 * m_height}
                                                 : std::array<double, 4>{-1.0, -1.0, 1.0 * m_width, 1.0 * m_height};
    const std::array<double, 4> imageB = rotated
                                             ? std::array<double, 4>{0.0, 0.0, 1.0 * b->m_width, 1.0 * b->m_height}
                                             : std::array<double, 4>{-1.0, -1.0, 1.0 * b->m_width, 1.0 * b->m_height};
    // An image of no pixels holds no sample.
    for (const auto& image : {imageA, imageB})
        if (!(image[0] < image[2]) || !(image[1] < image[3])) return false;
    auto rows = [&](int64_t x, double* lo, double* hi) {
        double fromA, toA, fromB, toB;
        if (!LocalRows(*this, xscaleA, yscaleA, turnA.c, turnA.s, x - pxA, imageA, &fromA, &toA) ||
            !LocalRows(*b, xscaleB, yscaleB, turnB.c, turnB.s, x - pxB, imageB, &fromB, &toB))
            return kNoRows;
        *lo = std::max({pyA + fromA, pyB + fromB, static_cast<double>(t)});
        *hi = std::min({pyA + toA, pyB + toB, static_cast<double>(bt)});
        return *hi - *lo;
    };
    auto extent = [&](int64_t x) {
        double lo, hi;
        return rows(x, &lo, &hi);
    };
    auto hit = [&](int64_t column) {
        double lo, hi;
        if (!(rows(column, &lo, &hi) >= 0.0)) return false;
        const int x = static_cast<int>(column);
        const int first = std::max(t, static_cast<int>(std::floor(lo)) - 1);
        const int last = std::min(bt, static_cast<int>(std::ceil(hi)) + 1);
        for (int y = first; y <= last; ++y)
            if (counts(*this, maskA, xscaleA, yscaleA, pxA, pyA, turnA, rotated, x, y) &&
                counts(*b, maskB, xscaleB, yscaleB, pxB, pyB, turnB, rotated, x, y))
                return true;
        return false;
    };
    if (l > r || t > bt) return false;
    return SearchColumns(l, static_cast<int64_t>(r) + 1, extent, hit);
}

bool CSprite::PreciseCollisionPoint(int frame, const float /*box*/[4], int x, int y, float xscale, float yscale,
                                    float angle, int px, int py)
{
    if (m_numb <= 0 || xscale == 0.0f || yscale == 0.0f) return false;
    const float dx = static_cast<float>(px) - (static_cast<float>(x) - 0.5f);
    const float dy = static_cast<float>(py) - (static_cast<float>(y) - 0.5f);
    float lx, ly;
    if (std::fabs(angle) < kUnrotated) {
        lx = static_cast<float>(m_xorigin) + dx / xscale;
        ly = static_cast<float>(m_yorigin) + dy / yscale;
    } else {
        const Turn t(angle);
        lx = static_cast<float>(m_xorigin) + (t.c * dx + t.s * dy) / xscale;
        ly = static_cast<float>(m_yorigin) + (t.c * dy - t.s * dx) / yscale;
    }
    if (!Inside(lx, m_width) || !Inside(ly, m_height)) return false;
    return ColMaskSet(static_cast<int>(std::floor(lx)), static_cast<int>(std::floor(ly)), GetMaskData(frame));
}

namespace {

// Integer samples of the overlap of the instance box and a rectangle, i outer, each mapped to the
// sprite; `keep` may skip a sample before it is mapped.
template <typename Keep>
bool AnySolid(const CSprite& s, const uint8_t* mask, const float box[4], int x, int y, float xscale, float yscale,
              float angle, const float rect[4], Keep keep)
{
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kUnrotated;
    const Turn t(angle);
    const double local[4] = {0.0, 0.0, static_cast<double>(s.m_width), static_cast<double>(s.m_height)};
    double ext[4];
    RoomExtent(s, local, x, y, xscale, yscale, t, !plain, ext);
    int i0, i1, j0, j1;
    PixelBounds(std::max(box[0], rect[0]), std::min(box[2], rect[2]), ext[0], ext[2], &i0, &i1);
    PixelBounds(std::max(box[1], rect[1]), std::min(box[3], rect[3]), ext[1], ext[3], &j0, &j1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            if (!keep(i, j)) continue;
            int col, row;
            if (plain) {
                col = i - x + s.m_xorigin;
                row = j - y + s.m_yorigin;
                if (col < 0 || row < 0 || col >= s.m_width || row >= s.m_height) continue;
            } else if (!MapSample(s, static_cast<float>(i), static_cast<float>(j), x, y, xscale, yscale, t, &col,
                                  &row)) {
                continue;
            }
            if (s.ColMaskSet(col, row, mask)) return true;
        }
    return false;
}

}  // namespace

bool CSprite::PreciseCollisionRectangle(int frame, const float box[4], int x, int y, float xscale, float yscale,
                                        float angle, const float rect[4])
{
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numb <= 0 || xscale == 0.0f || yscale == 0.0f) return false;
    return AnySolid(*this, mask, box, x, y, xscale, yscale, angle, rect, [](int, int) { return true; });
}

bool CSprite::PreciseCollisionEllipse(int frame, const float box[4], int x, int y, float xscale, float yscale,
                                      float angle, const float rect[4])
{
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numb <= 0 || xscale == 0.0f || yscale == 0.0f) return false;
    const float cx = (rect[0] + rect[2]) / 2.0f, cy = (rect[1] + rect[3]) / 2.0f;
    const float rx = (rect[2] - rect[0]) / 2.0f, ry = (rect[3] - rect[1]) / 2.0f;
    return AnySolid(*this, mask, box, x, y, xscale, yscale, angle, rect, [=](int i, int j) {
        const float u = (static_cast<float>(i) - cx) / rx, v = (static_cast<float>(j) - cy) / ry;
        return u * u + v * v <= 1.0f;
    });
}

namespace {

// The whole steps of a line from `from` to `to` (from <= to) inside the box's [low, high], truncated
// as the line test always did; the box is clamped to just past the line first, so a damaged or
// far box neither overflows the conversion nor widens the loop beyond the line. False for none.
bool LineSpan(float low, float high, int from, int to, int* first, int* last)
{
    if (std::isnan(low) || std::isnan(high)) return false;
    const double start = from, end = to;
    const auto f = static_cast<int64_t>(std::clamp(std::max(static_cast<double>(low), start), start, end + 1.0));
    const auto l = static_cast<int64_t>(std::clamp(std::min(static_cast<double>(high), end), start - 1.0, end));
    if (f > l) return false;
    *first = static_cast<int>(f);
    *last = static_cast<int>(l);
    return true;
}

}  // namespace

bool CSprite::PreciseCollisionLine(int frame, const float box[4], int x, int y, float xscale, float yscale,
                                   float angle, int x1, int y1, int x2, int y2)
{
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    if (m_numb <= 0 || xscale == 0.0f || yscale == 0.0f) return false;
    if (x1 == x2 || y1 == y2) {
        const float rect[4] = {static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                               static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2))};
        return PreciseCollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    const Turn t(angle);
    auto solid = [&](float i, float j) {
        int col, row;
        return MapSample(*this, i, j, x, y, xscale, yscale, t, &col, &row) && ColMaskSet(col, row, mask);
    };
    if (std::abs(x1 - x2) < std::abs(y1 - y2)) {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        int j0, j1;
        if (!LineSpan(box[1], box[3], y1, y2, &j0, &j1)) return false;
        const float slope = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
        for (int j = j0; j <= j1; ++j)
            if (solid(static_cast<float>(j - y1) * slope + static_cast<float>(x1), static_cast<float>(j))) return true;
        return false;
    }
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    int i0, i1;
    if (!LineSpan(box[0], box[2], x1, x2, &i0, &i1)) return false;
    const float slope = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
    for (int i = i0; i <= i1; ++i)
        if (solid(static_cast<float>(i), slope * static_cast<float>(i - x1) + static_cast<float>(y1))) return true;
    return false;
}

bool Point_In_Triangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float ex = x3 - x1, ey = y3 - y1, fx = x2 - x1, fy = y2 - y1, gx = px - x1, gy = py - y1;
    const float ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, eg = ex * gx + ey * gy;
    const float ff = fx * fx + fy * fy, fg = fx * gx + fy * gy;
    const float k = 1.0f / (ee * ff - ef * ef);
    const float u = (ff * eg - ef * fg) * k, v = (ee * fg - ef * eg) * k;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}
