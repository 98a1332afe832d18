/*
 * Builds and edits CBitmap32, a packed width x height array of 32-bit pixels in a memory-manager
 * block, with alpha in the top byte. The constructors fill it from another CBitmap32, a solid
 * colour, or an IBitmap; formats that cannot be read directly are first converted through a
 * temporary 32-bit copy. Every constructor sets the size and zeroed block together through
 * Allocate. Optional background removal runs before edge smoothing, and both treat a pixel as
 * visible when its alpha is nonzero. m_valid guards most edits, and a bitmap that failed to load
 * has null pixels.
 */
#include "image/bitmap32.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include "image/bitmap.h"
#include "platform/memory_manager.h"

namespace {

// Besides masking the colour, this splits visible from transparent pixels, since any pixel above
// it has nonzero alpha.
constexpr uint32_t kColourMask = 0x00FFFFFFu;
// Alpha 32 in the top byte: the step SmoothEdges removes per transparent neighbour.
constexpr uint32_t kAlphaStep = 0x20000000u;

// 0x01000000 counts as visible; 0x00FFFFFF does not.
bool Visible(uint32_t pixel)
{
    return pixel > kColourMask;
}

}  // namespace

void CBitmap32::Allocate(int width, int height)
{
    // A block past the 32-bit byte length cannot be described: such a bitmap is invalid and empty.
    if (static_cast<int64_t>(width) * height * 4 > INT32_MAX) {
        m_valid = false;
        width = height = 0;
    }
    m_width = width;
    m_height = height;
    m_length = width * height * 4;
    // A zero-size bitmap holds no block. The block is zeroed, so every pixel starts as transparent
    // black.
    m_pPixels = m_length > 0
                    ? static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(m_length), __FILE__, __LINE__, true))
                    : nullptr;
}

CBitmap32::CBitmap32(const CBitmap32* source)
{
    if (source == nullptr) return;
    m_valid = source->m_valid;
    m_width = source->m_width;
    m_height = source->m_height;
    // Copying an invalid source gives the source's size but no pixels.
    if (!m_valid || source->m_pPixels == nullptr) return;
    Allocate(m_width, m_height);
    std::memcpy(m_pPixels, source->m_pPixels, static_cast<size_t>(m_length));
}

CBitmap32::CBitmap32(const CBitmap32* source, int x, int y, int width, int height)
{
    // Negative origins or sizes would read outside the source.
    if (source == nullptr || !source->m_valid || x < 0 || y < 0 || width < 0 || height < 0) return;
    // 64-bit sums keep x + width from wrapping. For an 8x8 source, x 6 with width 3 reaches 9 > 8
    // and is rejected, leaving an invalid 0x0 bitmap.
    if (static_cast<int64_t>(x) + width > source->m_width || static_cast<int64_t>(y) + height > source->m_height)
        return;
    m_valid = true;
    Allocate(width, height);
    // Source rows are the source's width in words apart, so destination row r is copied from word
    // (y + r) x sourceWidth + x.
    for (int row = 0; row < height; ++row)
        std::memcpy(m_pPixels + static_cast<size_t>(row) * width,
                    source->m_pPixels + static_cast<size_t>(y + row) * source->m_width + x,
                    static_cast<size_t>(width) * 4);
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
{
    m_valid = true;
    Allocate(std::max(width, 1), std::max(height, 1));
    // Pixels hold red, green, blue, alpha bytes, as the image readers give them: the engine colour
    // (red in its lowest byte) is already in that order.
    std::fill(m_pPixels, m_pPixels + m_width * m_height, 0xFF000000u | (colour & kColourMask));
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    FromOpaque(bitmap, removeBackground, smoothEdges);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, int)
{
    FromKeepAlpha(bitmap, removeBackground, smoothEdges);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha)
{
    if (keepAlpha) FromKeepAlpha(bitmap, removeBackground, smoothEdges);
    else FromOpaque(bitmap, removeBackground, smoothEdges);
}

CBitmap32::~CBitmap32()
{
    MemoryManager::Free(m_pPixels);
    m_pPixels = nullptr;
    m_valid = false;
}

uint32_t* CBitmap32::GetData(int* length) const
{
    if (length != nullptr) *length = m_length;
    return m_pPixels;
}

void CBitmap32::FromOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    if (bitmap == nullptr) return;
    const TPixelFormat format = bitmap->GetPixelFormat();
    // Only 24-bit and 32-bit rows are read directly. Other formats are copied into a temporary
    // TBitmap by FromBitmap, declared 32-bit, and read by the recursive call.
    if (format != ePixelFormat_24bpp && format != ePixelFormat_32bpp) {
        IBitmap* copy = IBitmap::Create();
        copy->FromBitmap(bitmap);
        copy->SetPixelFormat(ePixelFormat_32bpp);
        FromOpaque(copy, removeBackground, smoothEdges);
        delete copy;
        return;
    }
    const int width = std::max(bitmap->GetWidth(), 0), height = std::max(bitmap->GetHeight(), 0);
    // Both formats take the first three bytes of each pixel as colour; any stored alpha is ignored
    // and alpha is forced to 255.
    const int bytes = format == ePixelFormat_24bpp ? 3 : 4;
    m_valid = true;
    Allocate(width, height);
    int stride = 0;
    uint8_t* rows = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    for (int y = 0; rows != nullptr && y < height; ++y) {
        const uint8_t* p = rows + static_cast<ptrdiff_t>(y) * stride;
        // Byte 0 lands in the lowest bits, so the colour keeps the source's byte order.
        for (int x = 0; x < width; ++x, p += bytes)
            m_pPixels[y * width + x] = 0xFF000000u | p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    bitmap->UnlockBits(rows);
    if (removeBackground) RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

void CBitmap32::FromKeepAlpha(IBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    if (bitmap == nullptr) return;
    // The bitmap is refreshed from its native form only when it has one.
    if (bitmap->GetNative() != nullptr) bitmap->FromBitmap(bitmap);
    // Alpha is kept only from 32-bit rows; any other format leaves this bitmap invalid and empty.
    if (bitmap->GetPixelFormat() != ePixelFormat_32bpp) return;
    const int width = std::max(bitmap->GetWidth(), 0), height = std::max(bitmap->GetHeight(), 0);
    m_valid = true;
    Allocate(width, height);
    int stride = 0;
    uint8_t* rows = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    // Rows are copied whole, alpha included. The source stride may differ from width x 4.
    for (int y = 0; rows != nullptr && y < height; ++y)
        std::memcpy(m_pPixels + static_cast<size_t>(y) * width, rows + static_cast<ptrdiff_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    bitmap->UnlockBits(rows);
    if (removeBackground) RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

void CBitmap32::RemoveBackground()
{
    if (m_pPixels == nullptr) return;
    // The key is the bottom-left pixel's colour without alpha. Matching pixels lose their alpha:
    // for key 0x00FF00FF, pixel 0xFFFF00FF becomes 0x00FF00FF. ImproveBoundary then recolours them
    // from their visible neighbours.
    const uint32_t key = m_pPixels[(m_height - 1) * m_width] & kColourMask;
    for (int i = 0; i < m_width * m_height; ++i)
        if ((m_pPixels[i] & kColourMask) == key) m_pPixels[i] = key;
    ImproveBoundary();
}

void CBitmap32::ImproveBoundary()
{
    if (!m_valid || m_pPixels == nullptr) return;
    // Only alpha is tested, and recoloured pixels keep their zero alpha, so colour spreads just
    // one pixel from each visible edge whatever the scan order.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            uint32_t& p = m_pPixels[y * m_width + x];
            if (Visible(p)) continue;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= m_width || n[1] < 0 || n[1] >= m_height) continue;
                const uint32_t q = m_pPixels[n[1] * m_width + n[0]];
                if (!Visible(q)) continue;
                // The pixel keeps its own alpha and takes the neighbour's colour.
                p = (p & ~kColourMask) | (q & kColourMask);
                break;
            }
        }
}

void CBitmap32::SmoothEdges()
{
    if (!m_valid || m_pPixels == nullptr) return;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if (Visible(m_pPixels[y * m_width + x])) continue;
            // The 3x3 block is clipped at the edges and includes the pixel itself. An alpha-255
            // pixel touching two transparent pixels ends at 191. A pixel brought down to alpha 0
            // here counts as transparent when the scan reaches it later.
            for (int v = std::max(y - 1, 0); v <= std::min(y + 1, m_height - 1); ++v)
                for (int u = std::max(x - 1, 0); u <= std::min(x + 1, m_width - 1); ++u) {
                    uint32_t& q = m_pPixels[v * m_width + u];
                    // Alpha below 32 is left as it is rather than wrapping.
                    if (q >= kAlphaStep) q -= kAlphaStep;
                }
        }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || other == nullptr || m_pPixels == nullptr || other->m_pPixels == nullptr) return;
    const int width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t o = other->m_pPixels[y * other->m_width + x];
            // Another pixel with bytes 30, 60 and 90 averages 60, so alpha 255 becomes 60 while
            // alpha 40 stays 40. Pixels outside the overlap are unchanged.
            const uint32_t average = ((o & 0xFF) + ((o >> 8) & 0xFF) + ((o >> 16) & 0xFF)) / 3;
            uint32_t& p = m_pPixels[y * m_width + x];
            p = (p & kColourMask) | std::min(p >> 24, average) << 24;
        }
}

void CBitmap32::Stretch(int width, int height)
{
    if (!m_valid || (width == m_width && height == m_height)) return;
    // Negative targets clamp to 0, and a 0 target makes the loop below do nothing.
    width = std::max(width, 0), height = std::max(height, 0);
    uint32_t* old = m_pPixels;
    const int oldWidth = m_width, oldHeight = m_height;
    // Allocate replaces m_pPixels, so the old block is sampled first and freed afterwards.
    Allocate(width, height);
    for (int y = 0; old != nullptr && y < height; ++y)
        for (int x = 0; x < width; ++x)
            m_pPixels[y * width + x] = old[(static_cast<int64_t>(y) * oldHeight / height) * oldWidth +
                                           static_cast<int64_t>(x) * oldWidth / width];
    MemoryManager::Free(old);
}

float* CBitmap32::BoundingBox() const
{
    // The box is allocated zeroed before any check, so an invalid bitmap returns zeros; the caller
    // frees it in every case.
    auto* box = static_cast<float*>(MemoryManager::Alloc(4 * sizeof(float), __FILE__, __LINE__, true));
    if (!m_valid || m_pPixels == nullptr) return box;
    // With no visible pixel, the box keeps these starting values: left is width−1 and top is
    // height−1, while right and bottom are 0.
    int left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (Visible(m_pPixels[y * m_width + x])) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    box[0] = static_cast<float>(left), box[1] = static_cast<float>(top);
    box[2] = static_cast<float>(right), box[3] = static_cast<float>(bottom);
    return box;
}

IBitmap* CBitmap32::CreateBitmap32() const
{
    if (!m_valid) return nullptr;
    // An invalid bitmap gives null; a valid one is copied row by row into a new TBitmap.
    return CreateBitmap32FromRows(m_pPixels, m_width, m_height);
}
