/*
 * Implements the hexadecimal text record and the value encoding the data structures use to save
 * and load their contents. DS_Record holds bytes and a read position. Writers append little-endian
 * integers, doubles as their bit patterns and length-prefixed text, and ToString spells each byte
 * as two upper-case hex digits. WriteValue always writes the current layout, while ReadValue
 * dispatches on one of four versions that DS_ValueVersion picks from a kind's header. Reading
 * recurses through nested arrays with a depth limit and frees any partly built array when a count
 * is refused.
 */
#include "ds/ds_text.h"

#include <cstring>
#include "platform/console.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

int HexDigit(char c)
{
    // Returns the value of one hex digit in either case, or -1 so that FromString stops.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Makes a script string of length bytes (cut at an embedded zero, as script strings are).
void MakeString(RValue* v, const std::string& text)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
    VXCreateString(v, text.c_str());
}

bool ReadValueAt(RValue& out, DS_Record& r, int version, int depth);

// An array of count values in the given version, or false when the count is impossible.
bool ReadArray(RValue& out, DS_Record& r, int32_t count, int version, int depth)
{
    // Refuses, before allocating anything, nesting past DS_MAX_VALUE_DEPTH, a negative count, a
    // count above the bytes left, or a count above the array size limit.
    if (depth >= DS_MAX_VALUE_DEPTH || !DS_CountPlausible(count, r) || count > ARRAY_MAX_LENGTH) return false;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();  // born holding the value's reference
    out.pArray = array;
    out.flags = 0;
    out.kind = VALUE_ARRAY;
    Array_SetLength(array, count);
    for (int32_t i = 0; i < count; ++i) {
        RValue element;
        if (!ReadValueAt(element, r, version, depth + 1)) {
            // A refused element releases the whole array built so far and leaves out undefined for
            // the caller.
            DS_FreeReadValue(&out);
            return false;
        }
        array->m_Array[i] = element;
    }
    return true;
}

// Rows of an array of arrays, each an int n and n values.
bool ReadRows(RValue& out, DS_Record& r, int32_t rows, int version, int depth)
{
    if (depth >= DS_MAX_VALUE_DEPTH || !DS_CountPlausible(rows, r) || rows > ARRAY_MAX_LENGTH) return false;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();  // born holding the value's reference
    out.pArray = array;
    out.flags = 0;
    out.kind = VALUE_ARRAY;
    Array_SetLength(array, rows);
    for (int32_t i = 0; i < rows; ++i) {
        RValue row;
        // Each row carries its own count, read just before its elements.
        if (!ReadArray(row, r, r.ReadInt(), version, depth + 1)) {
            DS_FreeReadValue(&out);
            return false;
        }
        array->m_Array[i] = row;
    }
    return true;
}

bool ReadValueAt(RValue& out, DS_Record& r, int version, int depth)
{
    SetUndefined(&out);
    // Version 1 stores every value as a kind word, a number and a text, and always yields a
    // string.
    if (version == 1) {
        // Kind and number are read to stay in step; the text is what the value becomes.
        (void)r.ReadInt();
        (void)r.ReadDouble();
        MakeString(&out, r.ReadText());
        return true;
    }
    const auto kind = static_cast<uint32_t>(r.ReadInt());
    // Version 2 records a payload only for reals, strings and arrays; for example, an int32 kind
    // reads as int32 zero without consuming any further bytes.
    if (version == 2 && kind != VALUE_REAL && kind != VALUE_STRING && kind != VALUE_ARRAY) {
        // The kind with a zero payload; kinds whose payload is a pointer the runner would follow
        // (objects, vectors, accessors, iterators) and unknown kinds become undefined instead.
        const bool plain = kind == VALUE_PTR || kind == VALUE_UNDEFINED || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                           kind == VALUE_NULL || kind == VALUE_BOOL || kind == VALUE_REF;
        if (plain) {
            out.v64 = 0;
            out.kind = kind;
        }
        return true;
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out.val = r.ReadDouble();
        out.kind = kind;
        return true;
    case VALUE_STRING:
        MakeString(&out, r.ReadText());
        return true;
    case VALUE_ARRAY: {
        const int32_t n = r.ReadInt();
        // Version 0 arrays are flat, with n values following. In version 3 a count of 1 means a
        // single row, so kind, 1, 3 and three values read as a three-element array rather than one
        // row. Other counts in versions 2 and 3 read as n rows.
        if (version == 0) return ReadArray(out, r, n, version, depth);
        if (version == 3 && n == 1) return ReadArray(out, r, r.ReadInt(), version, depth);
        return ReadRows(out, r, n, version, depth);
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        out.v64 = r.ReadLong();
        out.kind = kind;
        return true;
    case VALUE_UNDEFINED:
        return true;
    case VALUE_NULL:
        // Like undefined, a null has no payload.
        out.kind = VALUE_NULL;
        return true;
    case VALUE_INT32:
        // Clearing v64 first zeroes the half of the payload that the four-byte read does not
        // write.
        out.v64 = 0;
        out.v32 = r.ReadInt();
        out.kind = VALUE_INT32;
        return true;
    default:
        // An unknown kind is logged and answers true, with out undefined and no payload read.
        if (dbg_csol) dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
        return true;
    }
}

}  // namespace

DS_Record DS_Record::FromString(const char* text)
{
    DS_Record r;
    if (text == nullptr) return r;
    // Pairs are taken only while both characters exist, so an odd final character is ignored; for
    // example, "0A1" gives the single byte 0x0A.
    for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        // The first pair that is not two hex digits ends the record without failing.
        if (hi < 0 || lo < 0) break;
        r.m_bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return r;
}

std::string DS_Record::ToString() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(m_bytes.size() * 2);
    for (uint8_t b : m_bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

void DS_Record::WriteInt(int32_t v)
{
    // Least significant byte first: 103 becomes the bytes 67 00 00 00, spelled "67000000".
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void DS_Record::WriteLong(int64_t v)
{
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

void DS_Record::WriteDouble(double v)
{
    int64_t bits;
    // memcpy carries the exact bit pattern, so NaN and infinities survive the round trip.
    std::memcpy(&bits, &v, 8);
    WriteLong(bits);
}

void DS_Record::WriteText(const char* text, size_t length)
{
    // No terminator is written; the reader uses the length prefix to find where the text ends.
    WriteInt(static_cast<int32_t>(length));
    if (length) m_bytes.insert(m_bytes.end(), text, text + length);
}

bool DS_Record::Take(void* out, size_t n)
{
    // A short read copies nothing and leaves the position where it was, which is why a missing
    // tail reads as zeros.
    if (Remaining() < n) return false;
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
}

int32_t DS_Record::ReadInt()
{
    uint8_t b[4];
    if (!Take(b, 4)) return 0;
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t DS_Record::ReadLong()
{
    uint8_t b[8];
    if (!Take(b, 8)) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return static_cast<int64_t>(v);
}

double DS_Record::ReadDouble()
{
    const int64_t bits = ReadLong();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string DS_Record::ReadText()
{
    const int32_t n = ReadInt();
    // On a bad length, moving to the end makes every later read in this record give zero or empty
    // as well.
    if (n < 0 || static_cast<size_t>(n) > Remaining()) {
        // A length the record cuts short reads as the end of the record.
        m_pos = m_bytes.size();
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_pos), static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return text;
}

void WriteValue(DS_Record& r, const RValue& value)
{
    // Nesting flags are masked off, so a nested structure handle is written as its bare kind and
    // payload.
    const uint32_t kind = value.kind & KIND_MASK;
    r.WriteInt(static_cast<int32_t>(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        r.WriteDouble(value.val);
        break;
    case VALUE_STRING: {
        const char* text = StringText(&value);
        r.WriteText(text, text ? std::strlen(text) : 0);
        break;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* a = value.pArray;
        const int32_t n = a ? a->length : 0;
        r.WriteInt(n);
        // Arrays are always written in the flat version 0 layout, recursing into each element.
        for (int32_t i = 0; i < n; ++i) WriteValue(r, a->m_Array[i]);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        r.WriteLong(value.v64);
        break;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        break;
    case VALUE_INT32:
        r.WriteInt(value.v32);
        break;
    default:
        // Only the kind word is written, and a reader answers it with an undefined value.
        if (dbg_csol) dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(value.kind));
        break;
    }
}

bool ReadValue(RValue& out, DS_Record& record, int version)
{
    return ReadValueAt(out, record, version, 0);
}

bool DS_ReadValues(std::vector<RValue>& values, DS_Record& record, int version)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ReadValue(values[i], record, version)) {
            // The failing value has already left itself undefined, so only the earlier ones need
            // releasing.
            for (size_t j = 0; j < i; ++j) DS_FreeReadValue(&values[j]);
            return false;
        }
    }
    return true;
}

void DS_FreeReadValue(RValue* value)
{
    if (KIND_RValue(value) == VALUE_ARRAY && value->pArray != nullptr) {
        RefDynamicArrayOfRValue* array = value->pArray;
        // When this drops the last reference, the array's elements are released and then the block
        // itself; a shared array only loses one reference.
        Array_DecRef(array);
        if (Array_GetRef(array) <= 0) {
            for (int i = 0; i < array->length; ++i) DS_FreeReadValue(&array->m_Array[i]);
            VXObjectBase::Free(array, false);
        }
    } else {
        FREE_RValue(value);
    }
    SetUndefined(value);
}

void DS_StoreReadValue(RValue* cell, RValue* read)
{
    // The cell's old value is released, the read value is moved bit for bit, and its source is
    // marked undefined so it is not released twice.
    FREE_RValue(cell);
    *cell = *read;
    SetUndefined(read);
}

int DS_ValueVersion(int32_t header, int32_t base, bool legacy)
{
    // With base 100, 103 maps to version 0, 102 to 3 and 101 to 2. Legacy turns any accepted
    // header into 1, while 104 or 201 gives -1.
    if (header < base + 1 || header > base + 3) return -1;
    if (legacy) return 1;
    switch (header - base) {
    case 3: return 0;
    case 2: return 3;
    default: return 2;
    }
}
