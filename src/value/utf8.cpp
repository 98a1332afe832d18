/*
 * Decodes, encodes, counts, compares and searches zero-terminated UTF-8 text. The decoding and
 * stepping functions take each character boundary from the header's utf8_char_size, so a malformed
 * byte is consumed alone and decodes as U+FFFD. utf8_extract_char is the one decoder:
 * utf8_get_char, utf8_strrchr and the comparison template all step through it, and utf8_strstr
 * pairs utf8_next_char with utf8_strncmp. utf8_count works on byte spans that need no terminator,
 * and no function keeps shared state.
 */
#include "value/utf8.h"

#include <cstring>
#include "value/js_text.h"
#include "value/str_builder.h"

uint32_t utf8_extract_char(const char** cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    const uint32_t b = p[0];
    // ASCII needs no size lookup; the terminator returns 0 without moving the cursor, so repeated
    // calls at the end keep returning 0.
    if (b < 0x80) {
        if (b != 0) ++*cursor;
        return b;
    }
    // For a bad lead byte or a broken sequence utf8_char_size gives 1, which falls to the default
    // case: one byte consumed, U+FFFD returned.
    const int n = utf8_char_size(*cursor);
    *cursor += n;
    switch (n) {
    case 2:
        // Example: C3 A9 gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9.
        return ((b & 0x1F) << 6) | (p[1] & 0x3Fu);
    case 3:
        return ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    case 4:
        return ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    default:
        return UTF8_REPLACEMENT;
    }
}

uint32_t utf8_get_char(const char* text)
{
    // The cursor is a copy of text, so the caller's pointer does not move.
    return utf8_extract_char(&text);
}

const char* utf8_next_char(const char** cursor)
{
    if (**cursor != '\0') *cursor += utf8_char_size(*cursor);
    return *cursor;
}

int utf8_set_char(char* buffer, uint32_t c)
{
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // Example: 0x20AC gives E2 82 AC, from 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C.
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

void utf8_add_char(VXStrBuilder& builder, uint32_t c)
{
    char* out = builder.ensureSpace(4);
    const int n = utf8_set_char(out, c);
    // A zero follows the character, but m_len grows only by n, so the next append overwrites it.
    out[n] = '\0';
    builder.m_len += n;
}

int64_t utf8_count(const char* text, size_t bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kLow16 = 0x00FF00FF00FF00FFull;
    const char* p = text;
    const char* end = text + bytes;
    int64_t continuation = 0;
    // Whole words: each lane of the accumulator counts the continuation bytes (10xxxxxx) of its
    // byte position, for at most 255 words before the lanes are summed.
    while (end - p >= 8) {
        uint64_t lanes = 0;
        // Stopping at 255 words keeps each byte lane at most 255, so no lane carries into its
        // neighbour.
        for (int k = 0; k < 255 && end - p >= 8; ++k, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Bit 7 shifted down and the inverted bit 6 shifted down meet at bit 0 of each lane;
            // kOnes clears bits slid in from the next byte, leaving 1 only for 10xxxxxx.
            lanes += (w >> 7) & (~w >> 6) & kOnes;
        }
        // Adjacent lanes add into 16-bit lanes of at most 510; the multiply sums the four of them
        // into the top 16 bits, at most 2040, which the shift extracts.
        const uint64_t pairs = (lanes & kLow16) + ((lanes >> 8) & kLow16);
        continuation += static_cast<int64_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; p < end; ++p) continuation += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
    // Example: C3 A9 41 is 3 bytes with 1 continuation byte, so 2 characters.
    return static_cast<int64_t>(bytes) - continuation;
}

int utf8_strlen(const char* text)
{
    return static_cast<int>(utf8_count(text, std::strlen(text)));
}

void utf8_strcpy(char* destination, const char* text)
{
    // The terminator is copied too, so destination needs strlen(text) + 1 bytes.
    std::memcpy(destination, text, std::strlen(text) + 1);
}

namespace {

// The comparison of utf8_strcmp and its kin: at most n pairs (n <= 0 still compares one), pairs
// equal when same() says so, stopping after a's terminator.
template <typename Same> int Compare(const char* a, const char* b, int64_t n, Same same)
{
    for (int64_t i = 1;; ++i) {
        const uint32_t ca = utf8_extract_char(&a);
        const uint32_t cb = utf8_extract_char(&b);
        // The result is the raw difference of the last pair read, even for utf8_stricmp: "ab"
        // against "ac" gives 98 - 99 = -1, and "a" against "ab" stops at a's terminator with 0 -
        // 98 = -98.
        if (ca == 0 || !same(ca, cb) || i >= n) return static_cast<int>(ca - cb);
    }
}

}  // namespace

int utf8_strcmp(const char* a, const char* b)
{
    return Compare(a, b, INT64_MAX, [](uint32_t x, uint32_t y) { return x == y; });
}

int utf8_stricmp(const char* a, const char* b)
{
    return Compare(a, b, INT64_MAX, [](uint32_t x, uint32_t y) {
        return x == y || utf8_tolower(static_cast<int>(x)) == utf8_tolower(static_cast<int>(y));
    });
}

int utf8_strncmp(const char* a, const char* b, int n)
{
    return Compare(a, b, n, [](uint32_t x, uint32_t y) { return x == y; });
}

const char* utf8_strstr(const char* haystack, const char* needle)
{
    if (*needle == '\0') return nullptr;
    // The count is in characters, since utf8_strncmp counts pairs: needle "éb" is 3 bytes but n =
    // 2.
    const int n = utf8_strlen(needle);
    for (const char* p = haystack; *p != '\0'; utf8_next_char(&p)) {
        // The comparison stops at the haystack's terminator, so a needle running past the end
        // gives a nonzero result.
        if (utf8_strncmp(p, needle, n) == 0) return p;
    }
    return nullptr;
}

const char* utf8_strrchr(const char* text, uint32_t c1, uint32_t c2)
{
    // A forward walk finds the same last match as a backward one, and needs no backward decoding
    // of damaged sequences.
    const char* last = nullptr;
    for (const char* p = text;;) {
        const char* start = p;
        const uint32_t c = utf8_extract_char(&p);
        // Tested before the terminator check, so passing 0 as c1 or c2 returns the terminator's
        // position.
        if (c == c1 || c == c2) last = start;
        if (c == 0) return last;
    }
}

bool utf8_is_space(uint32_t c)
{
    switch (c) {
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 32:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // Besides the listed code points, the 14 code points 0x2000 through 0x200D count as space.
        return c >= 0x2000 && c <= 0x200D;
    }
}

bool utf8_is_space(const char* text)
{
    return utf8_is_space(utf8_get_char(text));
}

size_t vxwcslen(const uint32_t* text)
{
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}
