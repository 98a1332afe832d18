/*
 * Turns script values into doubles, 32- and 64-bit integers, pointer-sized integers and bools. The
 * tryParse functions read text, accepting a "0b" binary prefix, a "ref " prefix for doubles and
 * bools, and the words true and false for bools. The ConvertStringTo functions wrap them with an
 * optional failure flag and an optional error. The value readers switch on the kind: strings go
 * through the parsers, objects are first turned into a number by F_JS_ToNumber and read again
 * recursively, and unusable kinds raise an error and return 0.
 */
#include "value/conversions.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "platform/error_raise.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"

namespace {

// Truncation toward zero; out-of-range values (NaN included) give the type's minimum, as the
// hardware conversion does, without undefined behaviour.
int32_t TruncateToInt32(double d)
{
    // The lower bound is one below INT32_MIN so that -2147483648.7 still truncates to INT32_MIN;
    // 2147483648.0 and above fail the test.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}

int64_t TruncateToInt64(double d)
{
    // -2^63 is exactly representable and included; 2^63 exceeds int64 and is excluded.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return INT64_MIN;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    // Only ASCII letters are folded; the final test requires both strings to end together, so
    // "tru" does not match "true".
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    return *a == *b;
}

// Reads a number from text; true when at least one character was read.
bool ReadDouble(const char* text, double& out)
{
    char* end = nullptr;
    out = vx_strtod(text, &end);
    // Characters after the number are not checked, so the whole text need not be numeric.
    return end != text;
}

bool ReadBinary(const char* text, long long& out)
{
    char* end = nullptr;
    out = vx_strtoll(text, &end, 2);
    return end != text;
}

// The number an object value stands for, through the struct model's ToNumber.
bool ObjectToNumber(const RValue* v, RValue& number, bool wantInt64)
{
    SetUnset(&number);
    // On failure number is released here; on true the caller owns number and must release it.
    if (F_JS_ToNumber(number, *const_cast<RValue*>(v), wantInt64) != 0) {
        FREE_RValue(&number);
        return false;
    }
    return true;
}

} // namespace

bool tryParseDouble(const char* text, double& out)
{
    out = 0.0;
    if (text == nullptr) return false;
    // A "0b" prefix selects binary, with no decimal fallback when the binary read fails.
    if (StartsWith(text, "0b")) {
        long long n = 0;
        const bool ok = ReadBinary(text + 2, n);
        out = static_cast<double>(n);
        return ok;
    }
    if (ReadDouble(text, out)) return true;
    // The "ref " form is tried only after a plain read of the text fails.
    if (StartsWith(text, "ref ")) return ReadDouble(text + 4, out);
    return false;
}

bool tryParseInt64(const char* text, long long& out)
{
    out = 0;
    if (text == nullptr) return false;
    const bool binary = StartsWith(text, "0b");
    const char* start = binary ? text + 2 : text;
    char* end = nullptr;
    // Unlike tryParseDouble, no "ref " form is accepted.
    out = vx_strtoll(start, &end, binary ? 2 : 10);
    return end != start;
}

bool tryParseInt32(const char* text, int& out)
{
    out = 0;
    if (text == nullptr) return false;
    const bool binary = StartsWith(text, "0b");
    const char* start = binary ? text + 2 : text;
    char* end = nullptr;
    const long n = vx_strtol(start, &end, binary ? 2 : 10);
    // The long is cut to its low 32 bits through unsigned types and read as signed; where long is
    // 64 bits, "4294967297" gives 1.
    out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(n)));
    return end != start;
}

bool tryParseBool(const char* text, bool& out)
{
    if (text == nullptr) return false;
    if (StartsWith(text, "0b")) {
        long long n = 0;
        if (ReadBinary(text + 2, n)) {
            // Numbers count as true only above 0.5, so "0.5" is false and "0.6" true.
            out = static_cast<double>(n) > 0.5;
            return true;
        }
    } else {
        double d = 0.0;
        if (ReadDouble(text, d) || (StartsWith(text, "ref ") && ReadDouble(text + 4, d))) {
            out = d > 0.5;
            return true;
        }
    }
    // The words are tried only when no number was read, in any letter case.
    if (EqualsIgnoringCase(text, "true")) {
        out = true;
        return true;
    }
    if (EqualsIgnoringCase(text, "false")) {
        out = false;
        return true;
    }
    // On failure out is left unwritten, unlike the other parsers.
    return false;
}

double ConvertStringToDouble(const char* text, bool report, bool* failed)
{
    if (failed) *failed = false;
    double d = 0.0;
    if (tryParseDouble(text, d)) return d;
    if (failed) *failed = true;
    // On failure the parser's value is still returned, 0 for null text.
    if (report) VXError("unable to convert string \"%s\" to float", text ? text : "");
    return d;
}

int64_t ConvertStringToInt64(const char* text, bool report, bool* failed)
{
    if (failed) *failed = false;
    long long n = 0;
    if (tryParseInt64(text, n)) return n;
    if (failed) *failed = true;
    if (report) VXError("unable to convert string \"%s\" to int64", text ? text : "");
    return n;
}

bool ConvertStringToBool(const char* text, bool report, bool* failed)
{
    if (failed) *failed = false;
    bool b = false;
    if (tryParseBool(text, b)) return b;
    if (failed) *failed = true;
    if (report) VXError("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
}

double REAL_RValue_Ex(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val;
    case VALUE_STRING: {
        const char* text = StringText(v);
        // A string with no text reads as 0 without error.
        if (text == nullptr) return 0.0;
        double d = 0.0;
        if (tryParseDouble(text, d)) return d;
        VXError("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case VALUE_OBJECT: {
        RValue number;
        // A failed ToNumber returns 0 here with no error of its own.
        if (!ObjectToNumber(v, number, false)) return 0.0;
        const double d = REAL_RValue_Ex(&number);
        FREE_RValue(&number);
        return d;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<double>(v->v32);
    case VALUE_INT64:
        // Past 2^53 the int64 rounds to the nearest double.
        return static_cast<double>(v->v64);
    case VALUE_UNSET:
        VXError("REAL argument is unset");
        return 0.0;
    default:
        // Array, pointer and undefined values reach this error.
        VXError("REAL argument incorrect type %s", KindName(kind));
        return 0.0;
    }
}

int32_t INT32_RValue(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // NaN and out-of-range reals give INT32_MIN.
        return TruncateToInt32(v->val);
    case VALUE_STRING: {
        const char* text = StringText(v);
        if (text == nullptr) return 0;
        int n = 0;
        if (tryParseInt32(text, n)) return n;
        VXError("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case VALUE_ARRAY:
        VXError("I32 argument is array");
        return 0;
    case VALUE_PTR:
        // A pointer keeps only its low 32 bits.
        return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->ptr)));
    case VALUE_UNDEFINED:
        VXError("I32 argument is undefined");
        return 0;
    case VALUE_OBJECT: {
        RValue number;
        if (!ObjectToNumber(v, number, false)) return 0;
        const int32_t n = INT32_RValue(&number);
        FREE_RValue(&number);
        return n;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    case VALUE_INT64:
        // Only the low 32 bits are kept: 4294967297 gives 1.
        return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_UNSET:
        VXError("I32 argument is unset");
        return 0;
    default:
        VXError("I32 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

int64_t INT64_RValue(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        const double d = v->val;
        // Unlike INT32_RValue, NaN gives 0 and infinities saturate; finite values past the range,
        // such as 1e19, still give INT64_MIN.
        if (std::isnan(d)) return 0;
        if (std::isinf(d)) return d > 0 ? INT64_MAX : INT64_MIN;
        return TruncateToInt64(d);
    }
    case VALUE_STRING: {
        const char* text = StringText(v);
        if (text == nullptr) return 0;
        long long n = 0;
        if (tryParseInt64(text, n)) return n;
        VXError("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    case VALUE_ARRAY:
        VXError("INT64 argument is array");
        return 0;
    case VALUE_PTR:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED:
        VXError("I64 argument is undefined");
        return 0;
    case VALUE_OBJECT: {
        RValue number;
        // This is the only path that asks ToNumber for an int64.
        if (!ObjectToNumber(v, number, true)) return 0;
        const int64_t n = INT64_RValue(&number);
        FREE_RValue(&number);
        return n;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    case VALUE_INT64:
        return v->v64;
    case VALUE_UNSET:
        VXError("I64 argument is unset");
        return 0;
    default:
        VXError("I64 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

intptr_t PTR_RValue(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<intptr_t>(TruncateToInt64(v->val));
    case VALUE_STRING: {
        const char* text = StringText(v);
        if (text == nullptr) return 0;
        // The text is read as hexadecimal, with no failure check or error.
        return static_cast<intptr_t>(vx_strtoll(text, nullptr, 16));
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
        // Array, pointer and object values are all read through the ptr member.
        return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_UNDEFINED:
        VXError("PTR argument is undefined");
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<intptr_t>(v->v32);
    case VALUE_INT64:
        return static_cast<intptr_t>(v->v64);
    case VALUE_UNSET:
        VXError("PTR argument is unset");
        return 0;
    default:
        VXError("PTR argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

bool BOOL_RValue(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Reals and bools are true only above 0.5, so 0.5 itself is false.
        return v->val > 0.5;
    case VALUE_STRING: {
        const char* text = StringText(v);
        if (text == nullptr) return false;
        bool b = false;
        if (tryParseBool(text, b)) return b;
        VXError("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case VALUE_ARRAY:
        VXError("bool argument is array");
        return false;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        // Undefined is false without an error, unlike unset and array.
        return false;
    case VALUE_INT32:
    case VALUE_REF:
        // Integers are true only when positive, so -1 is false.
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_UNSET:
        VXError("bool argument is unset");
        return false;
    default:
        VXError("bool argument incorrect type %d", static_cast<int>(kind));
        return false;
    }
}
