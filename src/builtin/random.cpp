#include "builtin/random.h"

#include <cmath>
#include <ctime>
#include "script/arg_getters.h"
#include "script/result.h"
#include "platform/error_raise.h"

bool g_randomSeedGuard = false;

namespace {

constexpr const char* kSeedReadOnly = "The random number seed is set to be read-only";

// Two steps: the first output gives bits 0-31, the second bits 32-62.
uint64_t Draw63()
{
    const uint64_t low = VXRandom();
    const uint64_t high = VXRandom() & 0x7FFFFFFFu;
    return low | (high << 32);
}

// A draw modulo magnitude, negated for a negative range. Magnitudes are unsigned so that the
// extreme 64-bit arguments neither overflow nor divide by zero.
double IrandomOf(uint64_t magnitude, bool negative)
{
    const uint64_t r = Draw63() % magnitude;
    return static_cast<double>(negative ? -static_cast<int64_t>(r) : static_cast<int64_t>(r));
}

double IrandomRangeOf(int64_t a, int64_t b)
{
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;  // 0: the whole range
    const uint64_t v = Draw63();
    return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + (span == 0 ? v : v % span)));
}

// Wall-clock microseconds since the Unix epoch.
int64_t WallClockMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

double VXQSL_random(double x)
{
    return fVXRandom(1.0) * x;
}

double VXQSL_random_range(double a, double b)
{
    return fVXRandom(1.0) * std::fabs(b - a) + (a < b ? a : b);
}

double VXQSL_irandom(int64_t n)
{
    // n + 1 (or n - 1) is formed in double precision here, unlike the script built-in.
    const double m = n >= 0 ? static_cast<double>(n) + 1.0 : static_cast<double>(n) - 1.0;
    return IrandomOf(static_cast<uint64_t>(std::fabs(m)), m < 0);
}

double VXQSL_irandom_range(int64_t a, int64_t b)
{
    return IrandomRangeOf(a, b);
}

void F_Random(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The step comes first: an argument that fails to read still consumes it.
    const double r = fVXRandom(1.0);
    SetResultReal(result, r * VXGetReal(args, 0));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = VXGetReal(args, 0);
    const double b = VXGetReal(args, 1);
    SetResultReal(result, VXQSL_random_range(a, b));
}

void F_Irandom(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int64_t n = VXGetInt64(args, 0);
    // |n| + 1 in unsigned arithmetic: the extreme values do not overflow.
    const uint64_t magnitude = (n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n)) + 1;
    SetResultReal(result, IrandomOf(magnitude, n < 0));
}

void F_IrandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int64_t a = VXGetInt64(args, 0);
    const int64_t b = VXGetInt64(args, 1);
    SetResultReal(result, IrandomRangeOf(a, b));
}

void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Returns only while errors are suppressed; the reseed then goes ahead.
    if (g_randomSeedGuard) VXError("%s", kSeedReadOnly);
    const uint32_t s = VXGetUint32(args, 0);
    SetResultReal(result, 0.0);
    InitRandom(s);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, static_cast<double>(g_nRandSeed));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (g_randomSeedGuard) VXError("%s", kSeedReadOnly);
    const uint64_t t = static_cast<uint64_t>(WallClockMicros());
    const uint32_t lo = static_cast<uint32_t>(t);
    const uint32_t hi = static_cast<uint32_t>(t >> 32);
    const uint32_t seed = ((lo << 16) | (lo >> 16)) ^ (lo + hi);
    InitRandom(seed);
    SetResultReal(result, static_cast<double>(seed));
}
