#include "buffer/buffer.h"

#include <algorithm>
#include <cstring>
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

uint8_t* AlignUp(uint8_t* p, int alignment)
{
    const auto a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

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

}  // namespace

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
    const uint32_t shift = 113 - e;
    const uint32_t v = shift >= 32 ? 0u : ((m | 0x800000u) >> shift);
    return static_cast<uint16_t>((v >> 13) | s);
}

uint32_t half_to_float(uint16_t half)
{
    const uint32_t s = uint32_t(half & 0x8000u) << 16;
    const uint32_t e = (half >> 10) & 0x1Fu;
    uint32_t m = half & 0x3FFu;
    if (e == 0) {
        if (m == 0) return s;
        // Subnormal: normalise.
        int exp = 113;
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

IBuffer::~IBuffer()
{
    if (m_OwnsData) MemoryManager::Free(m_pData);
    FREE_RValue(&m_Temp);
}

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
    static const int kSizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
    return (type >= 1 && type <= 12) ? kSizes[type] : 0;
}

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
        if (m_Type == eBuffer_Format_Grow) {
            int64_t size = m_Size == 0 ? 4 : m_Size;
            while (size < end) size *= 2;
            if (size > INT32_MAX) return false;
            Resize(static_cast<int>(size));
        } else if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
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
    if (m_Type == eBuffer_Format_Wrap && m_Size <= 0) return -2;
    Align();
    if (m_BufferIndex >= m_Size && m_Type != eBuffer_Format_Grow && m_Type != eBuffer_Format_Wrap) return -2;

    uint8_t bytes[8];
    int n = 0;
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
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
        PutLE(bytes, static_cast<uint64_t>(INT64_RValue(value)), n = 8);
        break;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = VXGetString(value, 0);
        if (text == nullptr) return -1;
        const size_t length = std::strlen(text) + (type == eBuffer_String ? 1 : 0);
        if (length > static_cast<size_t>(INT32_MAX)) return -2;
        // Strings never wrap: one piece that fits, or a grown block.
        const int64_t end = int64_t(m_BufferIndex) + int64_t(length);
        if (end > m_Size && m_Type != eBuffer_Format_Grow && m_Type != eBuffer_Format_Wrap) return -2;
        return PutBytes(reinterpret_cast<const uint8_t*>(text), static_cast<int>(length)) ? 0 : -2;
    }
    default:
        return -1;
    }
    return PutBytes(bytes, n) ? 0 : -2;
}

int IBuffer::Read(eBuffer_Type type, RValue* value)
{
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
        const size_t room = static_cast<size_t>(m_Size - m_BufferIndex);
        const auto* start = reinterpret_cast<const char*>(m_Data + m_BufferIndex);
        const void* nul = std::memchr(start, 0, room);
        const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - start) : room;
        char* text = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
        std::memcpy(text, start, length);
        text[length] = '\0';
        VXCreateString(value, text);
        MemoryManager::Free(text);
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
    const uint64_t bits = GetLE(bytes, n);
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
        SetInt64(value, static_cast<int64_t>(bits));
        break;
    default:
        return -1;
    }
    return 0;
}

int IBuffer::Seek(eBuffer_Seek origin, int offset)
{
    switch (origin) {
    case eBuffer_Start:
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
                m_WrapOffset = (m_WrapOffset + m_Alignment - (m_Size % m_Alignment)) % m_Alignment;
                p += m_Size;
            }
            while (p >= m_Size) {
                m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
                p -= m_Size;
            }
        } else {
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
    if (newSize < 0) return;
    const auto blockSize = static_cast<uint32_t>(newSize + m_Alignment);
    auto* block = static_cast<uint8_t*>(VX_MM_ALLOC(blockSize, true));
    uint8_t* data = AlignUp(block, m_Alignment);
    const int keep = m_Size < newSize ? m_Size : newSize;
    if (keep > 0) std::memcpy(data, m_Data, static_cast<size_t>(keep));
    if (m_OwnsData) MemoryManager::Free(m_pData);
    m_pData = block;
    m_BlockSize = blockSize;
    m_Data = data;
    m_Size = newSize;
    m_OwnsData = true;
    if (m_BufferIndex >= newSize) {
        m_BufferIndex = 0;
        m_WrapOffset = 0;
    }
    NoteUsed(m_BufferIndex);
}

int IBuffer::Write(const char* text)
{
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
        copy = VXStrDup(text != nullptr ? text : "");
    }
    FREE_RValue(&m_Temp);
    SetUndefined(&m_Temp);
    return copy;
}

int IBuffer::Read(void* dst, unsigned long size, unsigned long count)
{
    if (dst == nullptr || m_Data == nullptr || m_Size <= 0 || size == 0 || count == 0) return 0;
    const uint64_t want = (count > uint64_t(INT32_MAX) / size) ? uint64_t(INT32_MAX) : uint64_t(size) * count;
    auto* out = static_cast<uint8_t*>(dst);
    if (m_Type == eBuffer_Format_Wrap) {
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
