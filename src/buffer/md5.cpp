/*
 * Computes MD5 digests incrementally. MD5Init sets the four-word state and a zero bit count.
 * MD5Update copies input into the context's 64-byte block and runs Transform each time the block
 * fills. MD5Final appends the padding and the original bit length, then writes the state out as
 * the 16-byte digest. Calls must go Init, any number of Updates, then Final, because all state
 * between them lives in the context.
 */
#include "buffer/md5.h"

#include <cstring>

namespace {

// One constant is added in each of the 64 steps of Transform, indexed by the step number k.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Left-rotation amount for each step: each round of 16 steps cycles through its own four amounts.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// bits comes only from kShift (4 to 23), so neither shift is by 0 or 32.
uint32_t Rotl(uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

void Transform(uint32_t* state, const uint8_t* block)
{
    uint32_t m[16];
    // Words are assembled little-endian whatever the host order: bytes 01 02 03 04 give
    // 0x04030201.
    for (int k = 0; k < 16; ++k)
        m[k] = uint32_t{block[k * 4]} | (uint32_t{block[k * 4 + 1]} << 8) | (uint32_t{block[k * 4 + 2]} << 16) |
               (uint32_t{block[k * 4 + 3]} << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int k = 0; k < 64; ++k) {
        uint32_t f;
        int g;
        // Four rounds of 16 steps, each with its own mixing function and message-word order; for
        // example, step 17 uses word (5 * 17 + 1) % 16 = 6.
        if (k < 16) {
            f = (b & c) | (~b & d);
            g = k;
        } else if (k < 32) {
            f = (d & b) | (~d & c);
            g = (5 * k + 1) % 16;
        } else if (k < 48) {
            f = b ^ c ^ d;
            g = (3 * k + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * k) % 16;
        }
        // The rotated sum becomes the new b, and the other three registers shift down one place.
        const uint32_t next = b + Rotl(a + f + kSine[k] + m[g], kShift[k]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the state it started from, not substituted for it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5_CTX* c)
{
    c->i[0] = c->i[1] = 0;
    c->buf[0] = 0x67452301u;
    c->buf[1] = 0xEFCDAB89u;
    c->buf[2] = 0x98BADCFEu;
    c->buf[3] = 0x10325476u;
}

void MD5Update(MD5_CTX* c, const uint8_t* bytes, unsigned int length)
{
    // Bytes already waiting in the block are the byte count mod 64: after 100 bytes, 800 bits >> 3
    // = 100, and 100 & 0x3F = 36.
    unsigned int used = (c->i[0] >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    // An unsigned wrap of the low word means a carry into the high word.
    if (c->i[0] + bits < c->i[0]) ++c->i[1];
    c->i[0] += bits;
    // length << 3 drops the top three bits of length; this adds them to the high word.
    c->i[1] += length >> 29;
    while (length > 0) {
        // The block is filled only up to 64 bytes; each full block is transformed and refilling
        // starts at 0.
        const unsigned int take = length < 64 - used ? length : 64 - used;
        std::memcpy(c->in + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            Transform(c->buf, c->in);
            used = 0;
        }
    }
}

void MD5Final(MD5_CTX* c)
{
    // The bit count is captured before padding, because the padding's own MD5Update calls raise
    // it.
    uint8_t count[8];
    for (int k = 0; k < 4; ++k) {
        count[k] = static_cast<uint8_t>(c->i[0] >> (8 * k));
        count[4 + k] = static_cast<uint8_t>(c->i[1] >> (8 * k));
    }
    const unsigned int used = (c->i[0] >> 3) & 0x3F;
    static const uint8_t kPad[64] = {0x80};
    // Pads to 56 mod 64 so the 8 count bytes end a block: used 60 takes 120 - 60 = 60 bytes (0x80
    // then zeros), and 60 + 60 + 8 = 128 fills two blocks. used 0 takes 56.
    MD5Update(c, kPad, used < 56 ? 56 - used : 120 - used);
    MD5Update(c, count, 8);
    // Each state word goes out low byte first.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) c->digest[k * 4 + j] = static_cast<uint8_t>(c->buf[k] >> (8 * j));
}
