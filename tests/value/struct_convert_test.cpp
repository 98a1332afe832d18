// Conversions and comparisons of the struct model: ToBoolean, ToNumber, ToString, ToInt32 and
// friends, [[DefaultValue]] through valueOf and toString, ==, === and <, and the text helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "value/js_text.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_convert.h"
#include "value/struct_property.h"
#include "value_builders.h"

using namespace valuetest;

namespace {

// Rows expect NaN through this constant, and the loops check it with std::isnan, since NaN never
// compares equal with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A null value with a zero payload, in the same form the value_builders helpers give.
inline VXRValue Null() { return Make(VALUE_NULL, 0); }

// A number read back from a converted value: reals as they are, int64 by its integer.
double NumberOf(const RValue& v) { return KIND_RValue(&v) == VALUE_INT64 ? double(v.v64) : v.val; }

std::string TextOf(const RValue& v)
{
    const char* t = StringText(&v);
    return t ? t : "<none>";
}

// Native methods that structs use as valueOf or toString.
void ValueOfSeven(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A plain real 7 with cleared flags is primitive, so a conversion that calls this method stops
    // here with 7.
    result.val = 7;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
void ToStringText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    VXCreateString(&result, "text");
}
// Gives an object back: not primitive.
void ReturnsObject(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Gives the receiver back as an object, so neither valueOf nor toString yields a primitive.
    // The conversion then has to fall back or fail, as the tests below show.
    result.pObj = reinterpret_cast<VXObjectBase*>(self);
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

class StructConvert : public ::testing::Test {
protected:
    // Script errors are made to throw here, so ErrorOf can catch them and compare the message; it
    // reports "<no error>" when nothing was raised.
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        // Frees newest first, so the method objects a Convertible struct made after itself are
        // freed before that struct. FreeAll then clears whatever is left.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) VXObjectBase::Free(*it, false);
        VXObjectBase::FreeAll();
    }
    // Each struct gets the default own-property, delete and define hooks that Add and the
    // conversions look up. It is recorded in m_made so TearDown frees it.
    VXObjectBase* Struct()
    {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
        obj->m_deleteProperty = JS_DeleteProperty;
        obj->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
        // The class text matters: F_JS_Object_DefaultValue switches its hint-5 behaviour when it
        // reads "Date" here.
        obj->m_class = "Object";
        m_made.push_back(obj);
        return obj;
    }
    VXObjectBase* Method(JSNativeFunction fn)
    {
        // VXSetScriptRef fills v with a new script-ref object, and the native function set on it
        // is what a conversion calls as valueOf or toString.
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        static_cast<CScriptRef*>(v.pObj)->m_callCpp = fn;
        m_made.push_back(v.pObj);
        return v.pObj;
    }
    // A struct with the given valueOf and toString (null: none).
    VXObjectBase* Convertible(JSNativeFunction valueOf, JSNativeFunction toString)
    {
        VXObjectBase* obj = Struct();
        // A null function adds no property at all. A struct made with one null argument therefore
        // tests the path where that method is missing.
        if (valueOf) obj->Add("valueOf", Method(valueOf), 7);
        if (toString) obj->Add("toString", Method(toString), 7);
        return obj;
    }

private:
    std::vector<VXObjectBase*> m_made;
};

}  // namespace

TEST_F(StructConvert, ToNumberOfTexts)
{
    struct Row {
        const char* text;
        // wantInt64 is passed through to F_JS_ToNumber; kind is the value kind the result must
        // carry.
        bool wantInt64;
        uint32_t kind;
        double expected;  // NaN: expect NaN
    };
    // Empty and all-white-space texts give 0, and any trailing character gives NaN. Hex needs at
    // least one digit after 0x, and only the exact spellings of Infinity with a sign are read. The
    // multibyte bytes around " 7" are accepted as white space, since that row expects 7.
    const Row rows[] = {
        {"", false, VALUE_REAL, 0},         {"   ", false, VALUE_REAL, 0},
        {" 12 ", false, VALUE_REAL, 12},    {"12abc", false, VALUE_REAL, kNaN},
        {"0x1F", false, VALUE_REAL, 31},    {"0X1f", false, VALUE_REAL, 31},
        {"0x", false, VALUE_REAL, kNaN},    {"0xG", false, VALUE_REAL, kNaN},
        {"0x1G", false, VALUE_REAL, kNaN},  {"5X12", false, VALUE_REAL, kNaN},
        {"0x80000000", false, VALUE_INT64, 2147483648.0},
        {"0x10", true, VALUE_INT64, 16},    {"-Infinity", false, VALUE_REAL, -kInf},
        {"Inf", false, VALUE_REAL, kNaN},   {"+inf", false, VALUE_REAL, kInf},
        {"-0x10", false, VALUE_REAL, -16},  {".5", false, VALUE_REAL, 0.5},
        {"1e3", false, VALUE_REAL, 1000},   {"\xC2\xA0 7\xE2\x80\xA8", false, VALUE_REAL, 7},
        {"Infinity", false, VALUE_REAL, kInf}, {"+Infinity x", false, VALUE_REAL, kNaN},
        // Cut-off and malformed sequences stop the white space; nothing is read past the end.
        {"\xC2", false, VALUE_REAL, kNaN},  {"\xE2\x80", false, VALUE_REAL, kNaN},
        {"\xD0", false, VALUE_REAL, kNaN},
    };
    // Each row also checks the kind. "0x80000000" comes back as int64 without wantInt64 being
    // asked, while "-0x10" stays real.
    for (const Row& r : rows) {
        VXRValue text = Str(r.text);
        VXRValue out;
        // Zero from F_JS_ToNumber means success for every text here, NaN results included.
        EXPECT_EQ(F_JS_ToNumber(out, text, r.wantInt64), 0) << r.text;
        EXPECT_EQ(KIND_RValue(&out), r.kind) << r.text;
        // NumberOf reads int64 results by their integer, so the int64 rows compare like the real
        // ones.
        if (std::isnan(r.expected)) EXPECT_TRUE(std::isnan(NumberOf(out))) << r.text;
        else EXPECT_EQ(NumberOf(out), r.expected) << r.text;
    }
}

TEST_F(StructConvert, ToNumberOfOtherKinds)
{
    VXRValue out;
    VXRValue undefined = Undefined();
    // Undefined gives 0 here, as null does below, and no NaN.
    EXPECT_EQ(F_JS_ToNumber(out, undefined, false), 0);
    EXPECT_EQ(out.val, 0.0);
    VXRValue null = Null();
    F_JS_ToNumber(out, null, false);
    EXPECT_EQ(out.val, 0.0);
    // 2^40 lies beyond int32 but converts exactly to a double.
    VXRValue i64 = Int64(1LL << 40);
    F_JS_ToNumber(out, i64, false);
    EXPECT_EQ(out.val, double(1LL << 40));
    VXRValue b = Bool(1);
    F_JS_ToNumber(out, b, false);
    EXPECT_EQ(out.val, 1.0);

    // Structs go through valueOf; without one, NaN even when toString exists.
    VXRValue seven = Obj(Convertible(ValueOfSeven, nullptr));
    // A struct is converted through its valueOf: ValueOfSeven gives 7.
    F_JS_ToNumber(out, seven, false);
    EXPECT_EQ(out.val, 7.0);
    // With only toString present, the number path does not use it and the result is NaN.
    VXRValue textOnly = Obj(Convertible(nullptr, ToStringText));
    F_JS_ToNumber(out, textOnly, false);
    EXPECT_TRUE(std::isnan(out.val));
}

TEST_F(StructConvert, ToBooleanByKind)
{
    struct Row {
        const char* what;
        VXRValue v;
        bool expected;
    };
    std::vector<Row> rows;
    // Any non-empty text is true, "0" included; only the empty text is false.
    rows.push_back({"'0'", Str("0"), true});
    rows.push_back({"''", Str(""), false});
    rows.push_back({"no record", NoRecord(), false});
    rows.push_back({"int64 -1", Int64(-1), true});
    // For reals, NaN and 0 are false and any other value, such as -0.5, is true.
    rows.push_back({"NaN", Real(kNaN), false});
    rows.push_back({"0", Real(0), false});
    rows.push_back({"-0.5", Real(-0.5), true});
    rows.push_back({"int32 0", Int32(0), false});
    rows.push_back({"undefined", Undefined(), false});
    rows.push_back({"null", Null(), false});
    rows.push_back({"bool NaN payload", Bool(kNaN), true});
    rows.push_back({"bool 0", Bool(0), false});
    // An object kind is true even when its pointer is null.
    rows.push_back({"object without object", Obj(nullptr), true});
    for (Row& r : rows) EXPECT_EQ(JS_ToBoolean(r.v), r.expected) << r.what;

    // A pointer value is outside the kinds JS_ToBoolean handles and raises a script error. ErrorOf
    // catches it because SetUp makes errors throw.
    VXRValue ptr = Ptr(nullptr);
    EXPECT_EQ(ErrorOf([&] { JS_ToBoolean(ptr); }), "unhandled type (3) for JS_ToBoolean");
}

TEST_F(StructConvert, ToStringByKind)
{
    struct Row {
        const char* what;
        VXRValue v;
        const char* expected;
    };
    std::vector<Row> rows;
    rows.push_back({"0.1", Real(0.1), "0.1"});
    // Negative zero prints as "0".
    rows.push_back({"-0", Real(-0.0), "0"});
    rows.push_back({"int32 5", Int32(5), "5"});
    rows.push_back({"int64", Int64(-12), "-12"});
    rows.push_back({"true", Bool(1), "true"});
    rows.push_back({"false", Bool(0), "false"});
    rows.push_back({"NaN", Real(kNaN), "NaN"});
    rows.push_back({"inf", Real(kInf), "Infinity"});
    rows.push_back({"-inf", Real(-kInf), "-Infinity"});
    rows.push_back({"undefined", Undefined(), "undefined"});
    rows.push_back({"null", Null(), "null"});
    rows.push_back({"string", Str("abc"), "abc"});
    // An array value has no text form in this model and prints as "[[unknown]]".
    rows.push_back({"array", Make(VALUE_ARRAY, 0), "[[unknown]]"});
    // A struct with toString uses it for text, even though it also has valueOf.
    rows.push_back({"struct with toString", Obj(Convertible(ValueOfSeven, ToStringText)), "text"});
    // With only valueOf, its result 7 is converted to "7".
    rows.push_back({"struct with valueOf only", Obj(Convertible(ValueOfSeven, nullptr)), "7"});
    for (Row& r : rows) {
        // The status check comes first: 0 means a string was produced, checked next through its
        // kind and text.
        HeldRValue out;
        EXPECT_EQ(F_JS_ToString(out.value, &r.v), 0) << r.what;
        EXPECT_EQ(KIND_RValue(&out.value), uint32_t(VALUE_STRING)) << r.what;
        EXPECT_EQ(TextOf(out.value), r.expected) << r.what;
    }

    // Neither method gives a primitive: the conversion fails.
    VXRValue none = Obj(Convertible(ReturnsObject, ReturnsObject));
    HeldRValue out;
    EXPECT_EQ(F_JS_ToString(out.value, &none), 1);
}

TEST_F(StructConvert, DefaultValueAndToPrimitive)
{
    VXObjectBase* both = Convertible(ValueOfSeven, ToStringText);
    HeldRValue out;
    // Hint 0 asks for a number and calls valueOf, giving 7; hint 1 asks for a string and calls
    // toString, giving "text".
    EXPECT_EQ(F_JS_Object_DefaultValue(both, out.value, 0), 0);
    EXPECT_EQ(out.value.val, 7.0);
    EXPECT_EQ(F_JS_Object_DefaultValue(both, out.value, 1), 0);
    EXPECT_EQ(TextOf(out.value), "text");
    // Another hint asks for a number, unless the class is "Date".
    EXPECT_EQ(F_JS_Object_DefaultValue(both, out.value, 5), 0);
    EXPECT_EQ(out.value.val, 7.0);
    both->m_class = "Date";
    EXPECT_EQ(F_JS_Object_DefaultValue(both, out.value, 5), 0);
    EXPECT_EQ(TextOf(out.value), "text");

    // valueOf that gives an object: NaN for a number hint, and a string hint without a usable
    // toString fails.
    VXObjectBase* objectResult = Convertible(ReturnsObject, nullptr);
    EXPECT_EQ(F_JS_Object_DefaultValue(objectResult, out.value, 0), 0);
    EXPECT_TRUE(std::isnan(out.value.val));
    EXPECT_EQ(F_JS_Object_DefaultValue(objectResult, out.value, 1), 1);

    // A valueOf property of a kind outside the struct model is a script error.
    VXObjectBase* odd = Struct();
    // The valueOf property holds a raw pointer rather than a method, so the callable check rejects
    // its kind with a script error.
    odd->Add("valueOf", static_cast<void*>(nullptr), 7);
    EXPECT_EQ(ErrorOf([&] { F_JS_Object_DefaultValue(odd, out.value, 0); }), "unhandled type for JS_IsCallable 3");

    VXRValue s = Str("p");
    // A text is already primitive and comes back unchanged.
    EXPECT_EQ(F_JS_ToPrimitive(out.value, s, 0), 0);
    EXPECT_EQ(TextOf(out.value), "p");
    VXRValue withValue = Obj(both);
    // With hint 0, the struct goes through [[DefaultValue]] and valueOf, giving 7.
    EXPECT_EQ(F_JS_ToPrimitive(out.value, withValue, 0), 0);
    EXPECT_EQ(out.value.val, 7.0);
    VXRValue ptr = Ptr(nullptr);
    EXPECT_EQ(ErrorOf([&] { F_JS_ToPrimitive(out.value, ptr, 0); }), "unhandled type for F_JS_ToPrimitive (3)");
}

TEST_F(StructConvert, IntegerConversions)
{
    struct Row {
        double in;
        double int32;
        double uint32;
        double integer;
    };
    // Columns: ToInt32, ToUint32, ToInteger. Reals truncate toward zero, then wrap modulo 2^32.
    // For example, 2147483648 is 2^31, so as int32 it wraps to -2147483648, and -1.5 truncates to
    // -1, which is 4294967295 as uint32. 2^32 + 5 wraps to 5. 1e20 and infinity give 0 for both
    // 32-bit forms, and NaN gives 0 everywhere.
    const Row rows[] = {
        {2147483648.0, -2147483648.0, 2147483648.0, 2147483648.0},
        {4294967295.0, -1, 4294967295.0, 4294967295.0},
        {-1.5, -1, 4294967295.0, -1},
        {-1, -1, 4294967295.0, -1},
        {kNaN, 0, 0, 0},
        {1e20, 0, 0, 1e20},
        {kInf, 0, 0, kInf},
        {3.9, 3, 3, 3},
        {4294967296.0 + 5, 5, 5, 4294967301.0},
    };
    for (const Row& r : rows) {
        VXRValue v = Real(r.in);
        VXRValue out;
        // Both 32-bit conversions give a real, not an int32, as the kind check shows.
        EXPECT_EQ(F_JS_ToInt32(out, v), 0);
        EXPECT_EQ(KIND_RValue(&out), uint32_t(VALUE_REAL));
        EXPECT_EQ(out.val, r.int32) << r.in;
        EXPECT_EQ(F_JS_ToUint32(out, v), 0);
        EXPECT_EQ(out.val, r.uint32) << r.in;
        EXPECT_EQ(F_JS_ToInteger(v), r.integer) << r.in;
    }
    // ToInteger first converts text to a number: "-7.5" gives -7.5, truncated to -7.
    VXRValue text = Str("-7.5");
    EXPECT_EQ(F_JS_ToInteger(text), -7.0);
    VXRValue negativeZero = Real(-0.0);
    // The sign of negative zero survives ToInteger.
    EXPECT_TRUE(std::signbit(F_JS_ToInteger(negativeZero)));
}

TEST_F(StructConvert, PrimitivesInfinityAndSameValue)
{
    // Primitive kinds include int32, int64, bool and VALUE_REF. Arrays, pointers, objects,
    // accessors and unset values are not.
    for (uint32_t kind : {VALUE_REAL, VALUE_STRING, VALUE_UNDEFINED, VALUE_INT32, VALUE_INT64, VALUE_NULL, VALUE_BOOL,
                          VALUE_REF}) {
        // MakeRaw sets only the kind, which is all F_JS_IsPrimitive reads.
        RValue v = testsupport::MakeRaw(kind);
        EXPECT_TRUE(F_JS_IsPrimitive(v)) << kind;
    }
    for (uint32_t kind : {VALUE_ARRAY, VALUE_PTR, VALUE_OBJECT, VALUE_ACCESSOR, VALUE_UNSET}) {
        RValue v = testsupport::MakeRaw(kind);
        EXPECT_FALSE(F_JS_IsPrimitive(v)) << kind;
    }
    RValue inf = testsupport::RawReal(-kInf), nan = testsupport::RawReal(kNaN), one = testsupport::RawReal(1);
    EXPECT_TRUE(vxisinf(inf));
    EXPECT_TRUE(vxisinf(nan));
    EXPECT_FALSE(vxisinf(one));

    VXObjectBase* o = Struct();
    struct Row {
        const char* what;
        VXRValue a;
        VXRValue b;
        bool same;
    };
    std::vector<Row> rows;
    rows.push_back({"+0 -0", Real(0.0), Real(-0.0), true});
    rows.push_back({"NaN NaN", Real(kNaN), Real(kNaN), false});
    // JS_SameValue compares kinds first: int32 3 and real 3 differ, while two int32 3 values
    // match.
    rows.push_back({"int32 real", Int32(3), Real(3), false});
    rows.push_back({"int32 int32", Int32(3), Int32(3), true});
    rows.push_back({"texts", Str("a"), Str("a"), true});
    rows.push_back({"null null", Null(), Null(), true});
    rows.push_back({"bool bool", Bool(1), Bool(1), false});
    // Objects are the same only when both values hold the same struct pointer.
    rows.push_back({"same object", Obj(o), Obj(o), true});
    rows.push_back({"other object", Obj(o), Obj(Struct()), false});
    for (Row& r : rows) EXPECT_EQ(JS_SameValue(&r.a, &r.b), r.same) << r.what;
}

TEST_F(StructConvert, EqualityTables)
{
    VXObjectBase* seven = Convertible(ValueOfSeven, nullptr);
    VXObjectBase* other = Struct();
    struct Row {
        const char* what;
        VXRValue x;
        VXRValue y;
        bool loose;
        bool strict;
    };
    std::vector<Row> rows;
    // Loose equality converts a text to a number when it meets a number, so 1 == '1'. Strict
    // equality compares kinds, so it is false.
    rows.push_back({"1 == '1'", Real(1), Str("1"), true, false});
    rows.push_back({"'1' == 1", Str("1"), Real(1), true, false});
    // Strict equality compares bool with real, and int32 with real, by value, because
    // IsNotCompatibleKind counts these kinds compatible.
    rows.push_back({"true == 1", Bool(1), Real(1), true, true});
    rows.push_back({"1 == true", Real(1), Bool(1), true, true});
    // Undefined and null equal each other loosely, but neither equals 0.
    rows.push_back({"undefined == null", Undefined(), Null(), true, false});
    rows.push_back({"null == undefined", Null(), Undefined(), true, false});
    rows.push_back({"undefined == 0", Undefined(), Real(0), false, false});
    rows.push_back({"int32 3 == 3", Int32(3), Real(3), true, true});
    rows.push_back({"3 == int32 3", Real(3), Int32(3), true, true});
    rows.push_back({"null == 0", Null(), Real(0), false, false});
    rows.push_back({"NaN == NaN", Real(kNaN), Real(kNaN), false, false});
    rows.push_back({"'a' == 'a'", Str("a"), Str("a"), true, true});
    rows.push_back({"'a' == 'b'", Str("a"), Str("b"), false, false});
    // The struct is converted through valueOf to 7 before comparing. For '7' == struct, the text
    // is then converted to a number.
    rows.push_back({"struct == 7", Obj(seven), Real(7), true, false});
    rows.push_back({"'7' == struct", Str("7"), Obj(seven), true, false});
    rows.push_back({"struct == itself", Obj(seven), Obj(seven), true, true});
    rows.push_back({"struct == other", Obj(seven), Obj(other), false, false});
    rows.push_back({"true == '1'", Bool(1), Str("1"), true, false});
    rows.push_back({"bool == bool", Bool(1), Bool(1), true, true});
    rows.push_back({"undefined == undefined", Undefined(), Undefined(), true, true});
    for (Row& r : rows) {
        // The result starts at -1 so the test can tell whether the comparison wrote 0 or 1 into
        // it.
        RValue result = testsupport::RawReal(-1);
        EXPECT_EQ(JS_Global_abstractEqualityComparison(&result, r.x, r.y), 0) << r.what;
        EXPECT_EQ(result.val, r.loose ? 1.0 : 0.0) << r.what;
        EXPECT_EQ(JS_Global_abstractStrictEqualityComparison(r.x, r.y), r.strict) << r.what;
        // The expected value is rebuilt here. Two kinds are compatible when they are equal or when
        // neither is string, undefined, null or object. Real with int32 is compatible; real with
        // string is not.
        EXPECT_EQ(IsNotCompatibleKind(int(r.x.kind), int(r.y.kind)),
                  !(r.x.kind == r.y.kind || (r.x.kind != VALUE_STRING && r.x.kind != VALUE_UNDEFINED &&
                                             r.x.kind != VALUE_NULL && r.x.kind != VALUE_OBJECT &&
                                             r.y.kind != VALUE_STRING && r.y.kind != VALUE_UNDEFINED &&
                                             r.y.kind != VALUE_NULL && r.y.kind != VALUE_OBJECT)))
            << r.what;
    }

    // A struct that converts to nothing primitive cannot meet a number.
    VXRValue stubborn = Obj(Convertible(ReturnsObject, ReturnsObject));
    VXRValue one = Real(1);
    RValue result = testsupport::RawReal(-1);
    // Converting the struct with a number hint gives NaN without a script error, and NaN equals
    // nothing, so the result is 0.
    EXPECT_EQ(ErrorOf([&] { JS_Global_abstractEqualityComparison(&result, one, stubborn); }), "<no error>");
    EXPECT_EQ(result.val, 0.0);  // a number hint gives NaN: not equal
}

TEST_F(StructConvert, RelationalTable)
{
    VXObjectBase* seven = Convertible(ValueOfSeven, nullptr);
    struct Row {
        const char* what;
        VXRValue x;
        VXRValue y;
        // An undefined result comes from a NaN operand and is checked through the result kind
        // rather than its value.
        int expected;  // 1 true, 0 false, -1 undefined
    };
    std::vector<Row> rows;
    rows.push_back({"'abc' < 'abd'", Str("abc"), Str("abd"), 1});
    rows.push_back({"'ab' < 'abc'", Str("ab"), Str("abc"), 1});
    rows.push_back({"'abc' < 'ab'", Str("abc"), Str("ab"), 0});
    rows.push_back({"'a' < 'a'", Str("a"), Str("a"), 0});
    rows.push_back({"1 < NaN", Real(1), Real(kNaN), -1});
    // Two texts are compared by code point: '1' comes before '9', so '10' < '9'. In 10 < '9', the
    // text becomes 9 first, so the result is false.
    rows.push_back({"'10' < '9'", Str("10"), Str("9"), 1});
    rows.push_back({"10 < '9'", Real(10), Str("9"), 0});
    rows.push_back({"-0 < 0", Real(-0.0), Real(0), 0});
    rows.push_back({"-inf < 1", Real(-kInf), Real(1), 1});
    rows.push_back({"struct < 8", Obj(seven), Real(8), 1});
    // Texts are decoded and compared as code points: 'z' (0x7A) is less than 'é' (0xE9), and '€'
    // (0x20AC) is not.
    rows.push_back({"'z' < 'é' by code point", Str("z"), Str("\xC3\xA9"), 1});
    rows.push_back({"'€' < 'é'", Str("\xE2\x82\xAC"), Str("\xC3\xA9"), 0});
    rows.push_back({"int32 2 < int64 3", Int32(2), Int64(3), 1});
    for (Row& r : rows) {
        // leftFirst only sets which operand is converted first, so every row must give the same
        // answer both ways.
        for (bool leftFirst : {true, false}) {
            // -5 marks the result as untouched before each call.
            RValue result = testsupport::RawReal(-5);
            EXPECT_EQ(JS_Global_abstractRelationalComparison(result, r.x, r.y, leftFirst), 0) << r.what;
            if (r.expected < 0) {
                EXPECT_EQ(KIND_RValue(&result), uint32_t(VALUE_UNDEFINED)) << r.what;
            } else {
                EXPECT_EQ(KIND_RValue(&result), uint32_t(VALUE_REAL)) << r.what;
                EXPECT_EQ(result.val, double(r.expected)) << r.what;
            }
        }
    }

    // Malformed texts whose code points run out together: the comparison still ends.
    VXRValue a = Str("\x80" "a"), b = Str("\x81");
    RValue result = testsupport::RawReal(-5);
    // For these texts, the comparison ends by raising this script error rather than reading on.
    EXPECT_EQ(ErrorOf([&] { JS_Global_abstractRelationalComparison(result, a, b, true); }),
              "I don't think we should get here...");
    // arr is built as a pointer kind, so its primitive conversion raises the ToPrimitive error.
    VXRValue arr = Make(VALUE_PTR, 0), one = Real(1);
    EXPECT_EQ(ErrorOf([&] { JS_Global_abstractRelationalComparison(result, arr, one, true); }),
              "unhandled type for F_JS_ToPrimitive (3)");
}

TEST(JsText, RadixDigits)
{
    // getRadixChar gives a digit's value, reading letters in either case, and -1 when the
    // character is not a digit or its value reaches the radix: '2' in radix 2 and 'g' in radix 16
    // both give -1.
    EXPECT_EQ(getRadixChar('7', 10), 7);
    EXPECT_EQ(getRadixChar('a', 16), 10);
    EXPECT_EQ(getRadixChar('F', 16), 15);
    EXPECT_EQ(getRadixChar('g', 16), -1);
    EXPECT_EQ(getRadixChar('z', 36), 35);
    EXPECT_EQ(getRadixChar('Z', 36), 35);
    EXPECT_EQ(getRadixChar('2', 2), -1);
    EXPECT_EQ(getRadixChar('!', 36), -1);
    EXPECT_TRUE(isValidRadixChar('1', 2));
    EXPECT_FALSE(isValidRadixChar('8', 8));
    EXPECT_STREQ(radixChars, "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(upperRadixChars, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(JsText, CodepointIteratorDecodesEveryLengthAndStopsAtTheEnd)
{
    // a, é (2 bytes), Ѐ (lead 0xD0: 2 bytes), € (3 bytes), 😀 (4 bytes).
    CCodepointIterator_UTF8 it("a\xC3\xA9\xD0\x80\xE2\x82\xAC\xF0\x9F\x98\x80");
    // After the last code point, GetNext keeps returning 0, which the two trailing zeros check.
    const int expected[] = {'a', 0xE9, 0x400, 0x20AC, 0x1F600, 0, 0};
    for (int cp : expected) EXPECT_EQ(it.GetNext(), cp);
    // Reset goes back to the start of the same text.
    it.Reset();
    EXPECT_EQ(it.GetNext(), 'a');

    // Cut-off sequences: the replacement character per lead byte, never the bytes past the end.
    struct Row {
        const char* text;
        std::vector<int> cps;
    };
    // A lead byte whose sequence is cut short gives 0xFFFD and the iterator moves on one byte, so
    // each remaining byte is read alone. In "\xC3" "a", the 'a' is still returned after the
    // replacement. Reading stops at the terminator.
    const Row rows[] = {
        {"\xF0\x9F", {0xFFFD, 0xFFFD, 0}},
        {"\xE2\x82", {0xFFFD, 0xFFFD, 0}},
        {"\xD0", {0xFFFD, 0}},
        {"\xC3" "a", {0xFFFD, 'a', 0}},
        {"\xFF", {0xFFFD, 0}},
        {"", {0, 0}},
    };
    for (const Row& r : rows) {
        CCodepointIterator_UTF8 cut(r.text);
        for (int cp : r.cps) EXPECT_EQ(cut.GetNext(), cp) << r.text;
    }
}

TEST(JsText, Utf16AndCase)
{
    unsigned short first = 0, second = 0;
    // Above 0xFFFF, two UTF-16 units are needed. 0x1F600 - 0x10000 = 0xF600; its top ten bits 0x3D
    // give 0xD800 + 0x3D = 0xD83D, and its low ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
    EXPECT_EQ(CodepointToUTF16(0x1F600, first, second), 2);
    EXPECT_EQ(first, 0xD83D);
    EXPECT_EQ(second, 0xDE00);
    // A code point below 0x10000 fits in one unit, returned in first.
    EXPECT_EQ(CodepointToUTF16(0x20AC, first, second), 1);
    EXPECT_EQ(first, 0x20AC);

    EXPECT_EQ(utf8_toupper('a'), 'A');
    EXPECT_EQ(utf8_tolower('A'), 'a');
    // Case mapping covers code points beyond ASCII, such as 0xE9 to 0xC9 and 0x410 to 0x430.
    EXPECT_EQ(utf8_toupper(0xE9), 0xC9);
    EXPECT_EQ(utf8_tolower(0x410), 0x430);
    // Digits, values past 0x10FFFF and negative values come back unchanged.
    EXPECT_EQ(utf8_toupper('1'), '1');
    EXPECT_EQ(utf8_toupper(0x110000), 0x110000);
    EXPECT_EQ(utf8_tolower(-1), -1);
}
