// The linear and potential step planners and the paths they trace: reaching a goal, stopping at
// or turning around an obstacle, and putting the instance back after planning a path.
#include <gtest/gtest.h>

#include <cmath>
#include "builtin/builtin_call.h"
#include "builtin/motion_builtins.h"
#include "instance/error_capture.h"
#include "instance/motion_commands.h"
#include "instance/motion_world.h"
#include "instance/mp_planners.h"
#include "instance/path.h"

using namespace motiontest;

namespace {

class Planners : public MotionWorld {
protected:
    void SetUp() override
    {
        MotionWorld::SetUp();
        Motion_Potential_Settings(30, 10, 3, true);
    }
    void TearDown() override
    {
        Motion_Potential_Settings(30, 10, 3, true);
        Path_Quit();
        MotionWorld::TearDown();
    }
    // Whether the mover, standing on each point of the path, stays clear of every wall.
    bool ClearOfWalls(CInstance* mover, const CPath& path)
    {
        for (int i = 0; i < path.GetCount(); ++i)
            if (!Command_IsFree(mover, path.GetPoint(i).x, path.GetPoint(i).y)) return false;
        return true;
    }
};

TEST_F(Planners, LinearStepsReachOrStopShortOfTheGoal)
{
    CInstance* mover = Add(kMover, 0, 0);
    mover->SetDirection(45);
    EXPECT_TRUE(Motion_Linear_Step(mover, 0, 0, 5, -3, false));  // already there: no turn
    EXPECT_EQ(mover->i_direction, 45.0f);

    EXPECT_TRUE(Motion_Linear_Step(mover, 3, 0, 5, -3, false));
    EXPECT_EQ(mover->i_x, 3.0f);
    EXPECT_EQ(mover->i_direction, 0.0f);

    EXPECT_FALSE(Motion_Linear_Step(mover, 3, 20, 5, -3, false));
    EXPECT_EQ(mover->i_y, 5.0f);
    EXPECT_EQ(mover->i_direction, 270.0f);

    // A wall ahead: no move, no turn; the goal itself blocked but in reach still answers true.
    Add(kWall, 3, 30);
    EXPECT_FALSE(Motion_Linear_Step(mover, 3, 100, 20, -3, false));
    EXPECT_EQ(mover->i_y, 5.0f);
    EXPECT_TRUE(Motion_Linear_Step(mover, 3, 20, 20, -3, false));
    EXPECT_EQ(mover->i_y, 5.0f);
    // Only instances of the named object block the object form.
    EXPECT_FALSE(Motion_Linear_Step(mover, 3, 100, 20, kMarker, true));
    EXPECT_EQ(mover->i_y, 25.0f);
}

TEST_F(Planners, PotentialStepsTurnAwayOrOnTheSpot)
{
    Motion_Potential_Settings(0, 0, 0, false);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Step, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1.0f);
    EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
    builtintest::CallArgs(F_MpPotentialSettings, {45, 15, 2, true});
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 45.0f);
    EXPECT_TRUE(Motion_Potential::Pot_OnSpot);
    Motion_Potential_Settings(30, 10, 3, true);

    // Boxed in on every side: no direction works, so it turns by the maximum each step.
    CInstance* mover = Add(kMover, 100, 100);
    for (auto [x, y] : {std::pair{84.0f, 84.0f}, {100, 84}, {116, 84}, {84, 100}, {116, 100}, {84, 116}, {100, 116},
                        {116, 116}})
        Add(kSmallWall, x + 6, y + 6);
    mover->SetDirection(10);
    EXPECT_FALSE(Motion_Potential_Step(mover, 300, 100, 4, -3, false));
    EXPECT_EQ(mover->i_direction, 40.0f);
    EXPECT_FALSE(Motion_Potential_Step(mover, 300, 100, 4, -3, false));
    EXPECT_EQ(mover->i_direction, 70.0f);
    EXPECT_EQ(mover->i_x, 100.0f);
}

TEST_F(Planners, PathsReachAGoalAroundAnObstacleAndPutTheInstanceBack)
{
    Add(kWall, 100, 92);
    CInstance* mover = Add(kMover, 20, 92);
    mover->SetDirection(123);
    const int path = Path_Add();

    // Straight at the wall: the linear path stops there.
    std::vector<RValue> args;
    auto call = [&](dstest::Native f, std::vector<dstest::Val> values) {
        args.clear();
        for (const dstest::Val& v : values) args.push_back(v.v);
        dstest::Val out;
        f(out.v, mover, nullptr, static_cast<int>(args.size()), args.data());
        return out.v.val;
    };
    EXPECT_EQ(call(F_MpLinearPath, {path, 200, 92, 4, false}), 0.0);
    const CPath* traced = Path_Data(path);
    EXPECT_GT(traced->GetCount(), 10);
    EXPECT_LT(traced->GetPoint(traced->GetCount() - 1).x, 100.0f - 16.0f + 1.0f);
    EXPECT_EQ(mover->i_x, 20.0f);
    EXPECT_EQ(mover->i_direction, 123.0f);

    // The potential path turns around it.
    EXPECT_EQ(call(F_MpPotentialPath, {path, 200, 92, 4, 4, false}), 1.0);
    EXPECT_EQ(traced->GetPoint(0).x, 20.0f);
    EXPECT_EQ(traced->GetPoint(traced->GetCount() - 1).x, 200.0f);
    EXPECT_FALSE(traced->GetClosed());
    EXPECT_TRUE(ClearOfWalls(mover, *traced));
    EXPECT_EQ(mover->i_x, 20.0f);
    EXPECT_EQ(mover->i_y, 92.0f);
    EXPECT_EQ(mover->i_direction, 123.0f);

    // Factor below 1 or no step: at once false; a path that does not exist is an error.
    EXPECT_EQ(call(F_MpPotentialPath, {path, 200, 92, 4, 0.5, false}), 0.0);
    EXPECT_EQ(call(F_MpLinearPath, {path, 200, 92, 0, false}), 0.0);
    ErrorCapture errors;
    call(F_MpPotentialPath, {path + 3, 200, 92, 4, 4, false});
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Trying to assign to a non-existing path."});
}

TEST_F(Planners, PotentialStepsWalkToTheGoal)
{
    Add(kWall, 100, 92);
    CInstance* mover = Add(kMover, 20, 92);
    bool reached = false;
    for (int step = 0; step < 200 && !reached; ++step) {
        reached = Motion_Potential_Step(mover, 200, 92, 4, -3, false);
        ASSERT_TRUE(Command_IsFree(mover, mover->i_x, mover->i_y));
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(mover->i_x, 200.0f);
    EXPECT_EQ(mover->i_y, 92.0f);
}

}  // namespace
