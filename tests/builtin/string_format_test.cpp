// String built-ins that build and take apart text: placeholders, string_format against the C
// library's printf, trims, splits, joins, concatenations and string_foreach.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "builtin/string_format.h"
#include "string_call.h"
#include "value/object_base.h"
#include "value/script_ref.h"

namespace {

using namespace strtest;

// A three-byte UTF-8 sequence that the tests treat as one character in placeholders, splits, joins
// and foreach positions.
const char* const kEuro = "\xE2\x82\xAC";

TEST(StringFormat, PlaceholdersAndPrintedForms)
{
    Arrays arrays;
    // A lone number prints as text, with 1.5 shown as "1.50". With more arguments, the first is a
    // template where {n} takes argument n + 1, and a placeholder without an argument stays as
    // written. When the first argument is a number, the extra arguments are ignored ({3, 4} gives
    // "3"), and no arguments at all give "". string_ext takes its substitutions from an array, so
    // an empty array leaves {0} in place.
    RunTable({
        {"string", F_String, {5}, "5"},
        {"string", F_String, {1.5}, "1.50"},
        {"string", F_String, {"Hi {0}, {1}", "A", 2}, "Hi A, 2"},
        {"string", F_String, {"{1}{0}{2}", "x", "y"}, "yx{2}"},
        {"string", F_String, {"x"}, "x"},
        {"string", F_String, {3, 4}, "3"},
        {"string", F_String, {}, ""},
        // Inserted texts are not scanned again; braces that start no placeholder stay.
        {"string", F_String, {"{0}{0}", "{0}"}, "{0}{0}"},
        {"string", F_String, {"{{0}}", "a"}, "{a}"},
        {"string", F_String, {"{01}{ 0}{0", "a", "b"}, "{01}{ 0}{0"},
        {"string", F_String, {"{}{-1}", "a"}, "{}{-1}"},
        {"string", F_String, {(std::string(kEuro) + "{0}" + kEuro).c_str(), "x"}, std::string(kEuro) + "x" + kEuro},
        {"string_ext", F_StringExt, {"{0}-{0}", arrays.Make({"a"})}, "a-a"},
        {"string_ext", F_StringExt, {"{0}{1}", arrays.Make({1, "b"})}, "1b"},
        {"string_ext", F_StringExt, {"{0}", arrays.Make({})}, "{0}"},
    });
}

// Placeholders from {1000} on keep their closing brace, and {1000} is never taken for the start of
// {10000}.
TEST(StringFormat, PlaceholdersBeyondAThousand)
{
    // Argument 0 is the template, so argument i + 1 holds "a" followed by i. The highest
    // placeholder filled is {1000}, while {1001} and {10000} name arguments that do not exist.
    Args args = {"{1000}|{999}|{10}|{10000}|{1001}"};
    for (int i = 0; i <= 1000; ++i) args.emplace_back(("a" + std::to_string(i)).c_str());
    EXPECT_EQ(Shown(Call("string", F_String, args)), "a1000|a999|a10|{10000}|{1001}");
}

TEST(StringFormat, Errors)
{
    Arrays arrays;
    // Messages are compared verbatim, spacing included. string_join_ext and string_concat_ext
    // report under the name string_build_ext.
    EXPECT_EQ(ErrorOfCall("string_ext", F_StringExt, {5, arrays.Make({})}), "string_ext :: argument 0 is not a string");
    EXPECT_EQ(ErrorOfCall("string_ext", F_StringExt, {"{0}", "a"}), "string_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorOfCall("string_ext", F_StringExt, {"{0}"}), "string_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorOfCall("string_concat", F_StringConcat, {}), "string_concat :: needs at least 1 argument to operate on");
    EXPECT_EQ(ErrorOfCall("string_join_ext", F_StringJoinExt, {",", "a"}), "string_build_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorOfCall("string_concat_ext", F_StringConcatExt, {"a"}), "string_build_ext :: argument 0 is not an array");
    EXPECT_EQ(ErrorOfCall("string_concat_ext", F_StringConcatExt, {}), "string_build_ext :: argument 0 is not an array");
    // left records what the result held when the error was raised. string_split_ext had already
    // placed an empty array there, which ErrorOfCall frees; string_trim had left it undefined.
    std::string left;
    EXPECT_EQ(ErrorOfCall("string_split_ext", F_StringSplitExt, {"a-b", "-"}, &left),
              "string_split_ext :: argument 1 is not an array");
    EXPECT_EQ(left, "array of 0");
    EXPECT_EQ(ErrorOfCall("string_trim", F_StringTrim, {"a", "b", "c"}, &left),
              "string_trim :: function expects either 1 or 2 arguments");
    EXPECT_EQ(left, "undefined");
    // An array as the second argument plus a third argument still makes three arguments, which the
    // arity check rejects before looking at types.
    EXPECT_EQ(ErrorOfCall("string_trim_start", F_StringTrimStart, {"a", arrays.Make({}), 1}),
              "string_trim_start:: function expects either 1 or 2 arguments");
    EXPECT_EQ(ErrorOfCall("string_trim_end", F_StringTrimEnd, {}),
              "string_trim_end :: function expects either 1 or 2 arguments");
    EXPECT_EQ(ErrorOfCall("string_trim", F_StringTrim, {"a", arrays.Make({}), 1}),
              "string_trim :: function expects either 1 or 2 arguments");
    EXPECT_EQ(ErrorOfCall("string_trim_start", F_StringTrimStart, {"a", arrays.Make({"x", 1})}),
              "string_trim_start :: argument1 should be an array of strings");
    EXPECT_EQ(ErrorOfCall("string_trim_end", F_StringTrimEnd, {"a", arrays.Make({2})}),
              "string_trim_end :: argument1 should be an array of strings");
    EXPECT_EQ(ErrorOfCall("string_trim", F_StringTrim, {"a", arrays.Make({VXRValue()})}),
              "string_trim :: argument1 should be an array of strings");
    EXPECT_EQ(ErrorOfCall("string_trim", F_StringTrim, {"a", "x"}), "string_trim :: argument 1 is not an array");
    // With only two arguments, the message names the missing third one.
    EXPECT_EQ(ErrorOfCall("string_format", F_StringFormat, {1.5, 2}),
              "string_format argument 3 incorrect type (missing) expecting a Number (VXGI32)");
}

// Reference output from the C library. The first snprintf with a null buffer measures the length
// n. The buffer gets n + 1 bytes so the terminator fits, and resize then drops it. For example,
// 3.14159 with width 7 and precision 2 gives "   3.14".
std::string Printf(double x, int width, int precision)
{
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, precision, x);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%*.*f", width, precision, x);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(double x, int total, int decimals)
{
    return Shown(Call("string_format", F_StringFormat, {x, total, decimals}));
}

// Total 4 and decimals 2 give width 4 + 2 + 1 = 7, so "   3.14". Strings come back unchanged, and
// negative decimals print no fraction. -2.5 with 3 and 1 gives width 5, so " -2.5".
TEST(StringFormat, FormatTable)
{
    RunTable({
        {"string_format", F_StringFormat, {3.14159, 4, 2}, "   3.14"},
        {"string_format", F_StringFormat, {2, 0, 0}, "2"},
        {"string_format", F_StringFormat, {"abc", 9, 9}, "abc"},
        {"string_format", F_StringFormat, {-2.5, 3, 1}, " -2.5"},
        {"string_format", F_StringFormat, {1234.5, 2, -3}, "1234"},  // the tie rounds to even, as printf does
        {"string_format", F_StringFormat, {1e20, 0, 0}, "100000000000000000000"},
        {"string_format", F_StringFormat, {"7", 0, 0}, "7"},
    });
}

// string_format prints as the C library's "%*.*f" with width total + decimals (+ 1 for the point),
// for random magnitudes, ties, signs, infinities and NaN.
TEST(StringFormat, FormatMatchesPrintf)
{
    // The Printf reference uses the process's numeric locale, so it must be "C" for its decimal
    // point to match string_format.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // A fixed seed makes the same values appear on every run.
    std::mt19937_64 random(3);
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.375, -0.125, 1e-7, 123456789.987654321,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 400; ++i) {
        const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        const int exponent = static_cast<int>(random() % 40) - 20;
        // A mantissa in [-1, 1) scaled by 2 to a power between -60 and 57 in steps of 3 spreads
        // the values over many magnitudes.
        values.push_back(std::ldexp(mantissa, exponent * 3));
        // Multiples of 1/8 between -1250 and 1250 are exact in binary, so values such as 0.125 at
        // two decimals land exactly halfway and exercise rounding of ties.
        values.push_back(static_cast<double>(static_cast<int64_t>(random() % 20001) - 10000) / 8.0);
    }
    for (double x : values) {
        for (const auto& [total, decimals] : {std::pair{0, 0}, {4, 2}, {0, 3}, {12, 0}, {-3, 5}, {2, -1}, {1, 17}, {30, 8}}) {
            // Negative settings count as 0. Total -3 with decimals 5 gives 0 + 5 + 1 = 6, and
            // total 2 with decimals -1 gives 2 + 0 + 0 = 2.
            const int width = std::max(total, 0) + std::max(decimals, 0) + (decimals > 0 ? 1 : 0);
            // ASSERT stops at the first mismatch among several thousand checks and prints the
            // value and both settings.
            ASSERT_EQ(Format(x, total, decimals), Printf(x, width, std::max(decimals, 0)))
                << x << " " << total << " " << decimals;
        }
    }
}

// Texts longer than any fixed buffer grow to fit: wide padding, many decimals, huge numbers.
TEST(StringFormat, LongOutputGrowsToFit)
{
    EXPECT_EQ(Format(1.0 / 3.0, 0, 400), Printf(1.0 / 3.0, 401, 400));
    // -1e300 with 300 decimals prints a sign, 301 integer digits, a point and 300 decimals: 603
    // characters.
    EXPECT_EQ(Format(-1e300, 0, 300), Printf(-1e300, 301, 300));
    EXPECT_EQ(Format(7, 1000, 0), Printf(7, 1000, 0));
    EXPECT_EQ(Format(2.0 / 3.0, 300, 300), Printf(2.0 / 3.0, 601, 300));
}

TEST(StringFormat, FormatIgnoresTheProcessLocale)
{
    // The locale name is copied because the pointer setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // scripts/install-deps.sh generates the locale, so the test command always runs this.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not generated";
    // The German locale writes decimals with a comma, yet string_format must still return "3.50"
    // (total 1 and decimals 2 give width 4).
    const std::string german = Format(3.5, 1, 2);
    // The locale is restored before the check, so a failing expectation does not leave other tests
    // running under it.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(german, "3.50");
}

TEST(StringFormat, Trims)
{
    Arrays arrays;
    // Without an array, white space is trimmed, including multibyte spaces. With an array, the
    // listed texts are removed repeatedly from the trimmed ends in any mix: "aXbXa" with {"a",
    // "X"} gives "b", and "abab c" with {"ab"} gives " c". An empty array removes nothing, not
    // even spaces.
    RunTable({
        {"string_trim", F_StringTrim, {" a b "}, "a b"},
        {"string_trim_start", F_StringTrimStart, {"  a "}, "a "},
        {"string_trim_end", F_StringTrimEnd, {"  a "}, "  a"},
        // Ideographic space, no-break space, thin space; U+200E is no white space.
        {"string_trim", F_StringTrim, {"\xE3\x80\x80\xC2\xA0" "a\xE2\x80\x89"}, "a"},
        {"string_trim_end", F_StringTrimEnd, {" \xE2\x80\x8E"}, " \xE2\x80\x8E"},
        {"string_trim", F_StringTrim, {" \t\r\n"}, ""},
        {"string_trim", F_StringTrim, {""}, ""},
        {"string_trim_start", F_StringTrimStart, {"xxab", arrays.Make({"x"})}, "ab"},
        {"string_trim_end", F_StringTrimEnd, {"abyxy", arrays.Make({"x", "y"})}, "ab"},
        {"string_trim", F_StringTrim, {"aXbXa", arrays.Make({"a", "X"})}, "b"},
        {"string_trim_start", F_StringTrimStart, {"abab c", arrays.Make({"ab"})}, " c"},
        {"string_trim", F_StringTrim, {" a ", arrays.Make({})}, " a "},
        // An empty entry removes nothing and does not stop the others.
        {"string_trim", F_StringTrim, {"xax", arrays.Make({"", "x"})}, "a"},
        {"string_trim", F_StringTrim, {"xx", arrays.Make({"x"})}, ""},
    });
}

TEST(StringFormat, Splits)
{
    Arrays arrays;
    struct SplitCase {
        const char* name;
        BuiltinFunction native;
        Args args;
        std::vector<std::string> pieces;
    };
    const std::string euros = std::string("a") + kEuro + "b" + kEuro;
    // The third argument drops empty pieces and the fourth limits the number of splits: "a,b,,c"
    // with limit 1 gives "a" and "b,,c". A number comes back as a one-element array holding the
    // real itself. "a::b:::c" is scanned left to right, leaving ":c". string_split_ext tries
    // separators in listed order at each position, so {"-", "--"} splits "a--b" into a, "", b. An
    // empty separator is skipped, and 1.9 acts as 1. For ",,a,b" with limit 2, both splits go to
    // the leading commas, leaving "a,b".
    const SplitCase cases[] = {
        {"string_split", F_StringSplit, {"a,b,,c", ","}, {"a", "b", "", "c"}},
        {"string_split", F_StringSplit, {"a,b,,c", ",", true}, {"a", "b", "c"}},
        {"string_split", F_StringSplit, {"a,b,,c", ",", false, 1}, {"a", "b,,c"}},
        {"string_split", F_StringSplit, {"a,b,", ","}, {"a", "b", ""}},
        {"string_split", F_StringSplit, {"abc", ""}, {"abc"}},
        {"string_split", F_StringSplit, {5, ""}, {Real(5)}},
        {"string_split", F_StringSplit, {5, ",", false, 0}, {Real(5)}},
        {"string_split", F_StringSplit, {",a,", ",", true}, {"a"}},
        {"string_split", F_StringSplit, {"", ","}, {""}},
        {"string_split", F_StringSplit, {"", ",", true}, {}},
        {"string_split", F_StringSplit, {euros.c_str(), kEuro}, {"a", "b", ""}},
        {"string_split", F_StringSplit, {"a::b:::c", "::"}, {"a", "b", ":c"}},
        // Dropped empty pieces still count as splits.
        {"string_split", F_StringSplit, {",,a,b", ",", true, 2}, {"a,b"}},
        {"string_split_ext", F_StringSplitExt, {"a-b_c", arrays.Make({"-", "_"})}, {"a", "b", "c"}},
        {"string_split_ext", F_StringSplitExt, {"a--b", arrays.Make({"--", "-"})}, {"a", "b"}},
        {"string_split_ext", F_StringSplitExt, {"a--b", arrays.Make({"-", "--"})}, {"a", "", "b"}},
        {"string_split_ext", F_StringSplitExt, {"a-b", arrays.Make({"", "-"})}, {"a", "b"}},
        {"string_split_ext", F_StringSplitExt, {"abc", arrays.Make({})}, {"abc"}},
        {"string_split_ext", F_StringSplitExt, {"", arrays.Make({}), true}, {}},
        {"string_split_ext", F_StringSplitExt, {"a-b_c", arrays.Make({"-", "_"}), false, 1}, {"a", "b_c"}},
        {"string_split_ext", F_StringSplitExt, {7, arrays.Make({"-"}), false, -1}, {Real(7)}},
        {"string_split_ext", F_StringSplitExt, {"a-b", arrays.Make({"-"}), true, 1.9}, {"a", "b"}},
    };
    // Each returned array is handed to arrays.Elements, which takes over freeing it.
    for (const SplitCase& c : cases) {
        std::vector<std::string> shown;
        for (const VXRValue& a : c.args) shown.push_back(Shown(a));
        EXPECT_EQ(arrays.Elements(Call(c.name, c.native, c.args)), c.pieces) << c.name << testing::PrintToString(shown);
    }
}

TEST(StringFormat, JoinsAndConcatenations)
{
    Arrays arrays;
    const VXRValue abc = arrays.Make({"a", "b", "c"});
    // string_join takes the separator, then the values. string_join_ext takes an array, an offset
    // and a count: a negative offset counts from the end (-1 is "c", and -5 is held at the start),
    // and a negative count runs backward (2, -2 gives "c,b"). An offset past the end gives "", and
    // 1.7, 1.9 act as 1, 1. string_concat_ext reads its slice the same way, so 1, -5 gives "ba",
    // and 2.5 prints as "2.50".
    RunTable({
        {"string_join", F_StringJoin, {",", 1, 2, 3}, "1,2,3"},
        {"string_join", F_StringJoin, {","}, ""},
        {"string_join", F_StringJoin, {",", "a"}, "a"},
        {"string_join", F_StringJoin, {"", "a", kEuro}, std::string("a") + kEuro},
        {"string_join_ext", F_StringJoinExt, {",", abc}, "a,b,c"},
        {"string_join_ext", F_StringJoinExt, {",", abc, 2, -2}, "c,b"},
        {"string_join_ext", F_StringJoinExt, {",", abc, 1}, "b,c"},
        {"string_join_ext", F_StringJoinExt, {",", abc, -1}, "c"},
        {"string_join_ext", F_StringJoinExt, {",", abc, -5}, "a,b,c"},
        {"string_join_ext", F_StringJoinExt, {",", abc, 1, 1}, "b"},
        {"string_join_ext", F_StringJoinExt, {",", abc, 0, 0}, ""},
        {"string_join_ext", F_StringJoinExt, {",", abc, 0, -1}, "a"},
        {"string_join_ext", F_StringJoinExt, {",", abc, 99, 1}, ""},
        {"string_join_ext", F_StringJoinExt, {",", abc, 1.7, 1.9}, "b"},
        // A backward run from the length starts one past the last element, which is left out.
        {"string_join_ext", F_StringJoinExt, {",", abc, 3, -2}, "c"},
        {"string_join_ext", F_StringJoinExt, {","}, ""},
        {"string_join_ext", F_StringJoinExt, {",", arrays.Make({})}, ""},
        {"string_concat", F_StringConcat, {"a", 1, kEuro}, std::string("a1") + kEuro},
        {"string_concat_ext", F_StringConcatExt, {abc}, "abc"},
        {"string_concat_ext", F_StringConcatExt, {abc, -1}, "c"},
        {"string_concat_ext", F_StringConcatExt, {abc, 1, -5}, "ba"},
        {"string_concat_ext", F_StringConcatExt, {arrays.Make({1, 2.5, "x"})}, "12.50x"},
    });
}

// The calls a method made by string_foreach received: "text@position" each.
std::vector<std::string> g_calls;
// Callback behind the script ref. Shown prints a real as "real n", so substr(5) keeps only the
// number: args "b" and real 2 are recorded as "b@2".
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ASSERT_EQ(argc, 2);
    g_calls.push_back(Shown(args[0]) + "@" + Shown(args[1]).substr(5));
    SetUndefined(&result);
}

// SetUp makes a script ref whose C++ call is Record and wraps it in fn as an object value;
// TearDown frees the ref.
class StringForeach : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        method = static_cast<CScriptRef*>(v.pObj);
        method->m_callCpp = Record;
        fn.kind = VALUE_OBJECT;
        fn.flags = 0;
        fn.pObj = method;
    }
    void TearDown() override { VXObjectBase::Free(method, false); }

    std::vector<std::string> Run(Args args)
    {
        g_calls.clear();
        // fn goes in as argument 1, after the text and before the optional start and count.
        args.insert(args.begin() + 1, fn);
        EXPECT_EQ(Shown(Call("string_foreach", F_StringForeach, args)), "undefined");
        return g_calls;
    }

    CScriptRef* method = nullptr;
    VXRValue fn;
};

TEST_F(StringForeach, CallsOncePerCharacterInEitherDirection)
{
    using V = std::vector<std::string>;
    const std::string aeb = std::string("a") + kEuro + "b";
    // Positions count characters from 1. A start of -1 means the last character and a negative
    // count runs backward. The three-byte character takes position 2 alone. Start 3 with count -9
    // stops at position 1, and start 99, count 0 or an empty text make no call.
    EXPECT_EQ(Run({"abc"}), (V{"a@1", "b@2", "c@3"}));
    EXPECT_EQ(Run({"abc", -1, -2}), (V{"c@3", "b@2"}));
    EXPECT_EQ(Run({aeb.c_str(), 2}), (V{std::string(kEuro) + "@2", "b@3"}));
    EXPECT_EQ(Run({aeb.c_str(), 2, 1}), (V{std::string(kEuro) + "@2"}));
    EXPECT_EQ(Run({aeb.c_str(), 3, -9}), (V{"b@3", std::string(kEuro) + "@2", "a@1"}));
    EXPECT_EQ(Run({"abc", 0, -1}), (V{"a@1"}));
    EXPECT_EQ(Run({"abc", 99}), V{});
    EXPECT_EQ(Run({"abc", 2, 0}), V{});
    EXPECT_EQ(Run({""}), V{});
    // A backward run from one past the end starts on the terminator, passed as an empty text.
    EXPECT_EQ(Run({"abc", 4, -2}), (V{"@4", "c@3"}));
}

TEST_F(StringForeach, RefusesWhatIsNoFunction)
{
    // A string where the function belongs raises the error before any call to Record.
    EXPECT_EQ(ErrorOfCall("string_foreach", F_StringForeach, {"abc", "f"}),
              "string_foreach :: argument 1 is neither a method or a function");
    EXPECT_TRUE(g_calls.empty());
}

TEST(StringFormat, TypedEntryPrintsAnyValue)
{
    for (const auto& [value, text] : {std::pair{VXRValue(2.0), "2"}, {VXRValue(0.25), "0.25"}, {VXRValue("t"), "t"}}) {
        // VXQSL_string returns text the caller frees with VXFree.
        char* printed = VXQSL_string(value);
        EXPECT_STREQ(printed, text);
        VXFree(printed);
    }
    const char* texts[] = {"x", "y"};
    // The expander takes C texts and their count; {2} lies past the two texts and stays as
    // written.
    char* expanded = StringExpandPlaceholders("{1}{0}{2}", texts, 2);
    EXPECT_STREQ(expanded, "yx{2}");
    VXFree(expanded);
}

}  // namespace
