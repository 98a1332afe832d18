/*
 * Implements the assignment, compound and binary arithmetic, integer comparisons and operator
 * error report of VXRValue. Assignment releases the target's old contents and then copies with
 * LocalCopy, keeping a source array referenced while that happens. `+=` and `-=` branch on the
 * left operand's kind: a string joins with another string under `+` and is read as a number under
 * `-`; the number kinds go through ApplyToNumber; any other kind reports through VXOpError. The
 * binary operators copy the left operand and apply the compound form. The comparisons turn the int
 * into a real and call VXCompareVal with g_QSLMathEpsilon.
 */
#include "value/vx_rvalue.h"

#include "platform/error_raise.h"
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/ref_string.h"
#include "value/str_builder.h"

// Starting tolerance used by every comparison with an int below.
double g_QSLMathEpsilon = 0.00001;

namespace {
// Script integer arithmetic wraps; done unsigned so that it is defined behaviour.
int32_t Wrap32(int32_t a, int32_t b, bool subtract)
{
    // Example: a = 2147483647, b = 1, adding gives 0x80000000, which reads back as -2147483648.
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    return static_cast<int32_t>(subtract ? ua - ub : ua + ub);
}

// The 64-bit counterpart: INT64_MAX + 1 comes back as INT64_MIN.
int64_t Wrap64(int64_t a, int64_t b, bool subtract)
{
    uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    return static_cast<int64_t>(subtract ? ua - ub : ua + ub);
}

// Only val and kind change and flags are kept; nothing is released, so callers use it only where
// the old kind holds no reference or has just been freed.
void SetReal(RValue* v, double x)
{
    v->val = x;
    v->kind = VALUE_REAL;
}

void SetInt64(RValue* v, int64_t i)
{
    v->v64 = i;
    v->kind = VALUE_INT64;
}

// The arithmetic shared by += and -= for the number kinds on the left. False when the left
// kind takes no arithmetic.
bool ApplyToNumber(VXRValue* v, const VXRValue& rhs, bool subtract)
{
    // A REAL or BOOL left operand only has val changed, so a bool keeps its bool kind after the
    // arithmetic.
    switch (KIND_RValue(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        double r = REAL_RValue(&rhs);
        v->val = subtract ? v->val - r : v->val + r;
        return true;
    }
    case VALUE_INT32:
        // An INT32 left operand widens to INT64 when the right one is INT64 (5 - 3 gives INT64 2),
        // becomes a real when the right one is a real, and otherwise stays 32-bit and wraps on the
        // right operand's INT32 reading.
        switch (KIND_RValue(&rhs)) {
        case VALUE_INT64:
            SetInt64(v, Wrap64(v->v32, rhs.v64, subtract));
            break;
        case VALUE_REAL: {
            double l = static_cast<double>(v->v32);
            SetReal(v, subtract ? l - rhs.val : l + rhs.val);
            break;
        }
        default:
            v->v32 = Wrap32(v->v32, INT32_RValue(&rhs), subtract);
            break;
        }
        return true;
    case VALUE_INT64:
        // An INT64 left operand becomes a real only for a real right operand; every other right
        // kind is read as a 64-bit integer and wraps.
        if (KIND_RValue(&rhs) == VALUE_REAL) {
            double l = static_cast<double>(v->v64);
            SetReal(v, subtract ? l - rhs.val : l + rhs.val);
        } else {
            v->v64 = Wrap64(v->v64, INT64_RValue(&rhs), subtract);
        }
        return true;
    default:
        return false;
    }
}

// A string on the left of a subtraction is read as a number and becomes a real. Both operands
// are read before the string goes, as the right one may be the same value.
void SubtractFromString(VXRValue* v, const VXRValue& rhs)
{
    // The left value is read before FREE_RValue__Pre releases the string it comes from.
    double l = REAL_RValue_Ex(v);
    double r = REAL_RValue(&rhs);
    FREE_RValue__Pre(v);
    SetReal(v, l - r);
}

void SubtractFromString(VXRValue* v, double rhs)
{
    double l = REAL_RValue_Ex(v);
    FREE_RValue__Pre(v);
    SetReal(v, l - rhs);
}
}

VXRValue::VXRValue(const char* text)
{
    flags = 0;
    kind = VALUE_STRING;
    pRefString = RefString::Create(text);
}

VXRValue& VXRValue::operator=(const VXRValue& src)
{
    // Without this check, releasing the target would also release the very value about to be
    // copied.
    if (this == &src) return *this;
    // The copy at the end reads this snapshot rather than src, so what gets copied is fixed before
    // the target is released.
    RValue saved = src;
    // Hold the source's array while the target lets go, so it never looks unreferenced.
    if (KIND_RValue(&src) == VALUE_ARRAY && src.pArray) {
        // The increment and decrement cancel out, but between them the target's release cannot
        // drop the array's count to zero.
        Array_IncRef(src.pArray);
        if (IsManaged(this)) FREE_RValue__Pre(this);
        Array_DecRef(src.pArray);
    } else if (IsManaged(this)) {
        FREE_RValue__Pre(this);
    }
    // LocalCopy releases nothing, which is correct here because the old contents are already gone.
    LocalCopy(&saved);
    return *this;
}

VXRValue& VXRValue::operator=(const VXRValue* src)
{
    return *this = *src;
}

VXRValue& VXRValue::operator+=(const VXRValue& rhs)
{
    // Only string plus string is allowed; after an error the left value is left as it was.
    if (KIND_RValue(this) == VALUE_STRING) {
        if (KIND_RValue(&rhs) != VALUE_STRING) {
            VXError("unable to add a number to string");
            return *this;
        }
        char* joined = VXQSL_AddString(StringText(this), StringText(&rhs));
        VXCreateString(this, joined);
        VXFree(joined);
        return *this;
    }
    // Any left kind that is neither a string nor a number is reported together with both operands.
    if (!ApplyToNumber(this, rhs, false)) VXOpError("+=", this, &rhs);
    return *this;
}

VXRValue& VXRValue::operator-=(const VXRValue& rhs)
{
    if (KIND_RValue(this) == VALUE_STRING) {
        // Any right kind is read as a real here, so the result is always a real.
        SubtractFromString(this, rhs);
        return *this;
    }
    if (!ApplyToNumber(this, rhs, true)) VXOpError("-=", this, &rhs);
    return *this;
}

VXRValue& VXRValue::operator+=(int i)
{
    // Unlike the VXRValue overload, an INT32 left operand stays INT32 here: 7 += 2 gives INT32 9.
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        val += i;
        break;
    case VALUE_STRING:
        VXError("unable to add a number to string");
        break;
    case VALUE_INT32:
        v32 = Wrap32(v32, i, false);
        break;
    case VALUE_INT64:
        v64 = Wrap64(v64, i, false);
        break;
    default: {
        VXRValue r(static_cast<double>(i));
        // The temporary real exists only so that the error message can print the right operand.
        VXOpError("+=", this, &r);
        break;
    }
    }
    return *this;
}

VXRValue& VXRValue::operator+=(double x)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        val += x;
        break;
    case VALUE_STRING:
        VXError("unable to add a number to string");
        break;
    case VALUE_INT32:
        // Even an integral x turns the integer into a real: INT32 3 += 2.0 gives the real 5.0.
        SetReal(this, static_cast<double>(v32) + x);
        break;
    case VALUE_INT64:
        SetReal(this, static_cast<double>(v64) + x);
        break;
    default: {
        VXRValue r(x);
        VXOpError("+=", this, &r);
        break;
    }
    }
    return *this;
}

VXRValue& VXRValue::operator-=(int i)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        val -= i;
        break;
    case VALUE_STRING:
        // The int is widened first, so the string's numeric reading minus i becomes a real.
        SubtractFromString(this, static_cast<double>(i));
        break;
    case VALUE_INT32:
        v32 = Wrap32(v32, i, true);
        break;
    case VALUE_INT64:
        v64 = Wrap64(v64, i, true);
        break;
    default: {
        VXRValue r(static_cast<double>(i));
        VXOpError("-=", this, &r);
        break;
    }
    }
    return *this;
}

VXRValue& VXRValue::operator-=(double x)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        val -= x;
        break;
    case VALUE_STRING:
        SubtractFromString(this, x);
        break;
    case VALUE_INT32:
        SetReal(this, static_cast<double>(v32) - x);
        break;
    case VALUE_INT64:
        SetReal(this, static_cast<double>(v64) - x);
        break;
    default: {
        VXRValue r(x);
        VXOpError("-=", this, &r);
        break;
    }
    }
    return *this;
}

// Each operator builds its result in a local, so an error thrown part-way destroys it on the way out.
VXRValue operator+(const VXRValue& lhs, const VXRValue& rhs)
{
    // If += reports an error and returns, the result is just a copy of lhs.
    VXRValue result(lhs);
    result += rhs;
    return result;
}

VXRValue operator+(const VXRValue& lhs, double rhs)
{
    VXRValue result(lhs);
    result += rhs;
    return result;
}

VXRValue operator+(const VXRValue& lhs, int rhs)
{
    VXRValue result(lhs);
    result += rhs;
    return result;
}

VXRValue operator-(const VXRValue& lhs, const VXRValue& rhs)
{
    VXRValue result(lhs);
    result -= rhs;
    return result;
}

VXRValue operator-(const VXRValue& lhs, int rhs)
{
    VXRValue result(lhs);
    // This goes through the VXRValue overload with a real, unlike operator+ with an int: INT32 7 -
    // 2 gives the real 5.0, while INT32 7 + 2 gives INT32 9.
    result -= VXRValue(static_cast<double>(rhs));
    return result;
}

namespace {
int CompareWithInt(const VXRValue& lhs, int rhs, bool report)
{
    VXRValue r(static_cast<double>(rhs));
    return VXCompareVal(lhs, r, g_QSLMathEpsilon, report);
}
}

bool operator<(const VXRValue& lhs, int rhs)
{
    int r = CompareWithInt(lhs, rhs, true);
    // VXCompareVal's -2 is negative but must not count as less, so it is excluded; `>` and `>=`
    // already fail on it by its sign.
    return r < 0 && r != -2;
}

bool operator<=(const VXRValue& lhs, int rhs)
{
    int r = CompareWithInt(lhs, rhs, true);
    return r <= 0 && r != -2;
}

bool operator>(const VXRValue& lhs, int rhs)
{
    return CompareWithInt(lhs, rhs, true) > 0;
}

bool operator>=(const VXRValue& lhs, int rhs)
{
    return CompareWithInt(lhs, rhs, true) >= 0;
}

bool operator==(const VXRValue& lhs, int rhs)
{
    // Equality passes false for report, unlike the ordering operators.
    return CompareWithInt(lhs, rhs, false) == 0;
}

namespace {
const char* PrintedText(VXStrBuilder& b, const VXRValue* v)
{
    // An unset operand prints as nothing: printing it would raise its own error first.
    if (KIND_RValue(v) != VALUE_UNSET) b << *v;
    // The text belongs to b and stays valid only as long as b lives; a builder with nothing
    // written gives "".
    return b.m_pBuffer ? b.m_pBuffer : "";
}
}

void VXOpError(const char* op, const VXRValue* lhs, const VXRValue* rhs)
{
    // There are two builders so that both texts are alive together when VXError formats them.
    VXStrBuilder left, right;
    const char* leftText = PrintedText(left, lhs);
    const char* rightText = PrintedText(right, rhs);
    VXError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, leftText,
            static_cast<int>(KIND_RValue(lhs)), rightText, static_cast<int>(KIND_RValue(rhs)));
}
