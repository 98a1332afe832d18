/*
 * Provides the numeric built-ins of the script language. Most read their arguments as doubles with
 * VXGetReal, compute in double and write a real with SetResultReal; MATH_UNARY and MATH_BINARY
 * generate the one-line ones. Min, max and choose instead copy one whole argument into result, so
 * its kind is kept. The arc functions share the tolerance g_QSLMathEpsilon that math_set_epsilon
 * sets. The VXQSL_ entries give compiled code the same results; the variadic ones copy their
 * pointer arguments into a plain array and call the built-in.
 */
#include "builtin/maths.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "builtin/random.h"
#include "script/arg_getters.h"
#include "script/compiled.h"
#include "script/result.h"
#include "platform/error_raise.h"
#include "value/conversions.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Both conversions use kPi in double: 180 degrees gives kPi, and kPi radians gives 180.
double DegToRad(double x) { return x * kPi / 180.0; }
double RadToDeg(double r) { return r * 180.0 / kPi; }

double RoundHalfEven(double x)
{
    if (std::isnan(x) || std::isinf(x)) return x;
    // A finite value outside the signed 64-bit range, such as 1e19, returns -2^63 without being
    // passed to llrint.
    if (std::fabs(x) >= 9223372036854775808.0) return -9223372036854775808.0;
    // The process keeps the default rounding mode, nearest with ties to even.
    return static_cast<double>(std::llrint(x));
}

double Sign(double x)
{
    // -0.0 compares equal to 0.0 and gives 0.
    return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0);
}

// The arc functions' domain widened by the comparison tolerance; false after raising the error.
bool ArcArgument(double& x, const char* error)
{
    const double eps = g_QSLMathEpsilon;
    // The range test is negated so that NaN also fails and raises the error. With an epsilon of
    // 1e-5, x = 1.000001 passes and is clamped to 1, so asin and acos receive a valid argument.
    if (!(x >= -1.0 - eps && x <= 1.0 + eps)) {
        VXError("%s", error);
        return false;
    }
    x = std::clamp(x, -1.0, 1.0);
    return true;
}

constexpr const char* kArcsinError = "Error in function arcsin().";
constexpr const char* kArccosError = "Error in function arccos().";

// Ties keep the earlier argument; a NaN after the first is never taken.
void MinMax(RValue& result, int argc, const RValue* args, bool max)
{
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    // The first argument is copied whole into result. A later one replaces it only when strictly
    // greater (max) or strictly less (min), so min(2, 1, 1) returns the first 1, and a NaN first
    // argument is kept.
    COPY_RValue(&result, &args[0]);
    double best = VXGetReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double x = VXGetReal(args, i);
        if (max ? x > best : x < best) {
            best = x;
            COPY_RValue(&result, &args[i]);
        }
    }
}

// NaN orders after every number.
bool NumberLess(double a, double b)
{
    // NaN against NaN is false both ways, so NaNs count as equal and the order stays strict weak,
    // as nth_element requires.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

// The values that a pointer array names, laid out as a native's argument array. The cells are
// bitwise copies: the caller's values stay alive for the call and keep their references.
VXRValue& CallWithPointers(void (*native)(RValue&, CInstance*, CInstance*, int, RValue*), VXRValue& result,
                           int argc, VXRValue** args)
{
    // Up to 16 arguments use the stack array; more go into a vector of argc cells.
    RValue small[16];
    std::vector<RValue> large;
    RValue* cells = small;
    if (argc > 16) {
        large.resize(static_cast<size_t>(argc));
        cells = large.data();
    }
    for (int i = 0; i < argc; ++i) cells[i] = *args[i];
    // self and other are passed as null.
    native(result, nullptr, nullptr, argc, cells);
    return result;
}

// A missing argument reads as unset, so the conversion raises its unset error.
const RValue* ArgOrUnset(int argc, const RValue* args, RValue& unset)
{
    // SetUnset runs on every call, so the caller's local holds a defined value whether or not an
    // argument exists.
    SetUnset(&unset);
    return argc > 0 ? &args[0] : &unset;
}

}  // namespace

// The generated built-ins ignore argc, self and other; expr sees the real x (unary) or the reals a
// and b (binary).
#define MATH_UNARY(native, expr)                                                  \
    void native(RValue& result, CInstance*, CInstance*, int, RValue* args)        \
    {                                                                             \
        const double x = VXGetReal(args, 0);                                      \
        SetResultReal(result, (expr));                                            \
    }
#define MATH_BINARY(native, expr)                                                 \
    void native(RValue& result, CInstance*, CInstance*, int, RValue* args)        \
    {                                                                             \
        const double a = VXGetReal(args, 0);                                      \
        const double b = VXGetReal(args, 1);                                      \
        SetResultReal(result, (expr));                                            \
    }

// F_Frac subtracts trunc, so frac(-2.75) is -0.75. F_Log2 divides by ln 2. F_Logn computes ln b /
// ln a, so logn(2, 8) is 3.
MATH_UNARY(F_Abs, std::fabs(x))
MATH_UNARY(F_Round, RoundHalfEven(x))
MATH_UNARY(F_Floor, std::floor(x))
MATH_UNARY(F_Ceil, std::ceil(x))
MATH_UNARY(F_Sign, Sign(x))
MATH_UNARY(F_Frac, x - std::trunc(x))
MATH_UNARY(F_Sqr, x * x)
MATH_UNARY(F_Exp, std::exp(x))
MATH_UNARY(F_Ln, std::log(x))
MATH_UNARY(F_Log10, std::log10(x))
MATH_UNARY(F_Log2, std::log(x) / 0.6931471805599453)
MATH_UNARY(F_Sin, std::sin(x))
MATH_UNARY(F_Cos, std::cos(x))
MATH_UNARY(F_Tan, std::tan(x))
MATH_UNARY(F_Dsin, std::sin(DegToRad(x)))
MATH_UNARY(F_Dcos, std::cos(DegToRad(x)))
MATH_UNARY(F_Dtan, std::tan(DegToRad(x)))
MATH_UNARY(F_Arctan, std::atan(x))
MATH_UNARY(F_Darctan, RadToDeg(std::atan(x)))
MATH_UNARY(F_Degtorad, DegToRad(x))
MATH_UNARY(F_Radtodeg, RadToDeg(x))
// logn(n, x) and the two-argument arc tangents take (y, x).
MATH_BINARY(F_Logn, std::log(b) / std::log(a))
MATH_BINARY(F_Power, std::pow(a, b))
MATH_BINARY(F_Arctan2, std::atan2(a, b))
MATH_BINARY(F_Darctan2, RadToDeg(std::atan2(a, b)))

#undef MATH_UNARY
#undef MATH_BINARY

void F_Sqrt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = VXGetReal(args, 0);
    // Only x >= 0 is computed. For a negative or NaN input an error is raised and result is not
    // written.
    if (x >= 0.0) {
        SetResultReal(result, std::sqrt(x));
        return;
    }
    if (std::isnan(x))
        VXError("Cannot apply sqrt to NaN");
    else
        VXError("Cannot apply sqrt to negative number.");
}

void F_Arcsin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Read in single precision, unlike the other arc functions.
    double x = VXGetFloat(args, 0);
    if (ArcArgument(x, kArcsinError)) SetResultReal(result, std::asin(x));
}

void F_Arccos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = VXGetReal(args, 0);
    if (ArcArgument(x, kArccosError)) SetResultReal(result, std::acos(x));
}

void F_Darcsin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = VXGetReal(args, 0);
    if (ArcArgument(x, kArcsinError)) SetResultReal(result, RadToDeg(std::asin(x)));
}

void F_Darccos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = VXGetReal(args, 0);
    if (ArcArgument(x, kArccosError)) SetResultReal(result, RadToDeg(std::acos(x)));
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MinMax(result, argc, args, false);
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MinMax(result, argc, args, true);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
    // No arguments give 0 instead of a division by zero.
    SetResultReal(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = VXGetReal(args, i);
    // With 4 values the position argc / 2 is index 2. nth_element puts there the value a full
    // ascending sort would, with NaNs last.
    const auto middle = values.begin() + argc / 2;
    std::nth_element(values.begin(), middle, values.end(), NumberLess);
    SetResultReal(result, *middle);
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    // The min caps the index at argc - 1, so a draw equal to argc still picks the last argument.
    const int k = std::min(VXRandom(argc), argc - 1);
    COPY_RValue(&result, &args[k]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = VXGetReal(args, 0);
    const double low = VXGetReal(args, 1);
    const double high = VXGetReal(args, 2);
    // The value is raised to low first, then capped at high, so high wins when low > high:
    // clamp(5, 10, 3) gives 3.
    const double raised = x < low ? low : x;
    SetResultReal(result, raised > high ? high : raised);
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = VXGetReal(args, 0);
    const double b = VXGetReal(args, 1);
    const double t = VXGetReal(args, 2);
    // t is not limited: a = 0, b = 10 and t = 1.5 give 15.
    SetResultReal(result, t * (b - a) + a);
}

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue unset;
    SetResultReal(result, REAL_RValue(ArgOrUnset(argc, args, unset)));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue unset;
    const bool b = BOOL_RValue(ArgOrUnset(argc, args, unset));
    SetResultBool(result, b);
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue unset;
    SetResult(result, VALUE_INT64, INT64_RValue(ArgOrUnset(argc, args, unset)));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue unset;
    const intptr_t p = PTR_RValue(ArgOrUnset(argc, args, unset));
    // The kind is set to pointer with a zero payload first, then the pointer field is overwritten
    // with the converted address.
    SetResult(result, VALUE_PTR, 0);
    result.ptr = reinterpret_cast<void*>(p);
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const double e = VXGetReal(args, 0);
    // Values outside [0, 1), including NaN, are ignored without an error.
    if (!(e >= 0.0 && e < 1.0)) return;
    // Never 0: equality must keep some tolerance.
    g_QSLMathEpsilon = e == 0.0 ? 1e-11 : e;
    // When the compiled-code setter is installed, it is passed the stored tolerance by address, so
    // compiled comparisons use the same value.
    if (g_pSetLLVMVar != nullptr) {
        double tolerance = g_QSLMathEpsilon;
        g_pSetLLVMVar(1, &tolerance);
    }
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_QSLMathEpsilon);
}

// These typed entries give the same values as F_Abs, F_Sign, F_Sin, F_Cos and F_Degtorad, without
// RValue wrapping.
double VXQSL_abs(double x) { return std::fabs(x); }
double VXQSL_sign(double x) { return Sign(x); }
double VXQSL_sins(double x) { return std::sin(x); }
double VXQSL_cos(double x) { return std::cos(x); }
double VXQSL_degtorad(double x) { return DegToRad(x); }

VXRValue& VXQSL_min(VXRValue& result, int argc, VXRValue** args)
{
    return CallWithPointers(F_Min, result, argc, args);
}

VXRValue& VXQSL_max(VXRValue& result, int argc, VXRValue** args)
{
    return CallWithPointers(F_Max, result, argc, args);
}

VXRValue& VXQSL_choose(VXRValue& result, int argc, VXRValue** args)
{
    return CallWithPointers(F_Choose, result, argc, args);
}
