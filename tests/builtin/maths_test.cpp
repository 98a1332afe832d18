// The maths built-ins, one table per family: rounding, powers and logarithms, trigonometry, the
// arc functions' widened domain, the variadic built-ins, clamp and lerp, the conversions and the
// comparison tolerance; then the typed entries of compiled code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "builtin/maths.h"
#include "builtin/random.h"
#include "builtin/builtin_call.h"
#include "script/compiled.h"
#include "support/random_state.h"
#include "support/script_error.h"

namespace {

using dstest::Call;
using dstest::Native;
using dstest::Val;

constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Raw lets a case pass an argument of a chosen kind and payload, such as the VALUE_INT64 argument
// of real().
Val Raw(uint32_t kind, int64_t bits) { return Val(testsupport::MakeRaw(kind, bits)); }
// Int32 makes a VALUE_INT32 argument, so the variadic tests can check that the chosen argument
// comes back in its own kind.
Val Int32(int32_t n) { return Val(testsupport::RawInt32(n)); }

// One call of a native with its arguments, and the real it must return.
struct RealCase {
    const char* name;
    Native native;
    std::vector<Val> args;
    double expected;
};

// Exact where the result is exact; a few units in the last place for library functions.
void ExpectReals(const std::vector<RealCase>& cases)
{
    // SCOPED_TRACE names the failing case. ASSERT_EQ on the kind ends this helper at the first
    // non-real result and skips the remaining cases, because reading v.val of another kind would
    // compare meaningless bits.
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Val result = builtintest::CallArgs(c.native, c.args);
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        // NaN never equals itself, so it is checked with isnan. Infinities and zero are compared
        // exactly (a -0 result still equals 0). Every other expectation gets EXPECT_DOUBLE_EQ's
        // allowance of a few units in the last place.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result.v.val)) << result.v.val;
        else if (std::isinf(c.expected) || c.expected == 0)
            EXPECT_EQ(result.v.val, c.expected);
        else
            EXPECT_DOUBLE_EQ(result.v.val, c.expected);
    }
}

// A call that must raise a script error whose message equals this text exactly.
struct ErrorCase {
    const char* name;
    Native native;
    std::vector<Val> args;
    const char* message;
};

void ExpectErrors(const std::vector<ErrorCase>& cases)
{
    // ErrorOf runs the call and returns the raised message. This relies on the fixture's
    // ScriptErrorsThrow, so the error unwinds out of the native.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(testsupport::ErrorOf([&] { builtintest::CallArgs(c.native, c.args); }), c.message) << c.name;
    }
}

// SetUp makes script errors throw so ErrorOf can catch them. TearDown puts the tolerance back to
// 0.00001, the value ComparisonTolerance expects at its start, and removes the compiled-code hook,
// so a test that changes either does not affect the next.
class Maths : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        g_QSLMathEpsilon = 0.00001;
        g_pSetLLVMVar = nullptr;
    }
};

// round ties to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2, 0.5 gives 0). Infinity passes
// through unchanged. Finite values beyond the int64 range (1e19, -1e300) come back as the most
// negative int64, read as a real. sign gives -1 for NaN and 0 for -0, and frac keeps the
// argument's sign: -1.25 gives -0.25.
TEST_F(Maths, Rounding)
{
    ExpectReals({
        {"abs", F_Abs, {-3}, 3},
        {"round 2.5", F_Round, {2.5}, 2},
        {"round 3.5", F_Round, {3.5}, 4},
        {"round -0.5", F_Round, {-0.5}, 0},
        {"round 0.5", F_Round, {0.5}, 0},
        {"round 1.5", F_Round, {1.5}, 2},
        {"round -2.5", F_Round, {-2.5}, -2},
        {"round -2.6", F_Round, {-2.6}, -3},
        {"round NaN", F_Round, {kNaN}, kNaN},
        {"round inf", F_Round, {-kInf}, -kInf},
        {"round 1e19", F_Round, {1e19}, -9223372036854775808.0},
        {"round -1e300", F_Round, {-1e300}, -9223372036854775808.0},
        {"floor", F_Floor, {-1.5}, -2},
        {"ceil", F_Ceil, {-1.5}, -1},
        {"sign -0", F_Sign, {-0.0}, 0},
        {"sign NaN", F_Sign, {kNaN}, -1},
        {"sign -2", F_Sign, {-2}, -1},
        {"sign 0.1", F_Sign, {0.1}, 1},
        {"frac -1.25", F_Frac, {-1.25}, -0.25},
        {"frac 3.75", F_Frac, {3.75}, 0.75},
    });
}

// logn takes the base first, so logn(2, 8) is 3. A non-integer power of a negative base returns
// NaN, and ln returns -inf at 0 and NaN below it. sqrt, by contrast, raises for a negative or NaN
// argument, although -0 gives 0.
TEST_F(Maths, PowersAndLogarithms)
{
    ExpectReals({
        {"sqrt", F_Sqrt, {16}, 4},
        {"sqrt -0", F_Sqrt, {-0.0}, 0},
        {"sqr", F_Sqr, {-3}, 9},
        {"exp", F_Exp, {1}, 2.718281828459045},
        {"ln 0", F_Ln, {0}, -kInf},
        {"ln -1", F_Ln, {-1}, kNaN},
        {"log10", F_Log10, {1000}, 3},
        {"log2", F_Log2, {8}, 3},
        {"log2 1024", F_Log2, {1024}, 10},
        {"logn", F_Logn, {2, 8}, 3},
        {"logn base 10", F_Logn, {10, 0.01}, -2},
        {"power", F_Power, {2, 10}, 1024},
        {"power negative base", F_Power, {-8, 1.0 / 3}, kNaN},
    });
    ExpectErrors({
        {"sqrt -4", F_Sqrt, {-4}, "Cannot apply sqrt to negative number."},
        {"sqrt NaN", F_Sqrt, {kNaN}, "Cannot apply sqrt to NaN"},
    });
}

// The plain forms work in radians and the d-prefixed forms in degrees. arctan2 takes y first: (1,
// 0) gives pi/2, (0, -1) gives pi, and darctan2(-1, 0) gives -90.
TEST_F(Maths, Trigonometry)
{
    ExpectReals({
        {"sin", F_Sin, {kPi / 2}, 1},
        {"cos", F_Cos, {kPi}, -1},
        {"tan", F_Tan, {kPi / 4}, 1},
        {"dsin", F_Dsin, {90}, 1},
        {"dsin 30", F_Dsin, {30}, 0.5},
        {"dcos", F_Dcos, {180}, -1},
        {"dtan", F_Dtan, {45}, 1},
        {"arctan", F_Arctan, {1}, kPi / 4},
        {"darctan", F_Darctan, {1}, 45},
        {"arctan2 (1, 0)", F_Arctan2, {1, 0}, kPi / 2},
        {"arctan2 (0, -1)", F_Arctan2, {0, -1}, kPi},
        {"darctan2 (-1, 0)", F_Darctan2, {-1, 0}, -90},
        {"degtorad", F_Degtorad, {180}, kPi},
        {"radtodeg", F_Radtodeg, {kPi}, 180},
    });
}

// With the default tolerance 0.00001, arguments beyond ±1 by less than it (1.000001, -1.000005)
// are read as ±1. Arguments further out (1.1, -1.0001) raise, and NaN raises too.
TEST_F(Maths, ArcFunctionsWidenTheirDomainByTheTolerance)
{
    ExpectReals({
        {"arcsin 1.000001", F_Arcsin, {1.000001}, kPi / 2},
        // Read in single precision: asin of the float nearest 0.1.
        {"arcsin 0.1", F_Arcsin, {0.1}, std::asin(static_cast<double>(0.1f))},
        {"arccos -1.000005", F_Arccos, {-1.000005}, kPi},
        {"arccos 0.1", F_Arccos, {0.1}, std::acos(0.1)},
        {"darcsin -1", F_Darcsin, {-1}, -90},
        {"darcsin 1.000001", F_Darcsin, {1.000001}, 90},
        {"darccos 0", F_Darccos, {0}, 90},
    });
    // The degree forms report the radian forms' messages, so darcsin(2) raises the arcsin text.
    const char* arcsin = "Error in function arcsin().";
    const char* arccos = "Error in function arccos().";
    ExpectErrors({
        {"arcsin 1.1", F_Arcsin, {1.1}, arcsin},
        {"arcsin NaN", F_Arcsin, {kNaN}, arcsin},
        {"arccos -1.0001", F_Arccos, {-1.0001}, arccos},
        {"darcsin 2", F_Darcsin, {2}, arcsin},
        {"darccos -2", F_Darccos, {-2}, arccos},
    });
    // With the tolerance raised to 0.2, 1.1 lies within 0.2 of 1, so the same argument that raised
    // above now returns pi/2.
    Call(F_MathSetEpsilon, {0.2});
    ExpectReals({{"arcsin 1.1 within 0.2", F_Arcsin, {1.1}, kPi / 2}});
}

// With no arguments each of these returns the real 0. Per the case names, max drops a NaN that
// comes after a number but returns a NaN that comes first. median returns the upper of the two
// middle values for an even count ({1,2,4,5} gives 4, not 4.5) and sorts NaN last ({1,2,NaN} gives
// 2).
TEST_F(Maths, VariadicBuiltIns)
{
    ExpectReals({
        {"min of none", F_Min, {}, 0},
        {"max of none", F_Max, {}, 0},
        {"mean of none", F_Mean, {}, 0},
        {"median of none", F_Median, {}, 0},
        {"choose of none", F_Choose, {}, 0},
        {"min", F_Min, {3, 1, 2}, 1},
        {"max skips a later NaN", F_Max, {1, kNaN, 2}, 2},
        {"max keeps a first NaN", F_Max, {kNaN, 1}, kNaN},
        {"mean", F_Mean, {1, 2, 3, 4}, 2.5},
        {"median even count", F_Median, {5, 1, 4, 2}, 4},
        {"median odd count", F_Median, {3, 1, 2}, 2},
        {"median NaN sorts last", F_Median, {kNaN, 1, 2}, 2},
    });

    // The chosen argument comes back unchanged in kind: ties keep the earlier one.
    const Val tie = Call(F_Max, {1, Int32(3), 3});
    // Integer 3 and real 3 tie, and the earlier integer 3 is kept with its VALUE_INT32 kind.
    EXPECT_EQ(tie.Kind(), VALUE_INT32);
    EXPECT_EQ(tie.v.v32, 3);
    // A numeric string competes as its number but is returned as the string itself. A non-numeric
    // string raises, naming its argument position 2.
    EXPECT_EQ(dstest::Text(Call(F_Min, {"2", 5})), "2");
    EXPECT_EQ(dstest::Text(Call(F_Max, {1, "3"})), "3");
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_Min, {2, "abc"}); }),
              "<unknown> argument 2 incorrect type (string) expecting a Number (VXGR)");

    // choose: one step, the first output of seed 0 modulo 3 is 1.
    InitRandom(0);
    // choose takes one draw, and seed 0's first draw modulo 3 picks index 1, "b". The second check
    // confirms one step was taken from seed 0. The empty call draws nothing, so the state stays at
    // zero steps.
    EXPECT_EQ(dstest::Text(Call(F_Choose, {"a", "b", "c"})), "b");
    EXPECT_TRUE(testsupport::RandomStandsAfter(0, 1));
    InitRandom(0);
    Call(F_Choose, {});
    EXPECT_TRUE(testsupport::RandomStandsAfter(0, 0));
}

// clamp(5, 10, 0) gives 0, which traces as max(5, 10) = 10 and then min(10, 0) = 0. lerp is not
// clamped: t = -1 gives 10 + (20 - 10) * -1 = 0.
TEST_F(Maths, ClampAndLerp)
{
    ExpectReals({
        {"clamp low above high", F_Clamp, {5, 10, 0}, 0},
        {"clamp inside", F_Clamp, {5, 0, 10}, 5},
        {"clamp below", F_Clamp, {-1, 0, 10}, 0},
        {"clamp above", F_Clamp, {11, 0, 10}, 10},
        {"lerp", F_Lerp, {10, 20, 0.25}, 12.5},
        {"lerp outside", F_Lerp, {10, 20, -1}, 0},
    });
}

// real parses numeric text. bool is true only above 0.5 (0.6 gives true, 0.5 gives false,
// undefined gives false). int64 truncates toward zero, saturates infinity at INT64_MAX and maps
// NaN to 0. ptr reads text as hex, so "ff" gives 255.
TEST_F(Maths, Conversions)
{
    ExpectReals({
        {"real of int64", F_Real, {Raw(VALUE_INT64, 5)}, 5},
        {"real of text", F_Real, {"12.5"}, 12.5},
        {"real of real", F_Real, {-0.25}, -0.25},
    });
    const struct {
        const char* name;
        Native native;
        Val arg;
        uint32_t kind;
        int64_t bits;  // the payload; a bool or real compared as its value
    } typed[] = {
        {"bool 0.6", F_Bool, 0.6, VALUE_BOOL, 1},
        {"bool 0.5", F_Bool, 0.5, VALUE_BOOL, 0},
        {"bool undefined", F_Bool, Val(), VALUE_BOOL, 0},
        {"int64 2.9", F_Int64, 2.9, VALUE_INT64, 2},
        {"int64 -2.9", F_Int64, -2.9, VALUE_INT64, -2},
        {"int64 inf", F_Int64, kInf, VALUE_INT64, INT64_MAX},
        {"int64 NaN", F_Int64, kNaN, VALUE_INT64, 0},
        {"int64 text", F_Int64, "12", VALUE_INT64, 12},
        {"ptr hex text", F_Ptr, "ff", VALUE_PTR, 0xff},
        {"ptr number", F_Ptr, 16, VALUE_PTR, 16},
    };
    for (const auto& c : typed) {
        const Val r = Call(c.native, {c.arg});
        EXPECT_EQ(r.Kind(), c.kind) << c.name;
        // A bool's payload is read as a real and cast, while every other kind is compared through
        // its 64-bit payload.
        EXPECT_EQ(c.kind == VALUE_BOOL ? static_cast<int64_t>(r.v.val) : r.v.v64, c.bits) << c.name;
    }
    // A missing argument reports "unset", while an argument that is present but undefined reports
    // "undefined".
    ExpectErrors({
        {"real of text", F_Real, {"abc"}, "unable to convert string \"abc\" to number"},
        {"real of nothing", F_Real, {}, "REAL argument is unset"},
        {"int64 undefined", F_Int64, {Val()}, "I64 argument is undefined"},
        {"ptr undefined", F_Ptr, {Val()}, "PTR argument is undefined"},
        {"bool of nothing", F_Bool, {}, "bool argument is unset"},
    });
}

// The hook keeps the last slot and value it was given, reading the pointer as a double.
double g_hookValue = 0;
int g_hookSlot = 0;
void Hook(int slot, void* value)
{
    g_hookSlot = slot;
    g_hookValue = *static_cast<double*>(value);
}

// Setting 0 stores 1e-11 rather than zero. Values of 1 or more, negative values and NaN are then
// ignored and leave 1e-11 in place.
TEST_F(Maths, ComparisonTolerance)
{
    EXPECT_EQ(Call(F_MathGetEpsilon, {}).v.val, 0.00001);
    Call(F_MathSetEpsilon, {0});
    EXPECT_EQ(Call(F_MathGetEpsilon, {}).v.val, 1e-11);
    for (double refused : {1.0, 1.5, -0.001, kNaN}) {
        Call(F_MathSetEpsilon, {refused});
        EXPECT_EQ(g_QSLMathEpsilon, 1e-11) << refused;
    }
    // The compiled code's hook hears of the new tolerance in slot 1.
    g_pSetLLVMVar = Hook;
    // The setter returns undefined, stores the new tolerance, and passes slot 1 with a pointer to
    // the value to the hook.
    EXPECT_TRUE(Call(F_MathSetEpsilon, {0.001}).IsUndefined());
    EXPECT_EQ(g_QSLMathEpsilon, 0.001);
    EXPECT_EQ(g_hookSlot, 1);
    EXPECT_EQ(g_hookValue, 0.001);
}

// The VXQSL_ entries take and return plain values, without the script argument wrapper, and are
// checked here against the same results as their natives.
TEST_F(Maths, TypedEntries)
{
    EXPECT_EQ(VXQSL_abs(-2), 2);
    EXPECT_EQ(VXQSL_sign(kNaN), -1);
    EXPECT_EQ(VXQSL_sign(-0.0), 0);
    EXPECT_EQ(VXQSL_sins(kPi / 2), 1);
    EXPECT_EQ(VXQSL_cos(0), 1);
    EXPECT_EQ(VXQSL_degtorad(180), kPi);

    // three is an int32 and threeReal a real of equal value. max reports VALUE_INT32, so the
    // earlier argument wins the tie here too. With zero arguments and a null array, min returns 0.
    VXRValue one(1), three(Int32(3).v), threeReal(3.0), a("a"), b("b"), c("c");
    VXRValue* args[] = {&one, &three, &threeReal};
    VXRValue result;
    EXPECT_EQ(VXQSL_max(result, 3, args).kind, VALUE_INT32);
    EXPECT_EQ(VXQSL_min(result, 3, args).val, 1);
    EXPECT_EQ(VXQSL_min(result, 0, nullptr).val, 0);
    // More arguments than the call keeps on its stack.
    std::vector<VXRValue> many(40, VXRValue(2.0));
    // The only -1 sits at index 33 among forty 2.0 values, so min returning -1 shows that the late
    // arguments are read.
    many[33] = VXRValue(-1.0);
    std::vector<VXRValue*> manyArgs;
    for (VXRValue& v : many) manyArgs.push_back(&v);
    EXPECT_EQ(VXQSL_min(result, 40, manyArgs.data()).val, -1);
    VXRValue* texts[] = {&a, &b, &c};
    // Reseeding to 0 makes the compiled choose pick "b", the same pick F_Choose made above.
    InitRandom(0);
    VXQSL_choose(result, 3, texts);
    EXPECT_STREQ(StringText(&result), "b");
}

}  // namespace
