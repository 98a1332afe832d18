#include "value/conversions.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

// Numbers are read in the C locale whatever locale the process or a library has set.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Decimal digits and point position of a finite, non-zero |value|: value = 0.d1...dk * 10^p.
// digits 0 asks for the shortest text that reads back to the same double, else that many
// significant digits, correctly rounded. Trailing zeros are dropped.
template <size_t N>
void DecimalDigits(double value, int digits, char (&stack)[N], std::vector<char>& heap, const char*& first, int& count,
                   int& point)
{
    const double mag = std::fabs(value);
    const int precision = digits > 0 ? digits - 1 : 0;
    // Scientific text: d.ddd...e+XXX; a fixed count beyond the stack buffer goes to the heap.
    char* buf = stack;
    size_t cap = N;
    if (static_cast<size_t>(precision) + 16 > cap) {
        heap.resize(static_cast<size_t>(precision) + 16);
        buf = heap.data();
        cap = heap.size();
    }
    const std::to_chars_result r = digits == 0
        ? std::to_chars(buf, buf + cap, mag, std::chars_format::scientific)
        : std::to_chars(buf, buf + cap, mag, std::chars_format::scientific, precision);
    char* e = std::find(buf, r.ptr, 'e');
    int exponent = 0;
    if (e < r.ptr) std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
    // Drop the point: the digits become contiguous from buf.
    char* end = e;
    if (end - buf > 1 && buf[1] == '.') {
        std::memmove(buf + 1, buf + 2, static_cast<size_t>(end - buf - 2));
        --end;
    }
    while (end - buf > 1 && end[-1] == '0') --end;
    first = buf;
    count = static_cast<int>(end - buf);
    point = exponent + 1;
}

// Writes into the caller's buffer, remembering when the text stopped fitting.
struct BoundedText {
    char* out;
    size_t size;
    size_t used = 0;
    bool overflow = false;

    void Put(const char* text, size_t n)
    {
        if (overflow || used + n + 1 > size) {
            overflow = true;
            return;
        }
        std::memcpy(out + used, text, n);
        used += n;
    }
    void Put(char c) { Put(&c, 1); }
    void Repeat(char c, size_t n)
    {
        for (size_t i = 0; i < n && !overflow; ++i) Put(c);
    }
};

} // namespace

double vx_strtod(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}

long long vx_strtoll(const char* text, char** end, int base)
{
    return strtoll_l(text, end, base, CLocale());
}

long vx_strtol(const char* text, char** end, int base)
{
    return strtol_l(text, end, base, CLocale());
}

int vx_atoi(const char* text)
{
    if (text == nullptr) return 0;
    const long long n = strtoll_l(text, nullptr, 10, CLocale());
    return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

char* g_dfmt(char* out, double* value, int digits, size_t size)
{
    if (size < static_cast<size_t>(std::max(digits, 0)) + 10) return nullptr;
    const double d = *value;
    const bool negative = std::signbit(d);
    const char* special = nullptr;
    if (std::isnan(d)) special = "NaN";
    else if (std::isinf(d)) special = negative ? "-Infinity" : "Infinity";
    else if (d == 0.0) special = negative ? "-0" : "0";
    if (special) {
        const size_t n = std::strlen(special);
        std::memcpy(out, special, n + 1);
        return out + n;
    }

    // A negative count still asks for the fixed-count mode, which gives at least one digit.
    char stack[128];
    std::vector<char> heap;
    const char* ds = nullptr;
    int k = 0;
    int p = 0;
    DecimalDigits(d, digits < 0 ? 1 : digits, stack, heap, ds, k, p);

    BoundedText text{out, size};
    if (negative) text.Put('-');
    if (p < -5 || p > k + 20) {
        text.Put(ds[0]);
        if (k > 1) {
            text.Put('.');
            text.Put(ds + 1, static_cast<size_t>(k - 1));
        }
        text.Put('e');
        text.Put(p > 0 ? '+' : '-');
        const int exponent = p > 0 ? p - 1 : 1 - p;
        char eb[16];
        const auto r = std::to_chars(eb, eb + sizeof eb, exponent);
        text.Put(eb, static_cast<size_t>(r.ptr - eb));
    } else if (p <= 0) {
        text.Put("0.", 2);
        text.Repeat('0', static_cast<size_t>(-p));
        text.Put(ds, static_cast<size_t>(k));
    } else if (p < k) {
        text.Put(ds, static_cast<size_t>(p));
        text.Put('.');
        text.Put(ds + p, static_cast<size_t>(k - p));
    } else {
        text.Put(ds, static_cast<size_t>(k));
        text.Repeat('0', static_cast<size_t>(p - k));
    }
    if (text.overflow) return nullptr;
    out[text.used] = '\0';
    return out + text.used;
}