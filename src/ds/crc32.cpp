/*
 * Hashes NUL-terminated strings with a table-driven CRC-32 whose 256 entries are computed at
 * compile time.
 */
#include "ds/crc32.h"

#include <array>

namespace {
// Built at compile time, so no thread can hash before the table exists.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shift-and-xor steps, one per bit of the index byte.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeTable();
}

uint32_t CalcCRC_string(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Null text hashes like empty text, to the start value.
    if (text == nullptr) return crc;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ *p) & 0xFFu];
    return crc;
}
