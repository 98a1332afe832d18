// The world's step: sub-steps, pauses, paths, integration against closed forms, sleep, gravity,
// contacts turned into collision events, and the collision categories.
#include <cmath>
#include "instance/error_capture.h"
#include "instance/object.h"
#include "instance/path.h"
#include "physics/physics_game.h"

namespace phystest {
namespace {

using motiontest::ErrorCapture;

// The shared fixture as it stands; each test loads its own objects.
class WorldStep : public PhysicsGame {};

// Distance fallen from rest after steps of the given lengths, as the engine integrates:
// velocity first, then position with the new velocity.
double Fallen(double g, std::initializer_list<double> steps)
{
    // One step of 1/60 s under g = 10 gives v = 1/6 m/s and x = 1/360 m, about 0.0028 m.
    double v = 0, x = 0;
    for (double h : steps) {
        v += g * h;
        x += v * h;
    }
    return x;
}

TEST_F(WorldStep, AFrameAdvancesOneRoomStepInFullAndShortSubSteps)
{
    LoadObjects({PhysObj("oBall")});
    // Each case lists the lengths that one 1/60 s room step is cut into: 30 still gives one whole
    // step, 120 gives two halves, and 100 gives a full 0.01 s step plus a short 0.00667 s one that
    // make up 1/60.
    struct Case {
        int updateSpeed;
        std::initializer_list<double> steps;
    } cases[] = {
        {60, {1.0 / 60}},
        {30, {1.0 / 60}},
        {120, {1.0 / 120, 1.0 / 120}},
        {100, {0.01, 0.01 * (100.0 / 60 - 1)}},
    };
    for (const Case& c : cases) {
        CInstance* ball = Add(0, 100, 100);
        Bind(CircleFixture(5, 1), ball);
        m_world->m_updateSpeed = c.updateSpeed;
        Frames(1);
        // The ball is added at 100 pixels, so its body starts at 10 m and fallen is the drop in
        // metres.
        const double fallen = Body(ball)->GetPosition().y - 10.0;
        EXPECT_NEAR(fallen, Fallen(10, c.steps), 1e-6) << c.updateSpeed;
        // The instance follows its body, in pixels.
        EXPECT_NEAR(ball->i_y, 100 + fallen * 10, 1e-3);
        // The ball is deleted, taken off the active list and freed, so the next case starts with
        // only the new ball.
        m_room.DeleteInstance(ball, true);
        m_room.m_Active.Remove(ball);
        delete ball;
    }
}

TEST_F(WorldStep, ABodyDroppedFromRestFallsAsTheIntegrationSays)
{
    LoadObjects({PhysObj("oBall")});
    CInstance* ball = Add(0, 0, 0);
    Bind(CircleFixture(5, 1), ball);
    const double h = 1.0 / 60, g = 10;
    int done = 0;
    // Frames run on from the last count: 1, then 9 more, then 50 more.
    for (int n : {1, 10, 60}) {
        Frames(n - done);
        done = n;
        // This sums v_k·h = g·h²·k for k = 1..n; for n = 1 it is 10/3600 ≈ 0.00278 m, checked to
        // 0.1%.
        const double expected = g * h * h * n * (n + 1) / 2;
        EXPECT_NEAR(Body(ball)->GetPosition().y, expected, expected * 0.001) << n;
    }
}

TEST_F(WorldStep, AStepRateOfZeroOrAPauseLeavesTheWorldStill)
{
    LoadObjects({PhysObj("oBall")});
    CInstance* ball = Add(0, 50, 50);
    Bind(CircleFixture(5, 1), ball);
    // A step rate of zero; 50 pixels is the 5 m checked.
    m_world->Update(0, true);
    EXPECT_EQ(Body(ball)->GetPosition().y, 5.0f);
    m_world->m_paused = true;
    Frames(5);
    EXPECT_EQ(Body(ball)->GetPosition().y, 5.0f);
    EXPECT_EQ(ball->i_y, 50.0f);
    m_world->m_paused = false;
    Frames(1);
    EXPECT_GT(Body(ball)->GetPosition().y, 5.0f);
}

TEST_F(WorldStep, ABoxAtRestOnTheGroundSleepsAfterHalfASecond)
{
    // The ground's collision event with object 1 is what makes the two collide at all, as the last
    // test shows.
    LoadObjects({PhysObj("oGround", -1, CollidesWith({1})), PhysObj("oBox")});
    CInstance* ground = Add(0, 200, 300);
    Bind(BoxFixture(200, 10, 0), ground);
    // The ground's top lies at 290 pixels, so a box of half extent 10 at 280 starts resting on it.
    CInstance* box = Add(1, 200, 280);
    Bind(BoxFixture(10, 10, 1), box);
    Frames(24);  // 0.4 s
    EXPECT_TRUE(Body(box)->IsAwake());
    int frames = 24;
    // The 120-frame cap ends the loop if the box never sleeps; the check below then fails.
    while (Body(box)->IsAwake() && frames < 120) {
        Frames(1);
        ++frames;
    }
    EXPECT_FALSE(Body(box)->IsAwake());
    EXPECT_LE(frames, 40);  // 0.5 s of rest, and a few frames to settle
    EXPECT_NEAR(box->i_y, 280, 0.5);
}

TEST_F(WorldStep, ARevolutePendulumSwingsWithTheSmallAnglePeriod)
{
    LoadObjects({PhysObj("oPivot"), PhysObj("oBob")});
    const float length = 20;  // pixels: 2 m
    CInstance* pivot = Add(0, 100, 100);
    Bind(BoxFixture(1, 1, 0), pivot);
    // 5 degrees out.
    const float a = 5.0f * kPhysicsPi / 180;
    // The bob hangs 20 pixels from the pivot, 5 degrees out towards +x.
    CInstance* bob = Add(1, 100 + length * std::sin(a), 100 + length * std::cos(a));
    Bind(CircleFixture(0.2f, 10), bob);
    // A revolute joint between the two instances, anchored at the pivot's position (100, 100).
    ASSERT_GT(Call(F_PhysicsJointRevoluteCreate, pivot, {double(pivot->i_id), double(bob->i_id), 100, 100, 0, 0, 0, 0, 0, 0, 0}), 0);
    m_world->m_updateSpeed = 600;  // small sub-steps keep the integration honest
    std::vector<double> crossings;
    double last = bob->i_x - 100;
    for (int frame = 1; frame <= 600; ++frame) {
        Frames(1);
        const double now = bob->i_x - 100;
        // On a crossing from positive to non-positive x, linear interpolation finds the fractional
        // frame of the zero, which is turned into seconds at 60 frames a second; these crossings
        // come once a period.
        if (last > 0 && now <= 0) crossings.push_back((frame - 1 + last / (last - now)) / 60.0);
        last = now;
    }
    ASSERT_GE(crossings.size(), 3u);
    // This is the mean spacing of the crossings; 600 frames are 10 s, which holds about three
    // periods.
    const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    // The small-angle period 2π√(L/g) with L = 2 m and g = 10 is about 2.81 s, allowed 2%.
    const double expected = 2 * M_PI * std::sqrt(2.0 / 10.0);
    EXPECT_NEAR(period, expected, expected * 0.02);
}

TEST_F(WorldStep, OnlyANonZeroGravityWakesTheDynamicBodies)
{
    LoadObjects({PhysObj("oBox")});
    CInstance* box = Add(0, 100, 100);
    Bind(BoxFixture(10, 10, 1), box);
    // The body is put to sleep first, so only SetGravity can wake it.
    Body(box)->SetAwake(false);
    m_world->SetGravity(0, 0);
    EXPECT_FALSE(Body(box)->IsAwake());
    m_world->SetGravity(0, 5);
    EXPECT_TRUE(Body(box)->IsAwake());
}

TEST_F(WorldStep, APausedWorldStillMovesKinematicPathFollowersAndEndsTheirPaths)
{
    // The end-of-path event runs kRecord, so each time it is raised it lands in g_hits.
    LoadObjects({PhysObj("oMover", -1, {{EVENT_OTHER, {ObjectEvent{EVENT_OTHER_END_OF_PATH, kRecord}}}})});
    const int path = Path_Add();
    CPath* p = Path_Data(path);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 100);
    p->SetClosed(false);
    CInstance* mover = Add(0, 0, 0);
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    Call(F_PhysicsFixtureSetBoxShape, nullptr, {double(f), 5, 5});
    // The fixture is made kinematic through the built-in before binding, which the assertion below
    // checks.
    Call(F_PhysicsFixtureSetKinematic, nullptr, {double(f)});
    Bind(f, mover);
    ASSERT_EQ(Body(mover)->GetType(), b2_kinematicBody);
    // A speed of 4 pixels a step along a 10-pixel path.
    mover->Assign_Path(path, 4, 1, 0, true, 0);
    m_world->m_paused = true;
    Frames(1, true);
    // One step moves 4 pixels, 0.4 m, although the world is paused.
    EXPECT_NEAR(Body(mover)->GetPosition().x, 0.4f, 1e-4);
    EXPECT_TRUE(g_hits.empty());
    Frames(3, true);
    // 10 pixels at 4 a step: the end is reached in the third step and raised once.
    EXPECT_EQ(g_hits.size(), 1u);
    // Once the path has ended, the mover stays at 10 pixels, 1 m.
    EXPECT_NEAR(Body(mover)->GetPosition().x, 1.0f, 1e-4);
    m_world->m_paused = false;
    Path_Delete(path);
}

// ---- Contacts ----

TEST_F(WorldStep, RestingSolidsCollideEveryFrameAndASensorOnce)
{
    // 0 the ground, 1 a box that collides with it, 2 a sensor box that does too.
    LoadObjects({PhysObj("oGround", -1, CollidesWith({1, 2})), PhysObj("oBox", -1, CollidesWith({0})),
                 PhysObj("oSensor", -1, CollidesWith({0}))});
    CInstance* ground = Add(0, 200, 300);
    Bind(BoxFixture(200, 10, 0), ground);
    CInstance* box = Add(1, 100, 280);
    Bind(BoxFixture(10, 10, 1), box);
    // The sensor falls into the ground: it touches it once.
    CInstance* sensor = Add(2, 300, 285);
    // The sensor's box starts at 285, its bottom already 5 pixels into the ground's top at 290.
    const int f = BoxFixture(10, 10, 1);
    Call(F_PhysicsFixtureSetSensor, nullptr, {double(f), 1});
    Bind(f, sensor);
    std::vector<int> boxFrames, sensorFrames;
    for (int frame = 0; frame < 10; ++frame) {
        // Cleared each frame, so each count holds that frame's events only.
        g_hits.clear();
        Frames(1);
        int boxHits = 0, sensorHits = 0;
        for (const Hit& h : g_hits) {
            // Each event counts once, whether the instance is self or other; both objects have an
            // event, so one touching pair gives 2.
            if (h.self == box->i_id || h.other == box->i_id) ++boxHits;
            if (h.self == sensor->i_id || h.other == sensor->i_id) ++sensorHits;
        }
        boxFrames.push_back(boxHits);
        sensorFrames.push_back(sensorHits);
    }
    // One pair of events per frame for the resting box; the sensor's pair once.
    for (int n : boxFrames) EXPECT_EQ(n, 2);
    int sensorTotal = 0;
    for (int n : sensorFrames) sensorTotal += n;
    EXPECT_EQ(sensorTotal, 2);
}

TEST_F(WorldStep, AManifoldOfTwoPointsReportsPointsZeroAndOneOnly)
{
    LoadObjects({PhysObj("oGround", -1, CollidesWith({1})), PhysObj("oBox", -1, CollidesWith({0}))});
    CInstance* ground = Add(0, 200, 300);
    Bind(BoxFixture(200, 10, 0), ground);
    CInstance* box = Add(1, 100, 280);
    Bind(BoxFixture(10, 10, 1), box);
    // A few frames let the contact form.
    Frames(3);
    ASSERT_FALSE(g_hits.empty());
    const Hit& h = g_hits.back();
    EXPECT_EQ(h.points, 2);
    // has holds one flag each for points 0, 1 and 2.
    EXPECT_EQ(h.has, (std::vector<bool>{true, true, false}));
    // Outside a collision event nothing is reported.
    EXPECT_EQ(m_world->GetCurrentContactPointCount(box), 0);
}

TEST_F(WorldStep, SubStepsMergeIntoOneRecordPerPairAndFrame)
{
    LoadObjects({PhysObj("oGround", -1, CollidesWith({1})), PhysObj("oBox", -1, CollidesWith({0}))});
    Bind(BoxFixture(200, 10, 0), Add(0, 200, 300));
    Bind(BoxFixture(10, 10, 1), Add(1, 100, 280));
    m_world->m_updateSpeed = 180;  // three sub-steps a frame
    // Three frames first, so the contact exists before the frame that is counted.
    Frames(3);
    g_hits.clear();
    Frames(1);
    // One record for each side of the pair, not one per sub-step.
    ASSERT_EQ(g_hits.size(), 2u);
    EXPECT_EQ(g_hits[0].points, 6);  // two points from each of three manifolds
}

TEST_F(WorldStep, ASecondEventNeverReachesAFixtureTheFirstRemoved)
{
    // The ground's event removes the box's only fixture; the box's event still runs but sees no
    // contact.
    LoadObjects({PhysObj("oGround", -1, CollidesWith({1}, kRemoveFixture0)), PhysObj("oBox", -1, CollidesWith({0}))});
    CInstance* ground = Add(0, 200, 300);
    Bind(BoxFixture(200, 10, 0), ground);
    CInstance* box = Add(1, 100, 280);
    Bind(BoxFixture(10, 10, 1), box);
    // Stops at the first frame that has any events, after at most 5 frames.
    for (int i = 0; i < 5 && g_hits.empty(); ++i) Frames(1);
    ASSERT_EQ(g_hits.size(), 2u);
    // The ground's event runs first and removes the box's only fixture, so the box's event that
    // follows sees zero points.
    EXPECT_EQ(g_hits[0].self, ground->i_id);
    EXPECT_GT(g_hits[0].points, 0);
    EXPECT_EQ(g_hits[1].self, box->i_id);
    EXPECT_EQ(g_hits[1].points, 0);
    EXPECT_EQ(Body(box)->GetFixtureList(), nullptr);
}

TEST_F(WorldStep, AMarkedInstanceLosesItsBodyAndJointsBeforeTheNextStep)
{
    LoadObjects({PhysObj("oA"), PhysObj("oB")});
    CInstance* a = Add(0, 100, 100);
    Bind(BoxFixture(5, 5, 1), a);
    CInstance* b = Add(1, 150, 100);
    Bind(BoxFixture(5, 5, 1), b);
    const int joint = static_cast<int>(Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), double(b->i_id), 100, 100, 150, 100, 0}));
    ASSERT_GT(joint, 0);
    // The next Update acts on the mark; the flag is cleared again at the end.
    a->m_Instflags |= INSTANCE_FLAG_MARKED;
    Frames(1);
    EXPECT_EQ(a->m_pPhysicsObject, nullptr);
    // The joint id no longer resolves, and a built-in given it reports the error below.
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(unsigned(joint)), nullptr);
    ErrorCapture errors;
    Call(F_PhysicsJointGetValue, nullptr, {double(joint), 15});
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"A joint does not exist"}));
    a->m_Instflags &= ~INSTANCE_FLAG_MARKED;
}

// ---- Collision categories ----

TEST_F(WorldStep, TheThirtyThirdBaseObjectGetsNoCategoryAndCollidesWithNothing)
{
    std::vector<ObjectRecord> objects;
    // Each object collides with itself, so each needs a category slot of its own.
    for (int i = 0; i < 33; ++i) objects.push_back(PhysObj("o" + std::to_string(i), -1, CollidesWith({i})));
    LoadObjects(objects);
    // The first 32 objects take slots 0 to 31 in order.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(m_world->BuildCollisionBits(i), i);
    // Slot 31's category is bit 31; read as a signed 32-bit value and then widened, it is
    // -2147483648.
    EXPECT_EQ(m_world->Slot(31).categoryBits, int64_t(int32_t(0x80000000u)));
    ErrorCapture errors;
    CInstance* last = Add(32, 10, 10);
    // With no slot left, Bind yields fixture index 0, reports the error and leaves the fixture
    // with category and mask 0.
    EXPECT_EQ(Bind(BoxFixture(5, 5, 1), last), 0);
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{
                                     "Unable to assign a collision category for object o32.\nConsider using parenting "
                                     "to reduce collision overheads where possible."}));
    EXPECT_EQ(FilterCategory(Body(last)->GetFixtureList()), 0u);
    EXPECT_EQ(FilterMask(Body(last)->GetFixtureList()), 0u);
}

TEST_F(WorldStep, AChildWithItsParentsPartnersSharesTheParentsSlot)
{
    // 0 a wall; 1 a parent colliding with it; 2 its child, inheriting the collision.
    LoadObjects({PhysObj("oWall", -1, CollidesWith({1})), PhysObj("oParent", -1, CollidesWith({0})), PhysObj("oChild", 1)});
    // oChild has no events of its own, but its parent is object 1.
    const int parent = m_world->BuildCollisionBits(1);
    EXPECT_EQ(m_world->BuildCollisionBits(2), parent);
    const int wall = m_world->BuildCollisionBits(0);
    EXPECT_NE(wall, parent);
    // The wall's mask and the parent's mask each include the other's category bit.
    EXPECT_EQ(m_world->Slot(wall).maskBits & m_world->Slot(parent).categoryBits, m_world->Slot(parent).categoryBits);
    EXPECT_EQ(m_world->Slot(parent).maskBits & m_world->Slot(wall).categoryBits, m_world->Slot(wall).categoryBits);
}

TEST_F(WorldStep, BodiesWithoutCollisionEventsPassThroughEachOther)
{
    LoadObjects({PhysObj("oGround"), PhysObj("oBox"), PhysObj("oSolid", -1, CollidesWith({0}))});
    // oGround and oBox have no collision events, so the ghost box never meets the ground; oSolid
    // collides with object 0.
    Bind(BoxFixture(200, 10, 0), Add(0, 200, 300));
    CInstance* ghost = Add(1, 100, 270);
    Bind(BoxFixture(10, 10, 1), ghost);
    CInstance* solid = Add(2, 300, 270);
    Bind(BoxFixture(10, 10, 1), solid);
    Frames(60);
    // From rest, 60 frames fall g·h²·60·61/2 ≈ 5.08 m, or 50.8 pixels, which takes the ghost from
    // 270 past 320.
    EXPECT_GT(ghost->i_y, 320);       // fell through
    // The ground's top at 290 minus the box's half extent of 10.
    EXPECT_NEAR(solid->i_y, 280, 1);  // rests on the ground
}

}  // namespace
}  // namespace phystest
