#include "value/js_text.h"

#include <cstring>
#include <utf8proc.h>

const char radixChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char upperRadixChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int getRadixChar(char c, int radix)
{
    if (radix > 36) radix = 36;
    for (int i = 0; i < radix; ++i) {
        if (c == radixChars[i] || c == upperRadixChars[i]) return i;
    }
    return -1;
}

bool isValidRadixChar(char c, int radix) { return getRadixChar(c, radix) >= 0; }

int DecodeUTF8Codepoint(const unsigned char*& p, size_t available)
{
    constexpr int kReplacement = 0xFFFD;
    if (available == 0) return 0;
    const unsigned lead = *p;
    if (lead < 0x80) {
        ++p;
        return static_cast<int>(lead);
    }
    size_t length;
    int cp;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        cp = static_cast<int>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = static_cast<int>(lead & 0x0F);
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        cp = static_cast<int>(lead & 0x07);
    } else {
        ++p;
        return kReplacement;
    }
    if (length > available) {
        ++p;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned c = p[i];
        if ((c & 0xC0) != 0x80) {
            ++p;
            return kReplacement;
        }
        cp = (cp << 6) | static_cast<int>(c & 0x3F);
    }
    p += length;
    return cp;
}

CCodepointIterator_UTF8::CCodepointIterator_UTF8(const char* text)
    : m_start(text != nullptr ? text : ""), m_pos(m_start), m_length(std::strlen(m_start))
{
}

int CCodepointIterator_UTF8::GetNext()
{
    const size_t used = static_cast<size_t>(m_pos - m_start);
    // Stays at the terminating zero: a caller reading on gets 0 again, never the bytes beyond.
    if (used >= m_length) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_pos);
    const int cp = DecodeUTF8Codepoint(p, m_length - used);
    m_pos = reinterpret_cast<const char*>(p);
    return cp;
}

int CodepointToUTF16(int cp, unsigned short& first, unsigned short& second)
{
    if (cp > 0xFFFF) {
        first = static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
        second = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    first = static_cast<unsigned short>(cp);
    return 1;
}

int utf8_tolower(int cp)
{
    if (cp < 0 || cp > 0x10FFFF) return cp;
    return utf8proc_tolower(cp);
}

int utf8_toupper(int cp)
{
    if (cp < 0 || cp > 0x10FFFF) return cp;
    return utf8proc_toupper(cp);
}
