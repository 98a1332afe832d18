/*
 * Computes CRC-32 running values over NUL-terminated text, byte buffers and integers, all sharing
 * one 256-entry table built at compile time. Text is folded in byte by byte through the table,
 * while buffers are handed to zlib's crc32 with the start value inverted before the call and the
 * result after it. Both paths therefore yield the same kind of running value, which can be chained
 * from one run into the next.
 */
#include "value/crc32.h"

#include <array>
#include <zlib.h>

namespace {
// Built at compile time, so no thread can hash before the table exists.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shift-and-conditional-XOR steps per byte. For example, i = 0 stays 0 throughout,
        // so table[0] is 0.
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
    if (text == nullptr) return crc;
    // Each byte, XORed into the low 8 bits, picks the table entry; the rest of the value shifts
    // down one byte.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ *p) & 0xFFu];
    return crc;
}

void InitFastCRC() {}

bool CheckFastCRC()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        if (kCrcTable[i] != c) return false;
    }
    return true;
}

uint32_t CalcCRC(const char* text, unsigned int start)
{
    // The start is used without inversion, so a previous result continues the same run.
    uint32_t crc = start;
    if (text == nullptr) return crc;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ *p) & 0xFFu];
    return crc;
}

uint32_t CalcCRC(const char* text) { return CalcCRC(text, 0xFFFFFFFFu); }

uint32_t CalcCRC(const char* bytes, int length, unsigned int start)
{
    // A length of 0 or less never reaches the conversion to zlib's unsigned length type.
    if (bytes == nullptr || length <= 0) return start;
    // zlib's crc32 works on finished values (inverted before and after); ours run without the
    // final inversion, so invert around the call. Same polynomial, many times faster on large buffers.
    return ~static_cast<uint32_t>(
        crc32(~static_cast<uLong>(start) & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
}

uint32_t CalcCRC(const char* bytes, int length) { return CalcCRC(bytes, length, 0xFFFFFFFFu); }

uint32_t CalcCRC(int value)
{
    unsigned char b[4];
    const auto u = static_cast<uint32_t>(value);
    // For example, 0x01020304 is laid out as the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
    return CalcCRC(reinterpret_cast<const char*>(b), 4);
}

uint32_t CalcCRC(unsigned long long value)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    return CalcCRC(reinterpret_cast<const char*>(b), 8);
}
