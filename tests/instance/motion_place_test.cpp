// Placement tests and the moves built on them: free, empty and meeting tests, snapping, contact
// and outside moves, bouncing, wrapping, random placement, move_and_collide and distances; each
// through its built-in where one exists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/motion_builtins.h"
#include "instance/error_capture.h"
#include "instance/motion_commands.h"
#include "instance/motion_world.h"
#include "platform/random_generator.h"
#include "value/object_base.h"

using namespace motiontest;

namespace {

using dstest::Val;

// Runs the placement and motion built-ins directly with a chosen self, as a script would call
// them.
class Place : public MotionWorld {
protected:
    // Calls a built-in with self as the calling instance.
    Val Call(dstest::Native f, CInstance* self, const std::vector<Val>& args)
    {
        std::vector<RValue> raw;
        for (const Val& a : args) raw.push_back(a.v);
        Val result;
        // Other is null, and the arguments are the raw values of the given Vals.
        f(result.v, self, nullptr, static_cast<int>(raw.size()), raw.data());
        return result;
    }
    double Number(dstest::Native f, CInstance* self, const std::vector<Val>& args)
    {
        const Val r = Call(f, self, args);
        // A result that is not a real becomes NaN, which equals nothing, so a result of the wrong
        // kind fails any EXPECT_EQ on it.
        return r.Kind() == VALUE_REAL ? r.v.val : std::nan("");
    }
};

TEST_F(Place, FreeEmptyAndMeetingTestsAskDifferentQuestions)
{
    // A wall at (100,100) and a non-solid marker at (200,200); the contact moves below show that
    // the mover's box is 16 pixels wide.
    Add(kWall, 100, 100);
    Add(kMarker, 200, 200);
    CInstance* mover = Add(kMover, 0, 0);
    struct Case {
        const char* what;
        float x, y;
        bool free, empty, meetsWall, meetsMarker;
    };
    // place_free asks only about solid instances, place_empty about any instance or the given
    // object, and place_meeting about the given object. At x 84 the mover's box ends at 100, where
    // the wall's begins, and that counts as no overlap.
    const Case cases[] = {
        {"open space", 0, 0, true, true, false, false},
        {"overlapping the wall", 90, 95, false, false, true, false},
        {"touching the wall's left edge only", 84, 100, true, true, false, false},
        {"on the non-solid marker", 195, 205, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Number(F_PlaceFree, mover, {c.x, c.y}), c.free ? 1.0 : 0.0);
        EXPECT_EQ(Number(F_PlaceEmpty, mover, {c.x, c.y}), c.empty ? 1.0 : 0.0);
        EXPECT_EQ(Number(F_PlaceEmpty, mover, {c.x, c.y, kMarker}), c.meetsMarker ? 0.0 : 1.0);
        EXPECT_EQ(Number(F_PlaceMeeting, mover, {c.x, c.y, kWall}), c.meetsWall ? 1.0 : 0.0);
        EXPECT_EQ(Number(F_PlaceMeeting, mover, {c.x, c.y, kMarker}), c.meetsMarker ? 1.0 : 0.0);
        // The tests put the instance back where it stood.
        EXPECT_EQ(mover->i_x, 0.0f);
        EXPECT_EQ(mover->i_y, 0.0f);
    }
    // Given -4 or -1 as the object, meeting finds nothing at these spots.
    EXPECT_EQ(Number(F_PlaceMeeting, mover, {90, 95, -4}), 0.0);
    EXPECT_EQ(Number(F_PlaceMeeting, mover, {0, 0, -1}), 0.0);
}

TEST_F(Place, ScriptObjectsThatAreNoInstanceAreRefused)
{
    // A struct passed as self; each call below must refuse it and report the refusal.
    VXObjectBase* notAnInstance = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    auto* self = reinterpret_cast<CInstance*>(notAnInstance);
    ErrorCapture errors;
    // A refused call still returns a result, place_free 1 and place_meeting 0, and the four calls
    // give four messages.
    EXPECT_EQ(Number(F_PlaceFree, self, {1, 2}), 1.0);
    EXPECT_EQ(Number(F_PlaceMeeting, self, {1, 2, kWall}), 0.0);
    Call(F_MoveContactSolid, self, {0, 10});
    Call(F_MotionSet, self, {90, 3});
    EXPECT_EQ(errors.Messages(), std::vector<std::string>(4, "current self is not an instance"));
    // Messages are cleared through the class, so the next check sees only move_and_collide's
    // message, which carries its own prefix.
    ErrorCapture::Messages().clear();
    Call(F_MoveAndCollide, self, {1, 1, kWall});
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Error:: move_and_collide::current self is not an instance"});
    VXObjectBase::Free(notAnInstance, false);
}

TEST_F(Place, SnappingAndSnappedTests)
{
    CInstance* mover = Add(kMover);
    struct Case {
        float x, y, hsnap, vsnap;
        float expectedX, expectedY;
    };
    // Each row gives the start position, the two spacings, and where move_snap must leave the
    // instance.
    const Case cases[] = {
        {2.5f, 7.0f, 1, 0, 2, 7},        // ties go to the even multiple; a spacing of 0 keeps y
        {40, 56, 16, 16, 32, 64},        // 2.5 and 3.5 spacings
        {-7, 9, -4, 3, -7, 9},           // a negative spacing keeps x
    };
    for (const Case& c : cases) {
        mover->SetPosition(c.x, c.y);
        Call(F_MoveSnap, mover, {c.hsnap, c.vsnap});
        EXPECT_EQ(mover->i_x, c.expectedX);
        EXPECT_EQ(mover->i_y, c.expectedY);
    }
    struct SnappedCase {
        float x, y;
        double hsnap, vsnap;
        double expected;
    };
    // 64.0005 is close enough to 32 * 2 to count as snapped, but 64.01 is not; spacings of 0
    // accept any position; y 7 is no multiple of 4; y 8 with a spacing of -4 counts as snapped.
    const SnappedCase snapped[] = {
        {64.0005f, 0, 32, 0, 1}, {64.01f, 0, 32, 0, 0}, {13, 7, 0, 0, 1}, {64, 7, 32, 4, 0}, {64, 8, 32, -4, 1},
    };
    for (const SnappedCase& c : snapped) {
        mover->SetPosition(c.x, c.y);
        EXPECT_EQ(Number(F_PlaceSnapped, mover, {c.hsnap, c.vsnap}), c.expected) << c.x << "," << c.y;
    }
}

TEST_F(Place, ContactAndOutsideMovesStopAtTheWall)
{
    Add(kWall, 100, 100);
    struct Case {
        const char* what;
        dstest::Native move;
        float x, y, direction, maximum;
        float expectedX, expectedY;
    };
    // Direction 0 moves right along x and 90 moves toward smaller y. The contact move from x 0
    // stops at 84, touching the wall's left side, and the outside move from y 100 stops at 84,
    // above the wall. A maximum caps the distance: 10 pixels for contact, 5 for outside.
    const Case cases[] = {
        {"contact moves up to the wall", F_MoveContactSolid, 0, 100, 0, 0, 84, 100},
        {"contact stops at the maximum", F_MoveContactSolid, 0, 100, 0, 10, 10, 100},
        {"contact from an overlap does not move", F_MoveContactAll, 95, 100, 0, 0, 95, 100},
        {"outside moves up one pixel a step", F_MoveOutsideSolid, 95, 100, 90, 0, 95, 84},
        {"outside stops at the maximum", F_MoveOutsideAll, 95, 100, 90, 5, 95, 95},
        {"outside in free space does not move", F_MoveOutsideSolid, 10, 10, 90, 0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds a fresh mover at its own start, since every move changes the position.
        CInstance* mover = Add(kMover, c.x, c.y);
        Call(c.move, mover, {c.direction, c.maximum});
        EXPECT_NEAR(mover->i_x, c.expectedX, 1e-3);
        EXPECT_NEAR(mover->i_y, c.expectedY, 1e-3);
        mover->m_Instflags |= INSTANCE_FLAG_MARKED;  // out of the later cases' way
    }
}

TEST_F(Place, BouncesReverseTheBlockedAxes)
{
    Add(kWall, 100, 100);
    struct Case {
        const char* what;
        dstest::Native bounce;
        bool advanced;
        float previousX, previousY, hspeed, vspeed;
        float expectedH, expectedV;
    };
    // Each position reached after one step overlaps the wall's 100..116 span. In the corner case
    // only the combined move to (88,88) meets the wall, since (88,80) and (80,88) do not, and both
    // speeds are reversed.
    const Case cases[] = {
        {"into a wall side on", F_MoveBounceSolid, false, 80, 100, 8, 0, -8, 0},
        {"onto a wall from above", F_MoveBounceAll, false, 100, 80, 0, 8, 0, -8},
        {"into a corner reached only diagonally", F_MoveBounceSolid, false, 80, 80, 8, 8, -8, -8},
        {"advanced, straight into the wall turns back", F_MoveBounceSolid, true, 80, 100, 8, 0, -8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* mover = Add(kMover, c.previousX, c.previousY);
        mover->SetHspeed(c.hspeed);
        mover->SetVspeed(c.vspeed);
        mover->i_xprevious = c.previousX, mover->i_yprevious = c.previousY;
        // Starts from the position after one step of motion, with the previous position set so the
        // bounce has somewhere to return to.
        mover->SetPosition(c.previousX + c.hspeed, c.previousY + c.vspeed);
        Call(c.bounce, mover, {c.advanced});
        EXPECT_NEAR(mover->i_hspeed, c.expectedH, 1e-4);
        EXPECT_NEAR(mover->i_vspeed, c.expectedV, 1e-4);
        EXPECT_EQ(mover->i_x, c.previousX);
        EXPECT_EQ(mover->i_y, c.previousY);
        mover->m_Instflags |= INSTANCE_FLAG_MARKED;
    }
    // In open space an advanced bounce changes nothing.
    CInstance* free = Add(kMover, 300, 300);
    free->SetDirection(30);
    free->SetSpeed(4);
    Call(F_MoveBounceSolid, free, {true});
    EXPECT_EQ(free->i_direction, 30.0f);
    EXPECT_EQ(free->i_speed, 4.0f);
}

TEST_F(Place, DirectMotionBuiltIns)
{
    CInstance* mover = Add(kMover, 0, 0);
    // Toward (30,40) at speed 10: the distance is 50, so h is 6 and v is 8; because a positive
    // vspeed points down, the direction is 360 - 53.13.
    Call(F_MoveTowardsPoint, mover, {30, 40, 10});
    EXPECT_NEAR(mover->i_hspeed, 6.0f, 1e-5);
    EXPECT_NEAR(mover->i_vspeed, 8.0f, 1e-5);
    EXPECT_NEAR(mover->i_direction, 306.8699f, 1e-3);
    Call(F_MotionSet, mover, {180, 2});
    EXPECT_EQ(mover->i_hspeed, -2.0f);
    EXPECT_EQ(mover->i_vspeed, 0.0f);
    // Adding speed 2 at 90 degrees to (-2, 0) gives (-2, -2): speed sqrt 8 at 135 degrees.
    Call(F_MotionAdd, mover, {90, 2});
    EXPECT_NEAR(mover->i_direction, 135.0f, 1e-4);
    EXPECT_NEAR(mover->i_speed, std::sqrt(8.0f), 1e-5);
}

TEST_F(Place, WrappingAroundTheRoom)
{
    // The room is 640 wide, so x -1 wraps to 639.
    CInstance* mover = Add(kMover, -1, 100);
    Call(F_MoveWrap, mover, {true, true, 0});
    EXPECT_EQ(mover->i_x, 639.0f);
    mover->SetPosition(650, 490);
    Call(F_MoveWrap, mover, {true, false, 5});
    EXPECT_EQ(mover->i_x, 0.0f);  // 650 - 640 - 10
    EXPECT_EQ(mover->i_y, 490.0f);

    // The command wraps by the room and the sprite's width, and only when moving outwards.
    mover->SetPosition(-4, 10);
    // Moving left from -4, the command adds the room width and the sprite's 16: -4 + 640 + 16 =
    // 652.
    mover->SetHspeed(-1);
    Command_Wrap(mover, true, true);
    EXPECT_EQ(mover->i_x, 652.0f);
    mover->SetPosition(-4, 10);
    // Moving right, the instance is not heading out of the left side, so it stays where it is.
    mover->SetHspeed(1);
    Command_Wrap(mover, true, true);
    EXPECT_EQ(mover->i_x, -4.0f);
}

TEST_F(Place, RandomPlacesAreFreeSnappedAndNeverDivideByAZeroSpan)
{
    // Seeded, so every run draws the same places.
    InitRandom(1234);
    Add(kWall, 0, 0);
    CInstance* mover = Add(kMover, 300, 300);
    for (int round = 0; round < 20; ++round) {
        // Spacing 32 keeps x a multiple of 32, and x of at most 624 keeps the 16-wide box inside
        // the 640-wide room.
        Call(F_MoveRandom, mover, {32, 1});
        EXPECT_EQ(std::fmod(mover->i_x, 32.0f), 0.0f);
        EXPECT_EQ(Number(F_PlaceFree, mover, {mover->i_x, mover->i_y}), 1.0);
        EXPECT_LE(mover->i_x, 640.0f - 16.0f);
    }
    // A room exactly as large as the box leaves one place, which the wall takes: no move.
    m_room.m_width = m_room.m_height = 16;
    mover->SetPosition(5, 5);
    Call(F_MoveRandom, mover, {0, 0});
    EXPECT_EQ(mover->i_x, 5.0f);
    EXPECT_EQ(mover->i_y, 5.0f);
}

TEST_F(Place, DistancesToPointsAndObjects)
{
    CInstance* mover = Add(kMover, 0, 0);
    // Distances are measured from the mover's box, 0..16 on each axis: (20,16) is 4 to the right
    // of it, and (8,16) lies on its bottom edge.
    EXPECT_EQ(Number(F_DistanceToPoint, mover, {20, 16}), 4.0);
    EXPECT_EQ(Number(F_DistanceToPoint, mover, {8, 16}), 0.0);
    // With no instance of the object, or only self, the distance is 1000000.
    EXPECT_EQ(Number(F_DistanceToObject, mover, {kWall}), 1000000.0);
    EXPECT_EQ(Number(F_DistanceToObject, mover, {kMover}), 1000000.0);
    Add(kWall, 100, 100);
    Add(kWall, 40, 0);
    // The nearer wall, at x 40, is 40 - 16 = 24 from the box.
    EXPECT_EQ(Number(F_DistanceToObject, mover, {kWall}), 24.0);
}

TEST_F(Place, MoveAndCollideSlidesAroundAndListsWhatItMet)
{
    CInstance* wall = Add(kWall, 100, 100);
    CInstance* mover = Add(kMover, 0, 100);
    // Moving 200 right from x 0 at the wall's height meets the wall; the one array entry is a
    // reference whose low 32 bits hold the wall's id.
    Val met = Call(F_MoveAndCollide, mover, {200, 0, kWall});
    ASSERT_EQ(met.Kind(), VALUE_ARRAY);
    ASSERT_EQ(met.v.pArray->length, 1);
    EXPECT_EQ(met.v.pArray->m_Array[0].kind & KIND_MASK, static_cast<uint32_t>(VALUE_REF));
    EXPECT_EQ(static_cast<int32_t>(met.v.pArray->m_Array[0].v64 & 0xFFFFFFFF), wall->i_id);
    EXPECT_GT(mover->i_x, 50.0f);
    EXPECT_EQ(Number(F_PlaceMeeting, mover, {mover->i_x, mover->i_y, kWall}), 0.0);
    dstest::FreeArrays({&met});

    struct Case {
        const char* what;
        std::vector<Val> args;
        float x, y;
    };
    // Each case leaves the mover where it is and returns an empty array: no movement, -4 meeting
    // nothing, zero iterations, or an overlap at the start.
    const Case still[] = {
        {"no movement", {0, 0, kWall}, 0, 300},
        {"no one to meet", {50, 0, -4}, 0, 300},
        {"no iterations", {50, 0, kWall, 0}, 0, 300},
        {"starting inside", {50, 0, kWall}, 95, 95},
    };
    for (const Case& c : still) {
        SCOPED_TRACE(c.what);
        mover->SetPosition(c.x, c.y);
        Val r = Call(F_MoveAndCollide, mover, c.args);
        ASSERT_EQ(r.Kind(), VALUE_ARRAY);
        EXPECT_EQ(r.v.pArray->length, 0);
        EXPECT_EQ(mover->i_x, c.x);
        EXPECT_EQ(mover->i_y, c.y);
        dstest::FreeArrays({&r});
    }

    // A limit of 0 on x keeps the start column; an undefined iteration count keeps 4.
    mover->SetPosition(0, 300);
    // x stays 0 while y goes the full 40, to 340.
    Val r = Call(F_MoveAndCollide, mover, {40, 40, kWall, Val(), 0, 0, 0, -1});
    EXPECT_EQ(mover->i_x, 0.0f);
    EXPECT_NEAR(mover->i_y, 340.0f, 1e-3);
    dstest::FreeArrays({&r});
}

}  // namespace
