/*
 * Tests VXRValue, which lies over RValue in the same 16 bytes. It covers copying and assignment
 * with reference counts for strings and arrays, in-place += and -= across number kinds, and string
 * concatenation. It also checks the error messages, what failed operations leave behind, the
 * binary operators that work on a copy of the left operand, and comparisons with a plain int.
 * Describe turns a value into the text the tables expect, and Apply lets one table hold both
 * operations. Arrays are owned by unique_ptr, so their counts can still be read once every value
 * holding them is gone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/vx_rvalue.h"
#include "value_builders.h"

using namespace valuetest;

namespace {
// Reals and bools print with %.17g, so 2.5 shows as "2.5" and zero as "0". A string with no record
// or no text shows as empty quotes; any other kind shows only its number.
std::string Describe(const VXRValue& v)
{
    char buf[64];
    switch (v.kind) {
    case VALUE_REAL: std::snprintf(buf, sizeof buf, "real %.17g", v.val); return buf;
    case VALUE_BOOL: std::snprintf(buf, sizeof buf, "bool %.17g", v.val); return buf;
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_STRING: return std::string("string \"") + (StringText(&v) ? StringText(&v) : "") + "\"";
    default: return "kind " + std::to_string(v.kind);
    }
}

enum class Op { Add, Sub };

void Apply(VXRValue& left, Op op, const VXRValue& right)
{
    if (op == Op::Add)
        left += right;
    else
        left -= right;
}

// Runs with errors suppressed and restores the switch whatever happens.
class SuppressedErrors : public ::testing::Test {
protected:
    // Suppression makes a failure set Code_Error_Occured instead of raising; TearDown turns it off
    // again so later tests see raised errors.
    void SetUp() override { g_fSuppressErrors = true; Code_Error_Occured = false; }
    void TearDown() override { g_fSuppressErrors = false; Code_Error_Occured = false; }
};

// The checks read m_refCount as 0 after every holding value is gone, so the values only count
// references and the unique_ptr frees the array.
std::unique_ptr<RefDynamicArrayOfRValue> NewArray()
{
    return std::make_unique<RefDynamicArrayOfRValue>();
}
}

TEST(VXRValueLayout, SameSixteenBytesAsRValue)
{
    static_assert(sizeof(VXRValue) == sizeof(RValue));
    VXRValue v(2.5);
    RValue* base = &v;
    EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(&v));
    EXPECT_EQ(base->val, 2.5);
    EXPECT_EQ(static_cast<VXRValue*>(base), &v);

    VXRValue local;
    EXPECT_EQ(local.kind, VALUE_UNSET);
    EXPECT_EQ(local.v64, 0);
}

TEST(VXRValueLayout, ConstantStringValueReleasesItsRecordOnly)
{
    static const char kText[] = "literal";
    {
        VXRValue literal;
        // The record points at the static text and the copy shares it (count 2); dropping both
        // values must leave the characters intact, as the check after the block shows.
        VXConstString(&literal, kText);
        VXRValue copy(literal);
        EXPECT_EQ(copy.pRefString->m_refCount, 2);
    }
    EXPECT_STREQ(kText, "literal");
}

TEST(VXRValueAssign, SharesStringsAndReleasesTheOldContents)
{
    VXRValue a = Str("first");
    VXRValue b = Str("second");
    RefString* second = b.pRefString;
    // The extra reference keeps the record alive so its count can still be read after b lets go: 2
    // falls to 1.
    second->inc();  // watch the record outlive b's reference

    b = a;
    EXPECT_EQ(b.pRefString, a.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 2);
    EXPECT_EQ(second->m_refCount, 1);
    second->dec();

    VXRValue c(1.0);
    // Assigning from a pointer copies the pointed-to value, so a's record gains a third reference.
    c = &a;
    EXPECT_EQ(a.pRefString->m_refCount, 3);
    // An int assignment turns c into a real 0 and releases the string it held, taking the count
    // back to 2.
    c = 0;
    EXPECT_EQ(Describe(c), "real 0");
    EXPECT_EQ(a.pRefString->m_refCount, 2);
    c = 2.5;
    EXPECT_EQ(Describe(c), "real 2.5");
}

TEST(VXRValueAssign, SelfAssignmentLeavesEveryKindUntouched)
{
    auto arr = NewArray();
    {
        VXRValue s = Str("self");
        VXRValue a = Arr(arr.get());
        VXRValue r(4.0);
        // Each self-assignment must keep its own reference; releasing first would drop the
        // string's count to 0 while it is still in use.
        s = s;
        a = a;
        r = &r;
        s = &s;
        EXPECT_EQ(s.pRefString->m_refCount, 1);
        EXPECT_STREQ(StringText(&s), "self");
        EXPECT_EQ(arr->m_refCount, 1);
        EXPECT_EQ(a.pArray, arr.get());
        EXPECT_EQ(Describe(r), "real 4");
    }
    EXPECT_EQ(arr->m_refCount, 0);
}

TEST(VXRValueAssign, ArraysAreSharedAndTheOldArrayIsLetGo)
{
    auto first = NewArray();
    auto second = NewArray();
    {
        VXRValue a = Arr(first.get());
        VXRValue b = Arr(second.get());
        VXRValue c = a;
        EXPECT_EQ(first->m_refCount, 2);
        // Assigning the array a value already holds keeps its count.
        c = a;
        EXPECT_EQ(first->m_refCount, 2);
        // b takes a third reference to first, and its reference to second is released, leaving
        // second at 0.
        b = a;
        EXPECT_EQ(first->m_refCount, 3);
        EXPECT_EQ(second->m_refCount, 0);
        EXPECT_EQ(b.pArray, first.get());
    }
    EXPECT_EQ(first->m_refCount, 0);
}

TEST(VXRValueAssign, ObjectsCopyThePointerOnly)
{
    VXObjectBase obj(0, VALUE_UNSET);
    VXRValue o = Obj(&obj);
    VXRValue t = Str("gone");
    t = o;
    EXPECT_EQ(t.kind, VALUE_OBJECT);
    EXPECT_EQ(t.pObj, &obj);
}

TEST(VXRValueArithmetic, InPlaceWithValues)
{
    struct Case { VXRValue left; Op op; VXRValue right; const char* result; };
    std::vector<Case> cases;
    // INT32_MAX + 1 wraps within int32 to INT32_MIN. Adding an int64 widens the result to int64,
    // so INT32_MIN + (-1) becomes int64 -2147483649 with no wrap.
    cases.push_back({Int32(INT32_MAX), Op::Add, Int32(1), "int32 -2147483648"});
    cases.push_back({Int32(5), Op::Add, Int64(7), "int64 12"});
    // A real operand turns an integer into a real. A bool counts as 1 and a numeric string is
    // parsed, and both keep the left's kind: 5 + "3" is int32 8.
    cases.push_back({Int32(5), Op::Add, Real(0.5), "real 5.5"});
    cases.push_back({Int32(5), Op::Add, Bool(1), "int32 6"});
    cases.push_back({Int32(5), Op::Add, Str("3"), "int32 8"});
    cases.push_back({Int32(INT32_MIN), Op::Add, Int64(-1), "int64 -2147483649"});
    cases.push_back({Int64(INT64_MAX), Op::Add, Int32(1), "int64 -9223372036854775808"});
    cases.push_back({Int64(5), Op::Add, Real(0.25), "real 5.25"});
    cases.push_back({Int64(5), Op::Add, Str("10"), "int64 15"});
    // A real or a bool on the left keeps its kind whatever the right is: 1 + "2" stays real 3, and
    // a bool holding 1 plus 1 is bool 2.
    cases.push_back({Real(1), Op::Add, Str("2"), "real 3"});
    cases.push_back({Real(1), Op::Add, Int64(2), "real 3"});
    cases.push_back({Real(1), Op::Add, Int32(2), "real 3"});
    cases.push_back({Bool(1), Op::Add, Real(1), "bool 2"});
    // Adding strings joins them; a string value with no record acts as the empty string on either
    // side.
    cases.push_back({Str("ab"), Op::Add, Str("cd"), "string \"abcd\""});
    cases.push_back({Str("ab"), Op::Add, NoRecord(), "string \"ab\""});
    cases.push_back({NoRecord(), Op::Add, Str("cd"), "string \"cd\""});
    cases.push_back({NoRecord(), Op::Add, NoRecord(), "string \"\""});
    // Subtraction wraps the same way: INT32_MIN - 1 is INT32_MAX and INT64_MIN - 1 is INT64_MAX.
    cases.push_back({Int32(INT32_MIN), Op::Sub, Int32(1), "int32 2147483647"});
    cases.push_back({Int32(5), Op::Sub, Int64(7), "int64 -2"});
    cases.push_back({Int32(5), Op::Sub, Real(0.5), "real 4.5"});
    cases.push_back({Int64(INT64_MIN), Op::Sub, Int32(1), "int64 9223372036854775807"});
    cases.push_back({Int64(1), Op::Sub, Real(0.5), "real 0.5"});
    cases.push_back({Real(10), Op::Sub, Int32(4), "real 6"});
    // A string on the left of -= is converted and the result is a real, even when both sides are
    // strings: "7" - "2" is real 5.
    cases.push_back({Str("7"), Op::Sub, Real(2), "real 5"});
    cases.push_back({Str("7"), Op::Sub, Str("2"), "real 5"});
    cases.push_back({Bool(1), Op::Sub, Real(1), "bool 0"});
    for (Case& c : cases) {
        // The operands are recorded before Apply overwrites the left.
        std::string before = Describe(c.left) + (c.op == Op::Add ? " += " : " -= ") + Describe(c.right);
        Apply(c.left, c.op, c.right);
        EXPECT_EQ(Describe(c.left), c.result) << before;
    }
}

TEST(VXRValueArithmetic, ConcatenationDropsTheOldRecord)
{
    VXRValue left = Str("ab");
    VXRValue watch = left;
    left += Str("cd");
    // watch still holds the old record while left holds a new joined one, so the old count falls
    // from 2 to 1.
    EXPECT_EQ(watch.pRefString->m_refCount, 1);
    EXPECT_STREQ(StringText(&left), "abcd");
    EXPECT_EQ(left.pRefString->m_refCount, 1);
}

TEST(VXRValueArithmetic, OperandMayBeTheValueItself)
{
    VXRValue s = Str("ab");
    // Here the right operand aliases the left: "ab" += itself gives "abab", and "7" -= itself
    // converts both sides and gives real 0.
    s += s;
    EXPECT_EQ(Describe(s), "string \"abab\"");
    VXRValue n = Str("7");
    n -= n;
    EXPECT_EQ(Describe(n), "real 0");
    VXRValue i = Int32(5);
    i += i;
    EXPECT_EQ(Describe(i), "int32 10");
}

TEST(VXRValueArithmetic, ErrorsAndTheirMessages)
{
    auto empty = NewArray();
    struct Case { VXRValue left; Op op; VXRValue right; const char* message; };
    std::vector<Case> cases;
    // Adding any number to a string is refused, while a string that does not parse fails its
    // conversion on whichever side it sits.
    cases.push_back({Str("ab"), Op::Add, Real(1), "unable to add a number to string"});
    cases.push_back({Str("ab"), Op::Add, Int32(1), "unable to add a number to string"});
    cases.push_back({Real(1), Op::Add, Str("x"), "unable to convert string \"x\" to number"});
    cases.push_back({Str("x"), Op::Sub, Real(1), "unable to convert string \"x\" to number"});
    // Kinds with no arithmetic are named with both operands rendered and their kind numbers. A
    // real prints as "1" when whole and with two decimals otherwise, so 2.5 prints "2.50"; an
    // empty array prints "[  ]".
    cases.push_back({Undefined(), Op::Add, Real(1), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"});
    cases.push_back({Undefined(), Op::Sub, Real(1), "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"});
    cases.push_back({Ptr(nullptr), Op::Add, Str("s"), "invalid type for += lhs=null (type=3), rhs=s (type=1)"});
    cases.push_back({Unset(), Op::Add, Real(2.5), "invalid type for += lhs= (type=16777215), rhs=2.50 (type=0)"});
    cases.push_back({Arr(empty.get()), Op::Add, Real(1), "invalid type for += lhs=[  ] (type=2), rhs=1 (type=0)"});
    // An undefined right operand fails the conversion to the left's kind, and the message names
    // that target: I32, I64 or REAL.
    cases.push_back({Int32(1), Op::Add, Undefined(), "I32 argument is undefined"});
    cases.push_back({Int64(1), Op::Sub, Undefined(), "I64 argument is undefined"});
    cases.push_back({Real(1), Op::Add, Undefined(), "REAL argument incorrect type undefined"});
    for (Case& c : cases) {
        std::string before = Describe(c.left);
        EXPECT_EQ(ErrorOf([&] { Apply(c.left, c.op, c.right); }), c.message) << before;
        EXPECT_EQ(Describe(c.left), before);
    }
}

TEST_F(SuppressedErrors, FailedOperationsLeaveTheValueAsItWas)
{
    VXRValue s = Str("ab");
    s += Real(1);
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(Describe(s), "string \"ab\"");
    EXPECT_EQ(s.pRefString->m_refCount, 1);

    VXRValue u = Undefined();
    u += 1;
    EXPECT_EQ(u.kind, VALUE_UNDEFINED);

    // The failed conversion counts as 0.
    VXRValue i = Int32(4);
    i += Undefined();
    EXPECT_EQ(Describe(i), "int32 4");
}

TEST(VXRValueArithmetic, PlainNumbers)
{
    struct Case { VXRValue left; const char* op; double x; const char* result; };
    std::vector<Case> cases;
    // With an int argument an integer keeps its kind and wraps at its limits. A double turns it
    // into a real (5 + 0.5 is real 5.5), and a numeric string on the left becomes a real: "7" -
    // 0.5 is 6.5.
    cases.push_back({Real(1.5), "+i", 2, "real 3.5"});
    cases.push_back({Real(1.5), "+d", 0.25, "real 1.75"});
    cases.push_back({Bool(1), "+i", 1, "bool 2"});
    cases.push_back({Int32(INT32_MAX), "+i", 1, "int32 -2147483648"});
    cases.push_back({Int32(5), "+d", 0.5, "real 5.5"});
    cases.push_back({Int64(INT64_MAX), "+i", 1, "int64 -9223372036854775808"});
    cases.push_back({Int64(5), "+d", 0.5, "real 5.5"});
    cases.push_back({Int32(INT32_MIN), "-i", 1, "int32 2147483647"});
    cases.push_back({Int32(5), "-d", 0.5, "real 4.5"});
    cases.push_back({Int64(INT64_MIN), "-i", 1, "int64 9223372036854775807"});
    cases.push_back({Real(1), "-d", 0.25, "real 0.75"});
    cases.push_back({Str("7"), "-i", 2, "real 5"});
    cases.push_back({Str("7"), "-d", 0.5, "real 6.5"});
    for (Case& c : cases) {
        std::string before = Describe(c.left) + " " + c.op;
        // The op text picks the overload: "+i" is 0, "+d" 1, "-i" 2 and "-d" 3. The int cases cast
        // x, so the whole values stay exact.
        switch (c.op[0] == '+' ? (c.op[1] == 'i' ? 0 : 1) : (c.op[1] == 'i' ? 2 : 3)) {
        case 0: c.left += static_cast<int>(c.x); break;
        case 1: c.left += c.x; break;
        case 2: c.left -= static_cast<int>(c.x); break;
        default: c.left -= c.x; break;
        }
        EXPECT_EQ(Describe(c.left), c.result) << before;
    }
}

TEST(VXRValueArithmetic, PlainNumberErrors)
{
    VXRValue s = Str("ab");
    EXPECT_EQ(ErrorOf([&] { s += 1; }), "unable to add a number to string");
    EXPECT_EQ(ErrorOf([&] { s += 1.5; }), "unable to add a number to string");
    VXRValue u = Undefined();
    EXPECT_EQ(ErrorOf([&] { u += 1; }), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)");
    EXPECT_EQ(ErrorOf([&] { u += 0.5; }), "invalid type for += lhs=undefined (type=5), rhs=0.50 (type=0)");
    EXPECT_EQ(ErrorOf([&] { u -= 3; }), "invalid type for -= lhs=undefined (type=5), rhs=3 (type=0)");
    // A plain number goes by the whole kind word: a marked real takes no arithmetic.
    VXRValue marked = Real(1);
    // A bit set above the kind makes the kind word differ from the real kind, so the plain number
    // is refused, though the message still prints type=0.
    marked.kind |= 0x01000000u;
    EXPECT_EQ(ErrorOf([&] { marked += 1; }), "invalid type for += lhs=1 (type=0), rhs=1 (type=0)");
}

TEST(VXRValueOperators, NewValueFromACopyOfTheLeft)
{
    VXRValue five = Int32(5);
    // Each operator works on a copy of the left, so five is still int32 5 afterwards. An int right
    // operand keeps int32, a double makes a real, and an int64 widens.
    EXPECT_EQ(Describe(five + 2), "int32 7");
    EXPECT_EQ(Describe(five + 0.5), "real 5.5");
    EXPECT_EQ(Describe(five + Int64(1)), "int64 6");
    EXPECT_EQ(Describe(five - Int32(2)), "int32 3");
    // Subtracting a plain int goes through a real value.
    EXPECT_EQ(Describe(five - 2), "real 3");
    EXPECT_EQ(Describe(five), "int32 5");

    VXRValue ab = Str("ab");
    VXRValue joined = ab + Str("cd");
    EXPECT_EQ(Describe(joined), "string \"abcd\"");
    // The joined string has its own record, so ab's stays at one reference.
    EXPECT_EQ(ab.pRefString->m_refCount, 1);
    EXPECT_EQ(Describe(Str("9") - Real(4)), "real 5");
}

TEST(VXRValueOperators, ErrorDestroysTheNewValue)
{
    VXRValue ab = Str("ab");
    // Each failing operator raises while building its result; ab's record is back to one reference
    // afterwards.
    EXPECT_EQ(ErrorOf([&] { VXRValue r = ab + 1.0; }), "unable to add a number to string");
    EXPECT_EQ(ErrorOf([&] { VXRValue r = ab + 1; }), "unable to add a number to string");
    EXPECT_EQ(ErrorOf([&] { VXRValue r = ab + Real(1); }), "unable to add a number to string");
    EXPECT_EQ(ErrorOf([&] { VXRValue r = Str("x") - 1; }), "unable to convert string \"x\" to number");
    EXPECT_EQ(ab.pRefString->m_refCount, 1);
}

TEST(VXRValueCompare, WithAnInteger)
{
    struct Case { VXRValue v; int i; bool eq, lt, le, gt, ge; };
    std::vector<Case> cases;
    // Equality allows the math epsilon: 3.000001 equals 3 but 3.1 does not. NaN is neither equal
    // nor less but counts as greater, an undefined value is false every way, and a null pointer
    // compares greater than 0.
    cases.push_back({Real(3.000001), 3, true, false, true, false, true});
    cases.push_back({Real(3.1), 3, false, false, false, true, true});
    cases.push_back({Real(2), 3, false, true, true, false, false});
    cases.push_back({Real(NAN), 3, false, false, false, true, true});
    cases.push_back({Undefined(), 1, false, false, false, false, false});
    cases.push_back({Int32(2), 3, false, true, true, false, false});
    cases.push_back({Int64(4), 3, false, false, false, true, true});
    cases.push_back({Bool(1), 1, true, false, true, false, true});
    cases.push_back({Str("5"), 6, false, true, true, false, false});
    cases.push_back({Ptr(nullptr), 0, false, false, false, true, true});
    for (const Case& c : cases) {
        std::string what = Describe(c.v) + " vs " + std::to_string(c.i);
        EXPECT_EQ(c.v == c.i, c.eq) << what;
        EXPECT_EQ(c.v < c.i, c.lt) << what;
        EXPECT_EQ(c.v <= c.i, c.le) << what;
        EXPECT_EQ(c.v > c.i, c.gt) << what;
        EXPECT_EQ(c.v >= c.i, c.ge) << what;
    }
}

TEST(VXRValueCompare, OrderingsReportEqualityDoesNot)
{
    auto arr = NewArray();
    VXRValue a = Arr(arr.get());
    // Orderings with an array raise, while equality only answers false; ErrorOf gives "<no error>"
    // when nothing was raised.
    EXPECT_EQ(ErrorOf([&] { (void)(a < 1); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { (void)(a >= 1); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(a == 1); }), "<no error>");

    VXRValue word = Str("abc");
    // A non-numeric string fails conversion to float in an ordering, but equality just answers
    // false.
    EXPECT_EQ(ErrorOf([&] { (void)(word > 1); }), "unable to convert string \"abc\" to float");
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(word == 1); }), "<no error>");

    // Unset operands are reported by every comparison.
    VXRValue unset;
    EXPECT_EQ(ErrorOf([&] { (void)(unset == 1); }), "Cannot compare unset variables");
    EXPECT_EQ(ErrorOf([&] { (void)(unset <= 1); }), "Cannot compare unset variables");
}
