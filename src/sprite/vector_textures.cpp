// What a vector data block carries besides geometry: bitmap images decoded into textures,
// gradient records sampled into ramp textures, and run-length mask streams decoded into the
// sprite's collision masks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "buffer/stream.h"
#include "gfx/texture_table.h"
#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

namespace {

// Format code handed to every texture MakeTexture creates, whose pixels are four bytes each (the
// fill size below is width * height * 4).
constexpr int kFormatRGBA8 = 6;

// Returns null, allocating nothing, when ImageLimits::Plausible refuses the size. The byte count
// is worked out in size_t so that width * height * 4 cannot overflow an int.
uint32_t* AllocPixels(int width, int height)
{
    if (!ImageLimits::Plausible("vector bitmap", width, height, -1)) return nullptr;
    return static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, __FILE__, __LINE__, true));
}

// Replaces each pixel's alpha with the inflated bytes, as far as they go.
void ApplyAlpha(uint8_t* pixels, int width, int height, const uint8_t* block, int length)
{
    // The block is framed as a length-prefixed record and the stream rewound, so that
    // ReadCompressedStream can inflate it. If that fails, the decoded alpha is left as it was.
    if (block == nullptr || length <= 0) return;
    CStream packed;
    packed.WriteInteger(length);
    packed.Write(block, length);
    packed.SetPosition(0);
    CStream* alpha = packed.ReadCompressedStream();
    if (alpha == nullptr) return;
    // Pixels are four bytes each and byte 3 is alpha. Extra inflated bytes are ignored: a 2x2
    // image with 10 inflated bytes takes only the first 4.
    const int64_t n = std::min<int64_t>(alpha->m_Size, static_cast<int64_t>(width) * height);
    for (int64_t i = 0; i < n; ++i) pixels[i * 4 + 3] = alpha->m_pData[i];
    delete alpha;
}

int MakeTexture(int width, int height, const void* pixels)
{
    return GR_Texture_Create_And_Fill(width, height, const_cast<void*>(pixels), width * height * 4, kFormatRGBA8);
}

Texture* TextureOf(int id)
{
    // A negative id, as left by a failed setup, gives null without a table lookup.
    TextureTableEntry* entry = id >= 0 ? GR_Texture_Get(id) : nullptr;
    return entry != nullptr ? entry->texture : nullptr;
}

}  // namespace

void CSprite::SetupBitmapTexture(SWF_Bitmap* bitmap, int format, int width, int height, int length1, int length2,
                                 int length3, const uint8_t* block1, const uint8_t* block2, const uint8_t* block3,
                                 const uint8_t* jpegTables, int jpegTableLength)
{
    // Cleared first, so every early exit below leaves the bitmap with no texture. Width and height
    // change only when a texture is made.
    bitmap->textureId = -1;
    bitmap->pTexture = nullptr;
    if (length1 <= 0) block1 = nullptr;
    if (length2 <= 0) block2 = nullptr;
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    switch (format) {
    case 0:
        if (block1 == nullptr) break;
        // When shared JPEG tables are present, they are joined in front of the image data in one
        // temporary buffer, decoded as a single file, and the buffer is freed.
        if (jpegTables != nullptr && jpegTableLength > 0) {
            const size_t joined = static_cast<size_t>(jpegTableLength) + static_cast<size_t>(length1);
            auto* both = static_cast<uint8_t*>(MemoryManager::Alloc(joined, __FILE__, __LINE__, false));
            std::memcpy(both, jpegTables, static_cast<size_t>(jpegTableLength));
            std::memcpy(both + jpegTableLength, block1, static_cast<size_t>(length1));
            pixels = ReadJPEGFile(both, static_cast<int>(joined), &w, &h, false);
            MemoryManager::Free(both);
        } else {
            pixels = ReadJPEGFile(block1, length1, &w, &h, false);
        }
        break;
    case 1:
    case 2:
        if (block1 == nullptr) break;
        pixels = ReadJPEGFile(block1, length1, &w, &h, false);
        // Format 2 is a JPEG whose alpha comes from the separate compressed block2.
        if (pixels != nullptr && format == 2) ApplyAlpha(pixels, w, h, block2, length2);
        break;
    case 3:
        if (block1 != nullptr) pixels = ReadPNGFile(block1, length1, &w, &h, false);
        break;
    case 4:
        if (block1 != nullptr) pixels = ReadGIFFile(block1, length1, &w, &h, false, false);
        break;
    case 5:
    case 8: {
        uint32_t* out = AllocPixels(width, height);
        if (out == nullptr) break;
        w = width;
        h = height;
        // Each row of palette indices is padded to a multiple of 4 bytes. With width 5 the stride
        // is 8, so pixel x=2, y=1 is read at byte 10.
        const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
        pixels = reinterpret_cast<uint8_t*>(out);
        // Indices past the palette, and pixels past the data, give colour 0.
        const size_t entries = block3 != nullptr ? static_cast<size_t>(std::max(0, length3)) / 4 : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x);
                if (block1 == nullptr || at >= static_cast<size_t>(length1)) continue;
                const uint8_t index = block1[at];
                // The four palette bytes are copied into the pixel exactly as they are stored.
                if (index < entries) std::memcpy(&out[static_cast<size_t>(y) * width + x], block3 + index * 4, 4);
            }
        break;
    }
    case 6:
    case 7:
    case 9: {
        uint32_t* out = AllocPixels(width, height);
        if (out == nullptr) break;
        w = width;
        h = height;
        // Direct 32-bit pixels: at most width * height whole words are copied, and a shorter block
        // leaves the remaining pixels as allocated.
        const size_t words = std::min(static_cast<size_t>(std::max(0, length1)) / 4,
                                      static_cast<size_t>(width) * static_cast<size_t>(height));
        if (block1 != nullptr) std::memcpy(out, block1, words * 4);
        pixels = reinterpret_cast<uint8_t*>(out);
        break;
    }
    default:
        break;
    }
    // Any unknown format, missing block or failed decode ends here with no texture.
    if (pixels == nullptr) return;
    bitmap->textureId = MakeTexture(w, h, pixels);
    bitmap->pTexture = TextureOf(bitmap->textureId);
    bitmap->width = w;
    bitmap->height = h;
    // The pixels are freed once the texture has been filled from them.
    MemoryManager::Free(pixels);
}

// Gives 0 when there are no records. Otherwise it finds the first record whose ratio is at least
// position and blends each byte channel with the record before it by f/256.
uint32_t CSprite::SampleGradient(const SWF_GradientFillStyleData* g, int position)
{
    if (g->numRecords <= 0 || g->pRecords == nullptr) return 0;
    position = std::clamp(position, 0, 255);
    const SWF_GradientRecord* r = g->pRecords;
    // A position before the first ratio takes the first colour, and one past the last ratio falls
    // through to the last colour.
    if (position < r[0].ratio) return r[0].colour;
    for (int k = 1; k < g->numRecords; ++k) {
        if (r[k].ratio < position) continue;
        const int64_t span = static_cast<int64_t>(r[k].ratio) - r[k - 1].ratio;
        // Ratios out of order are damage: the factor stays within the two records' colours.
        int64_t f = span == 0 ? 0 : ((static_cast<int64_t>(position) - r[k - 1].ratio) * 256) / span;
        f = std::clamp<int64_t>(f, 0, 256);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int64_t a = (r[k].colour >> shift) & 0xFF, b = (r[k - 1].colour >> shift) & 0xFF;
            // Example with ratios 0 and 255 and position 128: f = 128*256/255 = 128, so a channel
            // going from 0 to 255 gives 255*128/256 = 127.
            const int64_t c = (a * f) / 256 + (b * (256 - f)) / 256;
            out |= static_cast<uint32_t>(c & 0xFF) << shift;
        }
        return out;
    }
    return r[g->numRecords - 1].colour;
}

void CSprite::SetupGradientTexture(SWF_GradientFillStyleData* g)
{
    g->textureId = -1;
    g->pTexture = nullptr;
    uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    // A linear gradient becomes a 256x1 ramp with one texel per position.
    if (g->kind == SWF_GRADIENT_LINEAR) {
        w = 256;
        h = 1;
        pixels = static_cast<uint32_t*>(MemoryManager::Alloc(256 * 4, __FILE__, __LINE__, false));
        for (int i = 0; i < 256; ++i) pixels[i] = SampleGradient(g, i);
    } else if (g->kind == SWF_GRADIENT_RADIAL) {
        w = h = 64;
        pixels = static_cast<uint32_t*>(MemoryManager::Alloc(64 * 64 * 4, __FILE__, __LINE__, false));
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                // The radial distance is measured from texel (31,31), and 31 texels map to
                // position 255. Corners go further: (0,0) gives about 43.8, which scales to about
                // 360 and is clamped to the last colour.
                const double d = std::sqrt(static_cast<double>((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                pixels[i * 64 + j] = SampleGradient(g, static_cast<int>(d / 31.0 * 255.0));
            }
    } else {
        // Other kinds get no texture and keep textureId -1.
        return;
    }
    g->textureId = MakeTexture(w, h, pixels);
    g->pTexture = TextureOf(g->textureId);
    MemoryManager::Free(pixels);
}

namespace {

// One run-length stream read pixel by pixel; a used-up stream yields clear pixels.
struct RLECursor {
    const uint8_t* p;
    const uint8_t* end;
    // Pixels still to be returned from the current run.
    int runLeft = 0;
    bool value = false;
};

// Each control byte gives a run of (low 7 bits + 1) pixels, so 1 to 128, with its top bit as the
// value. For example 0x83 gives 4 set pixels. Past the end it returns false without moving.
bool GetValFromRLE(RLECursor& c)
{
    if (c.runLeft == 0) {
        if (c.p >= c.end) return false;
        const uint8_t b = *c.p++;
        c.runLeft = (b & 0x7F) + 1;
        c.value = (b & 0x80) != 0;
    }
    --c.runLeft;
    return c.value;
}

}  // namespace

// Old masks are always freed first, and new ones are built only for precise collision. Each stream
// becomes one mask of 1 bit per pixel, with rows padded to whole bytes and the leftmost pixel in
// the high bit.
void CSprite::SetupSWFCollisionMasks(const uint8_t* const* streams, const uint32_t* lengths, int count)
{
    FreeMask();
    if (m_colcheck != SPRITE_COLLISION_PRECISE || count <= 0 || streams == nullptr) return;
    // Example: width 10 gives 2 bytes per row, and pixel x=9 sets bit 0x40 of the row's second
    // byte.
    const int rowBytes = (std::max(0, m_width) + 7) / 8;
    const size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(std::max(0, m_height));
    m_pMasks = static_cast<CMask*>(MemoryManager::Alloc(sizeof(CMask) * static_cast<size_t>(count), __FILE__,
                                                        __LINE__, true));
    m_numMasks = count;
    for (int s = 0; s < count; ++s) {
        CMask& mask = m_pMasks[s];
        mask.m_size = static_cast<int32_t>(size);
        // An empty sprite gets no mask data, and the loops below then never run.
        mask.m_pMaskData = size > 0 ? static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true))
                                    : nullptr;
        // A stream is read continuously across rows, so runs may cross row ends. Whatever a short
        // stream does not reach stays unset.
        RLECursor c{streams[s], streams[s] + lengths[s]};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (GetValFromRLE(c)) mask.m_pMaskData[static_cast<size_t>(y) * rowBytes + x / 8] |= 0x80 >> (x & 7);
    }
    m_sepMasks = true;
    m_runtimeMasksBuilt = true;
}
