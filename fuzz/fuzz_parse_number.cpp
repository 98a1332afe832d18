// Text-to-number readings: no crash or over-read on any bytes, and results that agree with
// independent readers (std::from_chars, strtod_l in the C locale) wherever those apply.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "value/conversions.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"

namespace {

[[noreturn]] void Fail(const char* what, const char* text)
{
    // The failed condition and the input are printed before aborting, so the crash report shows
    // what broke.
    std::fprintf(stderr, "invariant failed: %s\n  input: \"%s\"\n", what, text);
    std::abort();
}

#define CHECK(cond, text) ((cond) ? (void)0 : Fail(#cond, text))

locale_t CLocale()
{
    // Made once and kept for the process, so the reference readers use '.' as the decimal point
    // whatever the current locale.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool SameDouble(double a, double b)
{
    // Any NaN matches any NaN, but zeros must agree in sign, so 0.0 and -0.0 count as different.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number for from_chars: optional '-', then a digit or '.', and no "0x" prefix
// (strtod would read that as hexadecimal).
bool PlainDecimalStart(const char* s)
{
    if (*s == '-') ++s;
    if (!(IsDigit(*s) || *s == '.')) return false;
    // The check runs after any '-', so both "0x1" and "-0x1" are refused, while ".5" is accepted.
    return !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
}

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void CheckDoubleReading(const char* text)
{
    // The sentinel 12345 shows whether a refused parse really stores 0.
    double d = 12345;
    const bool ok = tryParseDouble(text, d);
    if (!ok) CHECK(d == 0.0, text);

    bool failed = false;
    const double c = ConvertStringToDouble(text, false, &failed);
    CHECK(failed == !ok, text);
    CHECK(SameDouble(c, d), text);

    if (std::strncmp(text, "0b", 2) == 0) {
        char* end = nullptr;
        // For "0b" texts the base-2 reference decides: "0b101" must read as 5, and the text is
        // accepted only if at least one binary digit follows the prefix.
        const long long n = strtoll_l(text + 2, &end, 2, CLocale());
        CHECK(ok == (end != text + 2), text);
        CHECK(d == static_cast<double>(n), text);
        return;
    }
    if (PlainDecimalStart(text)) {
        double want = 0;
        const auto r = std::from_chars(text, text + std::strlen(text), want);
        // Only a successful from_chars result is compared; out-of-range or invalid inputs are left
        // to the strtod_l check below.
        if (r.ec == std::errc()) {
            CHECK(ok, text);
            CHECK(SameDouble(d, want), text);
        }
    }
    char* end = nullptr;
    const double ref = strtod_l(text, &end, CLocale());
    // If strtod_l reads any prefix, as in "1abc", the text must be accepted with the same value;
    // otherwise it must be refused, unless it starts with "ref ".
    if (end != text) {
        CHECK(ok, text);
        CHECK(SameDouble(d, ref), text);
    } else if (std::strncmp(text, "ref ", 4) != 0) {
        CHECK(!ok, text);
    }
}

void CheckIntegerReadings(const char* text)
{
    long long n64 = 99;
    int n32 = 99;
    const bool ok64 = tryParseInt64(text, n64);
    const bool ok32 = tryParseInt32(text, n32);
    CHECK(ok64 == ok32, text);
    // The 32-bit result keeps the low 32 bits: 4294967297 gives n64 4294967297 and n32 1.
    CHECK(n32 == static_cast<int>(static_cast<uint32_t>(n64)), text);

    bool failed = false;
    const int64_t c = ConvertStringToInt64(text, false, &failed);
    CHECK(failed == !ok64, text);
    CHECK(c == n64, text);

    const bool binary = std::strncmp(text, "0b", 2) == 0;
    const char* digits = binary ? text + 2 : text;
    const char* s = digits;
    if (*s == '-') ++s;
    if (IsDigit(*s)) {
        long long want = 0;
        const auto r = std::from_chars(digits, digits + std::strlen(digits), want, binary ? 2 : 10);
        if (r.ec == std::errc()) {
            CHECK(ok64, text);
            CHECK(n64 == want, text);
        } else if (r.ec == std::errc::result_out_of_range) {
            CHECK(ok64, text);
            CHECK(n64 == (*digits == '-' ? INT64_MIN : INT64_MAX), text);
        }
    }
}

void CheckBoolReading(const char* text)
{
    // The two calls start from opposite values (true, then false), so a refusal is shown to leave
    // the output alone.
    bool b = true;
    const bool ok = tryParseBool(text, b);
    bool untouched = false;
    const bool refused = !tryParseBool(text, untouched);
    CHECK(refused == !ok, text);
    if (!ok) CHECK(untouched == false, text);

    bool failed = false;
    const bool c = ConvertStringToBool(text, false, &failed);
    CHECK(failed == !ok, text);
    CHECK(c == (ok && b), text);

    double d = 0;
    if (std::strncmp(text, "0b", 2) != 0 && tryParseDouble(text, d)) {
        CHECK(ok, text);
        // Numbers read as booleans by comparison with 0.5: "0.6" is true, and "0.5" is false.
        CHECK(b == (d > 0.5), text);
    }
}

void CheckToNumber(const char* text, bool wantInt64)
{
    // The fuzz text is wrapped as a string value with a count of one, with no copy, for
    // F_JS_ToNumber.
    RefString record{};
    record.m_thing = text;
    record.m_refCount = 1;
    record.m_size = static_cast<int32_t>(std::strlen(text));
    RValue v;
    v.pRefString = &record;
    v.flags = 0;
    v.kind = VALUE_STRING;
    RValue out;
    SetUndefined(&out);
    CHECK(F_JS_ToNumber(out, v, wantInt64) == 0, text);
    CHECK(out.kind == VALUE_REAL || out.kind == VALUE_INT64, text);
    if (out.kind == VALUE_INT64) {
        // Only a hexadecimal text that does not fit 31 bits (or a wish for int64) gives int64.
        CHECK(std::strstr(text, "0x") || std::strstr(text, "0X"), text);
        CHECK(wantInt64 || static_cast<uint64_t>(out.v64) > INT32_MAX, text);
    }

    // A decimal number with ASCII spaces around it reads as from_chars reads it.
    const char* s = text;
    while (IsAsciiSpace(*s)) ++s;
    // Trailing ASCII spaces are trimmed as well, so the from_chars comparison sees only the
    // number.
    const char* e = text + std::strlen(text);
    while (e > s && IsAsciiSpace(e[-1])) --e;
    if (e > s && PlainDecimalStart(s)) {
        double want = 0;
        const auto r = std::from_chars(s, e, want, std::chars_format::fixed | std::chars_format::scientific);
        // The comparison applies only when from_chars consumes the whole trimmed span.
        if (r.ec == std::errc() && r.ptr == e) {
            CHECK(out.kind == VALUE_REAL, text);
            CHECK(SameDouble(out.val, want), text);
        }
    }
    // Nothing but ASCII white space reads as 0.
    if (e == s) {
        // An empty or all-space text, such as "\t \n", must give real 0.
        CHECK(out.kind == VALUE_REAL && out.val == 0.0, text);
    }
}

void CheckShortestRoundTrip(const uint8_t* data, size_t size)
{
    if (size < sizeof(double)) return;
    double d;
    // The first eight input bytes are taken as a double's bits, reaching NaNs, infinities and
    // subnormals.
    std::memcpy(&d, data, sizeof d);
    char buf[256];
    char* end = g_dfmt(buf, &d, 0, sizeof buf);
    CHECK(end != nullptr && *end == '\0', "<g_dfmt>");
    // Zero digits asks for the shortest form, which must read back to the same finite value.
    if (std::isfinite(d)) CHECK(strtod_l(buf, nullptr, CLocale()) == d, buf);
    else if (std::isnan(d)) CHECK(std::strcmp(buf, "NaN") == 0, buf);

    // Precision from 0 to 39 goes into a 64-byte buffer; a non-null end must lie inside it and
    // point at the NUL.
    const int digits = data[0] % 40;
    char small[64];
    end = g_dfmt(small, &d, digits, sizeof small);
    if (end) CHECK(static_cast<size_t>(end - small) < sizeof small && *end == '\0', small);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the terminating NUL is caught.
    std::vector<char> copy(data, data + size);
    // The added NUL ends the text; an embedded NUL cuts it earlier for every check.
    copy.push_back('\0');
    const char* text = copy.data();

    CheckDoubleReading(text);
    CheckIntegerReadings(text);
    CheckBoolReading(text);
    // Both modes run, since the wish for int64 changes which kind a hexadecimal text may give.
    CheckToNumber(text, false);
    CheckToNumber(text, true);
    CheckShortestRoundTrip(data, size);
    return 0;
}
