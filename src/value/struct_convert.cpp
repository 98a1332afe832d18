/*
 * Implements the script language's type conversions and comparisons on RValues, after the
 * ECMAScript abstract operations ToNumber, ToString, ToPrimitive, ==, === and <. Number, string
 * and boolean kinds convert directly. Objects go through F_JS_Object_DefaultValue, which calls
 * valueOf or toString on the object and accepts only a primitive result, and the converters then
 * recurse on that primitive. Most functions return a status: 0 is success, and callers pass any
 * nonzero status up. Instances can become numbers through a reader installed with
 * StructConvert_SetInstanceIdReader.
 */
#include "value/struct_convert.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utf8proc.h>
#include "value/utf8.h"
#include "platform/error_raise.h"
#include "value/conversions.h"
#include "value/js_text.h"
#include "value/method_call.h"
#include "value/struct_property.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// Set from outside by StructConvert_SetInstanceIdReader; while it is null, F_JS_ToNumber converts
// instances like any other object.
InstanceIdReader g_instanceIdReader = nullptr;

// The NaN of a failed text-to-number reading: every bit set but the sign.
const double kParseNaN = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});

// Decodes one UTF-8 code point at a time and returns a pointer to the first byte of the first
// non-space code point.
const char* SkipWhiteSpace(const char* text)
{
    for (;;) {
        const char* next = text;
        const uint32_t cp = utf8_extract_char(&next);
        // Code point 0 ends the text, so an all-space string gives a pointer to its terminator.
        if (cp == 0 || !JS_IsWhiteSpace(static_cast<int>(cp))) return text;
        text = next;
    }
}

// Returns the digit's value, or -1, which ends the hex loop.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Overwrites kind and value without freeing what out held.
void SetReal(RValue& out, double d)
{
    out.kind = VALUE_REAL;
    out.val = d;
}

// Empty or all-white-space text is 0. Otherwise exactly one numeric form is read, and anything
// after it but trailing white space gives NaN.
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
        // At least one hex digit must follow the prefix, so "0x" alone is NaN.
        if (HexDigit(*h) < 0) {
            SetReal(out, kParseNaN);
            return;
        }
        uint64_t acc = 0;
        // Unsigned 64-bit arithmetic: past 16 hex digits the value wraps modulo 2^64.
        for (int digit; (digit = HexDigit(*h)) >= 0; ++h)
            acc = acc * 16 + static_cast<uint64_t>(digit);
        // Example: "0x7FFFFFFF" (2147483647) fits and becomes a real; "0x80000000" becomes INT64
        // 2147483648; with wantInt64 every hex value becomes INT64.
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
        // end is left where vx_strtod stopped reading.
        SetReal(out, vx_strtod(s, &end));
    } else {
        SetReal(out, kParseNaN);
        return;
    }

    // Example: " 12 " gives 12; "12px" gives NaN because "px" follows the number.
    if (*SkipWhiteSpace(end) != '\0') SetReal(out, kParseNaN);
}

} // namespace

// Returns the previous reader so the caller can put it back.
InstanceIdReader StructConvert_SetInstanceIdReader(InstanceIdReader reader)
{
    const InstanceIdReader previous = g_instanceIdReader;
    g_instanceIdReader = reader;
    return previous;
}

bool JS_IsWhiteSpace(int cp)
{
    // Tab to carriage return, space, no-break space and the line separator match directly; from
    // 0xA1 upward the Unicode category decides.
    if ((cp >= 9 && cp <= 13) || cp == 32 || cp == 0xA0 || cp == 0x2028) return true;
    if (cp < 0xA1 || cp > 0x10FFFF) return false;
    // Besides the separators, the control, format, surrogate, private-use and spacing-mark
    // categories also count as white space here.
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
        // A boolean is stored as a real, and that stored real is copied directly.
        SetReal(out, v.val);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        // References convert through their 32-bit payload.
        SetReal(out, static_cast<double>(v.v32));
        return 0;
    case VALUE_INT64:
        SetReal(out, static_cast<double>(v.v64));
        return 0;
    case VALUE_NULL:
        SetReal(out, 0.0);
        return 0;
    case VALUE_UNDEFINED:
        // Undefined gives 0 here, not NaN, and the flags of out are cleared as well.
        SetReal(out, 0.0);
        out.flags = 0;
        return 0;
    case VALUE_STRING:
        StringToNumber(out, StringText(&v), wantInt64);
        return 0;
    case VALUE_OBJECT: {
        // A null object pointer gives NaN.
        if (v.pObj == nullptr) {
            SetReal(out, kParseNaN);
            return 0;
        }
        // An instance becomes its id through the reader, without calling any script.
        if (v.pObj->m_kind == OBJECT_KIND_INSTANCE && g_instanceIdReader != nullptr) {
            SetReal(out, static_cast<double>(g_instanceIdReader(v.pObj)));
            return 0;
        }
        HeldRValue primitive;
        // Other objects are made primitive with hint 0 and the primitive is converted again. A
        // failing status is returned with out left as it was.
        int status = F_JS_Object_DefaultValue(v.pObj, primitive.value, 0);
        if (status == 0) status = F_JS_ToNumber(out, primitive.value, false);
        return status;
    }
    default:
        // Other kinds return 0 and leave out as it was.
        return 0;
    }
}


namespace {

// References count as numbers throughout this file.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_REF; }

bool IsPrimitiveKind(uint32_t k)
{
    return IsNumberKind(k) || k == VALUE_STRING || k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_BOOL;
}

// Booleans join the numbers here, so === compares a boolean and a number by value.
bool InStrictNumericSet(uint32_t k) { return IsNumberKind(k) || k == VALUE_BOOL; }

// A number kind as a real: integer kinds by their integer value.
double NumberOf(const RValue& v)
{
    switch (KIND_RValue(&v)) {
    case VALUE_INT32:
    case VALUE_REF: return static_cast<double>(v.v32);
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return v.val;
    }
}

// A missing text counts as empty, so a null string equals "".
bool SameText(const RValue& a, const RValue& b)
{
    const char* x = StringText(&a);
    const char* y = StringText(&b);
    return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
}

// Copies before freeing out, so v may be out itself or a value held inside it.
void CopyInto(RValue& out, const RValue& v)
{
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, &v);
    FREE_RValue(&out);
    out = copy;
}

// Ownership passes to out and v is left undefined, so the value is freed only once.
void MoveInto(RValue& out, RValue& v)
{
    FREE_RValue(&out);
    out = v;
    SetUndefined(&v);
}

// [[Get]] of a conversion method, and whether it can be called. Kinds outside the struct model
// are a script error first.
bool GetCallable(VXObjectBase* obj, const char* name, HeldRValue& f)
{
    F_JS_Object_Get(obj, &f.value, name);
    const uint32_t kind = KIND_RValue(&f.value);
    // Unset means there is no such property; it becomes undefined and counts as not callable.
    if (kind == VALUE_UNSET) {
        SetUndefined(&f.value);
        return false;
    }
    return JS_IsCallable(f.value);
}

// Calls a conversion method on obj; true with out set when it gives a primitive.
bool CallForPrimitive(VXObjectBase* obj, RValue& f, RValue& out)
{
    HeldRValue result;
    // Called with obj as self and no arguments. A non-primitive result is released with the held
    // value, and out is left untouched.
    Call_RValue(obj, &result.value, &f, 0, nullptr);
    if (!IsPrimitiveKind(KIND_RValue(&result.value))) return false;
    MoveInto(out, result.value);
    return true;
}

void NewString(RValue& out, const char* text)
{
    // out is set undefined, not freed, before the new string is written.
    SetUndefined(&out);
    VXCreateString(&out, text);
}

// The number conversion of ToInt32 and ToUint32: the low 32 bits of the truncated value, or no
// value (0) for NaN, infinities and zeros. Beyond the 64-bit range the truncation gives 0.
int ToUint32Bits(RValue& v, uint32_t& bits)
{
    bits = 0;
    RValue n;
    SetUndefined(&n);
    const int status = F_JS_ToNumber(n, v, false);
    if (status != 0) {
        FREE_RValue(&n);
        return status;
    }
    const double d = NumberOf(n);
    FREE_RValue(&n);
    if (!std::isfinite(d) || d == 0.0) return 0;
    const double t = std::trunc(d);
    // The range check keeps the cast to int64 defined. Example: 4294967297.5 truncates to
    // 4294967297, whose low 32 bits are 1.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
    // Going through int64 keeps the two's-complement low bits of negatives: -1 gives 4294967295.
    bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
    return 0;
}

}  // namespace

bool F_JS_IsPrimitive(RValue& v) { return IsPrimitiveKind(KIND_RValue(&v)); }

// Tests only that all eleven exponent bits of the payload are set, whatever the kind; the mantissa
// is not looked at.
bool vxisinf(RValue& v) { return (static_cast<uint64_t>(v.v64) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull; }

bool JS_ToBoolean(RValue& v)
{
    const uint32_t kind = KIND_RValue(&v);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
        const double d = NumberOf(v);
        // A number is false only at zero, of either sign, and at NaN.
        return !(d == 0.0 || std::isnan(d));
    }
    case VALUE_STRING: {
        const char* text = StringText(&v);
        return text != nullptr && *text != '\0';
    }
    case VALUE_OBJECT: return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    case VALUE_BOOL: return v.val != 0.0;
    default:
        VXError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(kind));
        return false;
    }
}

int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue& out, int hint)
{
    bool numberHint;
    // Hints 0, 7 and 10 choose the number order and 1 the string order; any other hint chooses the
    // number order except for objects of class "Date".
    if (hint == 0 || hint == 7 || hint == 10) numberHint = true;
    else if (hint == 1) numberHint = false;
    else numberHint = !(obj && obj->m_class && std::strcmp(obj->m_class, "Date") == 0);
    // A null object fails with status 1 once the hint has been worked out.
    if (obj == nullptr) return 1;

    if (numberHint) {
        HeldRValue f;
        if (GetCallable(obj, "valueOf", f) && CallForPrimitive(obj, f.value, out)) return 0;
        // toString is not tried for a number hint.
        FREE_RValue(&out);
        // The number order still succeeds with NaN when valueOf is missing, not callable or
        // returns an object.
        SetReal(out, kParseNaN);
        out.flags = 0;
        return 0;
    }
    {
        HeldRValue f;
        // The string order tries toString, then valueOf, and gives 1 only when neither returns a
        // primitive.
        if (GetCallable(obj, "toString", f) && CallForPrimitive(obj, f.value, out)) return 0;
    }
    HeldRValue g;
    if (GetCallable(obj, "valueOf", g) && CallForPrimitive(obj, g.value, out)) return 0;
    return 1;
}

int F_JS_ToPrimitive(RValue& out, RValue& v, int hint)
{
    const uint32_t kind = KIND_RValue(&v);
    // A primitive is copied unchanged whatever the hint; only objects use it.
    if (IsPrimitiveKind(kind)) {
        CopyInto(out, v);
        return 0;
    }
    if (kind == VALUE_OBJECT) return F_JS_Object_DefaultValue(v.pObj, out, hint);
    VXError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return 1;
}

int F_JS_ToString(RValue& out, RValue* v)
{
    // out starts unset, so a failure leaves it unset rather than holding an old value.
    SetUnset(&out);
    if (v == nullptr) {
        NewString(out, "[[unknown]]");
        return 0;
    }
    switch (KIND_RValue(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
        double d = NumberOf(*v);
        // NaN, the infinities and zero have fixed texts; zero also covers -0, which prints "0".
        if (std::isnan(d)) NewString(out, "NaN");
        else if (std::isinf(d)) NewString(out, d > 0 ? "Infinity" : "-Infinity");
        else if (d == 0.0) NewString(out, "0");
        else {
            char text[64];
            // A null return from g_dfmt leaves an empty string.
            if (g_dfmt(text, &d, 0, sizeof text) == nullptr) text[0] = '\0';
            NewString(out, text);
        }
        return 0;
    }
    case VALUE_STRING:
        SetUndefined(&out);
        // A string is copied rather than built again.
        COPY_RValue(&out, v);
        return 0;
    case VALUE_UNDEFINED: NewString(out, "undefined"); return 0;
    case VALUE_NULL: NewString(out, "null"); return 0;
    case VALUE_BOOL: NewString(out, v->val != 0.0 ? "true" : "false"); return 0;
    case VALUE_OBJECT: {
        HeldRValue primitive;
        // Objects use hint 1, and a recursive call converts the primitive; if that call fails, out
        // is reset to unset and 1 is returned.
        const int status = F_JS_Object_DefaultValue(v->pObj, primitive.value, 1);
        if (status != 0) return status;
        if (F_JS_ToString(out, &primitive.value) != 0) {
            FREE_RValue(&out);
            SetUnset(&out);
            return 1;
        }
        return 0;
    }
    default: NewString(out, "[[unknown]]"); return 0;
    }
}

int F_JS_ToInt32(RValue& out, RValue& v)
{
    uint32_t bits;
    const int status = ToUint32Bits(v, bits);
    if (status != 0) return status;
    // Example: bits of 4294967295 read as int32 give -1.
    SetReal(out, static_cast<double>(static_cast<int32_t>(bits)));
    return 0;
}

int F_JS_ToUint32(RValue& out, RValue& v)
{
    uint32_t bits;
    const int status = ToUint32Bits(v, bits);
    if (status != 0) return status;
    // Example: -1 gives 4294967295.
    SetReal(out, static_cast<double>(bits));
    return 0;
}

double F_JS_ToInteger(RValue& v)
{
    HeldRValue n;
    SetReal(n.value, 0.0);
    // The status is ignored, and n starts at 0, so a failed conversion gives 0; a string-kind
    // result is also read as 0.
    F_JS_ToNumber(n.value, v, false);
    const double d = KIND_RValue(&n.value) == VALUE_STRING ? 0.0 : NumberOf(n.value);
    if (std::isnan(d)) return 0.0;
    if (std::isinf(d) || d == 0.0) return d;
    // Example: -3.7 gives -3, NaN gives 0, and the infinities are returned unchanged.
    return std::trunc(d);
}

bool JS_SameValue(RValue* a, RValue* b)
{
    const uint32_t kind = KIND_RValue(a);
    // Unlike ==, the kinds must match exactly, so an INT32 1 and a REAL 1 are not the same value.
    if (kind != KIND_RValue(b)) return false;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return NumberOf(*a) == NumberOf(*b);
    case VALUE_STRING: return SameText(*a, *b);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
    }
}

bool IsNotCompatibleKind(int kindA, int kindB)
{
    // Kinds are masked, so flag bits above the kind do not matter.
    const auto a = static_cast<uint32_t>(kindA) & KIND_MASK;
    const auto b = static_cast<uint32_t>(kindB) & KIND_MASK;
    return !(a == b || (InStrictNumericSet(a) && InStrictNumericSet(b)));
}

bool JS_Global_abstractStrictEqualityComparison(RValue& x, RValue& y)
{
    if (IsNotCompatibleKind(static_cast<int>(x.kind), static_cast<int>(y.kind))) return false;
    switch (KIND_RValue(&x)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
    case VALUE_BOOL: {
        const double a = KIND_RValue(&x) == VALUE_BOOL ? x.val : NumberOf(x);
        // The right side is read through REAL_RValue, whatever its number kind or boolean.
        const double b = REAL_RValue(&y);
        return a == b;  // false for NaN on either side
    }
    case VALUE_STRING: return SameText(x, y);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return x.pObj == y.pObj;
    default: return false;
    }
}

namespace {

// Only the real field is written; the kind of result is not touched.
void SetEquality(RValue* result, bool equal) { result->val = equal ? 1.0 : 0.0; }

// One side of == made a number, then compared again.
int CompareWithNumber(RValue* result, RValue& x, RValue& y, bool convertLeft)
{
    HeldRValue n;
    RValue& side = convertLeft ? x : y;
    const int status = F_JS_ToNumber(n.value, side, false);
    // Status 2 is passed up without a message; any other failure reports which side failed.
    if (status == 2) return 2;
    if (status != 0) {
        VXError(convertLeft ? "Failed to convert left-hand-side of == to a number."
                            : "Failed to convert right-hand-side of == to a number.");
        return 1;
    }
    // The converted side replaces the original and == runs again, so "1" == 1 becomes 1 == 1.
    return convertLeft ? JS_Global_abstractEqualityComparison(result, n.value, y)
                       : JS_Global_abstractEqualityComparison(result, x, n.value);
}

}  // namespace

int JS_Global_abstractEqualityComparison(RValue* result, RValue& x, RValue& y)
{
    const uint32_t kx = KIND_RValue(&x);
    const uint32_t ky = KIND_RValue(&y);
    // All number kinds compare by value first, so INT32 2 equals REAL 2.
    if (IsNumberKind(kx) && IsNumberKind(ky)) {
        SetEquality(result, NumberOf(x) == NumberOf(y));
        return 0;
    }
    if (kx == ky) {
        switch (kx) {
        case VALUE_STRING: SetEquality(result, SameText(x, y)); break;
        case VALUE_UNDEFINED:
        case VALUE_NULL: SetEquality(result, true); break;
        case VALUE_OBJECT: SetEquality(result, x.pObj == y.pObj); break;
        case VALUE_BOOL: SetEquality(result, x.val == y.val); break;
        default: SetEquality(result, false); break;
        }
        return 0;
    }
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        SetEquality(result, true);
        return 0;
    }
    if (IsNumberKind(kx) && ky == VALUE_STRING) return CompareWithNumber(result, x, y, false);
    if (kx == VALUE_STRING && IsNumberKind(ky)) return CompareWithNumber(result, x, y, true);
    // A boolean side becomes a number before anything else is tried; true == "1" compares true's
    // number with "1", and then both as numbers.
    if (kx == VALUE_BOOL) return CompareWithNumber(result, x, y, true);
    if (ky == VALUE_BOOL) return CompareWithNumber(result, x, y, false);
    // An object compared with a number or a string is made primitive with hint 0 and compared
    // again.
    if ((IsNumberKind(kx) || kx == VALUE_STRING) && ky == VALUE_OBJECT) {
        HeldRValue p;
        const int status = F_JS_Object_DefaultValue(y.pObj, p.value, 0);
        if (status == 2) return 2;
        if (status != 0) {
            VXError("Failed to convert right-hand-side of == to a primitive.");
            return 1;
        }
        return JS_Global_abstractEqualityComparison(result, x, p.value);
    }
    if (kx == VALUE_OBJECT && (IsNumberKind(ky) || ky == VALUE_STRING)) {
        HeldRValue p;
        int status = F_JS_Object_DefaultValue(x.pObj, p.value, 0);
        if (status == 1) status = F_JS_Object_DefaultValue(x.pObj, p.value, 0);
        if (status == 2) return 2;
        if (status != 0) {
            VXError("Failed to convert left-hand-side of == to a primitive.");
            return 1;
        }
        return JS_Global_abstractEqualityComparison(result, p.value, y);
    }
    // The remaining mixes are unequal, such as null with 0, or undefined with a string.
    SetEquality(result, false);
    return 0;
}

namespace {

// One side of < made a primitive with a number hint.
int ComparisonPrimitive(RValue& out, RValue& v)
{
    const uint32_t kind = KIND_RValue(&v);
    int status;
    if (IsPrimitiveKind(kind)) {
        CopyInto(out, v);
        return 0;
    }
    if (kind == VALUE_OBJECT) {
        status = F_JS_Object_DefaultValue(v.pObj, out, 0);
        if (status == 2) return 2;
    } else {
        VXError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
        status = 1;
    }
    if (status != 0) {
        VXError("Comparison failed to convert left argument to primitive value.");
        return 1;
    }
    return 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

int JS_Global_abstractRelationalComparison(RValue& result, RValue& x, RValue& y, bool leftFirst)
{
    result.kind = VALUE_REAL;
    HeldRValue px;
    HeldRValue py;
    int status;
    if (leftFirst) {
        // leftFirst only decides which side is made primitive first, and so the order in which any
        // valueOf calls run; a failure stops before the other side.
        if ((status = ComparisonPrimitive(px.value, x)) != 0) return status;
        if ((status = ComparisonPrimitive(py.value, y)) != 0) return status;
    } else {
        if ((status = ComparisonPrimitive(py.value, y)) != 0) return status;
        if ((status = ComparisonPrimitive(px.value, x)) != 0) return status;
    }
    result.kind = VALUE_REAL;
    if (KIND_RValue(&px.value) == VALUE_STRING && KIND_RValue(&py.value) == VALUE_STRING) {
        const char* a = StringText(&px.value);
        const char* b = StringText(&py.value);
        if (a == nullptr) a = "";
        if (b == nullptr) b = "";
        // When a starts with b, equal strings included, a < b is false; when b starts with a, it
        // is true. Example: "ab" < "abc" gives 1.
        if (StartsWith(a, b)) {
            result.val = 0.0;
        } else if (StartsWith(b, a)) {
            result.val = 1.0;
        } else {
            // Otherwise the first differing code point decides, compared as numbers.
            CCodepointIterator_UTF8 ia(a);
            CCodepointIterator_UTF8 ib(b);
            for (;;) {
                const int ca = ia.GetNext();
                const int cb = ib.GetNext();
                if (ca == 0 || cb == 0) {
                    result.val = 1.0;
                    VXError("I don't think we should get here...");
                    break;
                }
                if (ca != cb) {
                    result.val = ca < cb ? 1.0 : 0.0;
                    break;
                }
            }
        }
        return 0;
    }
    HeldRValue nx;
    HeldRValue ny;
    SetReal(nx.value, 0.0);
    SetReal(ny.value, 0.0);
    // Non-string primitives are compared as numbers, and the conversion status is ignored.
    F_JS_ToNumber(nx.value, px.value, false);
    F_JS_ToNumber(ny.value, py.value, false);
    const double a = NumberOf(nx.value);
    const double b = NumberOf(ny.value);
    // A NaN side makes the result undefined instead of 0 or 1, so it can be told apart from false.
    if (std::isnan(a) || std::isnan(b)) {
        result.v64 = 0;
        result.kind = VALUE_UNDEFINED;
        return 0;
    }
    result.val = a < b ? 1.0 : 0.0;
    return 0;
}
