/*
 * Grows and fills the two text builders. VXStrBuilder grows by allocating a larger memory-manager
 * block and copying the text into it, and it appends a value by formatting it into a temporary
 * 256-byte block first. VXStrBuilderVX grows its C-heap block with realloc and formats printf text
 * in place, retrying with more room until the output fits. Both keep the text NUL-terminated and
 * throw bad_alloc past INT32_MAX bytes.
 */
#include "value/str_builder.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "platform/error_raise.h"
#include "value/conversions.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace {
int32_t CheckedCapacity(int64_t wanted, int64_t needed)
{
    // needed counts the NUL, so text of INT32_MAX bytes already fails, while a wanted size above
    // the limit is clamped as long as needed still fits.
    if (needed > INT32_MAX) {
        VXError("text builder: text longer than %d bytes", INT32_MAX);
        throw std::bad_alloc();
    }
    return static_cast<int32_t>(wanted > INT32_MAX ? INT32_MAX : wanted);
}
}

VXStrBuilder::~VXStrBuilder()
{
    if (m_pBuffer) VXFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_capacity = 0;
    m_len = 0;
}

char* VXStrBuilder::ensureSpace(int n)
{
    if (n < 0) n = 0;
    if (static_cast<int64_t>(m_capacity) - m_len - 1 >= n) return m_pBuffer + m_len;
    int64_t used = static_cast<int64_t>(m_len) + n;
    // Example: at capacity 16 with length 15 and n = 20, used is 35, and 24 is below that, so the
    // new capacity is 52.
    int64_t capacity = (m_capacity == 0 ? static_cast<int64_t>(n) : m_capacity) * 3 / 2;
    if (capacity < used) capacity = used * 3 / 2;
    // The text's NUL needs a byte too; half again of a tiny size may not leave one.
    if (capacity < used + 1) capacity = used + 1;
    int32_t newCapacity = CheckedCapacity(capacity, used + 1);
    char* block = static_cast<char*>(VXAlloc(newCapacity));
    if (m_pBuffer) {
        // The copy includes the text's NUL; when the length is not below the old capacity, only
        // the old capacity's bytes are copied.
        std::memcpy(block, m_pBuffer, static_cast<size_t>(m_len < m_capacity ? m_len + 1 : m_capacity));
        VXFree(m_pBuffer);
    } else {
        // A first buffer starts as the empty string, so c_str and later appends see terminated
        // text.
        block[0] = '\0';
    }
    m_pBuffer = block;
    m_capacity = newCapacity;
    return m_pBuffer + m_len;
}

VXStrBuilder& VXStrBuilder::operator<<(const VXRValue& value)
{
    struct TempBlock {
        char* block;
        int capacity = 256;
        TempBlock() : block(static_cast<char*>(VXAlloc(256))) { block[0] = '\0'; }
        ~TempBlock() { VXFree(block); }
    } temp;
    char* cursor = temp.block;
    // STRING_RValue receives the addresses of the block and its capacity, so it can move to a
    // larger block; the length is measured from whichever block holds the text afterwards.
    STRING_RValue(&cursor, &temp.block, &temp.capacity, &value);
    int len = static_cast<int>(cursor - temp.block);
    // len + 1 bytes are requested so that the NUL written below fits.
    char* out = ensureSpace(len + 1);
    std::memcpy(out, temp.block, static_cast<size_t>(len));
    out[len] = '\0';
    m_len += len;
    return *this;
}

namespace {
void GrowVX(VXStrBuilderVX& b, int64_t capacity, int64_t needed)
{
    int32_t newCapacity = CheckedCapacity(capacity, needed);
    // realloc keeps the existing bytes; if it fails, the old block stays in place and an exception
    // is thrown.
    char* block = static_cast<char*>(std::realloc(b.m_pBuffer, static_cast<size_t>(newCapacity)));
    if (block == nullptr) throw std::bad_alloc();
    b.m_pBuffer = block;
    b.m_capacity = newCapacity;
}
}

void VXStrBuilderVX::AddFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AddVarArgs(format, args);
    va_end(args);
}

void VXStrBuilderVX::AddVarArgs(const char* format, va_list args)
{
    int64_t formatLength = static_cast<int64_t>(std::strlen(format));
    // Room for at least 16 bytes, or the format's length if longer, is made before the first
    // attempt.
    int64_t hint = formatLength < 16 ? 16 : formatLength;
    if (static_cast<int64_t>(m_capacity) - m_len - 1 < hint) {
        int64_t capacity = (m_capacity == 0 ? hint : m_capacity) * 3 / 2;
        if (capacity < m_len + hint) capacity = (m_len + hint) * 3 / 2;
        GrowVX(*this, capacity, m_len + hint + 1);
    }
    m_pBuffer[m_len] = '\0';

    for (;;) {
        int64_t space = static_cast<int64_t>(m_capacity) - m_len - 1;
        va_list attempt;
        // Each attempt gets a fresh copy of the list, since vsnprintf consumes the one it is
        // given.
        va_copy(attempt, args);
        int n = std::vsnprintf(m_pBuffer + m_len, static_cast<size_t>(space), format, attempt);
        va_end(attempt);
        if (n < 0) {
            // An encoding error: more room would not help.
            m_pBuffer[m_len] = '\0';
            return;
        }
        // n does not count the NUL, and n equal to space means the last character was cut, so only
        // n below space is a complete write.
        if (n < space) {
            m_len += n;
            m_pBuffer[m_len] = '\0';
            return;
        }
        // Example: a 10-byte format at capacity 64 and length 20 gives step 48; 96 is below 64 +
        // 48 + 20 = 132, so the new capacity is 198.
        int64_t step = formatLength < 33 ? 48 : formatLength * 3 / 2;
        int64_t capacity = (m_capacity == 0 ? step : m_capacity) * 3 / 2;
        if (capacity < m_capacity + step + m_len) capacity = (m_capacity + step + m_len) * 3 / 2;
        GrowVX(*this, capacity, static_cast<int64_t>(m_len) + n + 2);
    }
}
