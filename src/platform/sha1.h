// SHA-1 (FIPS 180-1): reset, input any number of times, result; the digest is the five hash words.
#pragma once

#include <cstdint>

struct SHA1Context {
    uint32_t Intermediate_Hash[5];
    uint32_t Length_Low;
    uint32_t Length_High;
    uint8_t Message_Block[64];
    int32_t Message_Block_Index;
    int32_t Computed;
    int32_t Corrupted;
};

void SHA1Reset(SHA1Context* context);
// Length 0 does nothing; input after the result, or past 2^64 bits, corrupts the context.
void SHA1Input(SHA1Context* context, const uint8_t* bytes, unsigned int length);
// 0 when corrupted, else 1; pads once on the first call.
int SHA1Result(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);
