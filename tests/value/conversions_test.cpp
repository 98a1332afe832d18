/*
 * Tests for the scalar conversions of script values, the text parsers behind them, and the struct
 * model's number, default-value and white-space rules. The KindTable fixture owns one object and a
 * one-element array so table rows can hold values that point at them. For each conversion a row
 * expects either a value or the exact error message. ExpectOutcome runs the conversion inside
 * ErrorOf, which turns script errors into exceptions and captures their text. The code under test
 * shares the globals g_fSuppressErrors and Code_Error_Occured, and tests that change them reset
 * both before returning.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "platform/error_raise.h"
#include "script/exception.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "support/script_error.h"
#include "value/struct_convert.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Short wrappers over the testsupport builders; the kind parameter lets a double or int32 payload
// be labelled as a bool or a ref.
RValue Make(uint32_t kind, int64_t bits = 0) { return testsupport::MakeRaw(kind, bits); }
RValue Real(double d, uint32_t kind = VALUE_REAL) { return testsupport::RawReal(d, kind); }
RValue Int32(int32_t n, uint32_t kind = VALUE_INT32) { return testsupport::RawInt32(n, kind); }

// A string value owning its record; released at the end of the scope.
struct Str {
    RValue v;
    explicit Str(const char* text)
    {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }
    ~Str() { FREE_RValue(&v); }
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
};

// The message of the script error a call raises, or "" when it raises none.
template <typename F>
std::string ErrorOf(F&& f)
{
    // Script errors are switched to exceptions so an error unwinds out of f instead of letting it
    // carry on. The exception object is freed once its text is read. An error with empty text maps
    // to "<no text>" so it cannot be mistaken for "", which means no error.
    testsupport::ScriptErrorsThrow();
    try {
        f();
    } catch (const VXQSLException& e) {
        std::string text = testsupport::ErrorText(e);
        testsupport::FreeErrorStruct(e.GetExceptionObject());
        return text.empty() ? "<no text>" : text;
    }
    return "";
}

// Equality that also matches NaN with NaN and tells -0.0 from 0.0, which == cannot;
// SameDouble(-0.0, 0.0) is false.
bool SameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Every kind of value, with the objects they point at.
class KindTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Errors must raise for the table rows. The array is given length 1 so it is not empty.
        // noText is a string record whose text pointer is null, with one reference.
        g_fSuppressErrors = false;
        object = new VXObjectBase(0, VALUE_UNSET);
        array = ARRAY_RefAlloc();
        Array_SetLength(array, 1);
        noText.m_thing = nullptr;
        noText.m_refCount = 1;
        noText.m_size = 0;
    }
    void TearDown() override
    {
        delete array;
        delete object;
    }

    // Each call builds a fresh value that borrows the fixture's array or object; the fixture, not
    // the value, deletes them in TearDown.
    RValue ArrayValue()
    {
        RValue v = Make(VALUE_ARRAY);
        v.pArray = array;
        return v;
    }
    RValue ObjectValue()
    {
        RValue v = Make(VALUE_OBJECT);
        v.pObj = object;
        return v;
    }

    VXObjectBase* object = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;
    // Kept in the fixture so the "string without text" row can point at it for the whole test.
    RefString noText{};
};

// Expected outcome: a value, or the message of the error raised.
template <typename T>
using Outcome = std::variant<T, std::string>;
// Wrapping the message as std::string makes each Outcome unambiguously hold its error alternative
// rather than a value built from a character pointer.
std::string Err(const char* message) { return message; }

template <typename T, typename Conv>
void ExpectOutcome(const char* row, Conv convert, const RValue& v, const Outcome<T>& expected)
{
    // got is value-initialised. When an error is expected only its message is checked, since got
    // then carries nothing. Otherwise ASSERT_EQ returns from this helper on an unexpected error,
    // and doubles go through SameDouble so the NaN rows can match.
    T got{};
    const std::string error = ErrorOf([&] { got = convert(&v); });
    if (const auto* message = std::get_if<std::string>(&expected)) {
        EXPECT_EQ(error, *message) << row;
        return;
    }
    ASSERT_EQ(error, "") << row;
    const T& want = std::get<T>(expected);
    if constexpr (std::is_same_v<T, double>) EXPECT_TRUE(SameDouble(got, want)) << row << ": got " << got << ", want " << want;
    else EXPECT_EQ(got, want) << row;
}

// One value and its expected outcome for each of the five conversions, in the order the loop
// applies them.
struct Row {
    const char* name;
    RValue value;
    Outcome<double> real;
    Outcome<int32_t> i32;
    Outcome<int64_t> i64;
    Outcome<intptr_t> ptr;
    Outcome<bool> boolean;
};

TEST_F(KindTable, EveryKindThroughEveryConversion)
{
    // Each Str frees its record only when the test ends, after every row has used it.
    Str numeric("12abc");
    Str words("xyz");
    Str percent("%s%n");
    Str empty("");
    // nullRecord is a string kind whose payload is all zero; nullTextRecord points at the
    // fixture's record that has no text. Both read as zero or false without error.
    RValue nullRecord = Make(VALUE_STRING);
    RValue nullTextRecord = Make(VALUE_STRING);
    nullTextRecord.pRefString = &noText;
    // The address needs more than 32 bits: INT32 keeps only the low 32 bits (0x34567890), while
    // INT64 and PTR keep all of them. REAL refuses a ptr outright.
    void* const somePtr = reinterpret_cast<void*>(uintptr_t{0x1234567890});
    RValue ptr = Make(VALUE_PTR);
    ptr.ptr = somePtr;
    // 0x100000005 is 2^32 + 5: INT32 keeps the low bits and reads 5, while REAL reads 4294967301.
    RValue int64 = Make(VALUE_INT64, int64_t{0x100000005});
    RValue nullObject = Make(VALUE_OBJECT);
    const auto arrayBits = reinterpret_cast<intptr_t>(array);
    const auto objectBits = reinterpret_cast<intptr_t>(object);

    // "12abc" gives its leading 12 to the number conversions, but PTR reads it as the hexadecimal
    // 0x12abc. Unreadable strings, including the empty one, give 0 to PTR without error. An array
    // converts only to PTR, as its own address. Vector, accessor, iterator, null and unknown kinds
    // raise in all five, naming the kind in the REAL message and its number in the others.
    // Undefined gives false to BOOL but raises elsewhere, and unset raises in every conversion.
    const std::vector<Row> rows = {
        {"real", Real(2.75), 2.75, 2, int64_t{2}, intptr_t{2}, true},
        {"negative real", Real(-2.75), -2.75, -2, int64_t{-2}, intptr_t{-2}, false},
        {"numeric string", numeric.v, 12.0, 12, int64_t{12}, intptr_t{0x12abc}, true},
        {"word string", words.v, Err("unable to convert string \"xyz\" to number"),
         Err("unable to convert string \"xyz\" to integer"), Err("unable to convert string \"xyz\" to int64"),
         intptr_t{0}, Err("unable to convert string \"xyz\" to bool")},
        {"string with format characters", percent.v, Err("unable to convert string \"%s%n\" to number"),
         Err("unable to convert string \"%s%n\" to integer"), Err("unable to convert string \"%s%n\" to int64"),
         intptr_t{0}, Err("unable to convert string \"%s%n\" to bool")},
        {"empty string", empty.v, Err("unable to convert string \"\" to number"),
         Err("unable to convert string \"\" to integer"), Err("unable to convert string \"\" to int64"), intptr_t{0},
         Err("unable to convert string \"\" to bool")},
        {"string without record", nullRecord, 0.0, 0, int64_t{0}, intptr_t{0}, false},
        {"string without text", nullTextRecord, 0.0, 0, int64_t{0}, intptr_t{0}, false},
        {"array", ArrayValue(), Err("REAL argument incorrect type array"), Err("I32 argument is array"),
         Err("INT64 argument is array"), arrayBits, Err("bool argument is array")},
        {"ptr", ptr, Err("REAL argument incorrect type ptr"), 0x34567890, int64_t{0x1234567890},
         intptr_t{0x1234567890}, true},
        {"null ptr", Make(VALUE_PTR), Err("REAL argument incorrect type ptr"), 0, int64_t{0}, intptr_t{0}, false},
        {"vec3", Make(VALUE_VEC3), Err("REAL argument incorrect type vec3"), Err("I32 argument incorrect type 4"),
         Err("I64 argument incorrect type 4"), Err("PTR argument incorrect type 4"),
         Err("bool argument incorrect type 4")},
        {"undefined", Make(VALUE_UNDEFINED), Err("REAL argument incorrect type undefined"),
         Err("I32 argument is undefined"), Err("I64 argument is undefined"), Err("PTR argument is undefined"), false},
        // A struct without valueOf reads as NaN: INT32 truncates that to the minimum, INT64 gives 0.
        {"struct", ObjectValue(), kNaN, INT32_MIN, int64_t{0}, objectBits, true},
        {"null object", nullObject, kNaN, INT32_MIN, int64_t{0}, intptr_t{0}, false},
        {"int32", Int32(-7), -7.0, -7, int64_t{-7}, intptr_t{-7}, false},
        {"positive int32", Int32(5), 5.0, 5, int64_t{5}, intptr_t{5}, true},
        {"vec4", Make(VALUE_VEC4), Err("REAL argument incorrect type vec4"), Err("I32 argument incorrect type 8"),
         Err("I64 argument incorrect type 8"), Err("PTR argument incorrect type 8"),
         Err("bool argument incorrect type 8")},
        {"vec44", Make(VALUE_VEC44), Err("REAL argument incorrect type vec44"), Err("I32 argument incorrect type 9"),
         Err("I64 argument incorrect type 9"), Err("PTR argument incorrect type 9"),
         Err("bool argument incorrect type 9")},
        {"int64", int64, 4294967301.0, 5, int64_t{4294967301}, intptr_t{4294967301}, true},
        {"negative int64", Make(VALUE_INT64, -3), -3.0, -3, int64_t{-3}, intptr_t{-3}, false},
        {"accessor", Make(VALUE_ACCESSOR), Err("REAL argument incorrect type accessor"),
         Err("I32 argument incorrect type 11"), Err("I64 argument incorrect type 11"),
         Err("PTR argument incorrect type 11"), Err("bool argument incorrect type 11")},
        {"null", Make(VALUE_NULL), Err("REAL argument incorrect type null"), Err("I32 argument incorrect type 12"),
         Err("I64 argument incorrect type 12"), Err("PTR argument incorrect type 12"),
         Err("bool argument incorrect type 12")},
        {"bool true", Real(1.0, VALUE_BOOL), 1.0, 1, int64_t{1}, intptr_t{1}, true},
        {"bool false", Real(0.0, VALUE_BOOL), 0.0, 0, int64_t{0}, intptr_t{0}, false},
        {"iterator", Make(VALUE_ITERATOR), Err("REAL argument incorrect type iterator"),
         Err("I32 argument incorrect type 14"), Err("I64 argument incorrect type 14"),
         Err("PTR argument incorrect type 14"), Err("bool argument incorrect type 14")},
        {"ref", Int32(12, VALUE_REF), 12.0, 12, int64_t{12}, intptr_t{12}, true},
        {"negative ref", Int32(-4, VALUE_REF), -4.0, -4, int64_t{-4}, intptr_t{-4}, false},
        {"unset", Make(VALUE_UNSET), Err("REAL argument is unset"), Err("I32 argument is unset"),
         Err("I64 argument is unset"), Err("PTR argument is unset"), Err("bool argument is unset")},
        {"unknown kind 99", Make(99), Err("REAL argument incorrect type unknown"), Err("I32 argument incorrect type 99"),
         Err("I64 argument incorrect type 99"), Err("PTR argument incorrect type 99"),
         Err("bool argument incorrect type 99")},
        // Marks above the low 24 bits are not part of the kind.
        {"int32 with high mark", Int32(9, VALUE_INT32 | 0x01000000u), 9.0, 9, int64_t{9}, intptr_t{9}, true},
    };

    // Every row goes through all five conversions, and r.name identifies the row in any failure.
    for (const Row& r : rows) {
        ExpectOutcome<double>(r.name, REAL_RValue_Ex, r.value, r.real);
        ExpectOutcome<int32_t>(r.name, INT32_RValue, r.value, r.i32);
        ExpectOutcome<int64_t>(r.name, INT64_RValue, r.value, r.i64);
        ExpectOutcome<intptr_t>(r.name, PTR_RValue, r.value, r.ptr);
        ExpectOutcome<bool>(r.name, BOOL_RValue, r.value, r.boolean);
    }
}

// With errors suppressed, a failing conversion returns zero or false instead of raising and sets
// Code_Error_Occured. The flag is cleared before REAL and again before the other three, so the
// second check only shows that at least one of those three set it.
TEST_F(KindTable, SuppressedErrorsGiveZeroAndNoteTheError)
{
    Str words("xyz");
    const RValue values[] = {words.v, ArrayValue(), Make(VALUE_UNSET), Make(VALUE_VEC3), Make(99)};
    g_fSuppressErrors = true;
    for (const RValue& v : values) {
        Code_Error_Occured = false;
        EXPECT_EQ(REAL_RValue_Ex(&v), 0.0);
        EXPECT_TRUE(Code_Error_Occured);
        Code_Error_Occured = false;
        EXPECT_EQ(INT32_RValue(&v), 0);
        EXPECT_EQ(INT64_RValue(&v), 0);
        EXPECT_FALSE(BOOL_RValue(&v));
        EXPECT_TRUE(Code_Error_Occured);
    }
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

TEST(RealConversions, TruncationAndLimits)
{
    struct Case {
        double d;
        int32_t i32;
        int64_t i64;
        intptr_t ptr;
        bool b;
    };
    // INT32 gives INT32_MIN for anything outside int32 and for NaN or infinity, and otherwise
    // truncates toward zero: 2147483647.9 becomes INT32_MAX and -2.9 becomes -2. INT64 turns inf
    // into INT64_MAX and -inf into INT64_MIN, gives INT64_MIN for finite values at or beyond ±2^63
    // such as 1e19, and gives 0 for NaN. PTR gives INTPTR_MIN for all of these. BOOL is true only
    // above 0.5.
    const Case cases[] = {
        {3000000000.0, INT32_MIN, 3000000000, 3000000000, true},
        {-3000000000.0, INT32_MIN, -3000000000, -3000000000, false},
        {2147483647.9, INT32_MAX, 2147483647, 2147483647, true},
        {-2147483648.9, INT32_MIN, -2147483648, -2147483648, false},
        {-2147483649.0, INT32_MIN, -2147483649, -2147483649, false},
        {-2.9, -2, -2, -2, false},
        {0.5, 0, 0, 0, false},
        {0.5000001, 0, 0, 0, true},
        {kInf, INT32_MIN, INT64_MAX, INTPTR_MIN, true},
        {-kInf, INT32_MIN, INT64_MIN, INTPTR_MIN, false},
        {kNaN, INT32_MIN, 0, INTPTR_MIN, false},
        {1e19, INT32_MIN, INT64_MIN, INTPTR_MIN, true},
        {-1e19, INT32_MIN, INT64_MIN, INTPTR_MIN, false},
        {9223372036854775808.0, INT32_MIN, INT64_MIN, INTPTR_MIN, true},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN, INTPTR_MIN, false},
        {9.2e18, INT32_MIN, 9200000000000000000, 9200000000000000000, true},
    };
    // Each case runs as a real and again labelled as a bool, expecting identical results, and
    // REAL_RValue must hand back the stored double bit for bit.
    for (uint32_t kind : {uint32_t{VALUE_REAL}, uint32_t{VALUE_BOOL}}) {
        for (const Case& c : cases) {
            const RValue v = Real(c.d, kind);
            EXPECT_EQ(INT32_RValue(&v), c.i32) << c.d;
            EXPECT_EQ(INT64_RValue(&v), c.i64) << c.d;
            EXPECT_EQ(PTR_RValue(&v), c.ptr) << c.d;
            EXPECT_EQ(BOOL_RValue(&v), c.b) << c.d;
            EXPECT_TRUE(SameDouble(REAL_RValue(&v), c.d));
        }
    }
}

TEST(StringConversions, PointerReadsHexadecimal)
{
    // PTR_RValue reads strings as hexadecimal: "ff" is 255. A "0x" prefix, leading spaces and a
    // minus sign are accepted, and text with no hex digit gives 0. Seventeen digits overflow 64
    // bits and stop at INT64_MAX.
    const std::pair<const char*, intptr_t> cases[] = {
        {"ff", 255}, {"0x10", 16}, {"-1f", -31}, {"  7fffffffffffffff", INT64_MAX}, {"zz", 0}, {"123456789abcdefff", INT64_MAX},
    };
    for (const auto& [text, want] : cases) {
        Str s(text);
        EXPECT_EQ(PTR_RValue(&s.v), want) << text;
    }
}

TEST(TextReadings, TryParseDouble)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // tryParseDouble reads a leading number and ignores what follows, so "12abc" is 12. It accepts
    // hex, infinities and nan, and a "ref" prefix before a number but not alone or before a word.
    // A 0b prefix reads binary digits up to the first other character, so "0b101.5" is 5. Overflow
    // gives infinity and underflow 0. On refusal d is set to 0, which is why refused rows expect 0
    // rather than the 99 it started at.
    const Case cases[] = {
        {"12abc", true, 12},   {"  7", true, 7},       {"0b101", true, 5},    {"ref 3", true, 3},
        {"", false, 0},        {"abc", false, 0},      {"0b", false, 0},      {"0b2", false, 0},
        {"0b101.5", true, 5},  {"1e400", true, kInf},  {"-Infinity", true, -kInf}, {"nan", true, kNaN},
        {"0x10", true, 16},    {"ref x", false, 0},    {"ref", false, 0},     {"ref  -2.5", true, -2.5},
        {"-0", true, -0.0},    {".5", true, 0.5},      {"1e-400", true, 0},   {"+4", true, 4},
        {"ref 12", true, 12},
    };
    for (const Case& c : cases) {
        double d = 99;
        EXPECT_EQ(tryParseDouble(c.text, d), c.ok) << c.text;
        EXPECT_TRUE(SameDouble(d, c.value)) << c.text << " gave " << d;
    }
}

TEST(TextReadings, TryParseIntegers)
{
    struct Case {
        const char* text;
        bool ok;
        long long i64;
        int i32;
    };
    // "0x10" reads only its 0. "1.9" truncates to 1. Out-of-range text saturates the 64-bit
    // result, and the 32-bit result is its low 32 bits: 4294967297 gives 1, -2147483649 gives
    // 2147483647, INT64_MAX gives -1 and INT64_MIN gives 0. Unlike tryParseDouble, a "ref" prefix
    // is refused.
    const Case cases[] = {
        {"0x10", true, 0, 0},
        {"42", true, 42, 42},
        {"  -17", true, -17, -17},
        {"0b1111", true, 15, 15},
        {"1.9", true, 1, 1},
        {"4294967297", true, 4294967297LL, 1},
        {"-2147483649", true, -2147483649LL, 2147483647},
        {"99999999999999999999", true, INT64_MAX, -1},
        {"-99999999999999999999", true, INT64_MIN, 0},
        {"9223372036854775807", true, INT64_MAX, -1},
        {"abc", false, 0, 0},
        {"", false, 0, 0},
        {"0b", false, 0, 0},
        {"0b3", false, 0, 0},
        {"ref 3", false, 0, 0},
    };
    for (const Case& c : cases) {
        long long n64 = 77;
        int n32 = 77;
        EXPECT_EQ(tryParseInt64(c.text, n64), c.ok) << c.text;
        EXPECT_EQ(tryParseInt32(c.text, n32), c.ok) << c.text;
        // Outputs are compared only for accepted texts.
        if (c.ok) {
            EXPECT_EQ(n64, c.i64) << c.text;
            EXPECT_EQ(n32, c.i32) << c.text;
        }
    }
}

TEST(TextReadings, TryParseBool)
{
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    // "true" and "false" are accepted in any letter case but not with trailing text. Other text is
    // read as a number, true only above 0.5, so "0.6" is true while "0.5", "-1" and "nan" are
    // false. A number may carry trailing text, as in "2xyz".
    const Case cases[] = {
        {"TRUE", true, true},   {"False", true, false},  {"0.6", true, true},     {"0.5", true, false},
        {"yes", false, false},  {"0b1", true, true},     {"0b0", true, false},    {"0btrue", false, false},
        {"ref 1", true, true},  {"ref 0", true, false},  {"2xyz", true, true},    {"-1", true, false},
        {"inf", true, true},    {"nan", true, false},    {"true ", false, false}, {"", false, false},
        {"tRuE", true, true},
    };
    for (const Case& c : cases) {
        // Each text runs from both starting values, so an output left untouched on refusal cannot
        // pass by chance.
        for (bool start : {false, true}) {
            bool b = start;
            EXPECT_EQ(tryParseBool(c.text, b), c.ok) << c.text;
            EXPECT_EQ(b, c.ok ? c.value : start) << c.text << " (a refused text leaves the output alone)";
        }
    }
}

TEST(TextReadings, ConvertStringReportsOnlyWhenAsked)
{
    // failed starts true and each call resets it, then sets it on failure, when the result is 0 or
    // false. With report true an unreadable string raises a message that quotes it verbatim, %
    // characters included.
    bool failed = true;
    EXPECT_EQ(ConvertStringToDouble("2.5", false, &failed), 2.5);
    EXPECT_FALSE(failed) << "cleared on entry";
    EXPECT_EQ(ConvertStringToInt64("0b11", true, &failed), 3);
    EXPECT_FALSE(failed);
    failed = true;
    EXPECT_TRUE(ConvertStringToBool("TRUE", true, &failed));
    EXPECT_FALSE(failed);

    EXPECT_EQ(ConvertStringToDouble("abc", false, &failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ConvertStringToInt64("abc", false, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(ConvertStringToBool("yes", false, &failed));
    EXPECT_TRUE(failed);

    EXPECT_EQ(ErrorOf([&] { ConvertStringToDouble("a%sb", true, &failed); }), "unable to convert string \"a%sb\" to float");
    EXPECT_EQ(ErrorOf([&] { ConvertStringToInt64("x", true, &failed); }), "unable to convert string \"x\" to int64");
    EXPECT_EQ(ErrorOf([&] { ConvertStringToBool("maybe", true, &failed); }), "unable to convert string \"maybe\" to bool");
    EXPECT_TRUE(failed);
}

// --- The struct model's ToNumber -----------------------------------------------------------

struct NumberResult {
    uint32_t kind;
    double real;
    int64_t int64;
};

// Runs F_JS_ToNumber on a fresh string, expects a zero return, and keeps the kind plus whichever
// payload that kind uses: v64 for INT64, val otherwise.
NumberResult ToNumber(const char* text, bool wantInt64 = false)
{
    Str s(text);
    RValue out = Make(VALUE_UNDEFINED);
    EXPECT_EQ(F_JS_ToNumber(out, s.v, wantInt64), 0) << text;
    NumberResult r{out.kind, 0, 0};
    if (out.kind == VALUE_INT64) r.int64 = out.v64;
    else r.real = out.val;
    return r;
}

// The exact bits a failed parse leaves in the result. The NaN rows compare bits, so a NaN with any
// other pattern would fail them.
const uint64_t kParseNaNBits = 0x7FFFFFFFFFFFFFFF;

TEST(StructToNumber, StringGrammar)
{
    struct Case {
        const char* text;
        double value;
    };
    // Unlike tryParseDouble, the whole text must be a number apart from surrounding white space.
    // Empty or blank text is 0. Unsigned hex wraps in 64 bits. Infinity may be signed or not, and
    // "+inf" is accepted.
    const Case reals[] = {
        {"", 0},
        {"   ", 0},
        {" \t\n 42 \r\n\v\f", 42},
        {"\xC2\xA0" "42" "\xE2\x80\xA8", 42},     // no-break space, line separator
        {"\xE3\x80\x80" "5", 5},                   // ideographic space (Zs)
        {"\xE2\x80\x8B" "5" "\xE2\x80\x8B", 5},    // zero-width space (Cf)
        {"\xE2\x80\xA9" "6", 6},                   // paragraph separator (Zp)
        {"\xEF\xBB\xBF" "7", 7},                   // byte-order mark (Cf)
        {"0x1F", 31},
        {"0X1f", 31},
        {"  0x7FFFFFFF  ", 2147483647},
        {"0x10000000000000001", 1},               // wraps in 64 bits
        {"+Infinity", kInf},
        {"-Infinity", -kInf},
        {"Infinity", kInf},
        {" Infinity ", kInf},
        {"+inf", kInf},
        {"1e3", 1000},
        {".5", 0.5},
        {"5.", 5},
        {"+5", 5},
        {"-2.5e-1", -0.25},
        {"-0x10", -16},                           // hexadecimal after a sign goes through strtod
        {"1e400", kInf},
        {"007", 7},
    };
    for (const Case& c : reals) {
        const NumberResult r = ToNumber(c.text);
        EXPECT_EQ(r.kind, VALUE_REAL) << c.text;
        EXPECT_TRUE(SameDouble(r.real, c.value)) << c.text << " gave " << r.real;
    }

    // Each of these gives the parse-failure NaN: trailing text, a lone sign or point, an
    // incomplete exponent, bare "inf" and "nan", a 0b prefix, and malformed byte sequences.
    const char* nans[] = {
        "0x", "0xg", "0x10 z", "Infinityx", "inf", "nan", "12abc", "1 2", "abc", ".", "+", "-", "+ 5",
        "0b101", "1.5e", "\xC2\x85" "5",   // next line (a C1 control below 0xA1) is no white space here
        "\xE2\x80",                        // cut-off sequence
        "5\xE2\x80", "\xFF" "5", "\xC0",
        "\xCC\x81" "5",                    // combining acute (Mn) is no white space
    };
    for (const char* text : nans) {
        const NumberResult r = ToNumber(text);
        EXPECT_EQ(r.kind, VALUE_REAL) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(r.real), kParseNaNBits) << text;
    }

    // A spacing combining mark (Mc) counts as white space.
    EXPECT_EQ(ToNumber("\xE0\xA4\xBE" "3").real, 3.0);
}

TEST(StructToNumber, HexadecimalBeyond32BitsIsInt64)
{
    // Hex from 0x80000000 upward, beyond int32, comes back as INT64, and so does any hex when
    // wantInt64 is set; 0xFFFFFFFFFFFFFFFF reads as -1. Smaller hex without the flag is a real.
    NumberResult r = ToNumber("0x80000000");
    EXPECT_EQ(r.kind, VALUE_INT64);
    EXPECT_EQ(r.int64, 0x80000000LL);
    r = ToNumber("0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(r.kind, VALUE_INT64);
    EXPECT_EQ(r.int64, -1);
    r = ToNumber("0x10", true);
    EXPECT_EQ(r.kind, VALUE_INT64);
    EXPECT_EQ(r.int64, 16);
    r = ToNumber("0x10", false);
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.real, 16.0);
    r = ToNumber("0x80000000 x", false);
    EXPECT_EQ(r.kind, VALUE_REAL) << "trailing text turns the result back into NaN";
    EXPECT_EQ(std::bit_cast<uint64_t>(r.real), kParseNaNBits);
}

TEST_F(KindTable, ToNumberOfOtherKinds)
{
    struct Case {
        const char* name;
        RValue v;
        double want;
    };
    // Numeric kinds convert to a real, null and undefined give 0 whatever their payload, and a
    // struct without methods gives NaN. out starts as a string with flags 7, so each call must
    // overwrite the kind; only for undefined must the flags also be cleared.
    const Case cases[] = {
        {"real", Real(-1.5), -1.5},
        {"bool", Real(1.0, VALUE_BOOL), 1.0},
        {"int32", Int32(-9), -9.0},
        {"ref", Int32(4, VALUE_REF), 4.0},
        {"int64", Make(VALUE_INT64, int64_t{1} << 40), 1099511627776.0},
        {"null", Make(VALUE_NULL, 1234), 0.0},
        {"undefined", Make(VALUE_UNDEFINED), 0.0},
        {"struct", ObjectValue(), kNaN},
    };
    for (Case c : cases) {
        RValue out = Make(VALUE_STRING);
        out.flags = 7;
        EXPECT_EQ(F_JS_ToNumber(out, c.v, false), 0) << c.name;
        EXPECT_EQ(out.kind, VALUE_REAL) << c.name;
        EXPECT_TRUE(SameDouble(out.val, c.want)) << c.name;
        if (std::strcmp(c.name, "undefined") == 0) {
            EXPECT_EQ(out.flags, 0u);
        }
    }

    // Kinds without a number leave the output alone.
    for (RValue v : {ArrayValue(), Make(VALUE_PTR, 5), Make(VALUE_VEC3), Make(VALUE_ACCESSOR), Make(VALUE_ITERATOR),
                     Make(VALUE_UNSET)}) {
        // Arrays, ptrs, vectors, accessors, iterators and unset still return 0 but leave out as
        // the int32 77 it started as.
        RValue out = Make(VALUE_INT32, 77);
        EXPECT_EQ(F_JS_ToNumber(out, v, false), 0);
        EXPECT_EQ(out.kind, VALUE_INT32);
        EXPECT_EQ(out.v32, 77);
    }
}

TEST_F(KindTable, DefaultValueWithoutMethods)
{
    // An object with no methods yields a real NaN and returns 0 for hints 0, 5, 7 and 10, but
    // returns 1 for hint 1. Once m_class is "Date", hint 5 also returns 1 while hint 0 still
    // returns 0. m_class is cleared again before the test ends.
    RValue out = Make(VALUE_UNDEFINED);
    EXPECT_EQ(F_JS_Object_DefaultValue(object, out, 0), 0);
    EXPECT_TRUE(std::isnan(out.val));
    EXPECT_EQ(out.kind, VALUE_REAL);
    for (int hint : {7, 10, 5}) {
        out = Make(VALUE_UNDEFINED);
        EXPECT_EQ(F_JS_Object_DefaultValue(object, out, hint), 0) << hint;
        EXPECT_TRUE(std::isnan(out.val)) << hint;
    }
    EXPECT_EQ(F_JS_Object_DefaultValue(object, out, 1), 1);
    object->m_class = "Date";
    EXPECT_EQ(F_JS_Object_DefaultValue(object, out, 5), 1) << "a Date asks for a string by default";
    EXPECT_EQ(F_JS_Object_DefaultValue(object, out, 0), 0);
    object->m_class = nullptr;
}

TEST(StructToNumber, WhiteSpaceSet)
{
    // Accepted: tab through carriage return, space, no-break space, the Unicode space and
    // separator points, the byte-order mark, and the two further points listed. Refused: other
    // controls including 0x85, digits, letters, 0xA1, a combining mark, a letter-like point, and
    // values beyond the code-point range or negative.
    for (int cp : {9, 10, 11, 12, 13, 32, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x3000, 0xFEFF,
                   0xE000, 0x0903})
        EXPECT_TRUE(JS_IsWhiteSpace(cp)) << std::hex << cp;
    for (int cp : {0, 8, 14, 31, 33, int{'0'}, int{'a'}, 0x7F, 0x85, 0x9F, 0xA1, 0x0301, 0x4E00, 0x110000, -1})
        EXPECT_FALSE(JS_IsWhiteSpace(cp)) << std::hex << cp;
}

} // namespace
