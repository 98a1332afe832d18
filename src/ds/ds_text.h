// Text form of the data structures: a little-endian byte record spelled as upper-case hexadecimal
// pairs, a versioned header per kind and the encodings of script values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "ds/ds_pools.h"  // theprec
#include "value/rvalue.h"

// Growable byte record with a read position. Reads at or past the end give 0 (an empty text)
// without moving, so a record cut short reads its missing tail as zeros.
class DS_Record {
public:
    DS_Record() = default;
    // The hexadecimal pairs of text up to the first pair that is not two hex digits.
    static DS_Record FromString(const char* text);
    // Two upper-case hex digits per byte.
    std::string ToString() const;

    void WriteInt(int32_t v);
    void WriteLong(int64_t v);
    void WriteDouble(double v);
    void WriteText(const char* text, size_t length);

    int32_t ReadInt();
    int64_t ReadLong();
    double ReadDouble();
    std::string ReadText();

    size_t Remaining() const { return m_bytes.size() - m_pos; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    bool Take(void* out, size_t n);
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Nested arrays deeper than this are refused by the reader rather than recursed into.
constexpr int DS_MAX_VALUE_DEPTH = 64;

// Appends a value in the current encoding (kind word without nesting flags, then its payload).
void WriteValue(DS_Record& record, const RValue& value);
// Reads one value in encoding version 0 (current), 3, 2 or 1 (legacy) into out, which is
// overwritten without being released. False (out undefined) when the record is refused: a
// negative or impossible array length or nesting past DS_MAX_VALUE_DEPTH.
bool ReadValue(RValue& out, DS_Record& record, int version);
// Releases a value that only a reader has seen, freeing its arrays at once; leaves it undefined.
void DS_FreeReadValue(RValue* value);
// Reads values.size() values in order; on a refused one, releases those already read and answers
// false.
bool DS_ReadValues(std::vector<RValue>& values, DS_Record& record, int version);
// Moves a value that has been read into a structure's cell, releasing the cell's old content.
void DS_StoreReadValue(RValue* cell, RValue* read);

// Value encoding chosen by a header of a kind whose numbers are base+1 .. base+3 (101 for stacks,
// 201 queues, 301 lists, 401 maps, 501 priority queues, 601 grids); -1 when the header is not
// of the kind. The legacy flag forces version 1.
int DS_ValueVersion(int32_t header, int32_t base, bool legacy);
// Header each writer writes for the kind of base.
inline int32_t DS_CurrentHeader(int32_t base) { return base + 3; }

// True when a count read from the record could be real: not negative and no larger than the
// bytes left (a value takes at least one byte; the cut-off tail of a record reads as zeros).
inline bool DS_CountPlausible(int64_t count, const DS_Record& record)
{
    return count >= 0 && count <= static_cast<int64_t>(record.Remaining());
}
