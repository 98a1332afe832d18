// Text and character helpers of the struct model: UTF-8 code point walks, UTF-16 surrogate pairs,
// radix digits and Unicode case mapping.
#pragma once

#include <cstddef>

extern const char radixChars[];
extern const char upperRadixChars[];

// The value of c as a digit of radix (either case), or -1.
int getRadixChar(char c, int radix);
bool isValidRadixChar(char c, int radix);

// Walks the code points of a NUL-terminated UTF-8 text (decoded as utf8_extract_char does).
class CCodepointIterator_UTF8 {
public:
    explicit CCodepointIterator_UTF8(const char* text);
    // The next code point; 0 at the end of the text, and again on every later call.
    int GetNext();
    void Reset() { m_pos = m_start; }

    const char* m_start;
    const char* m_pos;
    size_t m_length;
};

// UTF-16 units of cp: 2 (a surrogate pair) above 0xFFFF, else 1 with first = cp.
int CodepointToUTF16(int cp, unsigned short& first, unsigned short& second);

// Simple case mappings of the Unicode tables; cp itself when there is none.
int utf8_tolower(int cp);
int utf8_toupper(int cp);
