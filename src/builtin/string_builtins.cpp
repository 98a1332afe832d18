/*
 * Implements the string script built-ins over UTF-8 text, where positions count characters from 1
 * except in the byte functions. Each built-in reads its text with VXGetString and moves over it
 * either by characters, using SkipChars and utf8_char_size, or by bytes. Text that is built up is
 * gathered in a VXStrBuilder through AppendBytes. TakeText then hands the builder's block to the
 * result without a copy, while SetStringResult with a pointer and a length copies the bytes first.
 * Searches step from one character start to the next, so a match that begins inside a multi-byte
 * character is never found. Numeric answers go through SetRealResult.
 */
#include "builtin/string_builtins.h"

#include <climits>
#include <cstring>
#include "value/utf8.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "platform/error_raise.h"
#include "value/js_text.h"
#include "value/ref_string.h"
#include "value/str_builder.h"

void AdoptStringResult(RValue& result, char* text, int32_t length)
{
    // The result takes ownership of text, which must hold length bytes and a terminator; the old
    // value is released first.
    RefString* record = RefString::Adopt(text, length);
    FREE_RValue(&result);
    result.pRefString = record;
    result.flags = 0;
    result.kind = VALUE_STRING;
}

void SetStringResult(RValue& result, const char* text, size_t length)
{
    // One byte is kept free for the terminator; a longer text raises the error and leaves the
    // result unchanged.
    if (length > static_cast<size_t>(INT32_MAX - 1)) {
        VXError("text builder: text longer than %d bytes", INT32_MAX);
        return;
    }
    // The copy is made before the release: text may belong to result's own string.
    auto* copy = static_cast<char*>(VXAlloc(static_cast<int>(length + 1)));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    AdoptStringResult(result, copy, static_cast<int32_t>(length));
}

char* TakeText(VXStrBuilder& text, int32_t* length)
{
    char* block = text.m_pBuffer;
    *length = text.m_len;
    // A builder that never allocated hands out a new empty text, so the result never holds null.
    if (block == nullptr) return VXStrDup("");
    // Growth leaves up to half the block unused; a text that is kept is trimmed.
    const int32_t slack = text.m_capacity - (text.m_len + 1);
    // Capacity 200 with length 100 leaves slack 99, above 64 and above 12, so the block is cut to
    // 101 bytes; length 1000 with capacity 1080 leaves 79, not above 125, so the block is kept.
    if (slack > 64 && slack > text.m_len / 8) block = static_cast<char*>(VXRealloc(block, text.m_len + 1));
    // The builder is left empty so the block it handed out is no longer reachable through it.
    text.m_pBuffer = nullptr;
    text.m_capacity = 0;
    text.m_len = 0;
    return block;
}

void SetStringResult(RValue& result, VXStrBuilder& text)
{
    int32_t length = 0;
    char* block = TakeText(text, &length);
    AdoptStringResult(result, block, length);
}

void SetRealResult(RValue& result, double value)
{
    FREE_RValue(&result);
    result.val = value;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

void AppendBytes(VXStrBuilder& out, const char* text, size_t length)
{
    // An empty append returns before ensureSpace, so it never allocates.
    if (length == 0) return;
    // A length beyond what a text can hold makes the builder raise its error.
    char* at = out.ensureSpace(length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length));
    std::memcpy(at, text, length);
    out.m_len += static_cast<int32_t>(length);
    // The terminator is rewritten after each append, so the buffer is always a valid C string.
    out.m_pBuffer[out.m_len] = '\0';
}

const char* NextCharStartingWith(const char* p, const char* last, char b)
{
    // Searches p through last inclusive; p already past last, as after stepping beyond the final
    // place a match could start, finds nothing.
    if (p > last) return nullptr;
    // A byte that is no continuation byte always starts a character, so the plain byte search
    // finds exactly the character starts.
    if ((static_cast<unsigned char>(b) & 0xC0) != 0x80)
        return static_cast<const char*>(std::memchr(p, b, static_cast<size_t>(last - p) + 1));
    // A continuation byte can only be matched by stepping from one character start to the next and
    // testing each first byte.
    for (; p <= last; p += utf8_char_size(p)) {
        if (*p == b) return p;
    }
    return nullptr;
}

namespace {

// Moves p forward over up to n characters, never past the terminator; returns how many it passed.
int64_t SkipChars(const char*& p, int64_t n)
{
    int64_t passed = 0;
    // Stops at the terminator: "ab" with n 5 passes 2.
    while (passed < n && *p != '\0') {
        p += utf8_char_size(p);
        ++passed;
    }
    return passed;
}

bool Matches(const char* at, const char* sub, size_t n)
{
    // The first byte is compared before memcmp; an empty sub matches at every position.
    return n == 0 || (*at == *sub && std::memcmp(at, sub, n) == 0);
}

// Position of the first occurrence of sub at a character start from character `start` (>= 1) on.
int64_t FindForward(const char* s, const char* sub, int64_t start)
{
    const size_t m = std::strlen(s);
    const size_t n = std::strlen(sub);
    // A sub longer than the text is never found: 0.
    if (n > m) return 0;
    const char* p = s;
    // A start beyond the end leaves p at the terminator with pos at length + 1: "abc" with start
    // 10 gives pos 4.
    int64_t pos = 1 + SkipChars(p, start - 1);
    // last is the final byte at which sub still fits in the text.
    const char* last = s + (m - n);
    // An empty sub is found at the start position, clipped to length + 1.
    if (n > 0) {
        // Counting the positions on the way needs the walk; the byte search only finds the spot.
        const char* hit = p;
        while ((hit = NextCharStartingWith(hit, last, sub[0])) != nullptr && !Matches(hit, sub, n))
            hit += utf8_char_size(hit);
        if (hit == nullptr) return 0;
        // "héllo" with "l": the hit is at byte 3, and stepping over h and é raises pos from 1 to
        // 3.
        while (p < hit) {
            p += utf8_char_size(p);
            ++pos;
        }
    }
    return pos;
}

// Position of the last occurrence of sub that starts at a character position up to `limit` (>= 1,
// clipped to the last character).
int64_t FindBackward(const char* s, const char* sub, int64_t limit)
{
    const size_t m = std::strlen(s);
    const size_t n = std::strlen(sub);
    if (n > m) return 0;
    // Matches can start no later than last, so the loop stops before memcmp could read past the
    // text.
    const char* last = s + (m - n);
    int64_t found = 0;
    // The empty text has one candidate, its terminator; other texts have their characters.
    const char* p = s;
    // "abab" with "ab" finds positions 1 and 3 and answers 3; with limit 2 it answers 1.
    for (int64_t pos = 1; pos <= limit && p <= last; ++pos) {
        if (Matches(p, sub, n)) found = pos;
        // An empty text stops after its one candidate: an empty sub in "" answers 1.
        if (*p == '\0') break;
        p += utf8_char_size(p);
        // A non-empty text stops before testing its terminator: an empty sub in "ab" answers 2.
        if (*p == '\0') break;
    }
    return found;
}

// Text of count characters from p on (fewer at the end).
void SetCharsResult(RValue& result, const char* p, int64_t count)
{
    const char* end = p;
    // end stops at the terminator, so fewer than count characters come back near the end.
    SkipChars(end, count);
    SetStringResult(result, p, static_cast<size_t>(end - p));
}

template <typename Keep> void FilterChars(RValue& result, const char* s, Keep keep)
{
    VXStrBuilder out;
    for (const char* p = s; *p != '\0';) {
        const int n = utf8_char_size(p);
        // keep sees only the first byte; a multi-byte character's first byte is never an ASCII
        // letter or digit, so the helpers below drop such characters.
        if (keep(static_cast<unsigned char>(*p))) AppendBytes(out, p, static_cast<size_t>(n));
        p += n;
    }
    SetStringResult(result, out);
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

template <typename Map> void MapCase(RValue& result, const char* s, Map map)
{
    VXStrBuilder out;
    // Reserves the input's byte length; a mapped character of another byte length makes the
    // builder grow.
    out.ensureSpace(static_cast<int>(std::strlen(s)));
    for (const char* p = s; *p != '\0';) {
        const char* start = p;
        // utf8_extract_char moves p past the character it reads.
        const uint32_t c = utf8_extract_char(&p);
        const uint32_t mapped = static_cast<uint32_t>(map(static_cast<int>(c)));
        // Characters without a mapping keep their bytes, damaged sequences included.
        if (mapped == c)
            AppendBytes(out, start, static_cast<size_t>(p - start));
        else
            utf8_add_char(out, mapped);
    }
    SetStringResult(result, out);
}

void Replace(RValue& result, const char* s, const char* sub, const char* replacement, bool all)
{
    const size_t n = std::strlen(sub);
    const size_t m = std::strlen(s);
    // An empty sub, or one longer than the text, gives an unchanged copy.
    if (n == 0 || n > m) {
        SetStringResult(result, s, m);
        return;
    }
    const size_t r = std::strlen(replacement);
    VXStrBuilder out;
    // At least 256 bytes are reserved, so short texts do not need to grow.
    out.ensureSpace(static_cast<int>(m < 256 ? 256 : m));
    const char* copied = s;
    const char* last = s + (m - n);
    // Searching resumes after each replaced match, so matches never overlap: "aaa" with "aa"
    // replaced by "b" gives "ba".
    for (const char* p = s; (p = NextCharStartingWith(p, last, sub[0])) != nullptr;) {
        if (std::memcmp(p, sub, n) != 0) {
            p += utf8_char_size(p);
            continue;
        }
        AppendBytes(out, copied, static_cast<size_t>(p - copied));
        AppendBytes(out, replacement, r);
        p += n;
        copied = p;
        if (!all) break;
    }
    // Copies the text after the last replacement, or all of it when nothing matched.
    AppendBytes(out, copied, static_cast<size_t>(s + m - copied));
    SetStringResult(result, out);
}

}  // namespace

void F_Chr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const auto c = static_cast<uint32_t>(VXGetInt32(args, 0));
    char buffer[4];
    // chr(0) gives the empty text; otherwise the length is the byte count utf8_set_char returns.
    SetStringResult(result, buffer, c == 0 ? 0 : static_cast<size_t>(utf8_set_char(buffer, c)));
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Only the low 8 bits count: 321 gives byte 65, and a zero byte gives the empty text.
    const char c = static_cast<char>(VXGetInt32(args, 0) & 0xFF);
    SetStringResult(result, &c, c == 0 ? 0 : 1);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealResult(result, utf8_get_char(VXGetString(args, 0)));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRealResult(result, utf8_strlen(VXGetString(args, 0)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Counts bytes, not characters: "é" gives 2.
    SetRealResult(result, static_cast<double>(std::strlen(VXGetString(args, 0))));
}

namespace {

// The position searches: substring, text and, for the _ext forms, a start (a negative one finds
// nothing).
void Search(RValue& result, RValue* args, bool withStart, int64_t (*find)(const char*, const char*, int64_t))
{
    // The substring comes first and the text second, the reverse of string_copy and
    // string_replace.
    const char* sub = VXGetString(args, 0);
    const char* s = VXGetString(args, 1);
    // Without a start, INT64_MAX lets the last-position search look at every character; a start of
    // 0 is raised to 1 below.
    int64_t start = withStart ? VXGetInt32(args, 2) : INT64_MAX;
    if (start < 0) {
        SetRealResult(result, 0.0);
        return;
    }
    SetRealResult(result, static_cast<double>(find(s, sub, start < 1 ? 1 : start)));
}

}  // namespace

void F_StringPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The start that Search passes is ignored; the search always begins at character 1.
    Search(result, args, false, [](const char* s, const char* sub, int64_t) { return FindForward(s, sub, 1); });
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Search(result, args, true, FindForward);
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Search(result, args, false, FindBackward);
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Search(result, args, true, FindBackward);
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int32_t index = VXGetInt32(args, 1);
    const int32_t count = VXGetInt32(args, 2);
    const char* p = s;
    // An index of 1 or less skips nothing: "hello" with index 2 and count 3 gives "ell", and a
    // count of 0 or less gives "".
    SkipChars(p, static_cast<int64_t>(index) - 1);
    SetCharsResult(result, p, count);
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int32_t index = VXGetInt32(args, 1);
    const char* p = s;
    // An index past the end stops at the terminator and gives the empty text.
    SkipChars(p, static_cast<int64_t>(index) - 1);
    SetCharsResult(result, p, 1);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int64_t skip = static_cast<int64_t>(VXGetInt32(args, 1)) - 1;
    const char* p = s;
    // Position length + 1 is the terminator (0); beyond it there is nothing.
    if (skip > 0 && SkipChars(p, skip) < skip) {
        SetRealResult(result, -1.0);
        return;
    }
    SetRealResult(result, utf8_get_char(p));
}

int VXQSL_StringByteAt(const char* text, int index)
{
    const size_t length = std::strlen(text);
    // The index is clamped to 1..length: "abc" at 0 gives 97 and at 9 gives 99; the empty text
    // gives 0.
    if (length == 0) return 0;
    size_t at = index < 1 ? 1 : static_cast<size_t>(index);
    if (at > length) at = length;
    return static_cast<unsigned char>(text[at - 1]);
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    SetRealResult(result, VXQSL_StringByteAt(s, VXGetInt32(args, 1)));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int32_t index = VXGetInt32(args, 1);
    const int32_t value = VXGetInt32(args, 2);
    const size_t length = std::strlen(s);
    // Positions count bytes; outside 1..length the error is raised and the result stays as it was.
    if (index < 1 || static_cast<size_t>(index) > length) {
        VXError("string_set_byte_at : index beyond end of string");
        return;
    }
    // The copy is made before the write, so the caller's text is not changed.
    SetStringResult(result, s, length);
    // The new text is result's own until it is returned.
    auto* text = const_cast<char*>(result.pRefString->m_thing);
    text[index - 1] = static_cast<char>(value & 0xFF);
    // A zero byte ends the text there.
    if (text[index - 1] == '\0') result.pRefString->m_size = index - 1;
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int32_t index = VXGetInt32(args, 1);
    const int32_t count = VXGetInt32(args, 2);
    const size_t m = std::strlen(s);
    const char* from = s;
    // The text comes back unchanged when index or count is 0 or less, or when index lies past the
    // last character, length + 1 included.
    if (index <= 0 || count <= 0 || SkipChars(from, index - 1) < index - 1 || *from == '\0') {
        SetStringResult(result, s, m);
        return;
    }
    const char* to = from;
    // A count that runs past the end deletes up to the end.
    SkipChars(to, count);
    VXStrBuilder out;
    AppendBytes(out, s, static_cast<size_t>(from - s));
    AppendBytes(out, to, static_cast<size_t>(s + m - to));
    SetStringResult(result, out);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* sub = VXGetString(args, 0);
    const char* s = VXGetString(args, 1);
    const int32_t index = VXGetInt32(args, 2);
    const char* at = s;
    // An index of 1 or less inserts at the front; one past the end appends.
    SkipChars(at, static_cast<int64_t>(index) - 1);
    VXStrBuilder out;
    AppendBytes(out, s, static_cast<size_t>(at - s));
    AppendBytes(out, sub, std::strlen(sub));
    AppendBytes(out, at, std::strlen(at));
    SetStringResult(result, out);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const int32_t count = VXGetInt32(args, 1);
    const size_t n = std::strlen(s);
    VXStrBuilder out;
    // A count of 0 or less, or an empty text, gives the empty text.
    if (count > 0 && n > 0) {
        const uint64_t total = static_cast<uint64_t>(n) * static_cast<uint64_t>(count);
        // One reservation of the whole text: an impossible length is refused before any copy.
        out.ensureSpace(total >= INT32_MAX ? INT32_MAX : static_cast<int>(total));
        for (int32_t i = 0; i < count; ++i) AppendBytes(out, s, n);
    }
    SetStringResult(result, out);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MapCase(result, VXGetString(args, 0), utf8_tolower);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MapCase(result, VXGetString(args, 0), utf8_toupper);
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FilterChars(result, VXGetString(args, 0), IsAsciiLetter);
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FilterChars(result, VXGetString(args, 0), IsAsciiDigit);
}

void F_StringLettersdigits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Keeps ASCII letters and digits in one pass.
    FilterChars(result, VXGetString(args, 0), [](unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); });
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const char* sub = VXGetString(args, 1);
    Replace(result, s, sub, VXGetString(args, 2), false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const char* sub = VXGetString(args, 1);
    Replace(result, s, sub, VXGetString(args, 2), true);
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* sub = VXGetString(args, 0);
    const char* s = VXGetString(args, 1);
    const size_t n = std::strlen(sub);
    const size_t m = std::strlen(s);
    int64_t count = 0;
    if (n == 0) {
        const char* p = s;
        // An empty substring counts characters: "héllo" gives 5.
        count = SkipChars(p, INT64_MAX);
    } else if (n <= m) {
        const char* last = s + (m - n);
        // Counting steps one character after a match, so overlaps count: "aa" in "aaa" gives 2.
        for (const char* p = s; (p = NextCharStartingWith(p, last, sub[0])) != nullptr; p += utf8_char_size(p))
            count += std::memcmp(p, sub, n) == 0;
    }
    SetRealResult(result, static_cast<double>(count));
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    VXStrBuilder out;
    bool afterBackslash = false;
    for (const char* p = s; *p != '\0';) {
        const int n = utf8_char_size(p);
        // '#' becomes "\r\n", but after a backslash it stays '#' and the backslash is dropped:
        // "a\#b#c" gives "a#b", CR LF, "c".
        if (*p == '#') {
            if (afterBackslash) {
                // The backslash is one byte, so shortening the length removes it and the append
                // writes over it.
                --out.m_len;
                AppendBytes(out, "#", 1);
            } else {
                AppendBytes(out, "\r\n", 2);
            }
            afterBackslash = false;
        } else {
            AppendBytes(out, p, static_cast<size_t>(n));
            afterBackslash = *p == '\\';
        }
        p += n;
    }
    SetStringResult(result, out);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const char* prefix = VXGetString(args, 1);
    const size_t n = std::strlen(prefix);
    // strncmp stops at either terminator, so a prefix longer than the text fails; an empty prefix
    // is always true.
    SetResultBool(result, std::strncmp(s, prefix, n) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* s = VXGetString(args, 0);
    const char* suffix = VXGetString(args, 1);
    const size_t m = std::strlen(s);
    const size_t n = std::strlen(suffix);
    // n <= m keeps s + m - n inside the text; an empty suffix is always true.
    SetResultBool(result, n <= m && std::memcmp(s + m - n, suffix, n) == 0);
}
