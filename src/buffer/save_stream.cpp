/*
 * Writes and reads the game-state save through an IBuffer's typed values. SaveWriter wraps each
 * number in an RValue, writes it with its buffer type and counts the 4-byte words. SaveReader
 * reads the same types back in the same order. After its first failure (the buffer runs short, a
 * count is too large or a value is out of range) every later read gives zero or null, and the
 * first reason is kept.
 */
#include "buffer/save_stream.h"

#include <cstring>
#include "buffer/buffer.h"
#include "platform/memory_manager.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

void WriteValue(IBuffer* buffer, eBuffer_Type type, RValue value)
{
    buffer->Write(type, &value);
}

}  // namespace

void SaveWriter::S32(int32_t v)
{
    WriteValue(m_buffer, eBuffer_S32, Int64RValue(v));
    ++m_words;
}
void SaveWriter::U32(uint32_t v)
{
    WriteValue(m_buffer, eBuffer_U32, Int64RValue(v));
    ++m_words;
}
void SaveWriter::F32(float v)
{
    WriteValue(m_buffer, eBuffer_F32, RealRValue(v));
    ++m_words;
}
void SaveWriter::F64(double v)
{
    WriteValue(m_buffer, eBuffer_F64, RealRValue(v));
    // A double fills two 4-byte words, so Words() counts it twice.
    m_words += 2;
}

// Texts are not counted in Words().
void SaveWriter::Text(const char* text)
{
    m_buffer->Write(text);
}

int64_t SaveReader::Remaining() const
{
    // The index can pass the size, so the difference is clamped to 0 rather than left negative.
    const int64_t left = int64_t(m_buffer->m_Size) - m_buffer->m_BufferIndex;
    return left > 0 ? left : 0;
}

void SaveReader::Fail(const std::string& why)
{
    // Only the first reason is recorded; later failures just keep m_ok false.
    if (m_ok) m_error = why;
    m_ok = false;
}

bool SaveReader::Read(int type, void* out)
{
    if (!m_ok) return false;
    RValue value;
    SetUndefined(&value);
    // A nonzero result means the buffer ran short; the scratch value is freed so nothing it holds
    // is leaked.
    if (m_buffer->Read(static_cast<eBuffer_Type>(type), &value) != 0) {
        FREE_RValue(&value);
        Fail("the data ends early");
        return false;
    }
    switch (type) {
    case eBuffer_S32:
        *static_cast<int32_t*>(out) = static_cast<int32_t>(INT64_RValue(&value));
        break;
    case eBuffer_U32:
        *static_cast<uint32_t*>(out) = static_cast<uint32_t>(INT64_RValue(&value));
        break;
    case eBuffer_F32:
        *static_cast<float*>(out) = static_cast<float>(REAL_RValue(&value));
        break;
    case eBuffer_F64:
        *static_cast<double*>(out) = REAL_RValue(&value);
        break;
    default:
        break;
    }
    FREE_RValue(&value);
    return true;
}

int32_t SaveReader::S32() { return Get<int32_t>(eBuffer_S32); }
uint32_t SaveReader::U32() { return Get<uint32_t>(eBuffer_U32); }
float SaveReader::F32() { return Get<float>(eBuffer_F32); }
double SaveReader::F64() { return Get<double>(eBuffer_F64); }

char* SaveReader::Text()
{
    // Once a read has failed, no more bytes are consumed.
    if (!m_ok) return nullptr;
    if (Remaining() <= 0) {
        Fail("the data ends early");
        return nullptr;
    }
    char* text = m_buffer->ReadString();
    if (text == nullptr) Fail("a text is missing");
    return text;
}

int32_t SaveReader::Count(const char* what, int minBytes)
{
    const int32_t n = S32();
    if (!m_ok) return 0;
    // The product is taken in 64 bits so it cannot overflow: n = 1000 with minBytes 8 needs 8000
    // bytes left, and a negative n always fails.
    if (n < 0 || int64_t(n) * minBytes > Remaining()) {
        Fail(std::string(what) + " count " + std::to_string(n) + " is beyond the data");
        return 0;
    }
    return n;
}

int32_t SaveReader::Ranged(const char* what, int32_t low, int32_t high)
{
    const int32_t v = S32();
    // On a range failure low is returned; if S32 itself failed, v is already 0 and is returned
    // unchecked.
    if (m_ok && (v < low || v > high)) {
        Fail(std::string(what) + " " + std::to_string(v) + " is out of range");
        return low;
    }
    return v;
}
