// The runner's UTF-8 primitives: the one definition of "character" for all zero-terminated text.
//
// A character starts at a lead byte: below 0x80 one byte, 0xC0-0xDF two, 0xE0-0xEF three,
// 0xF0-0xF7 four. A sequence whose following bytes are not all continuation bytes (10xxxxxx), a
// stray continuation byte and 0xF8-0xFF are one-byte characters that decode as U+FFFD. Because the
// terminating zero is no continuation byte, no walk ever reads past it. Overlong forms and
// surrogates are not refused.
#pragma once

#include <cstddef>
#include <cstdint>

class VXStrBuilder;

constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

// Byte length of the character at s (the terminator is one byte).
inline int utf8_char_size(const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned b = p[0];
    if (b < 0x80) return 1;
    int n;
    if (b >= 0xC0 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3;
    else if (b >= 0xF0 && b <= 0xF7)
        n = 4;
    else
        return 1;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 1;
    }
    return n;
}

// Bytes the encoding of c takes: 1 below 0x80, 2 below 0x800, 3 below 0x10000, else 4.
inline int utf8_char_size(uint32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Decodes the character at *cursor and moves the cursor past it; 0 (no move) at the terminator.
uint32_t utf8_extract_char(const char** cursor);
// Decodes the character at text.
uint32_t utf8_get_char(const char* text);
// Moves the cursor past the character at it and returns the new position.
const char* utf8_next_char(const char** cursor);
// Appends the encoding of c to the builder.
void utf8_add_char(VXStrBuilder& builder, uint32_t c);
// Encodes c into buffer (room for 4 bytes, no terminator written); returns the byte count. Bits
// above bit 20 are dropped.
int utf8_set_char(char* buffer, uint32_t c);

// Characters of text, counted as the bytes that are not continuation bytes.
int utf8_strlen(const char* text);
// Characters in the first `bytes` bytes of text (no terminator needed).
int64_t utf8_count(const char* text, size_t bytes);
void utf8_strcpy(char* destination, const char* text);

// Code point by code point until the first unequal pair or a's terminator: the difference of
// that last pair.
int utf8_strcmp(const char* a, const char* b);
// As utf8_strcmp, a pair being equal when both lower-case to the same code point.
int utf8_stricmp(const char* a, const char* b);
// As utf8_strcmp over at most n pairs; the first pair is compared even for n <= 0.
int utf8_strncmp(const char* a, const char* b, int n);
// The first character start of haystack where needle begins; null for none and for an empty
// needle or haystack.
const char* utf8_strstr(const char* haystack, const char* needle);
// The last character of text equal to c1 or c2; the terminator counts when either is 0.
const char* utf8_strrchr(const char* text, uint32_t c1, uint32_t c2);
// True when the character at text is white space (the trims' set).
bool utf8_is_space(const char* text);
bool utf8_is_space(uint32_t c);

// 32-bit units before the first zero unit.
size_t vxwcslen(const uint32_t* text);
