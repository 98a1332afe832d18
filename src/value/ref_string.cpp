/*
 * Makes and releases reference-counted string records and holds the value model's small text
 * helpers. Create copies text into memory-manager storage, CreateConst points at text the record
 * never frees, and Adopt takes over an existing block; each record starts at count 1, and dec
 * frees the text only when the not-owned bit is clear. The VXCreateString forms release the
 * value's old payload and clear its flags, while the VXSetString forms overwrite the payload
 * without releasing it.
 */
#include "value/ref_string.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "value/value_mutex.h"

namespace {
// Longer text is clamped to INT32_MAX so that the length fits the 32-bit size field and leaves the
// top bit free for the not-owned mark.
int32_t ClampedLength(const char* text)
{
    size_t n = std::strlen(text);
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

RefString* NewRecord(const char* text, int32_t size)
{
    auto* r = static_cast<RefString*>(VX_MM_ALLOC(sizeof(RefString), false));
    r->m_thing = text;
    r->m_refCount = 1;
    r->m_size = size;
    return r;
}

char* CopyText(const char* text, int32_t length)
{
    // One extra byte holds the NUL, so a length of 5 allocates 6 bytes.
    char* copy = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(length) + 1, false));
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}
}

RefString* _RefThing<char const*>::Create(const char* text)
{
    if (text == nullptr) return NewRecord(nullptr, 0);
    int32_t length = ClampedLength(text);
    return NewRecord(CopyText(text, length), length);
}

RefString* _RefThing<char const*>::CreateConst(const char* text)
{
    if (text == nullptr) return NewRecord(nullptr, 0);
    // The length is ORed with the top bit: for text of length 5, size is INT32_MIN | 5, length()
    // masks it back to 5, and owned() is false, so dec never frees the text.
    return NewRecord(text, ClampedLength(text) | NOT_OWNED);
}

RefString* _RefThing<char const*>::Adopt(char* text, int32_t length)
{
    if (text == nullptr) return NewRecord(nullptr, 0);
    // A negative length is stored as 0, and the text is still owned and freed on release.
    return NewRecord(text, length < 0 ? 0 : length);
}

void _RefThing<char const*>::dec()
{
    // Counts change on the main thread only: the lock guards the release of the text, which
    // another thread may be reading, not the count.
    if (m_refCount > 1) {
        --m_refCount;
        return;
    }
    LOCK_RVALUE_MUTEX();
    if (--m_refCount == 0) {
        // Constant text is skipped, but the record itself is freed whenever the count reaches
        // zero.
        if (m_thing && owned()) MemoryManager::Free(m_thing);
        m_thing = nullptr;
        m_size = 0;
        MemoryManager::Free(this);
    }
    UNLOCK_RVALUE_MUTEX();
}

void VXCreateString(RValue* v, const char* text)
{
    // The record is made before the release: text may be the value's own old text.
    RefString* record = RefString::Create(text);
    FREE_RValue(v);
    v->pRefString = record;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

void VXSetString(RValue* v, const char* text)
{
    // Unlike VXCreateString, the old payload and flags are left as they are, which suits a value
    // that holds nothing to release.
    v->pRefString = RefString::Create(text);
    v->kind = VALUE_STRING;
}

void VXConstString(RValue* v, const char* text)
{
    v->pRefString = RefString::CreateConst(text);
    v->kind = VALUE_STRING;
}

void VXCreateString(RValue* v, RefString* record)
{
    // One more reference first, so that a value already holding this record cannot free it.
    if (record) record->inc();
    FREE_RValue(v);
    v->pRefString = record;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

void VXSetString(RValue* v, RefString* record)
{
    // The value takes its own reference, so the caller keeps theirs.
    if (record) record->inc();
    v->pRefString = record;
    v->kind = VALUE_STRING;
}

char* VXQSL_AddString(const char* a, const char* b)
{
    // A null side gives a copy of the other, and when both are null VXStrDup returns null.
    if (a == nullptr) return VXStrDup(b);
    if (b == nullptr) return VXStrDup(a);
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    char* out = static_cast<char*>(VX_MM_ALLOC(la + lb + 1, false));
    std::memcpy(out, a, la);
    // Copying lb + 1 bytes brings b's NUL along, so out is terminated.
    std::memcpy(out + la, b, lb + 1);
    return out;
}

char* VXStrDup(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

void VXStrFree(const char* text)
{
    MemoryManager::Free(text);
}

void VXFree(const void* p)
{
    MemoryManager::Free(p);
}

void* VXAlloc(int size)
{
    // A negative size becomes a request for zero bytes.
    return VX_MM_ALLOC(size < 0 ? 0 : static_cast<size_t>(size), false);
}

void* VXRealloc(void* p, int size)
{
    return VX_MM_REALLOC(p, size < 0 ? 0 : static_cast<size_t>(size));
}

int VXstrnlen(const char* text, int max)
{
    if (text == nullptr || max <= 0) return 0;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(max));
    // With no NUL within max bytes the result is max: VXstrnlen("abc", 2) is 2, and
    // VXstrnlen("abc", 10) is 3.
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : max;
}

char* vxitoa(int value, char* out, int radix)
{
    // A radix outside 2 to 36 gives the empty string.
    if (radix < 2 || radix > 36) {
        out[0] = '\0';
        return out;
    }
    char digits[34];
    int n = 0;
    // Unsigned magnitude: the minimum int has no positive counterpart.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        unsigned d = magnitude % static_cast<unsigned>(radix);
        // Digits come out least significant first and are reversed below: -10 in radix 16 has
        // magnitude 10, gives the single digit 'a', and ends as "-a".
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char* p = out;
    if (value < 0) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    *p = '\0';
    return out;
}

void VXprintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy is kept for a second formatting pass, because args cannot be reused once vsnprintf
    // has consumed it.
    va_copy(again, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n does not count the NUL, so text of up to 1023 bytes fits the stack buffer. Nothing is
    // written when dbg_csol is null.
    if (static_cast<size_t>(n) < sizeof buffer) {
        va_end(again);
        if (dbg_csol) dbg_csol->Write(buffer);
        return;
    }
    // Longer output is kept whole rather than cut.
    char* big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big) {
        std::vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
        if (dbg_csol) dbg_csol->Write(big);
        std::free(big);
    }
    va_end(again);
}
