/*
 * Orders two script values by kind. VXCompareVal handles unset operands first, then dispatches on
 * the left kind to a helper that switches on the right kind. Numeric pairs reduce to a difference
 * whose sign, tested against epsilon, is the result. A string facing another kind is parsed into
 * that kind, and a failed parse gives 1. Undefined against a number or object gives -2. An array
 * against a scalar or object goes through IllegalArrayUse, which raises its error only when report
 * is set.
 */
#include "value/compare.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include "platform/error_raise.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {
bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
bool IsInt32OrRef(uint32_t k) { return k == VALUE_INT32 || k == VALUE_REF; }

// Kinds that an array refuses to be ordered against, and that undefined cannot be compared with.
bool IsScalarOrObject(uint32_t k)
{
    return k == VALUE_REAL || k == VALUE_OBJECT || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
           k == VALUE_REF;
}

bool TakesUnsetError(uint32_t k) { return k == VALUE_ARRAY || IsScalarOrObject(k); }

// NaN gives 1 (unequal); otherwise a difference within epsilon, inclusive, is equality: with
// epsilon 0.001, d = 0.0005 gives 0 and d = -0.002 gives -1.
int WithEpsilon(double d, double epsilon)
{
    if (std::isnan(d)) return 1;
    if (std::fabs(d) <= epsilon) return 0;
    return d > 0 ? 1 : -1;
}

// Integer differences wrap in their width; the result follows the sign bit of what was computed.
int Sign32(int32_t a, int32_t b)
{
    // Example: a = INT32_MIN, b = 1 wraps to d = INT32_MAX, so the minimum orders above 1.
    auto d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

int Sign64(int64_t a, int64_t b)
{
    auto d = static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

// A bool's payload may hold any double after arithmetic; out-of-range and NaN truncate to the
// minimum as the conversions do.
int32_t Trunc32(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t Trunc64(double x)
{
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int RealReal(double l, double r, double epsilon) { return CompareRealReal(l, r, epsilon); }

int RealSingle(double l, double r, double epsilon)
{
    // Both operands are rounded to float before subtracting, so with epsilon 0 the int32 16777217
    // against the real 16777216 gives 0, both becoming 16777216.
    float d = static_cast<float>(l) - static_cast<float>(r);
    return WithEpsilon(static_cast<double>(d), epsilon);
}

int RealString(double l, double r, double epsilon)
{
    double d = l - r;
    // Only same-sign infinities make the difference NaN and count as equal; inf against -inf stays
    // infinite and orders by sign, and a NaN operand still gives 1.
    if (std::isnan(d) && std::isinf(l) && std::isinf(r)) d = 0.0;
    return WithEpsilon(d, epsilon);
}

const char* TextOf(const RValue& v)
{
    const char* t = StringText(&v);
    return t ? t : "";
}

int StringString(const RValue& lhs, const RValue& rhs)
{
    const char* a = StringText(&lhs);
    const char* b = StringText(&rhs);
    if (a && b) {
        int c = std::strcmp(a, b);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    // With one text missing, the result is 0 if the other is missing or empty, else 1 whichever
    // side is missing.
    const char* present = a ? a : b;
    return (present == nullptr || *present == '\0') ? 0 : 1;
}

int IllegalArrayUse(bool report)
{
    if (report) VXError("Illegal array use");
    return 1;
}

int Unordered(uint32_t lk) { return lk != VALUE_REAL ? 1 : -1; }

int CompareReal(const RValue& lhs, const RValue& rhs, uint32_t rk, double epsilon, bool report)
{
    if (IsRealOrBool(rk)) return RealReal(lhs.val, rhs.val, epsilon);
    if (IsInt32OrRef(rk)) return RealSingle(lhs.val, static_cast<double>(rhs.v32), epsilon);
    // The int64 goes through double, so past 2^53 neighbouring integers can compare equal.
    if (rk == VALUE_INT64) return WithEpsilon(lhs.val - static_cast<double>(rhs.v64), epsilon);
    if (rk == VALUE_STRING) {
        bool failed = false;
        double n = ConvertStringToDouble(TextOf(rhs), report, &failed);
        // A failed parse gives 1; the error is raised only when report is set.
        return failed ? 1 : RealString(lhs.val, n, epsilon);
    }
    if (rk == VALUE_ARRAY) return IllegalArrayUse(report);
    if (rk == VALUE_UNDEFINED) return -2;
    // Pointer, object and unlisted right kinds give -1.
    return -1;
}

int CompareBool(const RValue& lhs, const RValue& rhs, uint32_t rk, double epsilon, bool report)
{
    if (IsRealOrBool(rk)) return RealReal(lhs.val, rhs.val, epsilon);
    if (rk == VALUE_STRING) {
        bool failed = false;
        bool b = ConvertStringToBool(TextOf(rhs), report, &failed);
        // The bool payload is truncated and compared with the parsed 0 or 1: a payload of 0.7
        // against "true" gives Sign32(0, 1) = -1.
        return failed ? 1 : Sign32(Trunc32(lhs.val), b ? 1 : 0);
    }
    if (IsInt32OrRef(rk)) return Sign32(Trunc32(lhs.val), rhs.v32);
    if (rk == VALUE_INT64) return Sign64(Trunc64(lhs.val), rhs.v64);
    if (rk == VALUE_ARRAY) return IllegalArrayUse(report);
    if (rk == VALUE_UNDEFINED) return -2;
    return 1;
}

int CompareString(const RValue& lhs, const RValue& rhs, uint32_t rk, double epsilon, bool report)
{
    bool failed = false;
    switch (rk) {
    case VALUE_REAL: {
        double n = ConvertStringToDouble(TextOf(lhs), report, &failed);
        return failed ? 1 : RealString(n, rhs.val, epsilon);
    }
    case VALUE_STRING:
        return StringString(lhs, rhs);
    case VALUE_INT32:
    case VALUE_REF: {
        int64_t n = ConvertStringToInt64(TextOf(lhs), report, &failed);
        // The parsed int64 is narrowed to 32 bits before the wrapping compare.
        return failed ? 1 : Sign32(static_cast<int32_t>(n), rhs.v32);
    }
    case VALUE_INT64: {
        int64_t n = ConvertStringToInt64(TextOf(lhs), report, &failed);
        return failed ? 1 : Sign64(n, rhs.v64);
    }
    case VALUE_BOOL: {
        bool b = ConvertStringToBool(TextOf(lhs), report, &failed);
        return failed ? 1 : Sign32(b ? 1 : 0, Trunc32(rhs.val));
    }
    default:
        // Against an array, undefined, pointer or object a string gives 1 with no error.
        return 1;
    }
}

// int32 and ref on the left share every row but the one against their own kind.
int CompareInt32OrRef(const RValue& lhs, const RValue& rhs, uint32_t lk, uint32_t rk, double epsilon, bool report)
{
    bool failed = false;
    switch (rk) {
    case VALUE_REAL:
        return RealSingle(static_cast<double>(lhs.v32), rhs.val, epsilon);
    case VALUE_STRING: {
        int64_t n = ConvertStringToInt64(TextOf(rhs), report, &failed);
        return failed ? 1 : Sign32(lhs.v32, static_cast<int32_t>(n));
    }
    case VALUE_INT32:
        // int32 against ref, in either order, is never equal: the result is 1.
        return lk == VALUE_INT32 ? Sign32(lhs.v32, rhs.v32) : 1;
    case VALUE_REF:
        // Two references compare their whole payloads.
        return lk == VALUE_REF ? Sign64(lhs.v64, rhs.v64) : 1;
    case VALUE_INT64:
        return Sign64(lhs.v32, rhs.v64);
    case VALUE_BOOL:
        return Sign32(lhs.v32, Trunc32(rhs.val));
    case VALUE_ARRAY:
        return IllegalArrayUse(report);
    case VALUE_UNDEFINED:
        return -2;
    default:
        return 1;
    }
}

int CompareInt64(const RValue& lhs, const RValue& rhs, uint32_t rk, double epsilon, bool report)
{
    bool failed = false;
    switch (rk) {
    case VALUE_REAL:
        // 2^53 + 1 against the real 2^53 gives 0 even with epsilon 0, the int64 rounding on
        // conversion.
        return WithEpsilon(static_cast<double>(lhs.v64) - rhs.val, epsilon);
    case VALUE_STRING: {
        int64_t n = ConvertStringToInt64(TextOf(rhs), report, &failed);
        return failed ? 1 : Sign64(lhs.v64, n);
    }
    case VALUE_INT32:
    case VALUE_REF:
        return Sign64(lhs.v64, rhs.v32);
    case VALUE_INT64:
        return Sign64(lhs.v64, rhs.v64);
    case VALUE_BOOL:
        return Sign64(lhs.v64, Trunc64(rhs.val));
    case VALUE_ARRAY:
        return IllegalArrayUse(report);
    case VALUE_UNDEFINED:
        return -2;
    default:
        return 1;
    }
}

// Pointers and objects order by address, the lower address counting as the greater.
int CompareAddresses(const void* l, const void* r)
{
    auto a = reinterpret_cast<uintptr_t>(l), b = reinterpret_cast<uintptr_t>(r);
    return a == b ? 0 : (a < b ? 1 : -1);
}
}

int VXCompareVal(const RValue& lhs, const RValue& rhs, double epsilon, bool report)
{
    uint32_t lk = KIND_RValue(&lhs);
    uint32_t rk = KIND_RValue(&rhs);

    // Against unset, an array, number kind, object or another unset raises the error and returns
    // 0; any other kind returns Unordered of the left kind.
    if (lk == VALUE_UNSET || rk == VALUE_UNSET) {
        uint32_t other = lk == VALUE_UNSET ? rk : lk;
        if (other == VALUE_UNSET || TakesUnsetError(other)) {
            VXError("Cannot compare unset variables");
            return 0;
        }
        return Unordered(lk);
    }

    switch (lk) {
    case VALUE_REAL:
        return CompareReal(lhs, rhs, rk, epsilon, report);
    case VALUE_BOOL:
        return CompareBool(lhs, rhs, rk, epsilon, report);
    case VALUE_STRING:
        return CompareString(lhs, rhs, rk, epsilon, report);
    case VALUE_INT32:
    case VALUE_REF:
        return CompareInt32OrRef(lhs, rhs, lk, rk, epsilon, report);
    case VALUE_INT64:
        return CompareInt64(lhs, rhs, rk, epsilon, report);
    case VALUE_ARRAY:
        // Arrays are equal only when both hold the same non-null block; two null arrays give 1,
        // while a null array equals undefined in either order.
        if (rk == VALUE_ARRAY) return (lhs.pArray && lhs.pArray == rhs.pArray) ? 0 : 1;
        if (rk == VALUE_UNDEFINED) return lhs.pArray == nullptr ? 0 : 1;
        if (IsScalarOrObject(rk)) return IllegalArrayUse(report);
        // A string, pointer or unlisted kind against an array gives 1 without reporting.
        return 1;
    case VALUE_UNDEFINED:
        if (rk == VALUE_UNDEFINED) return 0;
        if (rk == VALUE_ARRAY) return rhs.pArray == nullptr ? 0 : 1;
        // Undefined against a number kind or object is not comparable (-2); against a string or
        // pointer it is unequal (1).
        if (IsScalarOrObject(rk)) return -2;
        return 1;
    case VALUE_PTR:
        return rk == VALUE_PTR ? CompareAddresses(lhs.ptr, rhs.ptr) : 1;
    case VALUE_OBJECT:
        if (rk == VALUE_OBJECT) return CompareAddresses(lhs.pObj, rhs.pObj);
        if (rk == VALUE_ARRAY) return IllegalArrayUse(report);
        if (rk == VALUE_UNDEFINED) return -2;
        // An object against a number kind or string gives 1 without converting the object.
        return 1;
    default:
        return 1;
    }
}
