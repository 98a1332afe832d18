#include "value/struct_convert.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utf8proc.h>
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// The NaN of a failed text-to-number reading: every bit set but the sign.
const double kParseNaN = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});

// Decodes the code point at p and moves p past it. A malformed sequence gives -1 and moves
// past its lead byte only; a NUL is never a continuation byte, so decoding stops at the end.
int DecodeUTF8(const unsigned char*& p)
{
    const unsigned lead = *p;
    int length;
    int cp;
    if (lead < 0x80) {
        ++p;
        return static_cast<int>(lead);
    }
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
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned c = p[i];
        if ((c & 0xC0) != 0x80) {
            ++p;
            return -1;
        }
        cp = (cp << 6) | static_cast<int>(c & 0x3F);
    }
    p += length;
    return cp;
}

const char* SkipWhiteSpace(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        const unsigned char* next = p;
        const int cp = DecodeUTF8(next);
        if (cp <= 0 || !JS_IsWhiteSpace(cp)) break;
        p = next;
    }
    return reinterpret_cast<const char*>(p);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void SetReal(RValue& out, double d)
{
    out.kind = VALUE_REAL;
    out.val = d;
}

void StringToNumber(RValue& out, const char* text, bool wantInt64)
{
    out.kind = VALUE_REAL;
    if (text == nullptr || *text == '\0') {
        SetReal(out, 0.0);
        return;
    }
    const char* s = SkipWhiteSpace(text);
    if (*s == '\0') {
        SetReal(out, 0.0);
        return;
    }

    const double inf = std::numeric_limits<double>::infinity();
    char* end = nullptr;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* h = s + 2;
        if (HexDigit(*h) < 0) {
            SetReal(out, kParseNaN);
            return;
        }
        uint64_t acc = 0;
        for (int digit; (digit = HexDigit(*h)) >= 0; ++h)
            acc = acc * 16 + static_cast<uint64_t>(digit);
        if (acc <= static_cast<uint64_t>(INT32_MAX) && !wantInt64) {
            SetReal(out, static_cast<double>(acc));
        } else {
            out.kind = VALUE_INT64;
            out.v64 = static_cast<int64_t>(acc);
        }
        end = const_cast<char*>(h);
    } else if (s[0] == '+' && std::strncmp(s, "+Infinity", 9) == 0) {
        SetReal(out, inf);
        end = const_cast<char*>(s + 9);
    } else if (s[0] == '-' && std::strncmp(s, "-Infinity", 9) == 0) {
        SetReal(out, -inf);
        end = const_cast<char*>(s + 9);
    } else if (std::strncmp(s, "Infinity", 8) == 0) {
        SetReal(out, inf);
        end = const_cast<char*>(s + 8);
    } else if (s[0] == '+' || s[0] == '-' || s[0] == '.' || (s[0] >= '0' && s[0] <= '9')) {
        SetReal(out, vx_strtod(s, &end));
    } else {
        SetReal(out, kParseNaN);
        return;
    }

    if (*SkipWhiteSpace(end) != '\0') SetReal(out, kParseNaN);
}

} // namespace

bool JS_IsWhiteSpace(int cp)
{
    if ((cp >= 9 && cp <= 13) || cp == 32 || cp == 0xA0 || cp == 0x2028) return true;
    if (cp < 0xA1 || cp > 0x10FFFF) return false;
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_MC:
        return true;
    default:
        return false;
    }
}

int F_JS_ToNumber(RValue& out, RValue& v, bool wantInt64)
{
    switch (v.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        SetReal(out, v.val);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        SetReal(out, static_cast<double>(v.v32));
        return 0;
    case VALUE_INT64:
        SetReal(out, static_cast<double>(v.v64));
        return 0;
    case VALUE_NULL:
        SetReal(out, 0.0);
        return 0;
    case VALUE_UNDEFINED:
        SetReal(out, 0.0);
        out.flags = 0;
        return 0;
    case VALUE_STRING:
        StringToNumber(out, StringText(&v), wantInt64);
        return 0;
    case VALUE_OBJECT: {
        RValue primitive;
        SetUnset(&primitive);
        int status = F_JS_Object_DefaultValue(v.pObj, primitive, 0);
        if (status == 0) status = F_JS_ToNumber(out, primitive, false);
        FREE_RValue(&primitive);
        return status;
    }
    default:
        return 0;
    }
}

int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue& out, int hint)
{
    bool numberHint;
    if (hint == 0 || hint == 7 || hint == 10) numberHint = true;
    else if (hint == 1) numberHint = false;
    else numberHint = !(obj && obj->m_class && std::strcmp(obj->m_class, "Date") == 0);

    // Objects have no property lookup here yet, so neither valueOf nor toString is ever found.
    if (numberHint) {
        SetReal(out, std::numeric_limits<double>::quiet_NaN());
        return 0;
    }
    return 1;
}
