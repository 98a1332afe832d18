/*
 * Implements the text helpers: digit lookup over the two radix tables, a walker over the code
 * points of a NUL-terminated UTF-8 text, UTF-16 surrogate splitting and case mapping through
 * utf8proc.
 */
#include "value/js_text.h"

#include <cstring>
#include <utf8proc.h>
#include "value/utf8.h"

const char radixChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char upperRadixChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int getRadixChar(char c, int radix)
{
    // A radix above 36 is clamped to the table length, so the loop never reads past the digit
    // tables.
    if (radix > 36) radix = 36;
    for (int i = 0; i < radix; ++i) {
        if (c == radixChars[i] || c == upperRadixChars[i]) return i;
    }
    return -1;
}

bool isValidRadixChar(char c, int radix) { return getRadixChar(c, radix) >= 0; }

CCodepointIterator_UTF8::CCodepointIterator_UTF8(const char* text)
    : m_start(text != nullptr ? text : ""), m_pos(m_start), m_length(std::strlen(m_start))
{
}

int CCodepointIterator_UTF8::GetNext()
{
    // Stays at the terminating zero: a caller reading on gets 0 again, never the bytes beyond.
    return static_cast<int>(utf8_extract_char(&m_pos));
}

int CodepointToUTF16(int cp, unsigned short& first, unsigned short& second)
{
    if (cp > 0xFFFF) {
        // Example: 0x1F600 minus 0x10000 is 0xF600, whose top ten bits 0x3D give 0xD83D; its low
        // ten bits 0x200 give 0xDE00.
        first = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
        second = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    first = static_cast<unsigned short>(cp);
    return 1;
}

int utf8_tolower(int cp)
{
    // Values outside the Unicode range come back unchanged without reaching utf8proc.
    if (cp < 0 || cp > 0x10FFFF) return cp;
    return utf8proc_tolower(cp);
}

int utf8_toupper(int cp)
{
    if (cp < 0 || cp > 0x10FFFF) return cp;
    return utf8proc_toupper(cp);
}
