// The calling instance's alarms and the game speed over the game timer.
#include <gtest/gtest.h>

#include <vector>
#include "builtin/alarm_speed_builtins.h"
#include "ds/ds_call.h"
#include "platform/timing.h"
#include "runner/stage_fixture.h"

namespace {

using dstest::Num;
using dstest::Val;

// The arguments' values are gathered into a plain array, a function scope is opened over them for
// the call, and the native runs with the instance as both self and other.
Val CallAs(CInstance* self, dstest::Native f, std::vector<Val> args)
{
    std::vector<RValue> raw;
    for (Val& a : args) raw.push_back(a.v);
    Val result;
    CurrentFunctionScope scope(g_pFunction, raw.data(), static_cast<int>(raw.size()));
    f(result.v, self, self, static_cast<int>(raw.size()), raw.data());
    return result;
}

// The game timer's frame rate is saved here and restored in TearDown, so changes to the speed do
// not leak into other tests.
class AlarmsAndSpeed : public stagetest::StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        testsupport::ScriptErrorsThrow();
        m_rate = g_GameTimer.m_frameRate.load();
    }
    void TearDown() override
    {
        g_GameTimer.SetFrameRate(m_rate);
        StageGame::TearDown();
    }
    // Type 0 reads the speed as frames per second and type 1 as microseconds per frame.
    double Speed(int type) { return Num(CallAs(nullptr, F_GameGetSpeed, {type})); }

    double m_rate = 0;
};

TEST_F(AlarmsAndSpeed, AlarmsZeroToElevenOfSelf)
{
    Load({stagetest::Obj("A", -1, {})});
    CInstance* inst = Add(0);
    CallAs(inst, F_AlarmSet, {3, 25});
    EXPECT_EQ(inst->i_timer[3], 25);
    EXPECT_EQ(Num(CallAs(inst, F_AlarmGet, {3})), 25);
    // Indices 12 and -1 lie outside 0 to 11: setting them writes no timer, and reading them gives
    // -1.
    const std::vector<int> before(inst->i_timer, inst->i_timer + 12);
    for (const int n : {12, -1}) {
        CallAs(inst, F_AlarmSet, {n, 5});
        EXPECT_EQ(Num(CallAs(inst, F_AlarmGet, {n})), -1);
    }
    EXPECT_EQ(std::vector<int>(inst->i_timer, inst->i_timer + 12), before);
}

TEST_F(AlarmsAndSpeed, GameSpeedInFramesPerSecondOrMicrosecondsPerFrame)
{
    CallAs(nullptr, F_GameSetSpeed, {60, 0});
    EXPECT_EQ(Speed(0), 60);
    // 60 frames a second is 1000000 / 60 microseconds per frame, and 20000 microseconds per frame
    // gives 50.
    EXPECT_DOUBLE_EQ(Speed(1), 1000000.0 / 60.0);
    CallAs(nullptr, F_GameSetSpeed, {20000, 1});
    EXPECT_EQ(Speed(0), 50);
    // An unknown type changes nothing.
    CallAs(nullptr, F_GameSetSpeed, {30, 2});
    EXPECT_EQ(Speed(0), 50);
    // 0 is real time whatever the type, with no division by it.
    CallAs(nullptr, F_GameSetSpeed, {0, 1});
    EXPECT_EQ(g_GameTimer.m_frameRate.load(), 0.0);
    EXPECT_EQ(Speed(0), 0);
    EXPECT_EQ(Speed(1), 0);
    // Setting the rate restarts the timer's accumulated time.
    g_GameTimer.m_accumulated = 12345;
    CallAs(nullptr, F_GameSetSpeed, {30, 0});
    EXPECT_EQ(g_GameTimer.m_accumulated, 0);
    // A negative rate raises the error and leaves the rate at 30.
    EXPECT_EQ(testsupport::ErrorOf([] { CallAs(nullptr, F_GameSetSpeed, {-1, 0}); }),
              "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(Speed(0), 30);
}

}  // namespace
