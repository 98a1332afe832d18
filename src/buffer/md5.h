// MD5 (RFC 1321): init, update any number of times, final; the digest is in the context.
#pragma once

#include <cstdint>

struct MD5_CTX {
    uint32_t i[2];       // message length in bits, low word first
    uint32_t buf[4];     // A, B, C, D
    uint8_t in[64];      // the block being filled
    uint8_t digest[16];  // written by MD5Final
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const uint8_t* bytes, unsigned int length);
void MD5Final(MD5_CTX* context);
