/*
 * Implements the platform-neutral bitmap and its loader. A TBitmap keeps its size and format as
 * plain fields and its pixels in one memory-manager block that begins with a 52-byte SDIB header.
 * Setting the width, height or format recomputes the stride, and LockBits allocates or regrows the
 * block from those values, so the size and format must be set before any pixels are written.
 * SetDIB adopts a finished block after checking its header, and FromBitmap deep-copies another
 * TBitmap's block. BitmapLoader keeps one header-plus-pixels block and hands out a fresh copy of
 * it, through SetDIB, on each Create call.
 */
#include "image/bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {
// Pixels start right after the header, so every block this file builds sets the header's offset to
// this size.
constexpr uint32_t kHeaderSize = sizeof(SDIB);
}  // namespace

// Counts not in the table, such as 32, 0 or 2, all fall to the 32-bit format.
TPixelFormat GetTPixelFormat(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return ePixelFormat_1bpp;
    case 4: return ePixelFormat_4bpp;
    case 8: return ePixelFormat_8bpp;
    case 15: return ePixelFormat_15bpp;
    case 16: return ePixelFormat_16bpp;
    case 24: return ePixelFormat_24bpp;
    default: return ePixelFormat_32bpp;
    }
}

// Sub-byte formats round down and no row padding is added. Width 10 gives 1 byte at 1bpp and 5 at
// 4bpp, and a 24-bit row of width 3 is 9 bytes.
int StrideFor(TPixelFormat format, int width)
{
    switch (format) {
    case ePixelFormat_1bpp: return width / 8;
    case ePixelFormat_4bpp: return width / 2;
    case ePixelFormat_8bpp: return width;
    case ePixelFormat_15bpp:
    case ePixelFormat_16bpp: return width * 2;
    case ePixelFormat_24bpp: return width * 3;
    default: return width * 4;
    }
}

IBitmap* IBitmap::Create() { return new TBitmap; }

IBitmap* CreateBitmap32FromRows(const void* pixels, int width, int height)
{
    IBitmap* bitmap = IBitmap::Create();
    bitmap->SetPixelFormat(ePixelFormat_32bpp);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int stride = 0;
    // The lock allocates a zeroed block sized from the width, height and format set just above.
    // Source rows are packed at width x 4 bytes, which matches the 32-bit stride.
    auto* rows = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 4;
    // Null pixels or a failed lock skip the copy, so the bitmap keeps its zeroed pixels.
    for (int y = 0; rows != nullptr && pixels != nullptr && y < height; ++y)
        std::memcpy(rows + static_cast<ptrdiff_t>(y) * stride, static_cast<const uint8_t*>(pixels) + y * rowBytes,
                    rowBytes);
    bitmap->UnlockBits(rows);
    return bitmap;
}

TBitmap::~TBitmap() { Clear(); }

void TBitmap::SetWidth(int width)
{
    m_width = width;
    UpdateStride();
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    UpdateStride();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    m_format = format;
    UpdateStride();
}

size_t TBitmap::PixelBytes() const
{
    // A zero or negative stride or height gives no pixel bytes, so the block is then just the
    // header.
    if (m_stride <= 0 || m_height <= 0) return 0;
    return static_cast<size_t>(m_stride) * static_cast<size_t>(m_height);
}

void* TBitmap::LockBits(int row, void** rowOut, int* strideOut)
{
    // A size set after the first lock would outgrow the block: such a block is made again.
    const size_t needed = kHeaderSize + PixelBytes();
    // Locking a 2x2 32-bit bitmap makes a 52+16=68-byte block. After SetWidth(4), 84 bytes are
    // needed, so the old block is freed and a new zeroed one is made, losing the earlier pixels. A
    // block larger than needed is kept.
    if (m_block != nullptr && static_cast<size_t>(m_length) < needed) Clear();
    if (m_block == nullptr) {
        // Only the offset is written into the zeroed header; width, height and the rest stay zero.
        m_block = static_cast<SDIB*>(VX_MM_ALLOC(needed, true));
        m_block->offset = kHeaderSize;
        m_pixels = reinterpret_cast<uint8_t*>(m_block) + kHeaderSize;
        m_length = static_cast<int32_t>(needed);
    }
    if (strideOut != nullptr) *strideOut = m_stride;
    if (rowOut != nullptr) *rowOut = m_pixels + static_cast<ptrdiff_t>(row) * m_stride;
    return m_pixels;
}

void TBitmap::Clear()
{
    // Frees and forgets the block but keeps the size, format and stride, so a later LockBits
    // rebuilds a block of the same dimensions.
    VX_MM_FREE(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_length = 0;
}

void TBitmap::SetDIB(SDIB* block, int length)
{
    Clear();
    if (block == nullptr) return;
    m_block = block;
    m_length = length;
    m_format = ePixelFormat_32bpp;
    // The header must describe pixels that lie inside the block; otherwise the bitmap keeps the
    // block (it owns it now) but shows no pixels.
    const int64_t pixelBytes = static_cast<int64_t>(block->width) * block->height * 4;
    // For a 2x3 block, 24 pixel bytes are needed, so with offset 52 it fits only when length is at
    // least 76. The 64-bit product keeps large header sizes from overflowing.
    const bool fits = length >= static_cast<int>(kHeaderSize) && block->width >= 0 && block->height >= 0 &&
                      block->offset >= kHeaderSize && block->offset <= static_cast<uint32_t>(length) &&
                      pixelBytes <= length - static_cast<int64_t>(block->offset);
    if (!fits) {
        dbg_csol->Output("TBitmap::SetDIB :: the block's header does not fit its %d bytes\n", length);
        m_width = m_height = m_stride = 0;
        m_pixels = nullptr;
        return;
    }
    m_pixels = reinterpret_cast<uint8_t*>(block) + block->offset;
    m_width = block->width;
    m_height = block->height;
    // Rows are taken as packed 4-byte pixels, whatever bitCount the header holds.
    m_stride = m_width * 4;
}

void TBitmap::FromBitmap(IBitmap* other)
{
    // From itself: a refresh from the native representation, which these bitmaps do not have;
    // clearing first would lose the pixels.
    if (other == this) return;
    Clear();
    if (other == nullptr) return;
    // Bitmaps filled through LockBits carry only the pixel offset in their header, so the size and
    // format come from the other bitmap itself.
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    m_format = other->GetPixelFormat();
    UpdateStride();
    // Only another TBitmap's block can be copied. Any other source leaves this bitmap with a size
    // and format but no block, so its first LockBits gives zeroed pixels.
    auto* source = dynamic_cast<TBitmap*>(other);
    if (source == nullptr || source->m_block == nullptr || source->m_length < static_cast<int>(kHeaderSize)) return;
    m_block = static_cast<SDIB*>(VX_MM_ALLOC(static_cast<size_t>(source->m_length), false));
    std::memcpy(m_block, source->m_block, static_cast<size_t>(source->m_length));
    m_length = source->m_length;
    // The pixel pointer keeps the same distance from the block start as in the source. This covers
    // both LockBits blocks and adopted blocks with a larger offset.
    m_pixels = reinterpret_cast<uint8_t*>(m_block) + (source->m_pixels - reinterpret_cast<uint8_t*>(source->m_block));
}

IBitmapLoader* IBitmapLoader::Create(void* pixels, int width, int height)
{
    auto* loader = new BitmapLoader;
    // The limit keeps header plus pixels within a 32-bit length: at most (INT32_MAX − 52) / 4
    // pixels. Rejected input gives a loader with zero frames, not null.
    if (pixels == nullptr || width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (INT32_MAX - 52) / 4)
        return loader;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* block = static_cast<SDIB*>(VX_MM_ALLOC(kHeaderSize + bytes, false));
    block->offset = kHeaderSize;
    // 40 is the size of the BMP information header. The width, height and offset written here pass
    // SetDIB's check. The block is not zeroed, so fileSize, reserved and rest hold whatever the
    // allocation left.
    block->infoSize = 40;
    block->width = width;
    block->height = height;
    block->planes = 1;
    block->bitCount = 32;
    block->compression = 0;
    std::memcpy(reinterpret_cast<uint8_t*>(block) + kHeaderSize, pixels, bytes);
    loader->m_block = block;
    loader->m_frameCount = 1;
    return loader;
}

IBitmapLoader* IBitmapLoader::Create(const char*) { return new BitmapLoader; }
IBitmapLoader* IBitmapLoader::Create(void*, int) { return new BitmapLoader; }

BitmapLoader::~BitmapLoader() { VX_MM_FREE(m_block); }

IBitmap* BitmapLoader::Create(int frame)
{
    // A loader with a block has exactly one frame, so only frame 0 gives a bitmap.
    if (frame < 0 || frame >= m_frameCount || m_block == nullptr) return nullptr;
    // The length is recomputed from the stored header and equals what Create(pixels, width,
    // height) allocated.
    const size_t length = kHeaderSize + static_cast<size_t>(m_block->width) * static_cast<size_t>(m_block->height) * 4;
    auto* copy = static_cast<SDIB*>(VX_MM_ALLOC(length, false));
    std::memcpy(copy, m_block, length);
    auto* bitmap = new TBitmap;
    // Each call hands over its own copy, so a bitmap outlives the loader that made it.
    bitmap->SetDIB(copy, static_cast<int>(length));
    return bitmap;
}
