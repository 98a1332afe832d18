// Reading and patching a written data file by hand: its little-endian words and its chunks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// File offset of the first chunk with that tag (its 8-byte head), or 0.
inline size_t ChunkAt(const std::vector<uint8_t>& b, const char* tag)
{
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + U32At(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at;
    return 0;
}

}  // namespace testsupport
