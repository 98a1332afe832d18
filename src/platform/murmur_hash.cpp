/*
 * Computes 32-bit MurmurHash3 over a byte run: whole four-byte blocks first, then the leftover
 * bytes, then the length, then a final bit-spreading mix.
 */
#include "platform/murmur_hash.h"

namespace {

// Called only with r of 13 or 15, so neither shift reaches 32.
inline uint32_t rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

inline uint32_t fmix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

constexpr uint32_t c1 = 0xcc9e2d51u;
constexpr uint32_t c2 = 0x1b873593u;

inline uint32_t mixK(uint32_t k)
{
    k *= c1;
    k = rotl32(k, 15);
    return k * c2;
}

} // namespace

uint32_t murmurhash(const char* data, uint32_t length, uint32_t seed)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    uint32_t h = seed;
    const uint32_t blocks = length / 4;
    for (uint32_t i = 0; i < blocks; ++i) {
        const unsigned char* b = bytes + i * 4;
        uint32_t k = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        h ^= mixK(k);
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const unsigned char* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // Leftover bytes: length 7 leaves one block and the bytes at offsets 4 to 6, which enter at
    // case 3 and fall through to case 1.
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= mixK(k);
        break;
    default:
        break;
    }

    // Folding in the length keeps apart runs that differ only by trailing zero bytes, such as "ab"
    // and "ab\0", whose blocks and tails mix the same.
    h ^= length;
    return fmix32(h);
}
