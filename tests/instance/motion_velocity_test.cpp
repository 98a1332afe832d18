// Instance motion: the two forms of the velocity kept in step, friction and gravity per step,
// following paths with their end actions, and the movement stage of the step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include "instance/event_dispatch.h"
#include "instance/motion.h"
#include "instance/path.h"
#include "instance/test_units.h"
#include "runner/step.h"

using namespace insttest;

namespace {

class Motion : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // Loads one object with no parent whose end-of-path handler runs kRecord. The
        // movement-stage test then finds that event in g_visits. Because the ASSERT is in SetUp, a
        // failed load stops the test before its body runs.
        ASSERT_TRUE(Load(ObjtImage({Obj("oMoving", -1, {{EVENT_OTHER, {{EVENT_OTHER_END_OF_PATH, kRecord}}}})})));
    }
    void TearDown() override
    {
        // Releases the paths that StraightPath and Path_Add made in the test, before the game
        // itself is torn down.
        Path_Quit();
        InstanceGame::TearDown();
    }
    // A straight open path through the points; its index.
    static int StraightPath(std::initializer_list<std::pair<float, float>> points)
    {
        // Builds a new path and fills it through the CPath that Path_Data returns for the index.
        // Every point gets 100.0f as its third value.
        const int index = Path_Add();
        CPath* p = Path_Data(index);
        // The path is open, so it ends at its last point. The end-action tests rely on this: they
        // reach x 100 at position 1 instead of wrapping round to the first point.
        p->SetClosed(false);
        for (const auto& [x, y] : points) p->AddPoint(x, y, 100.0f);
        return index;
    }
};

// The four velocity fields, checked together. Directions are in degrees with y growing downwards:
// a positive vspeed gives 270 and a negative one gives 90.
struct Velocity {
    float direction, speed, hspeed, vspeed;
};

// Direction gets the looser tolerance because it comes from an angle computation. The speeds must
// match to 1e-5.
void ExpectVelocity(const CInstance* i, const Velocity& v)
{
    EXPECT_NEAR(i->i_direction, v.direction, 1e-4);
    EXPECT_NEAR(i->i_speed, v.speed, 1e-5);
    EXPECT_NEAR(i->i_hspeed, v.hspeed, 1e-5);
    EXPECT_NEAR(i->i_vspeed, v.vspeed, 1e-5);
}

TEST_F(Motion, SettersKeepBothFormsOfTheVelocityInStep)
{
    struct Case {
        const char* what;
        Velocity start;
        std::function<void(CInstance*)> change;
        Velocity expected;
    };
    // Worked example: hspeed 3 with vspeed 4 gives speed sqrt(9+16) = 5. The direction is
    // atan2(-4, 3) = -53.13, which wraps to 306.87. Likewise hspeed -3 with vspeed -4 gives
    // atan2(4, -3) = 126.87.
    const Case cases[] = {
        {"hspeed 0 with vspeed 5 points down", {0, 0, 3, 5}, [](CInstance* i) { i->SetHspeed(0); }, {270, 5, 0, 5}},
        {"hspeed 0 with vspeed -5 points up", {0, 0, 3, -5}, [](CInstance* i) { i->SetHspeed(0); }, {90, 5, 0, -5}},
        {"hspeed 0 with no vspeed points right", {45, 0, 2, 0}, [](CInstance* i) { i->SetHspeed(0); }, {0, 0, 0, 0}},
        {"hspeed 3 and vspeed 4", {0, 0, 0, 4}, [](CInstance* i) { i->SetHspeed(3); }, {306.8699f, 5, 3, 4}},
        {"vspeed -4 with hspeed -3", {0, 0, -3, 0}, [](CInstance* i) { i->SetVspeed(-4); }, {126.8699f, 5, -3, -4}},
        {"direction -90 wraps to 270", {0, 2, 2, 0}, [](CInstance* i) { i->SetDirection(-90); }, {270, 2, 0, 2}},
        {"direction 720 wraps to 0", {90, 2, 0, -2}, [](CInstance* i) { i->SetDirection(720); }, {0, 2, 2, 0}},
        {"speed 3 at 90 snaps hspeed to 0", {90, 0, 0, 0}, [](CInstance* i) { i->SetSpeed(3); }, {90, 3, 0, -3}},
        {"speed -2 at 0 moves left, direction kept", {0, 1, 1, 0}, [](CInstance* i) { i->SetSpeed(-2); }, {0, -2, -2, 0}},
        {"motion add upwards from rest", {0, 0, 0, 0}, [](CInstance* i) { i->AddTo_Speed(90, 2); }, {90, 2, 0, -2}},
        // The sine of pi in single precision leaves a speck of vspeed, which alone sets the direction.
        {"motion add against the motion stops it", {0, 3, 3, 0}, [](CInstance* i) { i->AddTo_Speed(180, 3); }, {270, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* i = Add(0);
        // The start values go straight into the fields and bypass the setters, so only the change
        // under test runs through the velocity code.
        i->i_direction = c.start.direction, i->i_speed = c.start.speed;
        i->i_hspeed = c.start.hspeed, i->i_vspeed = c.start.vspeed;
        // The dirty flag is cleared first, so the check below shows that the setter itself marked
        // the bounding box.
        i->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
        c.change(i);
        ExpectVelocity(i, c.expected);
        EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    }
}

TEST_F(Motion, AnUnchangedSpeedOrPositionMarksNothing)
{
    CInstance* i = Add(0, 10, 20);
    // Zeroes the speeds before the flag is cleared. The repeated calls below then write values
    // equal to the current ones, which must leave the flag clear.
    i->SetSpeed(0);
    i->SetHspeed(0);
    i->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    i->SetSpeed(0);
    i->SetHspeed(0);
    i->SetVspeed(0);
    i->SetPosition(10, 20);
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    // A one-pixel move in y is a real change and sets the flag.
    i->SetPosition(10, 21);
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
}

TEST_F(Motion, FrictionAndGravityPerStep)
{
    struct Case {
        const char* what;
        float friction, gravity, gravityDir;
        Velocity start;
        int steps;
        Velocity expected;
    };
    // Friction moves the speed towards zero and never past it: 0.3 - 0.5 stops at 0, and -2
    // becomes -1.5. In the last case, friction 1 takes speed 2 down to 1, then gravity 0.5 at 270
    // adds vspeed 0.5. That gives speed sqrt(1.25) = 1.118034 and direction atan2(-0.5, 1) =
    // -26.565, which wraps to 333.43495.
    const Case cases[] = {
        {"friction larger than the speed stops", 0.5f, 0, 270, {0, 0.3f, 0.3f, 0}, 1, {0, 0, 0, 0}},
        {"friction slows a backward speed", 0.5f, 0, 270, {0, -2, -2, 0}, 1, {0, -1.5f, -1.5f, 0}},
        {"friction slows, direction kept", 0.25f, 0, 270, {90, 1, 0, -1}, 2, {90, 0.5f, 0, -0.5f}},
        {"negative friction at rest does nothing", -1, 0, 270, {30, 0, 0, 0}, 3, {30, 0, 0, 0}},
        {"gravity pulls down each step", 0, 1, 270, {0, 0, 0, 0}, 2, {270, 2, 0, 2}},
        {"friction first, then gravity", 1, 0.5f, 270, {0, 2, 2, 0}, 1, {333.43495f, 1.118034f, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* i = Add(0);
        i->i_friction = c.friction, i->i_gravity = c.gravity, i->i_gravitydir = c.gravityDir;
        i->i_direction = c.start.direction, i->i_speed = c.start.speed;
        i->i_hspeed = c.start.hspeed, i->i_vspeed = c.start.vspeed;
        // Adapt_Speed is one step's friction and gravity, so it is called once per step in the
        // case.
        for (int s = 0; s < c.steps; ++s) i->Adapt_Speed();
        ExpectVelocity(i, c.expected);
    }
}

TEST_F(Motion, PathPositionSettersClampOnly)
{
    CInstance* i = Add(0);
    // Path positions are clamped to [0, 1]. The previous position is stored as given. Neither
    // setter assigns a path, so the index stays -1.
    i->SetPathPosition(1.7f);
    EXPECT_EQ(i->m_pPath->i_pathposition, 1.0f);
    i->SetPathPosition(-3);
    EXPECT_EQ(i->m_pPath->i_pathposition, 0.0f);
    i->SetPathPositionPrevious(0.25f);
    EXPECT_EQ(i->m_pPath->i_pathpositionprevious, 0.25f);
    EXPECT_EQ(i->m_pPath->i_pathindex, -1);
}

TEST_F(Motion, StartingAPathPlacesAbsolutePathsAndRefusesBadOnes)
{
    const int path = StraightPath({{0, 0}, {100, 0}});
    CInstance* i = Add(0, 500, 500);
    // Absolute placement with a negative speed puts the instance at the path's end point (100, 0)
    // and position 1, not at the start. The path's start x is still recorded as 0.
    i->Assign_Path(path, -25, 1, 0, false, 0);
    EXPECT_EQ(i->m_pPath->i_pathindex, path);
    EXPECT_EQ(i->m_pPath->i_pathposition, 1.0f);
    EXPECT_EQ(i->i_x, 100.0f);
    EXPECT_EQ(i->i_y, 0.0f);
    EXPECT_EQ(i->m_pPath->i_pathxstart, 0.0f);

    const int empty = Path_Add();
    // A refused assignment also drops the path the instance had, so the index goes from path to
    // -1. The next two refusals (scale -1 and a missing index 99) then only show that nothing is
    // assigned.
    i->Assign_Path(empty, 4, 1, 0, true, 0);
    EXPECT_EQ(i->m_pPath->i_pathindex, -1);
    i->Assign_Path(path, 4, -1, 0, true, 0);
    EXPECT_EQ(i->m_pPath->i_pathindex, -1);
    i->Assign_Path(99, 4, 1, 0, true, 0);
    EXPECT_EQ(i->m_pPath->i_pathindex, -1);
    // With no path assigned, a step reports no path end.
    EXPECT_FALSE(i->Adapt_Path());
}

TEST_F(Motion, PathEndActions)
{
    const int path = StraightPath({{0, 0}, {100, 0}});
    struct Case {
        const char* what;
        int endAction;
        // After the fourth step (the end) and after a fifth.
        int indexAtEnd;
        float positionAtEnd, xAtEnd, speedAtEnd;
        float xAfter;
    };
    // Worked example: the path is 100 long and the speed is 25, so the fourth step reaches the end
    // and returns true. Restart goes back to position 0 and x 0. Continue keeps x 100 with
    // position 0, so the next step reaches 125. Reverse keeps position 1, negates the speed to -25
    // and steps back to 75. The unknown action 7 behaves like stop and drops the path.
    const Case cases[] = {
        {"stop", 0, -1, 1.0f, 100, 25, 100},
        {"restart", 1, path, 0.0f, 0, 25, 25},
        {"continue", 2, path, 0.0f, 100, 25, 125},
        {"reverse", 3, path, 1.0f, 100, -25, 75},
        {"unknown action stops at the end", 7, -1, 1.0f, 100, 25, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* i = Add(0, 300, 300);
        // The placement is absolute, so the start at (300, 300) is replaced by the path's start.
        // Three steps of 25 then give x 75.
        i->Assign_Path(path, 25, 1, 0, false, c.endAction);
        for (int s = 0; s < 3; ++s) EXPECT_FALSE(i->Adapt_Path());
        EXPECT_EQ(i->i_x, 75.0f);
        EXPECT_TRUE(i->Adapt_Path());
        EXPECT_EQ(i->m_pPath->i_pathindex, c.indexAtEnd);
        EXPECT_EQ(i->m_pPath->i_pathposition, c.positionAtEnd);
        EXPECT_EQ(i->m_pPath->i_pathspeed, c.speedAtEnd);
        EXPECT_EQ(i->i_x, c.xAtEnd);
        // The fifth step's return value is not checked; only the position it leaves matters.
        i->Adapt_Path();
        EXPECT_EQ(i->i_x, c.xAfter);
        EXPECT_EQ(i->i_y, 0.0f);
    }
}

TEST_F(Motion, PathsKeepTheirDirectionWithoutSpeedAndTurnAndScaleWhenAsked)
{
    const int path = StraightPath({{0, 0}, {0, -100}});
    CInstance* i = Add(0, 0, 0);
    // The path is relative from (0, 0) and leads straight up, so one step at speed 10 gives y -10.
    // The direction is set to 90 while all speed fields stay 0.
    i->Assign_Path(path, 10, 1, 0, true, 0);
    i->Adapt_Path();
    EXPECT_EQ(i->i_y, -10.0f);
    ExpectVelocity(i, {90, 0, 0, 0});

    // Relative, turned by 90 degrees and twice as large: a path upwards then leads left.
    CInstance* j = Add(0, 10, 10);
    // Turned by 90 degrees, the upward path leads left, and the direction becomes 180.
    j->Assign_Path(path, 10, 2, 90, true, 0);
    j->Adapt_Path();
    EXPECT_NEAR(j->i_x, -0.0f, 1e-4);  // 10 minus 10 (half the speed at scale 2, doubled)
    EXPECT_NEAR(j->i_y, 10.0f, 1e-4);
    EXPECT_NEAR(j->i_direction, 180.0f, 1e-4);
}

// Worked example: with friction 1 and hspeed 3, the sliding instance moves 2, then 1, then 0. That
// shows friction is applied before the move each stage. The follower reaches the path end (50) on
// the second stage, and the end-of-path event fires there.
TEST_F(Motion, TheMovementStageAppliesFrictionPathsAndTheEndOfPathEvent)
{
    const int path = StraightPath({{0, 0}, {50, 0}});
    CInstance* sliding = Add(0, 0, 0);
    sliding->i_friction = 1;
    sliding->SetHspeed(3);
    CInstance* follower = Add(0, 0, 0);
    follower->Assign_Path(path, 25, 1, 0, true, 0);

    EXPECT_FALSE(HandleInstanceMovement(false));
    EXPECT_EQ(sliding->i_x, 2.0f);
    EXPECT_EQ(follower->i_x, 25.0f);
    // No end-of-path event fires before the end is reached.
    EXPECT_TRUE(g_visits.empty());

    HandleInstanceMovement(false);
    EXPECT_EQ(sliding->i_x, 3.0f);
    EXPECT_EQ(follower->i_x, 50.0f);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].type, EVENT_OTHER);
    EXPECT_EQ(g_visits[0].number, EVENT_OTHER_END_OF_PATH);
    EXPECT_EQ(g_visits[0].self, follower->i_id);

    HandleInstanceMovement(false);
    EXPECT_EQ(sliding->i_x, 3.0f);
    EXPECT_EQ(follower->i_x, 50.0f);
    // The stop action dropped the path, so a third stage neither moves the follower nor repeats
    // the event.
    EXPECT_EQ(g_visits.size(), 1u);
}

}  // namespace
