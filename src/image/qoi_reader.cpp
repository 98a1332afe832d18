// The runner's QOI variant: "fioq" pages hold the chunk stream after a 12-byte header, "2zoq"
// pages a bzip2 stream of a whole "fioq" page.
#include <bzlib.h>

#include <cstring>

#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

constexpr int kHeaderSize = 12;
// The longest chunk, a full colour, spends 5 bytes on one pixel.
constexpr int64_t kMaxBytesPerPixel = 5;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int Signed(int value, int bits) { return value >= (1 << (bits - 1)) ? value - (1 << bits) : value; }

bool Fail(const char* why)
{
    dbg_csol->Output("ReadQOIF :: %s\n", why);
    return false;
}

// Decodes the chunk stream of a plain page into width x height pixels. Reads stop at the end of
// the data (a failure) and runs stop at the last pixel.
bool DecodeChunks(const uint8_t* data, int length, uint8_t* pixels, int64_t count)
{
    uint8_t px[4] = {0, 0, 0, 255};
    uint8_t table[64][4] = {};
    int at = kHeaderSize;
    int64_t written = 0;
    auto put = [&](int64_t times) {
        if (times > count - written) times = count - written;
        for (int64_t i = 0; i < times; ++i, ++written) std::memcpy(pixels + written * 4, px, 4);
    };
    auto store = [&] { std::memcpy(table[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63], px, 4); };
    while (written < count) {
        if (at >= length) return Fail("the chunk stream ends early");
        const int b0 = data[at++];
        if ((b0 & 0xC0) == 0x00) {
            std::memcpy(px, table[b0 & 63], 4);
            put(1);
            continue;
        }
        if ((b0 & 0xE0) == 0x40) {
            put((b0 & 31) + 1);
            continue;
        }
        // Every other chunk's extra bytes.
        int extra = 0;
        if ((b0 & 0xE0) == 0x60 || (b0 & 0xE0) == 0xC0) extra = 1;
        else if ((b0 & 0xF0) == 0xE0) extra = 2;
        else if ((b0 & 0xF0) == 0xF0) extra = __builtin_popcount(b0 & 15);
        if (extra > length - at) return Fail("the chunk stream ends early");
        const uint8_t* e = data + at;
        at += extra;
        if ((b0 & 0xE0) == 0x60) {
            put(((b0 & 31) << 8) + e[0] + 32 + 1);
            continue;
        }
        if ((b0 & 0xC0) == 0x80) {
            px[0] = static_cast<uint8_t>(px[0] + Signed((b0 >> 4) & 3, 2));
            px[1] = static_cast<uint8_t>(px[1] + Signed((b0 >> 2) & 3, 2));
            px[2] = static_cast<uint8_t>(px[2] + Signed(b0 & 3, 2));
        } else if ((b0 & 0xE0) == 0xC0) {
            px[0] = static_cast<uint8_t>(px[0] + Signed(b0 & 31, 5));
            px[1] = static_cast<uint8_t>(px[1] + Signed(e[0] >> 4, 4));
            px[2] = static_cast<uint8_t>(px[2] + Signed(e[0] & 15, 4));
        } else if ((b0 & 0xF0) == 0xE0) {
            const int v = (b0 & 15) << 16 | e[0] << 8 | e[1];
            for (int c = 0; c < 4; ++c) px[c] = static_cast<uint8_t>(px[c] + Signed((v >> (15 - 5 * c)) & 31, 5));
        } else {
            int k = 0;
            for (int c = 0; c < 4; ++c)
                if (b0 & (8 >> c)) px[c] = e[k++];
        }
        put(1);
        store();
    }
    return true;
}

bool IsMagic(const uint8_t* data, const char* magic) { return std::memcmp(data, magic, 4) == 0; }

// The decompressed plain page of a "2zoq" page (a memory-manager block), or null.
uint8_t* Decompress(const uint8_t* data, int length, int64_t pixels, unsigned* innerLength)
{
    const uint32_t size = U32(data + 8);
    if (size < kHeaderSize || size > kHeaderSize + pixels * kMaxBytesPerPixel) {
        Fail("the compressed page's size field does not fit its image");
        return nullptr;
    }
    auto* inner = static_cast<uint8_t*>(VX_MM_ALLOC(size, false));
    unsigned destLength = size;
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(inner), &destLength,
                                                  const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize)),
                                                  static_cast<unsigned>(length - kHeaderSize), 1, 0);
    if (result != BZ_OK) {
        dbg_csol->Output("ReadQOIF :: the compressed page does not decompress (bzip2 error %d)\n", result);
        VX_MM_FREE(inner);
        return nullptr;
    }
    *innerLength = destLength;
    return inner;
}

}  // namespace

uint8_t* ReadQOIFFile(const void* data, int length, int* width, int* height, bool scale)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || length <= 11) return nullptr;
    const bool compressed = IsMagic(bytes, "2zoq");
    if (!compressed && !IsMagic(bytes, "fioq")) return nullptr;
    const int w = U16(bytes + 4), h = U16(bytes + 6);
    const int64_t pixels = static_cast<int64_t>(w) * h;
    // A plain page must hold its chunks; a compressed one is bounded by its size field.
    const int64_t encodable = compressed ? -1 : static_cast<int64_t>(length - kHeaderSize) * ImageLimits::kQOIPixelsPerByte;
    if (!ImageLimits::Plausible("ReadQOIF", w, h, encodable)) return nullptr;

    const uint8_t* page = bytes;
    int pageLength = length;
    uint8_t* inner = nullptr;
    if (compressed) {
        unsigned innerLength = 0;
        inner = Decompress(bytes, length, pixels, &innerLength);
        if (inner == nullptr) return nullptr;
        page = inner;
        pageLength = static_cast<int>(innerLength);
        // The inner header decides the decode; it must describe the block sized from the outer one.
        const bool sameSize = pageLength >= kHeaderSize && U16(page + 4) == w && U16(page + 6) == h;
        if (pageLength < kHeaderSize || !IsMagic(page, "fioq") || !sameSize) {
            Fail(pageLength >= kHeaderSize && IsMagic(page, "fioq") ? "the inner page's size differs from the outer one"
                                                                   : "the compressed page holds no plain page");
            VX_MM_FREE(inner);
            return nullptr;
        }
    }
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(pixels) * 4, false));
    const bool ok = DecodeChunks(page, pageLength, block, pixels);
    VX_MM_FREE(inner);
    if (!ok) {
        VX_MM_FREE(block);
        return nullptr;
    }
    *width = w;
    *height = h;
    return block;
}

bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height, bool flag)
{
    // Any 8 bytes give a size; fewer cannot be read.
    if (data == nullptr || length < 8) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    *width = U16(bytes + 4);
    *height = U16(bytes + 6);
    return true;
}

uint8_t* ReadQOIFFilePreallocated(const void*, int, int*, int*, uint8_t*, bool) { return nullptr; }

void FreeQOIFFile(void* pixels) { VX_MM_FREE(pixels); }
