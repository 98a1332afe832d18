/*
 * Tests how doubles become text and how text becomes numbers without regard to the process locale.
 * Dfmt wraps g_dfmt and checks the terminator and length of every result. Fixed tables cover
 * shortest output, fixed digit counts and buffer limits. A million random doubles are compared
 * digit for digit against std::to_chars and read back through vx_strtod. The CommaLocale fixture
 * switches the whole process to a comma-decimal locale, compiling one with localedef if none is
 * installed, and restores the locale and LOCPATH in TearDown.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/memory_manager.h"
#include "value/conversions.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"

namespace {

// Digits 0 asks for the shortest form. size is the limit given to g_dfmt, not the 1200-byte
// buffer, and the 'x' fill exposes a missing terminator. A null return becomes "<null>"; otherwise
// the end pointer must sit on the terminator and the length must stay below size.
std::string Dfmt(double d, int digits = 0, size_t size = 256)
{
    char buf[1200];
    std::memset(buf, 'x', sizeof buf);
    char* end = g_dfmt(buf, &d, digits, size);
    if (end == nullptr) return "<null>";
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(static_cast<size_t>(end - buf), std::strlen(buf));
    EXPECT_LT(static_cast<size_t>(end - buf), size);
    return buf;
}

TEST(NumberFormat, ShortestExamples)
{
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {0.0000012, "0.0000012"},
        {1.2e-7, "1.2e-7"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1e20, "100000000000000000000"},
        {123456789012345678e5, "12345678901234568000000"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {-1.5e300, "-1.5e+300"},
        {0.3, "0.3"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {0.0, "0"},
        {-0.0, "-0"},
    };
    // The text is streamed as well so a failing case names itself.
    for (const auto& [d, text] : cases) EXPECT_EQ(Dfmt(d), text) << text;
}

TEST(NumberFormat, FixedDigitCount)
{
    // The count is of significant digits, not of decimals: 3 gives "123", 5 gives "123.46" and 1
    // rounds 123.456 to "100".
    EXPECT_EQ(Dfmt(123.456, 3, 256), "123");
    EXPECT_EQ(Dfmt(123.456, 5, 256), "123.46");
    EXPECT_EQ(Dfmt(123.456, 1, 256), "100");
    EXPECT_EQ(Dfmt(123.456, -4, 256), "100") << "a negative count still gives one digit";
    EXPECT_EQ(Dfmt(0.125, 2, 256), "0.12") << "exact ties round to even";
    EXPECT_EQ(Dfmt(0.375, 2, 256), "0.38");
    EXPECT_EQ(Dfmt(1.0, 6, 256), "1") << "trailing zeros are dropped";
    EXPECT_EQ(Dfmt(1.0 / 3.0, 4, 256), "0.3333");
    EXPECT_EQ(Dfmt(0.1, 25, 256), "0.1000000000000000055511151");
    EXPECT_EQ(Dfmt(9.5, 1, 256), "10") << "a tie goes to the even digit: 9 rounds up";
    // The exponential form appears here even with a digit count given; 2e22 rounded to two digits
    // prints as "2e+22".
    EXPECT_EQ(Dfmt(2e22, 2, 256), "2e+22");
}

TEST(NumberFormat, BufferLimits)
{
    // The limit is more than the text length plus one. In shortest mode even "1" and "NaN" need 10
    // bytes and with 5 digits "1" needs 15, while the 24-character "-1.2345678901234567e-100"
    // needs 25 and the 23-character "-1500000000000000000000" needs 24.
    EXPECT_EQ(Dfmt(1.0, 0, 9), "<null>");
    EXPECT_EQ(Dfmt(1.0, 0, 10), "1");
    EXPECT_EQ(Dfmt(std::nan(""), 0, 9), "<null>");
    EXPECT_EQ(Dfmt(1.0, 5, 14), "<null>");
    EXPECT_EQ(Dfmt(1.0, 5, 15), "1");
    EXPECT_EQ(Dfmt(-1.2345678901234567e-100, 0, 10), "<null>");
    EXPECT_EQ(Dfmt(-1.2345678901234567e-100, 0, 24), "<null>");
    EXPECT_EQ(Dfmt(-1.2345678901234567e-100, 0, 25), "-1.2345678901234567e-100");
    EXPECT_EQ(Dfmt(-1.5e21, 0, 24), "-1500000000000000000000");
    EXPECT_EQ(Dfmt(-1.5e21, 0, 23), "<null>");
}

// Digits and decimal exponent of the first digit, read back from a formatted number.
struct Decimal {
    // Significant digits with leading and trailing zeros removed; empty for zero.
    std::string digits;
    // Power of ten of the first significant digit: 1.2e-3 has exponent -3.
    int exponent = 0;
    bool operator==(const Decimal&) const = default;
};

// Drops a sign, stops at 'e', collects digits while noting where the point fell, strips zeros and
// adds the written exponent. Example "0.0012": all "00012", pointAt 1, first 3, digits "12",
// exponent 1-3-1 = -3. For "1.5e+21", atoi reads "+21", giving exponent 0+21 = 21.
Decimal Parse(const char* text)
{
    Decimal d;
    if (*text == '-') ++text;
    const char* e = std::strchr(text, 'e');
    const char* end = e ? e : text + std::strlen(text);
    std::string all;
    int pointAt = -1;
    for (const char* c = text; c < end; ++c) {
        if (*c == '.') pointAt = static_cast<int>(all.size());
        else all.push_back(*c);
    }
    // No point written: it lies after the last digit.
    if (pointAt < 0) pointAt = static_cast<int>(all.size());
    const size_t first = all.find_first_not_of('0');
    // All zeros: empty digits and exponent 0.
    if (first == std::string::npos) return d;
    d.digits = all.substr(first);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    d.exponent = pointAt - static_cast<int>(first) - 1;
    if (e) d.exponent += std::atoi(e + 1);
    return d;
}

TEST(NumberFormat, MillionRandomDoublesMatchShortestDigits)
{
    // A fixed seed makes the million inputs the same on every run.
    std::mt19937_64 rng(0x5eed);
    char ours[256];
    char reference[64];
    int checked = 0;
    while (checked < 1000000) {
        const uint64_t bits = rng();
        double d;
        // Random bit patterns reinterpreted as doubles reach every exponent, subnormals included;
        // non-finite values and zeros are skipped.
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d) || d == 0.0) continue;
        ++checked;
        ASSERT_NE(g_dfmt(ours, &d, 0, sizeof ours), nullptr);
        // to_chars with a format but no precision gives the shortest digits that read back to the
        // same double, in scientific form; that is the reference.
        const auto r = std::to_chars(reference, reference + sizeof reference, d, std::chars_format::scientific);
        *r.ptr = '\0';
        const Decimal mine = Parse(ours);
        const Decimal want = Parse(reference);
        ASSERT_EQ(mine.digits, want.digits) << ours << " vs " << reference;
        ASSERT_EQ(mine.exponent, want.exponent) << ours << " vs " << reference;
        ASSERT_EQ(ours[0] == '-', d < 0) << ours;
        // The layout: exponential exactly when the point lies far outside the digits.
        const int p = want.exponent + 1;
        const int k = static_cast<int>(want.digits.size());
        ASSERT_EQ(std::strchr(ours, 'e') != nullptr, p < -5 || p > k + 20) << ours;
        // Every shortest output must read back exactly through vx_strtod.
        ASSERT_EQ(vx_strtod(ours, nullptr), d) << ours;
    }
}

TEST(NumberFormat, CLocaleReaders)
{
    char* end = nullptr;
    // Hex floats are accepted, and end is left just after the number.
    EXPECT_EQ(vx_strtod("0x1p3 rest", &end), 8.0);
    EXPECT_STREQ(end, " rest");
    // The comma is not taken as a decimal point, so reading stops at it.
    EXPECT_EQ(vx_strtod("1,5", &end), 1.0);
    EXPECT_STREQ(end, ",5");
    // A sign with base 16 gives the negated value.
    EXPECT_EQ(vx_strtoll("-7fffffffffffffff", nullptr, 16), -INT64_MAX);
    EXPECT_EQ(vx_strtoll("101", nullptr, 2), 5);
    // Leading space is skipped; end stops at the first non-digit.
    EXPECT_EQ(vx_strtol(" 42x", &end, 10), 42);
    EXPECT_STREQ(end, "x");
}

// Switches the process to a locale whose decimal point is a comma, for one test. When none is
// installed, one is compiled into a scratch folder with localedef (from the locales package).
class CommaLocale : public ::testing::Test {
protected:
    // Saves the locale and LOCPATH, tries an installed comma locale, then a compiled one, and
    // skips the test if neither works, after restoring the saved state.
    void SetUp() override
    {
        // The name setlocale returns may be overwritten by later setlocale calls, so it is copied
        // into a string.
        saved = std::setlocale(LC_ALL, nullptr);
        if (const char* p = std::getenv("LOCPATH")) savedLocPath = p;
        if (TryCommaLocale()) return;
        if (CompileLocale() && TryCommaLocale()) return;
        Restore();
        GTEST_SKIP() << "no locale with a comma decimal point (install the locales package)";
    }
    void TearDown() override { Restore(); }

    bool TryCommaLocale()
    {
        // A name only counts when setlocale accepts it and localeconv then reports "," as the
        // decimal point.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) return true;
        }
        return false;
    }

    bool CompileLocale()
    {
        // mkdtemp replaces the X's in place, so dir then holds the folder actually created.
        char dir[] = "/tmp/vx-locale-XXXXXX";
        if (!mkdtemp(dir)) return false;
        scratch = dir;
        const std::string target = scratch + "/de_DE.UTF-8";
        // posix_spawnp searches PATH for localedef. The output is written under the scratch folder
        // with the locale's own name.
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return false;
        int status = 0;
        // Any spawn, wait or exit-status failure above 1 means no locale; exit status 0 or 1
        // counts as success.
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
        // Pointing LOCPATH at the scratch folder lets the retry in SetUp find the compiled locale
        // by name.
        setenv("LOCPATH", scratch.c_str(), 1);
        return true;
    }

    // Undoes SetUp whatever it reached: locale back to the saved name, LOCPATH restored or unset
    // if it was not set before, and the scratch folder removed, with errors caught in ec rather
    // than thrown.
    void Restore()
    {
        std::setlocale(LC_ALL, saved.c_str());
        if (savedLocPath.empty()) unsetenv("LOCPATH");
        else setenv("LOCPATH", savedLocPath.c_str(), 1);
        if (!scratch.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(scratch, ec);
            scratch.clear();
        }
    }

    // Name of the locale in force before the test.
    std::string saved;
    // Empty when LOCPATH was not set before, which is how Restore knows to unset it.
    std::string savedLocPath;
    // Empty unless CompileLocale made a folder.
    std::string scratch;
};

TEST_F(CommaLocale, ParsingAndPrintingIgnoreTheProcessLocale)
{
    // The locale is really in force: the C library's own reader stops at the point.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);

    double d = 0;
    // Under the comma locale the point is still read as a decimal point.
    EXPECT_TRUE(tryParseDouble("1.5", d));
    EXPECT_EQ(d, 1.5);
    // The number is still found when "ref " comes before it.
    EXPECT_TRUE(tryParseDouble("ref 2.25", d));
    EXPECT_EQ(d, 2.25);
    bool failed = true;
    EXPECT_EQ(ConvertStringToDouble("3.75e1", false, &failed), 37.5);
    EXPECT_FALSE(failed);
    bool b = false;
    // "0.6" is read as a number and counts as true.
    EXPECT_TRUE(tryParseBool("0.6", b));
    EXPECT_TRUE(b);

    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, " 2.5 ");
    // A string value with spaces around it converts to 2.5.
    EXPECT_EQ(REAL_RValue(&s), 2.5);
    RValue n;
    SetUndefined(&n);
    // F_JS_ToNumber returns 0 on success and writes the number into n.
    EXPECT_EQ(F_JS_ToNumber(n, s, false), 0);
    EXPECT_EQ(n.val, 2.5);
    FREE_RValue(&s);

    char buf[256];
    d = 0.1;
    g_dfmt(buf, &d, 0, sizeof buf);
    EXPECT_STREQ(buf, "0.1");
    d = -1234.5;
    // Three significant digits of -1234.5 give "-1230", with a point when one is needed, never a
    // comma.
    g_dfmt(buf, &d, 3, sizeof buf);
    EXPECT_STREQ(buf, "-1230");

    RValue r;
    r.kind = VALUE_REAL;
    r.flags = 0;
    r.val = 2.5;
    char* block = static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
    char* cursor = block;
    int capacity = 16;
    // STRING_RValue appends a real with two decimals at cursor, growing block and capacity as
    // needed. The second value alone is longer than 16 bytes, so the block must have grown for the
    // joined text below to come out whole.
    STRING_RValue(&cursor, &block, &capacity, &r);
    r.val = -1e20;
    STRING_RValue(&cursor, &block, &capacity, &r);
    EXPECT_STREQ(block, "2.50-100000000000000000000.00");
    // Freed through MemoryManager because it came from MemoryManager::Alloc.
    MemoryManager::Free(block);
}

} // namespace
