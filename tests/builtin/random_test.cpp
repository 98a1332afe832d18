// The runner's random generator: its golden outputs, seeding, the draws each built-in makes, the
// bounds of the ranges and the read-only seed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "builtin/random.h"
#include "builtin/builtin_call.h"
#include "platform/error_raise.h"
#include "support/random_state.h"
#include "support/script_error.h"

namespace {

using dstest::Call;
using dstest::Val;
using testsupport::RandomStandsAfter;

// The raw value has kind VALUE_INT64, so an integer draw receives the exact 64-bit bound, not a
// double that rounds above 2^53.
Val Int64(int64_t n) { return Val(testsupport::MakeRaw(VALUE_INT64, n)); }

class Random : public ::testing::Test {
protected:
    // Script errors are made to throw so that ErrorOf can catch their message.
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        // These three globals are set by some tests and are cleared here so they do not carry into
        // the next test.
        g_randomSeedGuard = false;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
    }
};

// Only a fresh process shows the start state; a death test in the threadsafe style runs in one.
TEST(RandomStartDeathTest, ProcessStartsAsSeedZero)
{
    // The threadsafe style runs the child from a fresh start of the binary, so it sees the globals
    // as at process start and not as earlier tests left them. _Exit hands back the verdict as the
    // exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(g_nRandSeed == 0 && VXRandom() == 3473694700u ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Random, GoldenOutputsOfSeeds)
{
    // InitRandom answers the seed it set.
    EXPECT_EQ(InitRandom(0), 0u);
    RndState s;
    GetRndState(s);
    EXPECT_EQ(s.state[0], 38u);
    EXPECT_EQ(s.state[1], 162u);
    EXPECT_EQ(s.state[2], 567u);
    EXPECT_EQ(s.state[3], 1890u);
    EXPECT_EQ(s.index, 0u);
    // Seeding leaves each of the state words below 65536.
    for (uint32_t word : s.state) EXPECT_LT(word, 65536u);
    for (uint32_t expected : {3473694700u, 3873705934u, 1301109006u, 3997463045u}) EXPECT_EQ(VXRandom(), expected);

    // random_set_seed answers a real 0.
    const Val zero = Call(F_RandomSetSeed, {0});
    EXPECT_EQ(zero.Kind(), VALUE_REAL);
    EXPECT_EQ(zero.v.val, 0);
    // random(1) from seed 0 is the first output 3473694700 divided by 2^32, the same scaling
    // fVXRandom shows further down.
    EXPECT_EQ(Call(F_Random, {1}).v.val, 0.8087825728580356);

    InitRandom(12345);
    EXPECT_EQ(VXRandom(), 2670599112u);
}

TEST_F(Random, SequencesRepeatAfterSetSeed)
{
    // Each call reseeds and takes 80 results, interleaving four built-ins. The same seed must give
    // the same vector, and seed 78 must give a different one.
    const auto draws = [](double seed) {
        Call(F_RandomSetSeed, {seed});
        std::vector<double> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(Call(F_Random, {10}).v.val);
            out.push_back(Call(F_RandomRange, {-3, 3}).v.val);
            out.push_back(Call(F_Irandom, {1000}).v.val);
            out.push_back(Call(F_IrandomRange, {-50, 50}).v.val);
        }
        return out;
    };
    EXPECT_EQ(draws(77), draws(77));
    EXPECT_NE(draws(77), draws(78));
}

// Integer draws take two outputs: the first gives bits 0-31, the second bits 32-62.
TEST_F(Random, IntegerDrawsFromSeedZero)
{
    const struct {
        dstest::Native native;
        std::vector<Val> args;
        double expected;
    } cases[] = {
        {F_Irandom, {100}, 68},
        {F_Irandom, {-10}, -2},
        {F_IrandomRange, {-5, 5}, -3},
        {F_IrandomRange, {5, -5}, -3},
        {F_Irandom, {Int64(INT64_MAX)}, static_cast<double>(7414068267470053356LL)},
        {F_Irandom, {Int64(INT64_MIN)}, -static_cast<double>(7414068267470053356LL)},
        {F_IrandomRange, {Int64(INT64_MIN), Int64(INT64_MAX)}, static_cast<double>(-1809303769384722452LL)},
        {F_Irandom, {Int64((int64_t(1) << 53) + 1)}, 1143280818215294.0},
    };
    // Each case starts again from seed 0. Afterward the generator must stand exactly two outputs
    // past seed 0, whatever the range or the order of the bounds. Swapped bounds (5, -5) give the
    // same -3 as (-5, 5), and INT64_MIN gives the INT64_MAX result with its sign flipped.
    for (const auto& c : cases) {
        InitRandom(0);
        const Val result = builtintest::CallArgs(c.native, c.args);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.v.val, c.expected) << &c - cases;
        EXPECT_TRUE(RandomStandsAfter(0, 2)) << &c - cases;
    }
}

TEST_F(Random, RangesKeepTheirBounds)
{
    InitRandom(0);
    // With its bounds swapped, random_range still answers a value between 2 and 10.
    EXPECT_EQ(Call(F_RandomRange, {10, 2}).v.val, 8.470260582864285);
    bool seenMinusOne = false, seenZero = false;
    std::vector<bool> seen(8, false);
    // Over 2000 rounds: irandom(0) is always 0, and irandom(-1) gives only -1 or 0, with both
    // seen. irandom_range includes both of its ends, and every value from 3 to 7 is seen.
    // random_range stays in [2, 10), and random(-4) stays in (-4, 0].
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(Call(F_Irandom, {0}).v.val, 0);
        const double m = Call(F_Irandom, {-1}).v.val;
        EXPECT_TRUE(m == -1 || m == 0) << m;
        (m == -1 ? seenMinusOne : seenZero) = true;
        EXPECT_EQ(Call(F_IrandomRange, {5, 5}).v.val, 5);
        const double r = Call(F_IrandomRange, {7, 3}).v.val;
        ASSERT_TRUE(r >= 3 && r <= 7 && r == std::floor(r)) << r;
        // The assertion above keeps r between 3 and 7, inside the 8 entries of seen.
        seen[static_cast<size_t>(r)] = true;
        const double f = Call(F_RandomRange, {10, 2}).v.val;
        EXPECT_TRUE(f >= 2 && f < 10) << f;
        const double g = Call(F_Random, {-4}).v.val;
        EXPECT_TRUE(g > -4 && g <= 0) << g;
    }
    EXPECT_TRUE(seenMinusOne && seenZero);
    for (int k = 3; k <= 7; ++k) EXPECT_TRUE(seen[static_cast<size_t>(k)]) << k;
}

TEST_F(Random, SeedReadsAsUnsigned)
{
    // A seed of -1 is kept as a 32-bit unsigned value, so it reads back as 4294967295, with no
    // draws taken.
    Call(F_RandomSetSeed, {-1});
    EXPECT_EQ(Call(F_RandomGetSeed, {}).v.val, 4294967295.0);
    EXPECT_TRUE(RandomStandsAfter(4294967295u, 0));
}

TEST_F(Random, RandomizeReportsTheSeedItSet)
{
    // randomize chooses the seed itself, answers it, and leaves the generator at that seed with
    // zero draws taken.
    const double seed = Call(F_Randomize, {}).v.val;
    EXPECT_EQ(Call(F_RandomGetSeed, {}).v.val, seed);
    EXPECT_TRUE(RandomStandsAfter(static_cast<uint32_t>(seed), 0));
}

TEST_F(Random, SeedIsReadOnlyWhileGuarded)
{
    const std::string readOnly = "The random number seed is set to be read-only";
    // One draw is taken before guarding so that RandomStandsAfter(3, 1) shows the rejected calls
    // neither reseeded nor drew.
    InitRandom(3);
    VXRandom();
    g_randomSeedGuard = true;
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_RandomSetSeed, {5}); }), readOnly);
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_Randomize, {}); }), readOnly);
    EXPECT_TRUE(RandomStandsAfter(3, 1));

    // With errors suppressed the error is only noted and the reseed goes ahead.
    g_fSuppressErrors = true;
    // The error is only recorded in Code_Error_Occured, and the seed still changes to 5.
    Call(F_RandomSetSeed, {5});
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(g_nRandSeed, 5u);
}

TEST_F(Random, RandomStepsBeforeReadingItsArgument)
{
    InitRandom(0);
    // The non-numeric argument raises an error, but the draw has already been taken, so the
    // generator stands one output past seed 0.
    EXPECT_NE(testsupport::ErrorOf([] { Call(F_Random, {"abc"}); }), "<no error>");
    EXPECT_TRUE(RandomStandsAfter(0, 1));
}

TEST_F(Random, NativeInterface)
{
    // First output of seed 0 is 3473694700.
    const struct { int n; int expected; } modulo[] = {{7, 0}, {-3, 1}, {INT_MIN, 1326211052}, {1, 0}, {0, 0}};
    // Each case draws exactly one output from seed 0. An n of 0 or 1 gives 0, and the negative
    // bounds -3 and INT_MIN give non-negative results.
    for (const auto& c : modulo) {
        InitRandom(0);
        EXPECT_EQ(VXRandom(c.n), c.expected) << c.n;
        EXPECT_TRUE(RandomStandsAfter(0, 1)) << c.n;
    }
    InitRandom(0);
    // fVXRandom scales the first output by 10 / 2^32, as the expected expression shows.
    EXPECT_EQ(fVXRandom(10), 3473694700.0 / 4294967296.0 * 10);

    // The state is saved after one draw from seed 21. Restoring it after reseeding with 99 brings
    // back both seed 21 and the same next 20 outputs.
    InitRandom(21);
    VXRandom();
    RndState saved;
    GetRndState(saved);
    std::vector<uint32_t> first;
    for (int i = 0; i < 20; ++i) first.push_back(VXRandom());
    InitRandom(99);
    SetRndState(saved);
    EXPECT_EQ(g_nRandSeed, 21u);
    for (uint32_t expected : first) EXPECT_EQ(VXRandom(), expected);
    saved.index = 17;  // taken modulo 16
    SetRndState(saved);
    // 17 modulo 16 is 1.
    EXPECT_EQ(g_RndIndex, 1u);
}

TEST_F(Random, TypedEntriesMatchTheBuiltIns)
{
    // Each typed entry is reseeded with 0 and must match the built-in's result from the same
    // start.
    InitRandom(0);
    EXPECT_EQ(VXQSL_random(1), 0.8087825728580356);
    InitRandom(0);
    EXPECT_EQ(VXQSL_random_range(10, 2), 8.470260582864285);
    InitRandom(0);
    EXPECT_EQ(VXQSL_irandom(100), 68);
    InitRandom(0);
    EXPECT_EQ(VXQSL_irandom(-10), -2);
    InitRandom(0);
    EXPECT_EQ(VXQSL_irandom_range(5, -5), -3);
    // n + 1 is formed in double precision: 2^53 + 1 becomes 2^53.
    InitRandom(0);
    // Here the result differs from the built-in's 1143280818215294 for the same bound, where the
    // INT64_VALUE argument was used exactly.
    EXPECT_EQ(VXQSL_irandom((int64_t(1) << 53) + 1), 1143280818216940.0);
    InitRandom(0);
    EXPECT_EQ(VXQSL_irandom(INT64_MAX), static_cast<double>(7414068267470053356LL));
}

}  // namespace
