// Frame pacing on an installed clock: the sleep budget, vertical-sync pacing, the frame counter,
// paused frames and the deferred frees spent from the budget.
#include <gtest/gtest.h>

#include <vector>
#include "buffer/buffer_manager.h"
#include "runner/fake_clock.h"
#include "room/room.h"
#include "platform/frame.h"
#include "runner/game_globals.h"
#include "datafile/header.h"
#include "gfx/gl_context.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "runner/step.h"
#include "platform/timing.h"
#include "value/gc_collect.h"
#include "value/object_base.h"

namespace {

class Pacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = Timing_SetClock(&clock);
        Timing_Init();
        Buffer_CreateMutexes();
        g_isOstrel = false;
        g_SleepMargin = 0;
        m_room.m_speed = 60;
        Run_Room = &m_room;
        Run_Running = true;
        Run_Paused = false;
        New_Room = -1;
        g_DisplayRefresh = 60.0f;
        g_Sync = 1;
        g_SyncInterval = 0;
        g_UseSleepTiming = false;
        g_ForceSleepTiming = false;
        g_curtime = g_lasttime = g_lastfpstime = Timing_Time();
        Fps = g_newfps = 0;
        // A frame ends with a collection step. Without a loaded game no root holds what earlier
        // tests keep for the whole process (the standard struct prototype): the step would free
        // it and leave its pointer to a freed object for the next test.
        m_collecting = g_fDoGC;
        g_fDoGC = false;
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        Run_Running = false;
        Run_Paused = false;
        Timing_SetClock(m_previous);
        Timing_Init();
        g_SleepMargin = 10;
        g_ForceSleepTiming = false;
        g_UseSleepTiming = false;
        g_DisplayRefresh = 60.0f;
        g_fDoGC = m_collecting;
    }

    // Runs one frame whose previous frame ended `spent` microseconds ago; what it slept.
    int64_t FrameAfter(int64_t spent)
    {
        clock.sleeps.clear();
        g_lasttime = Timing_Time();
        clock.now += spent;
        MainLoop_Process();
        int64_t slept = 0;
        for (int64_t s : clock.sleeps) slept += s;
        return slept;
    }

    FakeClock clock;
    CRoom m_room;

private:
    ITimingClock* m_previous = nullptr;
    bool m_collecting = true;
};

TEST_F(Pacing, TheBudgetIsSleptUnlessTheDisplayRefreshIsAWholeMultipleOfTheSpeed)
{
    struct Case {
        int speed;
        float refresh;
        bool sleepTiming;
        int64_t slept;     // after 4000 us already spent
        int32_t interval;  // -1: left as it was
    };
    const Case cases[] = {
        {60, 60.0f, true, 16666 - 4000, -1},   // sleep timing: sleeps to the frame
        {60, 60.0f, false, 0, 1},              // the swap interval paces
        {30, 60.0f, false, 0, 2},              // ratio 2
        {50, 60.0f, false, 20000 - 4000, 1},   // ratio 1.2 is no whole multiple
        {1000, 60.0f, false, 0, 1},            // ratio 0.06 rounds to 0: no sleep, interval g_Sync
        {24, 120.0f, false, 1000000 / 24 - 4000, 1},  // ratio 5 is above 4
        {61, 60.0f, false, 0, 1},              // ratio 0.98 is within 0.1 of 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " fps on " << c.refresh << " Hz");
        m_room.m_speed = c.speed;
        g_DisplayRefresh = c.refresh;
        g_UseSleepTiming = c.sleepTiming;
        g_SyncInterval = -1;
        EXPECT_EQ(FrameAfter(4000), c.slept);
        EXPECT_EQ(g_SyncInterval, c.interval);
    }
}

TEST_F(Pacing, AFrameOverItsBudgetDoesNotSleepAndTheSleepIsAtMostASecond)
{
    g_ForceSleepTiming = true;
    EXPECT_EQ(FrameAfter(20000), 0);
    m_room.m_speed = 0;
    EXPECT_EQ(FrameAfter(0), 1000000);
    EXPECT_EQ(m_room.m_speed, 1);
    // Without pacing nothing is slept at all.
    g_bRoomSpeedSync = false;
    EXPECT_EQ(FrameAfter(0), 0);
    g_bRoomSpeedSync = true;
}

TEST_F(Pacing, ThePreciseSleepStopsShortByTheMarginAndSpinsTheRest)
{
    g_SleepMargin = 10;
    clock.step = 50;
    g_ForceSleepTiming = true;
    m_room.m_speed = 50;
    FrameAfter(0);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    // The budget less the reads of the frame's own clock, less the 10 ms margin.
    EXPECT_GT(clock.sleeps[0], 20000 - 10000 - 500);
    EXPECT_LE(clock.sleeps[0], 20000 - 10000);
    // The spin ends at the frame's end, not before.
    EXPECT_GE(g_lasttime - g_curtime, 20000 - 2 * clock.step);
}

TEST_F(Pacing, FpsCountsTheFramesOfEachWholeSecond)
{
    g_ForceSleepTiming = true;
    m_room.m_speed = 10;
    clock.now = 0;
    Timing_Init();
    clock.now = 900000;
    g_curtime = g_lasttime = g_lastfpstime = Timing_Time();
    // 100 ms frames from 0.9 s: frames end at 1.0 s, 1.1 s, ...; the one ending at 2.0 s
    // publishes the ten that ended in second 1 and is the first counted in second 2.
    std::vector<int32_t> fps;
    for (int i = 0; i < 12; ++i) {
        MainLoop_Process();
        fps.push_back(Fps);
    }
    EXPECT_EQ(fps, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10}));
    EXPECT_EQ(g_newfps, 2);
}

TEST_F(Pacing, APausedFrameDoesNotStepButIsCounted)
{
    const int32_t cursor = Cursor_Subimage;
    const int64_t frames = g_GlobalGameFrame;
    Run_Paused = true;
    g_ForceSleepTiming = true;
    const int64_t stepStart = g_QSL_LastTime;
    FrameAfter(0);
    EXPECT_EQ(Cursor_Subimage, cursor);
    EXPECT_EQ(g_QSL_LastTime, stepStart);
    EXPECT_EQ(g_newfps, 1);
    EXPECT_EQ(g_GlobalGameFrame, frames + 1);
    Run_Paused = false;
    FrameAfter(0);
    EXPECT_EQ(Cursor_Subimage, cursor + 1);
    EXPECT_NE(g_QSL_LastTime, stepStart);
}

TEST_F(Pacing, AClockThatWentBackRestartsTheFrameClock)
{
    g_ForceSleepTiming = true;
    g_lasttime = g_lastfpstime = Timing_Time() + 5000000;
    MainLoop_Process();
    EXPECT_LE(g_lasttime, Timing_Time());
    EXPECT_LE(g_lastfpstime, Timing_Time());
    // The frame after it sleeps its normal budget.
    EXPECT_EQ(FrameAfter(1000), 16666 - 1000);
}

TEST_F(Pacing, DeferredFreesStopWhenTheBudgetIsSpentAndKeepTheRestListed)
{
    // Objects other tests left on the list are set aside.
    VXObjectBase* aside = VXObjectBase::ms_pFreeList[3];
    VXObjectBase::ms_pFreeList[3] = nullptr;
    for (int i = 0; i < 20; ++i) {
        auto* obj = new VXObjectBase(0, VALUE_UNSET);
        obj->m_pNextObject = VXObjectBase::ms_pFreeList[3];
        if (obj->m_pNextObject != nullptr) obj->m_pNextObject->m_pPrevObject = obj;
        VXObjectBase::ms_pFreeList[3] = obj;
    }
    clock.step = 10;
    // Checked every eighth object: a spent budget stops the walk after 8.
    EXPECT_EQ(CleanUpStructs(0), 0);
    int left = 0;
    for (VXObjectBase* o = VXObjectBase::ms_pFreeList[3]; o != nullptr; o = o->m_pNextObject) ++left;
    EXPECT_EQ(left, 12);
    EXPECT_EQ(VXObjectBase::ms_pFreeList[3]->m_pPrevObject, nullptr);
    const int64_t left_budget = CleanUpStructs(1000000);
    EXPECT_EQ(VXObjectBase::ms_pFreeList[3], nullptr);
    EXPECT_GT(left_budget, 0);
    EXPECT_LT(left_budget, 1000000);
    VXObjectBase::ms_pFreeList[3] = aside;
}

}  // namespace
