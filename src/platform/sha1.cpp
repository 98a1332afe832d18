/*
 * Computes SHA-1 over a byte stream in three steps. SHA1Reset loads the initial hash words and
 * clears the counters. SHA1Input copies bytes into the 64-byte block, counts the message length in
 * bits across two 32-bit words, and compresses each block as it fills. SHA1Result pads the tail
 * with the bit length, compresses the last block or two and wipes the buffer, which leaves the
 * digest in Intermediate_Hash.
 */
#include "platform/sha1.h"

namespace {
// Valid for bits 1 to 31 only, since a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t Rotl(uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }
}

void SHA1Reset(SHA1Context* c)
{
    c->Length_Low = 0;
    c->Length_High = 0;
    c->Message_Block_Index = 0;
    c->Intermediate_Hash[0] = 0x67452301u;
    c->Intermediate_Hash[1] = 0xEFCDAB89u;
    c->Intermediate_Hash[2] = 0x98BADCFEu;
    c->Intermediate_Hash[3] = 0x10325476u;
    c->Intermediate_Hash[4] = 0xC3D2E1F0u;
    c->Computed = 0;
    c->Corrupted = 0;
}

void SHA1ProcessMessageBlock(SHA1Context* c)
{
    static constexpr uint32_t K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t W[80];
    // The block's 64 bytes become 16 big-endian words; the remaining 64 words are expanded from
    // them.
    for (int t = 0; t < 16; ++t)
        W[t] = (uint32_t{c->Message_Block[t * 4]} << 24) | (uint32_t{c->Message_Block[t * 4 + 1]} << 16) |
               (uint32_t{c->Message_Block[t * 4 + 2]} << 8) | uint32_t{c->Message_Block[t * 4 + 3]};
    for (int t = 16; t < 80; ++t) W[t] = Rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
    uint32_t A = c->Intermediate_Hash[0], B = c->Intermediate_Hash[1], C = c->Intermediate_Hash[2],
             D = c->Intermediate_Hash[3], E = c->Intermediate_Hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        // Rounds 0 to 19 use the choice function, 40 to 59 the majority function, and the rest
        // parity; K[t / 20] changes the constant every 20 rounds.
        if (t < 20)
            f = (B & C) | (~B & D);
        else if (t < 40 || t >= 60)
            f = B ^ C ^ D;
        else
            f = (B & C) | (B & D) | (C & D);
        const uint32_t temp = Rotl(A, 5) + f + E + W[t] + K[t / 20];
        E = D;
        D = C;
        C = Rotl(B, 30);
        B = A;
        A = temp;
    }
    c->Intermediate_Hash[0] += A;
    c->Intermediate_Hash[1] += B;
    c->Intermediate_Hash[2] += C;
    c->Intermediate_Hash[3] += D;
    c->Intermediate_Hash[4] += E;
    // Resetting the index here is what lets SHA1PadMessage start refilling the block from 0 after
    // it compresses.
    c->Message_Block_Index = 0;
}

void SHA1Input(SHA1Context* c, const uint8_t* bytes, unsigned int length)
{
    if (length == 0) return;
    if (c->Computed || c->Corrupted) {
        c->Corrupted = 1;
        return;
    }
    for (unsigned int i = 0; i < length; ++i) {
        c->Message_Block[c->Message_Block_Index++] = bytes[i];
        // Counts bits, 8 per byte; when the low word wraps to 0 the carry goes into Length_High.
        c->Length_Low += 8;
        if (c->Length_Low == 0) {
            ++c->Length_High;
            if (c->Length_High == 0) {
                c->Corrupted = 1;
                return;
            }
        }
        if (c->Message_Block_Index == 64) SHA1ProcessMessageBlock(c);
    }
}

void SHA1PadMessage(SHA1Context* c)
{
    c->Message_Block[c->Message_Block_Index++] = 0x80;
    // The 8-byte length needs bytes 56 to 63. With 55 bytes buffered, 0x80 lands at 55 and one
    // block suffices; with 56 or more buffered the index passes 56, so this block is zero-filled
    // and compressed and the length goes in a second block.
    if (c->Message_Block_Index > 56) {
        while (c->Message_Block_Index < 64) c->Message_Block[c->Message_Block_Index++] = 0;
        SHA1ProcessMessageBlock(c);
    }
    while (c->Message_Block_Index < 56) c->Message_Block[c->Message_Block_Index++] = 0;
    for (int i = 0; i < 4; ++i) {
        // The 64-bit bit count is stored big-endian, high word first.
        c->Message_Block[56 + i] = static_cast<uint8_t>(c->Length_High >> (24 - 8 * i));
        c->Message_Block[60 + i] = static_cast<uint8_t>(c->Length_Low >> (24 - 8 * i));
    }
    SHA1ProcessMessageBlock(c);
}

int SHA1Result(SHA1Context* c)
{
    if (c->Corrupted) return 0;
    // Padding runs only on the first call; later calls return 1 with the same digest.
    if (!c->Computed) {
        SHA1PadMessage(c);
        for (uint8_t& b : c->Message_Block) b = 0;
        c->Length_Low = 0;
        c->Length_High = 0;
        c->Computed = 1;
    }
    return 1;
}
