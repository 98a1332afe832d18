/*
 * Table-driven tests fix what VXCompareVal returns for each pairing of value kinds. Rows expect 0
 * for equal values, -1 or 1 for ordered or unequal ones, and -2 for undefined against a numeric,
 * bool, ref or struct value. Each table is a vector of Row run through the fixture's Check, which
 * calls the comparison once with reporting off and once with it on, and requires no script error
 * either way. Separate tests cover the calls that do raise: unreadable strings and array misuse
 * only when reporting is asked for, and unset operands every time.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "platform/error_raise.h"
#include "value/compare.h"
#include "value_builders.h"

using namespace valuetest;

namespace {
// Default tolerance handed to VXCompareVal. 1 vs 1.000005 differs by 0.000005, under it, so it
// expects 0. 1 vs 1.00002 differs by 0.00002, over it, so it expects -1.
constexpr double kEps = 0.00001;

// One table row: a label printed on failure, the two operands, and the result expected whichever
// way report is set.
struct Row {
    const char* what;
    VXRValue lhs;
    VXRValue rhs;
    int expected;
};

// Arrays and objects that the rows point at; the collector's part is played by the fixture.
class CompareVal : public ::testing::Test {
protected:
    // Two distinct empty arrays, so rows can test identity (an array against itself gives 0,
    // against the other gives 1) without any contents involved.
    std::unique_ptr<RefDynamicArrayOfRValue> arr1 = std::make_unique<RefDynamicArrayOfRValue>();
    std::unique_ptr<RefDynamicArrayOfRValue> arr2 = std::make_unique<RefDynamicArrayOfRValue>();
    // Array elements sit at increasing addresses, so objects[0] is always the lower one; the
    // object rows rely on that order for their 1 and -1 results.
    VXObjectBase objects[2] = {VXObjectBase(0, VALUE_UNSET), VXObjectBase(0, VALUE_UNSET)};
    // Two ints whose addresses are ordered the same way, for the pointer rows.
    int cells[2] = {0, 0};

    // Each row runs twice, with report false and then true, and must give the same result and no
    // error both times. The failure message tags the second run with " (report)".
    void Check(std::vector<Row>& rows, double epsilon = kEps)
    {
        for (const Row& r : rows) {
            for (bool report : {false, true}) {
                // Starts at 99, a value no row expects, so a call that raises before assigning
                // cannot pass by accident.
                int got = 99;
                std::string error = ErrorOf([&] { got = VXCompareVal(r.lhs, r.rhs, epsilon, report); });
                EXPECT_EQ(error, "<no error>") << r.what;
                EXPECT_EQ(got, r.expected) << r.what << (report ? " (report)" : "");
            }
        }
    }
};
}

TEST_F(CompareVal, Numbers)
{
    std::vector<Row> rows;
    rows.push_back({"1 vs 1.000005", Real(1), Real(1.000005), 0});
    rows.push_back({"1 vs 1.00002", Real(1), Real(1.00002), -1});
    rows.push_back({"1.00002 vs 1", Real(1.00002), Real(1), 1});
    // Every row with NaN on either side, or both, expects 1, the result these tables use for
    // unequal values that have no order.
    rows.push_back({"NaN vs 1", Real(NAN), Real(1), 1});
    rows.push_back({"1 vs NaN", Real(1), Real(NAN), 1});
    rows.push_back({"NaN vs NaN", Real(NAN), Real(NAN), 1});
    // Equal infinities are expected to compare 0, and -inf below inf gives -1.
    rows.push_back({"inf vs inf", Real(INFINITY), Real(INFINITY), 0});
    rows.push_back({"-inf vs -inf", Real(-INFINITY), Real(-INFINITY), 0});
    rows.push_back({"-inf vs inf", Real(-INFINITY), Real(INFINITY), -1});
    // A bool compares as a real within the epsilon: 1 vs 1.000001 differs by 0.000001, under kEps.
    rows.push_back({"bool vs real", Bool(1), Real(1.000001), 0});
    rows.push_back({"real vs bool", Real(0), Bool(1), -1});
    // The operands differ by 1, far beyond kEps, yet both orders expect 0.
    rows.push_back({"16777217.0 vs int32 16777216", Real(16777217.0), Int32(16777216), 0});
    rows.push_back({"int32 16777216 vs 16777217.0", Int32(16777216), Real(16777217.0), 0});
    // A ref compares numerically with a real: 2.5 is above 2.
    rows.push_back({"real 2.5 vs ref 2", Real(2.5), Ref(2), 1});
    rows.push_back({"ref 2 vs real 2.5", Ref(2), Real(2.5), -1});
    // The double literal cannot hold 9007199254740993 and rounds to 9007199254740992, while the
    // int64 keeps the odd value; the row still expects 0.
    rows.push_back({"real vs int64 (double)", Real(9007199254740993.0), Int64(9007199254740993), 0});
    rows.push_back({"int64 vs real", Int64(3), Real(3.5), -1});
    rows.push_back({"int32 vs int32", Int32(-4), Int32(7), -1});
    // INT32_MIN - 1 wraps to INT32_MAX, which is positive, so the row expects 1 even though
    // INT32_MIN is the smaller value.
    rows.push_back({"int32 difference wraps", Int32(INT32_MIN), Int32(1), 1});
    rows.push_back({"int32 vs int64 sign-extended", Int32(-1), Int64(-1), 0});
    rows.push_back({"ref vs int64", Ref(-3), Int64(5), -1});
    rows.push_back({"int64 vs ref", Int64(5), Ref(-3), 1});
    // Same wrap in 64 bits: INT64_MIN - 1 becomes INT64_MAX, giving 1.
    rows.push_back({"int64 vs int64 wraps", Int64(INT64_MIN), Int64(1), 1});
    // INT64_MAX - (-1) wraps to INT64_MIN, which is negative, so the larger value compares -1.
    rows.push_back({"int64 vs int32", Int64(INT64_MAX), Int32(-1), -1});
    rows.push_back({"ref vs ref", Ref(7), Ref(7), 0});
    // An int32 and a ref holding the same 7 are unequal in both orders, although each of them
    // compares numerically with reals and int64.
    rows.push_back({"int32 7 vs ref 7", Int32(7), Ref(7), 1});
    rows.push_back({"ref 7 vs int32 7", Ref(7), Int32(7), 1});
    rows.push_back({"int32 vs bool", Int32(1), Bool(1), 0});
    // As the label says, the bool's 2.9 is cut to 2 before it meets 3, so the result is -1.
    rows.push_back({"bool 2.9 vs int32 3 (truncated)", Bool(2.9), Int32(3), -1});
    rows.push_back({"ref vs bool", Ref(3), Bool(1), 1});
    rows.push_back({"int64 vs bool", Int64(0), Bool(1), -1});
    rows.push_back({"bool vs int64", Bool(1), Int64(1), 0});
    rows.push_back({"bool NaN vs int32 0", Bool(NAN), Int32(0), -1});
    Check(rows);
}

TEST_F(CompareVal, RefsCompareTheirWholePayload)
{
    // Setting bit 40 leaves the low 32 bits at 7, yet b compares greater, so the high bits of a
    // ref's payload take part in the comparison.
    VXRValue a = Ref(7), b = Ref(7);
    b.v64 |= int64_t{1} << 40;
    EXPECT_EQ(VXCompareVal(a, b, kEps, true), -1);
    EXPECT_EQ(VXCompareVal(b, a, kEps, true), 1);
}

TEST_F(CompareVal, EpsilonIsTheCallersOwn)
{
    std::vector<Row> rows;
    rows.push_back({"within 0.5", Real(1), Real(1.4), 0});
    rows.push_back({"beyond 0.5", Real(1), Real(1.6), -1});
    Check(rows, 0.5);
    rows.clear();
    rows.push_back({"exact only", Real(1), Real(1.000005), -1});
    rows.push_back({"exact equal", Real(1), Real(1), 0});
    Check(rows, 0.0);
}

TEST_F(CompareVal, Strings)
{
    std::vector<Row> rows;
    // A string against a number is read as a number: "10" equals 10 and is above 9, with the sign
    // flipping when the operands swap.
    rows.push_back({"\"10\" vs 10", Str("10"), Real(10), 0});
    rows.push_back({"\"10\" vs 9", Str("10"), Real(9), 1});
    rows.push_back({"9 vs \"10\"", Real(9), Str("10"), -1});
    rows.push_back({"\"inf\" vs inf", Str("inf"), Real(INFINITY), 0});
    rows.push_back({"\"abc\" vs \"abd\"", Str("abc"), Str("abd"), -1});
    rows.push_back({"\"abd\" vs \"abc\"", Str("abd"), Str("abc"), 1});
    rows.push_back({"\"same\" vs \"same\"", Str("same"), Str("same"), 0});
    // No text, empty text and no record all compare equal to each other, and each is unequal to
    // "a" with 1 in either order.
    rows.push_back({"no text vs \"\"", Str(nullptr), Str(""), 0});
    rows.push_back({"\"\" vs no record", Str(""), NoRecord(), 0});
    rows.push_back({"no record vs no text", NoRecord(), Str(nullptr), 0});
    rows.push_back({"no text vs \"a\"", Str(nullptr), Str("a"), 1});
    rows.push_back({"\"a\" vs no record", Str("a"), NoRecord(), 1});
    // Strings against int32, ref and int64 are read as integers and ordered numerically.
    rows.push_back({"\"12\" vs int32 12", Str("12"), Int32(12), 0});
    rows.push_back({"\"12\" vs ref 13", Str("12"), Ref(13), -1});
    rows.push_back({"int32 13 vs \"12\"", Int32(13), Str("12"), 1});
    // 4294967296 is 2^32, whose low 32 bits are all zero, so comparing only those bits with int32
    // 0 gives equality.
    rows.push_back({"low 32 bits of \"4294967296\" vs int32 0", Str("4294967296"), Int32(0), 0});
    rows.push_back({"\"5\" vs int64 9", Str("5"), Int64(9), -1});
    rows.push_back({"int64 9 vs \"5\"", Int64(9), Str("5"), 1});
    // Against a bool the string is read as a bool: "true" is 1, and "0" and "false" are 0.
    rows.push_back({"\"true\" vs bool 1", Str("true"), Bool(1), 0});
    rows.push_back({"\"0\" vs bool 1", Str("0"), Bool(1), -1});
    rows.push_back({"bool 1 vs \"false\"", Bool(1), Str("false"), 1});
    // A string against an array, undefined, a ptr or a struct is unequal (1) and raises nothing,
    // even with report on.
    rows.push_back({"string vs array", Str("a"), Arr(arr1.get()), 1});
    rows.push_back({"string vs undefined", Str("a"), Undefined(), 1});
    rows.push_back({"undefined vs \"\"", Undefined(), Str(""), 1});
    rows.push_back({"string vs ptr", Str("a"), Ptr(nullptr), 1});
    rows.push_back({"string vs struct", Str("a"), Obj(&objects[0]), 1});
    Check(rows);
}

TEST_F(CompareVal, UnreadableStringsAreUnequalAndReportedOnRequest)
{
    // With report false an unreadable string quietly yields 1. With report true it raises a
    // message naming the target type: float against reals, int64 against int32 and int64, bool
    // against bools.
    struct Case { VXRValue lhs, rhs; const char* message; };
    std::vector<Case> cases;
    cases.push_back({Str("abc"), Real(1), "unable to convert string \"abc\" to float"});
    cases.push_back({Real(1), Str("abc"), "unable to convert string \"abc\" to float"});
    cases.push_back({Str("x"), Int32(1), "unable to convert string \"x\" to int64"});
    cases.push_back({Int64(1), Str("x"), "unable to convert string \"x\" to int64"});
    cases.push_back({Str("yes"), Bool(1), "unable to convert string \"yes\" to bool"});
    for (const Case& c : cases) {
        EXPECT_EQ(VXCompareVal(c.lhs, c.rhs, kEps, false), 1) << c.message;
        EXPECT_EQ(ErrorOf([&] { VXCompareVal(c.lhs, c.rhs, kEps, true); }), c.message);
    }
}

TEST_F(CompareVal, ArraysPointersObjectsAndUndefined)
{
    VXObjectBase* lo = &objects[0];
    VXObjectBase* hi = &objects[1];
    std::vector<Row> rows;
    rows.push_back({"array vs itself", Arr(arr1.get()), Arr(arr1.get()), 0});
    // Arrays compare by identity: the same array gives 0, two different arrays give 1, and two
    // null arrays also give 1.
    rows.push_back({"two arrays", Arr(arr1.get()), Arr(arr2.get()), 1});
    rows.push_back({"null arrays", Arr(nullptr), Arr(nullptr), 1});
    // A null array matches undefined in either order, but an actual array does not.
    rows.push_back({"null array vs undefined", Arr(nullptr), Undefined(), 0});
    rows.push_back({"undefined vs null array", Undefined(), Arr(nullptr), 0});
    rows.push_back({"array vs undefined", Arr(arr1.get()), Undefined(), 1});
    rows.push_back({"undefined vs array", Undefined(), Arr(arr1.get()), 1});
    rows.push_back({"array vs ptr", Arr(arr1.get()), Ptr(nullptr), 1});
    // For ptrs and objects the lower address gives 1 and the higher gives -1.
    rows.push_back({"ptr equal", Ptr(&cells[0]), Ptr(&cells[0]), 0});
    rows.push_back({"ptr lower address", Ptr(&cells[0]), Ptr(&cells[1]), 1});
    rows.push_back({"ptr higher address", Ptr(&cells[1]), Ptr(&cells[0]), -1});
    rows.push_back({"object equal", Obj(lo), Obj(lo), 0});
    rows.push_back({"object lower address", Obj(lo), Obj(hi), 1});
    rows.push_back({"object higher address", Obj(hi), Obj(lo), -1});
    rows.push_back({"undefined vs undefined", Undefined(), Undefined(), 0});
    // Undefined against a real, struct, int32, int64, bool or ref gives -2 in either order, while
    // undefined against a ptr gives 1.
    rows.push_back({"undefined vs 0", Undefined(), Real(0), -2});
    rows.push_back({"0 vs undefined", Real(0), Undefined(), -2});
    rows.push_back({"undefined vs struct", Undefined(), Obj(lo), -2});
    rows.push_back({"struct vs undefined", Obj(lo), Undefined(), -2});
    rows.push_back({"undefined vs int32", Undefined(), Int32(0), -2});
    rows.push_back({"int64 vs undefined", Int64(0), Undefined(), -2});
    rows.push_back({"undefined vs bool", Undefined(), Bool(0), -2});
    rows.push_back({"ref vs undefined", Ref(0), Undefined(), -2});
    rows.push_back({"undefined vs ptr", Undefined(), Ptr(nullptr), 1});
    // A real against a ptr, a struct or a null-kind value gives -1, while int32 against a struct
    // and struct against a real give 1.
    rows.push_back({"real vs ptr", Real(1), Ptr(nullptr), -1});
    rows.push_back({"real vs struct", Real(1), Obj(lo), -1});
    rows.push_back({"real vs null kind", Real(1), Make(VALUE_NULL, 0), -1});
    rows.push_back({"int32 vs struct", Int32(1), Obj(lo), 1});
    rows.push_back({"struct vs real", Obj(lo), Real(1), 1});
    // A ptr and a struct at the same address are still unequal.
    rows.push_back({"ptr vs struct", Ptr(lo), Obj(lo), 1});
    // Two vec3 values with identical zero payloads are still unequal (1).
    rows.push_back({"vec3 vs vec3", Make(VALUE_VEC3, 0), Make(VALUE_VEC3, 0), 1});
    // These Unset() rows expect 1 with no error, whereas the default-constructed VXRValue in
    // UnsetIsReportedWhateverReportSays raises.
    rows.push_back({"unset vs string", Unset(), Str("a"), 1});
    rows.push_back({"string vs unset", Str("a"), Unset(), 1});
    rows.push_back({"unset vs undefined", Unset(), Undefined(), 1});
    // Kinds are matched on their low 24 bits, so a real with a higher bit set in kind still equals
    // Real(2).
    rows.push_back({"real vs marked real: kinds by their low 24 bits", Real(2),
                    [] { VXRValue v = Real(2); v.kind |= 0x01000000u; return v; }(), 0});
    Check(rows);
}

TEST_F(CompareVal, IllegalArrayUseOnlyWhenAsked)
{
    // An array against a real, struct, int32, int64, bool or ref returns 1 silently when report is
    // false. With report true both orders raise "Illegal array use". The kind is streamed into
    // each failure message to tell the cases apart.
    VXRValue a = Arr(arr1.get());
    std::vector<VXRValue> others;
    others.push_back(Real(1));
    others.push_back(Obj(&objects[0]));
    others.push_back(Int32(1));
    others.push_back(Int64(1));
    others.push_back(Bool(1));
    others.push_back(Ref(1));
    for (const VXRValue& o : others) {
        EXPECT_EQ(VXCompareVal(a, o, kEps, false), 1) << o.kind;
        EXPECT_EQ(VXCompareVal(o, a, kEps, false), 1) << o.kind;
        EXPECT_EQ(ErrorOf([&] { VXCompareVal(a, o, kEps, true); }), "Illegal array use") << o.kind;
        EXPECT_EQ(ErrorOf([&] { VXCompareVal(o, a, kEps, true); }), "Illegal array use") << o.kind;
    }
}

TEST_F(CompareVal, UnsetIsReportedWhateverReportSays)
{
    std::vector<VXRValue> others;
    others.push_back(Real(1));
    others.push_back(Arr(arr1.get()));
    others.push_back(Obj(&objects[0]));
    others.push_back(Int32(1));
    others.push_back(Int64(1));
    others.push_back(Bool(1));
    others.push_back(Ref(1));
    others.push_back(Unset());
    // A default-constructed VXRValue on either side raises regardless of the report flag, against
    // every kind listed, including Unset().
    VXRValue unset;
    for (const VXRValue& o : others) {
        for (bool report : {false, true}) {
            EXPECT_EQ(ErrorOf([&] { VXCompareVal(unset, o, kEps, report); }), "Cannot compare unset variables") << o.kind;
            EXPECT_EQ(ErrorOf([&] { VXCompareVal(o, unset, kEps, report); }), "Cannot compare unset variables") << o.kind;
        }
    }
    // With g_fSuppressErrors set the same call raises nothing and returns 0. Both globals are put
    // back afterwards so later tests start with errors live and no error noted.
    g_fSuppressErrors = true;
    EXPECT_EQ(VXCompareVal(unset, Real(1), kEps, false), 0);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}
