// Frame timing on an installed clock: the sleep and its margin, and timing sources.
#include "platform/timing.h"

#include <gtest/gtest.h>

#include <vector>
#include "runner/fake_clock.h"

namespace {

class Timing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = Timing_SetClock(&clock);
        Timing_Init();
    }
    void TearDown() override
    {
        Timing_SetClock(m_previous);
        Timing_Init();
        g_SleepMargin = 10;
    }
    FakeClock clock;

private:
    ITimingClock* m_previous = nullptr;
};

TEST_F(Timing, ClockCountsFromTheOrigin)
{
    clock.now += 1234;
    EXPECT_EQ(Timing_Time(), 1234);
    EXPECT_EQ(g_TimingStart, 1000000);
}

TEST_F(Timing, Sleep)
{
    struct Case {
        int64_t t;
        bool precise;
        int margin;
        std::vector<int64_t> sleeps;  // what reached the system sleep
        int64_t elapsed;              // at least this much passed
    };
    const Case cases[] = {
        {5000000, false, 10, {3000000}, 3000000},  // held to 3 s
        {0, false, 10, {}, 0},
        {-5, true, 10, {}, 0},
        {20000, false, 10, {20000}, 20000},
        {20000, true, 10, {10000}, 20000},          // sleeps all but the margin, spins the rest
        {4000, true, 10, {}, 4000},                 // shorter than the margin: spins all of it
        {5000000, true, 10, {2990000}, 3000000},
        {20000, true, 0, {20000}, 20000},
    };
    for (const Case& c : cases) {
        clock.sleeps.clear();
        clock.step = 1;
        g_SleepMargin = c.margin;
        const int64_t start = clock.now;
        Timing_Sleep(c.t, c.precise);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.t << (c.precise ? " precise" : "");
        EXPECT_GE(clock.now - start, c.elapsed) << c.t;
        EXPECT_LT(clock.now - start, c.elapsed + 10) << c.t;
    }
}

// The spin ends when the clock runs backwards instead of waiting forever.
TEST_F(Timing, PreciseSleepStopsWhenTheClockGoesBack)
{
    class BackwardClock final : public ITimingClock {
    public:
        int64_t Micros() override { return --now; }
        void SleepMicros(int64_t) override {}
        int64_t now = 500;
    } backward;
    Timing_SetClock(&backward);
    Timing_Init();
    Timing_Sleep(4000, true);
    EXPECT_GT(backward.now, 490);
    Timing_SetClock(&clock);
}

TEST_F(Timing, FixedRateSourceStepsByTheRate)
{
    CTimingSource source;
    source.SetFrameRate(60);
    clock.now += 123456;  // real time between frames does not matter
    for (int i = 0; i < 60; ++i) source.Update();
    EXPECT_EQ(source.m_frameTime, 16666);
    EXPECT_EQ(source.m_accumulated, 999960);
    EXPECT_EQ(source.GetFPS(), 60.0);
}

TEST_F(Timing, RealTimeSourceMeasuresFrames)
{
    CTimingSource source;
    source.SetFrameRate(0);
    EXPECT_EQ(source.GetFPS(), 30.0);  // nothing measured yet
    clock.now += 20000;
    source.Update();
    EXPECT_EQ(source.m_frameTime, 20000);  // measured from the restart
    EXPECT_EQ(source.GetFPS(), 50.0);

    source.m_paused = true;
    clock.now += 10000;
    source.Update();
    EXPECT_EQ(source.m_frameTime, 10000);
    EXPECT_EQ(source.m_accumulated, 20000);

    source.Reset();
    EXPECT_EQ(source.m_accumulated, 0);
    EXPECT_FALSE(source.m_paused);
    EXPECT_EQ(source.GetFPS(), 30.0);
}

TEST_F(Timing, GameTimerRunsOnTheInstalledClock)
{
    g_GameTimer.SetFrameRate(-1);
    clock.now += 40000;
    g_GameTimer.Update();
    EXPECT_EQ(g_GameTimer.GetFPS(), 25.0);
    g_GameTimer.SetFrameRate(30);
    g_GameTimer.Update();
    EXPECT_EQ(g_GameTimer.m_accumulated, 33333);
    g_GameTimer.SetFrameRate(0);
}

}  // namespace
