#pragma once
// The scrambling of the texts in a skeleton sprite's data-file block, shared by the data-file
// writer and the runner. Each byte is XORed with a running key, so applying it twice gives the
// text back and repeated characters do not show through.

#include <cstdint>

inline void SkeletonScramble(uint8_t* text, uint32_t length)
{
    uint8_t key = 0x5B;
    for (uint32_t i = 0; i < length; ++i) {
        text[i] ^= key;
        key = static_cast<uint8_t>(key * 29 + 17);
    }
}
