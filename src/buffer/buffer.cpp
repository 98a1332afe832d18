/*
 * Implements a byte block with a position, a used size, a power-of-two alignment and an
 * end-of-buffer format: fixed clips or fails, grow reallocates, wrap folds positions back to the
 * start. Typed Write and Read align the position first, encode or decode items little-endian
 * through EncodeNumber and DecodeNumber, and move bytes through PutBytes and GetBytes, which apply
 * the format's end rule. Peek, Poke, Fill and the copy helpers work at explicit offsets without
 * moving the position. NoteUsed keeps m_UsedSize as a high-water mark no larger than the size, and
 * m_WrapOffset carries the alignment phase across wraps. Buffer_Fast replaces the typed access
 * with unaligned single-byte access.
 */
#include "buffer/buffer.h"

#include <algorithm>
#include <cstring>
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

// Rounds p up with a mask, so the alignment must be a power of two, which GetPOW2Alignment
// provides; with alignment 8, address 0x1003 becomes 0x1008.
uint8_t* AlignUp(uint8_t* p, int alignment)
{
    const auto a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// Each setter passes the old contents to FREE_RValue before overwriting value, flags and kind.
void SetReal(RValue* v, double d)
{
    FREE_RValue(v);
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

void SetInt32(RValue* v, int32_t n)
{
    FREE_RValue(v);
    v->v64 = 0;
    v->v32 = n;
    v->flags = 0;
    v->kind = VALUE_INT32;
}

void SetInt64(RValue* v, int64_t n)
{
    FREE_RValue(v);
    v->v64 = n;
    v->flags = 0;
    v->kind = VALUE_INT64;
}

// Least significant byte first: 0x1234 with n = 2 is stored as 0x34, 0x12.
void PutLE(uint8_t* out, uint64_t bits, int n)
{
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int n)
{
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= uint64_t(in[i]) << (8 * i);
    return bits;
}

// The little-endian bytes of a numeric item; 0 for the text types and unknown types.
int EncodeNumber(eBuffer_Type type, RValue* value, uint8_t* bytes)
{
    int n = 0;
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
        // Both byte types keep only the low byte of the int32, so -1 is stored as 0xFF and 300 as
        // 0x2C.
        PutLE(bytes, static_cast<uint32_t>(VXGetInt32(value, 0)), n = 1);
        break;
    case eBuffer_U16:
        PutLE(bytes, VXGetUint32(value, 0), n = 2);
        break;
    case eBuffer_S16:
        PutLE(bytes, static_cast<uint32_t>(VXGetInt32(value, 0)), n = 2);
        break;
    case eBuffer_U32:
        PutLE(bytes, VXGetUint32(value, 0), n = 4);
        break;
    case eBuffer_S32:
        PutLE(bytes, static_cast<uint32_t>(VXGetInt32(value, 0)), n = 4);
        break;
    case eBuffer_F16: {
        const float f = static_cast<float>(VXGetReal(value, 0));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Half precision goes through a float, so the double is first rounded to float, then to
        // binary16.
        PutLE(bytes, half_from_float(bits), n = 2);
        break;
    }
    case eBuffer_F32: {
        const float f = VXGetFloat(value, 0);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        PutLE(bytes, bits, n = 4);
        break;
    }
    case eBuffer_F64: {
        const double d = VXGetReal(value, 0);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutLE(bytes, bits, n = 8);
        break;
    }
    case eBuffer_Bool:
        bytes[0] = VXGetBool(value, 0) ? 1 : 0;
        n = 1;
        break;
    case eBuffer_U64:
        // The int64 bits are stored as they are, so negative values become large unsigned ones.
        PutLE(bytes, static_cast<uint64_t>(INT64_RValue(value)), n = 8);
        break;
    // The text types and unknown types give 0 bytes, which Write reports as -1.
    default:
        break;
    }
    return n;
}

// The item's bytes as Read delivers them.
void DecodeNumber(eBuffer_Type type, const uint8_t* bytes, RValue* value)
{
    // An unknown type has size 0, so bits stays 0 and the default case leaves value unchanged.
    const uint64_t bits = GetLE(bytes, IBuffer::SizeOf(type));
    switch (type) {
    case eBuffer_U8:
        SetInt32(value, static_cast<int32_t>(bits & 0xFF));
        break;
    case eBuffer_S8:
        SetInt32(value, static_cast<int8_t>(bits));
        break;
    case eBuffer_U16:
        SetInt32(value, static_cast<int32_t>(bits & 0xFFFF));
        break;
    case eBuffer_S16:
        SetInt32(value, static_cast<int16_t>(bits));
        break;
    case eBuffer_U32:
        // Delivered as int64 so values above INT32_MAX stay positive: 0xFFFFFFFF reads as
        // 4294967295.
        SetInt64(value, static_cast<int64_t>(bits & 0xFFFFFFFFu));
        break;
    case eBuffer_S32:
        SetInt32(value, static_cast<int32_t>(static_cast<uint32_t>(bits)));
        break;
    case eBuffer_F16: {
        const uint32_t fbits = half_to_float(static_cast<uint16_t>(bits));
        float f;
        std::memcpy(&f, &fbits, 4);
        SetReal(value, f);
        break;
    }
    case eBuffer_F32: {
        const auto fbits = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &fbits, 4);
        SetReal(value, f);
        break;
    }
    case eBuffer_F64: {
        double d;
        std::memcpy(&d, &bits, 8);
        SetReal(value, d);
        break;
    }
    case eBuffer_Bool:
        SetInt32(value, static_cast<int32_t>(bits & 0xFF));
        break;
    case eBuffer_U64:
        // Reinterpreted as signed, so stored values of 2^63 or more come back negative.
        SetInt64(value, static_cast<int64_t>(bits));
        break;
    default:
        break;
    }
}

// The bytes an item is stored as: a string's text with its terminator (a text's without), or a
// number's encoding in number. -1 when a text type has no text.
int64_t EncodeItem(eBuffer_Type type, RValue* value, uint8_t* number, const uint8_t*& bytes)
{
    // For text, bytes points into the value's own string, so the value must outlive the caller's
    // copy of those bytes.
    if (type == eBuffer_String || type == eBuffer_Text) {
        const char* text = VXGetString(value, 0);
        if (text == nullptr) return -1;
        bytes = reinterpret_cast<const uint8_t*>(text);
        return int64_t(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
    }
    bytes = number;
    return EncodeNumber(type, value, number);
}

// The string value of the bytes from start up to a zero byte or room bytes.
size_t ReadText(const uint8_t* start, size_t room, RValue* value)
{
    // Stops at the first zero byte inside room; with none, all room bytes become the text. The
    // returned length excludes the terminator.
    const void* nul = std::memchr(start, 0, room);
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start) : room;
    char* text = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
    std::memcpy(text, start, length);
    text[length] = '\0';
    VXCreateString(value, text);
    MemoryManager::Free(text);
    return length;
}

}  // namespace

// Round-to-nearest conversion: sign to bit 15, quiet NaN to 0x7E00, exponent rebiased by 112.
// Adding 0x2000 when bit 12 is set rounds the 13 dropped mantissa bits. A carry into bit 23 raises
// the exponent by one with a zero mantissa. Exponents from 143 saturate to infinity, and those
// below 113 become subnormals. 1.0f (0x3F800000, e = 127, m = 0) gives 15 << 10 = 0x3C00.
uint16_t half_from_float(uint32_t bits)
{
    const uint32_t s = (bits & 0x80000000u) != 0 ? 0x8000u : 0u;
    const uint32_t e = (bits >> 23) & 0xFFu;
    uint32_t m = bits & 0x7FFFFFu;
    if (e == 0xFFu && (m & 0x400000u) != 0) return static_cast<uint16_t>(0x7E00u | s);
    if ((m & 0x1000u) != 0) m += 0x2000u;
    if (e >= 143) return static_cast<uint16_t>(0x7C00u | s);
    if (e >= 113) {
        if ((m & 0x800000u) != 0) return static_cast<uint16_t>(((e - 111) << 10) | s);
        return static_cast<uint16_t>(((e - 112) << 10) | (m >> 13) | s);
    }
    // Subnormal: the mantissa with its implicit bit is shifted right by 113 - e; e = 112 (2^-15)
    // gives 0x400000 >> 13 = 0x200. The guard keeps the shift below 32, where shifting would be
    // undefined.
    const uint32_t shift = 113 - e;
    const uint32_t v = shift >= 32 ? 0u : ((m | 0x800000u) >> shift);
    return static_cast<uint16_t>((v >> 13) | s);
}

// Inverse of half_from_float: the exponent is rebiased by 112, exponent 31 maps to float infinity
// or NaN with the mantissa kept, and zero keeps its sign.
uint32_t half_to_float(uint16_t half)
{
    const uint32_t s = uint32_t(half & 0x8000u) << 16;
    const uint32_t e = (half >> 10) & 0x1Fu;
    uint32_t m = half & 0x3FFu;
    if (e == 0) {
        if (m == 0) return s;
        // Subnormal: normalise.
        int exp = 113;
        // Shifts until the implicit bit 10 appears, lowering the exponent each step; half 0x0001
        // takes 10 shifts, exp 103, that is 2^-24.
        while ((m & 0x400u) == 0) {
            m <<= 1;
            --exp;
        }
        m &= 0x3FFu;
        return s | (uint32_t(exp) << 23) | (m << 13);
    }
    if (e == 0x1F) return s | 0x7F800000u | (m << 13);
    return s | ((e + 112) << 23) | (m << 13);
}

IBuffer::IBuffer()
{
    SetUndefined(&m_Temp);
}

// The block holds size + alignment bytes so the aligned start still has size bytes behind it;
// m_Temp becomes real 0 once the block exists.
IBuffer::IBuffer(int size, eBuffer_Format format, int alignment)
{
    SetUndefined(&m_Temp);
    m_Alignment = GetPOW2Alignment(alignment);
    m_Size = size < 0 ? 0 : size;
    m_Type = format;
    m_BlockSize = static_cast<uint32_t>(m_Size + m_Alignment);
    m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(m_BlockSize, true));
    m_Data = AlignUp(m_pData, m_Alignment);
    SetReal(&m_Temp, 0.0);
}

// The caller's pointer is kept and not re-aligned; a null pointer or non-positive size gives size
// 0.
IBuffer::IBuffer(void* data, int size, eBuffer_Format format, int alignment, bool owns)
{
    SetUndefined(&m_Temp);
    m_Alignment = GetPOW2Alignment(alignment);
    m_Size = data != nullptr && size > 0 ? size : 0;
    m_Type = format;
    m_BlockSize = static_cast<uint32_t>(m_Size);
    m_pData = static_cast<uint8_t*>(data);
    m_Data = m_pData;
    m_OwnsData = owns;
    SetReal(&m_Temp, 0.0);
}

IBuffer::~IBuffer()
{
    // Borrowed memory (owns false) is left to its owner.
    if (m_OwnsData) MemoryManager::Free(m_pData);
    FREE_RValue(&m_Temp);
}

// 3 gives 4, 64 gives 64, 2000 is capped at 1024.
int IBuffer::GetPOW2Alignment(int n)
{
    if (n <= 1) return 1;
    for (int a = 2; a <= 1024; a <<= 1) {
        if (a >= n) return a;
    }
    return 1024;
}

int IBuffer::SizeOf(eBuffer_Type type)
{
    // Indexed by the type's value; entry 0 and entry 11 (string) are 0, and type 13 (text) falls
    // outside the range and also gives 0.
    static const int kSizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
    return (type >= 1 && type <= 12) ? kSizes[type] : 0;
}

// Rounds the position so that position + wrap offset is a multiple of the alignment. With
// alignment 4, position 5 and wrap offset 2 this gives 8 - 2 = 6. In a wrap buffer a position at
// or past the size is folded back by the size, and the size is folded into the wrap offset, so the
// alignment phase survives the wrap.
void IBuffer::Align()
{
    const int64_t a = m_Alignment;
    int64_t p = ((int64_t(m_BufferIndex) + m_WrapOffset + a - 1) / a) * a - m_WrapOffset;
    if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
        while (p >= m_Size) {
            m_WrapOffset = static_cast<int32_t>((int64_t(m_WrapOffset) + m_Size) % a);
            p -= m_Size;
        }
    }
    m_BufferIndex = static_cast<int32_t>(p);
}

// Used size never shrinks here, only clamps to the size; Resize relies on that clamp after
// shrinking.
void IBuffer::NoteUsed(int64_t end)
{
    int64_t used = end > m_UsedSize ? end : m_UsedSize;
    if (used > m_Size) used = m_Size;
    m_UsedSize = static_cast<int32_t>(used);
}

bool IBuffer::PutBytes(const uint8_t* bytes, int n)
{
    const int64_t end = int64_t(m_BufferIndex) + n;
    if (end > m_Size) {
        // Grow doubles from the current size (4 when empty) until the end fits: size 10 and end 25
        // give 40. Past kMaxSize the size drops to the end itself, and fails only when the end
        // exceeds kMaxSize.
        if (m_Type == eBuffer_Format_Grow) {
            int64_t size = m_Size == 0 ? 4 : m_Size;
            while (size < end) size *= 2;
            if (size > kMaxSize) size = std::max<int64_t>(end, kMaxSize);
            if (size > kMaxSize) return false;
            Resize(static_cast<int>(size));
        } else if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
            // Wrap writes byte by byte, returning to 0 at the size and folding the size into the
            // wrap offset; n may exceed the size and wrap more than once.
            for (int i = 0; i < n; ++i) {
                m_Data[m_BufferIndex++] = bytes[i];
                NoteUsed(m_BufferIndex);
                if (m_BufferIndex >= m_Size) {
                    m_BufferIndex = 0;
                    m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
                }
            }
            return true;
        } else {
            // Fixed and the remaining formats store nothing when the bytes do not fit.
            return false;
        }
    }
    std::memcpy(m_Data + m_BufferIndex, bytes, static_cast<size_t>(n));
    m_BufferIndex += n;
    NoteUsed(m_BufferIndex);
    return true;
}

bool IBuffer::GetBytes(uint8_t* bytes, int n)
{
    if (int64_t(m_BufferIndex) + n > m_Size) {
        // Outside a wrap buffer nothing is read when the item runs past the end.
        if (m_Type != eBuffer_Format_Wrap || m_Size <= 0) return false;
        for (int i = 0; i < n; ++i) {
            bytes[i] = m_Data[m_BufferIndex++];
            if (m_BufferIndex >= m_Size) {
                m_BufferIndex = 0;
                m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
            }
        }
        return true;
    }
    std::memcpy(bytes, m_Data + m_BufferIndex, static_cast<size_t>(n));
    m_BufferIndex += n;
    return true;
}

int IBuffer::Write(eBuffer_Type type, RValue* value)
{
    // A wrap buffer of size 0 is refused before Align, whose wrap loop needs a positive size.
    if (m_Type == eBuffer_Format_Wrap && m_Size <= 0) return -2;
    Align();
    // Only a fixed-style buffer is refused when the aligned position is at its end; grow and wrap
    // can still place bytes.
    if (m_BufferIndex >= m_Size && m_Type != eBuffer_Format_Grow && m_Type != eBuffer_Format_Wrap) return -2;

    if (type == eBuffer_String || type == eBuffer_Text) {
        const char* text = VXGetString(value, 0);
        if (text == nullptr) return -1;
        const size_t length = std::strlen(text) + (type == eBuffer_String ? 1 : 0);
        // Keeps the length within int for PutBytes.
        if (length > static_cast<size_t>(kMaxSize)) return -2;
        // Strings never wrap: one piece that fits, or a grown block.
        const int64_t end = int64_t(m_BufferIndex) + int64_t(length);
        if (end > m_Size && m_Type != eBuffer_Format_Grow && m_Type != eBuffer_Format_Wrap) return -2;
        return PutBytes(reinterpret_cast<const uint8_t*>(text), static_cast<int>(length)) ? 0 : -2;
    }
    uint8_t bytes[8];
    const int n = EncodeNumber(type, value, bytes);
    // Text types are handled above, so n is 0 only for unknown types.
    if (n <= 0) return -1;
    return PutBytes(bytes, n) ? 0 : -2;
}

int IBuffer::Read(eBuffer_Type type, RValue* value)
{
    // The value starts as real 0, so an unknown type returns -1 with 0, and past-end cases
    // overwrite it with -3.
    SetReal(value, 0.0);
    if (m_Type == eBuffer_Format_Wrap && m_Size <= 0) {
        SetReal(value, -3.0);
        return -1;
    }
    Align();
    if (m_BufferIndex >= m_Size) {
        SetReal(value, -3.0);
        return -1;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        // Strings do not wrap: they end at a zero byte or at the size. The position moves past the
        // terminator, so a string with no zero before the end leaves the position at size + 1.
        const size_t length = ReadText(m_Data + m_BufferIndex, static_cast<size_t>(m_Size - m_BufferIndex), value);
        m_BufferIndex += static_cast<int32_t>(length) + 1;
        return 0;
    }
    const int n = SizeOf(type);
    if (n == 0) return -1;
    uint8_t bytes[8];
    if (!GetBytes(bytes, n)) {
        SetReal(value, -3.0);
        return -1;
    }
    DecodeNumber(type, bytes, value);
    return 0;
}

int IBuffer::Seek(eBuffer_Seek origin, int offset)
{
    switch (origin) {
    case eBuffer_Start:
        // A start seek clamps only negative offsets; the wrap offset is reset because the position
        // is then absolute.
        m_BufferIndex = offset > 0 ? offset : 0;
        m_WrapOffset = 0;
        break;
    case eBuffer_End: {
        const int64_t p = int64_t(m_Size) - (offset > 0 ? offset : 0);
        m_BufferIndex = static_cast<int32_t>(p > 0 ? p : 0);
        m_WrapOffset = 0;
        break;
    }
    case eBuffer_Relative: {
        int64_t p = int64_t(m_BufferIndex) + offset;
        if (m_Type == eBuffer_Format_Wrap) {
            if (m_Size <= 0) break;
            while (p < 0) {
                // Each backward turn takes size mod alignment off the wrap offset, and each
                // forward turn adds the size, mirroring Align so the alignment phase stays the
                // same.
                m_WrapOffset = (m_WrapOffset + m_Alignment - (m_Size % m_Alignment)) % m_Alignment;
                p += m_Size;
            }
            while (p >= m_Size) {
                m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
                p -= m_Size;
            }
        } else {
            // Fixed and grow positions are clamped to 0..INT32_MAX, not to the size.
            if (p < 0) p = 0;
            if (p > INT32_MAX) p = INT32_MAX;
        }
        m_BufferIndex = static_cast<int32_t>(p);
        break;
    }
    default:
        break;
    }
    return m_BufferIndex;
}

void IBuffer::Resize(int newSize)
{
    // Negative sizes and sizes above kMaxSize change nothing.
    if (newSize < 0 || newSize > kMaxSize) return;
    const auto blockSize = static_cast<uint32_t>(newSize + m_Alignment);
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(blockSize, true));
    uint8_t* data = AlignUp(block, m_Alignment);
    const int keep = m_Size < newSize ? m_Size : newSize;
    if (keep > 0) std::memcpy(data, m_Data, static_cast<size_t>(keep));
    // After the swap the buffer owns its block even if it wrapped borrowed memory before.
    if (m_OwnsData) MemoryManager::Free(m_pData);
    m_pData = block;
    m_BlockSize = blockSize;
    m_Data = data;
    m_Size = newSize;
    m_OwnsData = true;
    // A position past the new end restarts at 0; NoteUsed then clamps the used size to the new
    // size.
    if (m_BufferIndex >= newSize) {
        m_BufferIndex = 0;
        m_WrapOffset = 0;
    }
    NoteUsed(m_BufferIndex);
}

int IBuffer::Write(const char* text)
{
    // m_Temp is the scratch value and is released and left undefined afterwards, keeping it
    // undefined between uses.
    VXCreateString(&m_Temp, text != nullptr ? text : "\x04");
    const int result = Write(eBuffer_String, &m_Temp);
    FREE_RValue(&m_Temp);
    SetUndefined(&m_Temp);
    return result;
}

char* IBuffer::ReadString()
{
    char* copy = nullptr;
    if (Read(eBuffer_String, &m_Temp) == 0 && KIND_RValue(&m_Temp) == VALUE_STRING) {
        const char* text = StringText(&m_Temp);
        // The text belongs to m_Temp, so it is copied before m_Temp is freed.
        copy = VXStrDup(text != nullptr ? text : "");
    }
    FREE_RValue(&m_Temp);
    SetUndefined(&m_Temp);
    return copy;
}

int IBuffer::Read(void* dst, unsigned long size, unsigned long count)
{
    if (dst == nullptr || m_Data == nullptr || m_Size <= 0 || size == 0 || count == 0) return 0;
    // size * count is capped at INT32_MAX when the division shows the product would exceed it.
    const uint64_t want = (count > uint64_t(INT32_MAX) / size) ? uint64_t(INT32_MAX) : uint64_t(size) * count;
    auto* out = static_cast<uint8_t*>(dst);
    if (m_Type == eBuffer_Format_Wrap) {
        // Wrap reads start at the position mod size and continue round the end, so asking for more
        // than the size returns repeated bytes and the full count.
        int64_t p = m_BufferIndex % m_Size;
        if (p < 0) p += m_Size;
        uint64_t done = 0;
        while (done < want) {
            const uint64_t piece = std::min<uint64_t>(want - done, uint64_t(m_Size - p));
            std::memcpy(out + done, m_Data + p, piece);
            done += piece;
            p = (p + int64_t(piece)) % m_Size;
        }
        m_BufferIndex = static_cast<int32_t>(p);
        return static_cast<int>(want);
    }
    // A negative position reads from 0; other formats copy only up to the size.
    const int64_t p = std::max<int32_t>(m_BufferIndex, 0);
    if (p >= m_Size) return 0;
    const int64_t n = std::min<int64_t>(int64_t(want), m_Size - p);
    std::memcpy(out, m_Data + p, static_cast<size_t>(n));
    m_BufferIndex = static_cast<int32_t>(p + n);
    return static_cast<int>(n);
}

int Buffer_Fast::Write(eBuffer_Type type, RValue* value)
{
    if (type != eBuffer_U8) return -4;
    if (m_BufferIndex < 0 || m_BufferIndex >= m_Size) return -2;
    // No alignment and no growth; the used size is raised before the byte is stored.
    m_UsedSize = std::max(m_UsedSize, m_BufferIndex + 1);
    m_Data[m_BufferIndex++] = static_cast<uint8_t>(VXGetInt32(value, 0));
    return 0;
}

int Buffer_Fast::Read(eBuffer_Type type, RValue* value)
{
    SetReal(value, 0.0);
    if (type != eBuffer_U8) return -4;
    if (m_BufferIndex < 0 || m_BufferIndex >= m_Size) return -2;
    SetReal(value, m_Data[m_BufferIndex++]);
    return 0;
}

int IBuffer::WriteArray(eBuffer_Type type, const unsigned char* bytes, int count)
{
    if (type != eBuffer_U8) return -4;
    if (count <= 0 || bytes == nullptr) return 0;
    // A negative position writes at 0. Grow resizes to the larger of twice the size and the end,
    // capped at kMaxSize: size 100, position 90 and count 30 give 200.
    const int64_t p = std::max<int32_t>(m_BufferIndex, 0);
    const int64_t end = p + count;
    if (end > m_Size) {
        if (m_Type != eBuffer_Format_Grow || end > kMaxSize) return -2;
        Resize(static_cast<int>(std::min<int64_t>(std::max<int64_t>(2 * int64_t(m_Size), end), kMaxSize)));
    }
    std::memcpy(m_Data + p, bytes, static_cast<size_t>(count));
    m_BufferIndex = static_cast<int32_t>(end);
    NoteUsed(end);
    return 0;
}

int IBuffer::Write(const void* src, unsigned long size, unsigned long count)
{
    if (src == nullptr || size == 0 || count == 0) return 0;
    // Products above kMaxSize write nothing and return 0.
    if (count > uint64_t(kMaxSize) / size) return 0;
    const int64_t n = int64_t(size) * int64_t(count);
    const auto* in = static_cast<const uint8_t*>(src);
    int64_t p = std::max<int32_t>(m_BufferIndex, 0);
    // Grow resizes to exactly the end, unlike PutBytes and WriteArray, which double.
    if (m_Type == eBuffer_Format_Grow && p + n > m_Size) {
        if (p + n > kMaxSize) return 0;
        Resize(static_cast<int>(p + n));
    }
    if (m_Type == eBuffer_Format_Wrap) {
        if (m_Size <= 0) return 0;
        // Wrap copies in pieces up to the end, then continues from 0, and reports every byte of n.
        p %= m_Size;
        int64_t done = 0;
        while (done < n) {
            const int64_t piece = std::min<int64_t>(n - done, m_Size - p);
            std::memcpy(m_Data + p, in + done, static_cast<size_t>(piece));
            NoteUsed(p + piece);
            done += piece;
            p = (p + piece) % m_Size;
        }
        m_BufferIndex = static_cast<int32_t>(p);
        return static_cast<int>(n);
    }
    // Fixed buffers clip at the size and report only the bytes copied.
    if (m_Size <= 0 || p >= m_Size) return 0;
    const int64_t copied = std::min<int64_t>(n, m_Size - p);
    std::memcpy(m_Data + p, in, static_cast<size_t>(copied));
    m_BufferIndex = static_cast<int32_t>(p + copied);
    NoteUsed(p + copied);
    return static_cast<int>(copied);
}

void IBuffer::Peek(int offset, eBuffer_Type type, RValue* value)
{
    if (offset < 0 || m_Size <= 0) return;
    const int n = SizeOf(type);
    int64_t at = offset;
    if (m_Type == eBuffer_Format_Wrap) {
        at %= m_Size;
    } else if (at > int64_t(m_Size) - n) {
        return;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        if (at >= m_Size) return;
        // Strings are read from the wrapped offset up to the end and do not continue at the start.
        ReadText(m_Data + at, static_cast<size_t>(m_Size - at), value);
        return;
    }
    SetReal(value, 0.0);
    if (n == 0) return;
    uint8_t bytes[8];
    // Numeric bytes are taken modulo the size, so an item in a wrap buffer may straddle the end.
    for (int i = 0; i < n; ++i) bytes[i] = m_Data[(at + i) % m_Size];
    DecodeNumber(type, bytes, value);
}

void IBuffer::Poke(int offset, eBuffer_Type type, RValue* value)
{
    // Types outside U8..Text are ignored; EncodeItem gives -1 when a text type has no text.
    if (offset < 0 || type < eBuffer_U8 || type > eBuffer_Text || m_Size <= 0) return;
    uint8_t number[8];
    const uint8_t* bytes = nullptr;
    const int64_t n = EncodeItem(type, value, number, bytes);
    if (n < 0) return;
    int64_t at = offset;
    if (m_Type == eBuffer_Format_Wrap) {
        at %= m_Size;
    } else if (at > int64_t(m_Size) - n) {
        return;
    }
    // at + n may exceed the size in a wrap buffer; NoteUsed clamps the used size to the size.
    NoteUsed(at + n);
    for (int64_t i = 0; i < n; ++i) m_Data[(at + i) % m_Size] = bytes[i];
}

void IBuffer::Copy(int srcOffset, int size, IBuffer* dst, int dstOffset)
{
    if (dst == nullptr) return;
    // Nothing is copied for size 0 or a source offset at or past the used size. A negative size
    // still proceeds, meaning the whole source.
    if (std::min<int64_t>(size, std::max<int64_t>(int64_t(m_UsedSize) - srcOffset, 0)) == 0) return;
    CopyMemoryToBuffer(dst, m_Data, m_Size, srcOffset, size, dstOffset,
                       dst->m_Type == eBuffer_Format_Grow || dst->m_Size == 0, dst->m_Type == eBuffer_Format_Wrap,
                       m_Type == eBuffer_Format_Wrap);
}

namespace {

// C++ remainder keeps the sign, so negatives are shifted up: -3 with size 10 gives 7.
int64_t Wrapped(int64_t offset, int64_t size)
{
    offset %= size;
    return offset < 0 ? offset + size : offset;
}

void PlanSource(int64_t srcSize, int64_t& srcOffset, int64_t& size, bool wrapSrc)
{
    // A negative size means the whole source.
    if (size < 0) size = srcSize;
    if (wrapSrc) {
        srcOffset = Wrapped(srcOffset, srcSize);
    } else {
        // Non-wrap sources clamp the offset into the source and clip the size to what remains.
        // Wrap sources keep the size, so it may exceed the source and repeat it.
        srcOffset = std::min(std::max<int64_t>(srcOffset, 0), srcSize - 1);
        size = std::min(size, srcSize - srcOffset);
    }
}

bool PlanDestination(int64_t dstSize, int64_t& dstOffset, int64_t& size, bool wrapDst)
{
    // A destination of size 0 takes nothing; wrap destinations keep the full size, others are
    // clipped at their end.
    if (dstSize <= 0) return false;
    if (wrapDst) {
        dstOffset = Wrapped(dstOffset, dstSize);
        return true;
    }
    dstOffset = std::max<int64_t>(dstOffset, 0);
    if (dstOffset >= dstSize) return false;
    size = std::min(size, dstSize - dstOffset);
    return true;
}

// Copies in pieces round either end; note(end) after each piece. The final destination offset.
template <typename Note>
int64_t CopyPieces(uint8_t* dst, int64_t dstSize, int64_t dstOffset, const uint8_t* src, int64_t srcSize,
                   int64_t srcOffset, int64_t size, Note&& note)
{
    if (size <= 0) return dstOffset;
    // Fast path when neither side crosses its end; otherwise each piece stops at whichever end
    // comes first and that side restarts at 0. Destination size 10, offset 8 and size 5 copy 2
    // bytes, then 3, returning 3.
    if (dstOffset + size <= dstSize && srcOffset + size <= srcSize) {
        std::memcpy(dst + dstOffset, src + srcOffset, static_cast<size_t>(size));
        note(dstOffset + size);
        return dstOffset + size;
    }
    while (size > 0) {
        const int64_t piece = std::min({size, dstSize - dstOffset, srcSize - srcOffset});
        std::memcpy(dst + dstOffset, src + srcOffset, static_cast<size_t>(piece));
        note(dstOffset + piece);
        size -= piece;
        dstOffset += piece;
        srcOffset += piece;
        if (dstOffset >= dstSize) dstOffset = 0;
        if (srcOffset >= srcSize) srcOffset = 0;
    }
    return dstOffset;
}

}  // namespace

int IBuffer::CopyMemoryToBuffer(IBuffer* dst, const unsigned char* src, int srcSize, int srcOffset, int size,
                                int dstOffset, bool grow, bool wrapDst, bool wrapSrc)
{
    if (dst == nullptr || src == nullptr || srcSize <= 0) return -1;
    int64_t so = srcOffset, n = size, d = dstOffset;
    PlanSource(srcSize, so, n, wrapSrc);
    // Growing applies only to grow-format destinations: they are resized to exactly d + n and then
    // never wrap.
    if (grow && dst->m_Type == eBuffer_Format_Grow) {
        d = std::max<int64_t>(d, 0);
        if (d + n > kMaxSize) return -1;
        if (d + n > dst->m_Size) dst->Resize(static_cast<int>(d + n));
        wrapDst = false;
    } else if (!PlanDestination(dst->m_Size, d, n, wrapDst)) {
        return -1;
    }
    const int64_t end = CopyPieces(dst->m_Data, dst->m_Size, d, src, srcSize, so, n,
                                   [dst](int64_t e) { dst->NoteUsed(e); });
    return static_cast<int>(end);
}

int IBuffer::CopyMemoryToMemory(unsigned char* dst, int dstSize, const unsigned char* src, int srcSize,
                                int srcOffset, int size, int dstOffset, bool wrapDst, bool wrapSrc)
{
    if (dst == nullptr || src == nullptr || srcSize <= 0) return -1;
    int64_t so = srcOffset, n = size, d = dstOffset;
    PlanSource(srcSize, so, n, wrapSrc);
    if (!PlanDestination(dstSize, d, n, wrapDst)) return -1;
    return static_cast<int>(CopyPieces(dst, dstSize, d, src, srcSize, so, n, [](int64_t) {}));
}

void IBuffer::Fill(int offset, int size, eBuffer_Type type, RValue* value, int stride, bool zeroGaps)
{
    // Types outside U8..Text and empty buffers are left untouched.
    if (m_Size <= 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
    uint8_t number[8];
    const uint8_t* bytes = nullptr;
    const int64_t n = EncodeItem(type, value, number, bytes);
    if (n < 0) return;
    if (n <= 0) return;
    const bool wrap = m_Type == eBuffer_Format_Wrap;
    // A negative size means the whole buffer. Non-wrap fills are clipped to the end, while wrap
    // fills may cover more than the size and overwrite round the start.
    int64_t total = size < 0 ? m_Size : size;
    int64_t start = offset;
    if (wrap) {
        start = Wrapped(start, m_Size);
    } else {
        if (start < 0 || start >= m_Size) return;
        total = std::min<int64_t>(total, m_Size - start);
    }
    const int64_t end = start + total;
    int64_t furthest = start;
    auto put = [&](int64_t at, const uint8_t* from, int64_t count) {
        // A null source writes zeros, which the gap filling uses.
        for (int64_t i = 0; i < count; ++i) m_Data[(at + i) % m_Size] = from != nullptr ? from[i] : 0;
        furthest = std::max(furthest, at + count);
    };
    int64_t p = start;
    const int64_t a = m_Alignment;
    while (p < end) {
        if (stride > 0) {
            // With a stride each item starts stride bytes after the last and is cut to stride
            // bytes when longer; the fill stops once an item would pass the end.
            const int64_t take = std::min<int64_t>(n, stride);
            if (p + take > end) break;
            put(p, bytes, take);
            const int64_t gap = std::min<int64_t>(stride - take, end - p - take);
            if (zeroGaps) put(p + take, nullptr, gap);
            p += stride;
        } else {
            // Without a stride each item starts at the next multiple of the alignment, counted
            // from offset 0 and not from the wrap offset. Alignment 4, a U16, offset 1 and size 10
            // put items at 4 and 8, then stop because 11 + 2 passes the end.
            const int64_t aligned = std::min((p + a - 1) / a * a, end);
            if (zeroGaps) put(p, nullptr, aligned - p);
            p = aligned;
            if (p + n > end) break;
            put(p, bytes, n);
            p += n;
        }
    }
    NoteUsed(furthest >= m_Size ? m_Size : furthest);
}

void Buffer_Fast::Peek(int offset, eBuffer_Type type, RValue* value)
{
    SetReal(value, 0.0);
    // The value is real 0 first, so an out-of-range offset or another type reads as 0.
    if (type != eBuffer_U8 || offset < 0 || offset >= m_Size) return;
    SetReal(value, m_Data[offset]);
}

void Buffer_Fast::Poke(int offset, eBuffer_Type type, RValue* value)
{
    if (type != eBuffer_U8 || offset < 0 || offset >= m_Size) return;
    // Same rules as Write, without moving the position.
    m_UsedSize = std::max(m_UsedSize, offset + 1);
    m_Data[offset] = static_cast<uint8_t>(VXGetInt32(value, 0));
}
