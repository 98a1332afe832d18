// Fixture templates, binding, bodies, joints and the built-ins' refusals of bad input.
#include <cmath>
#include <limits>
#include "instance/error_capture.h"
#include "physics/physics_game.h"
#include "physics/physics_hooks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace phystest {
namespace {

using motiontest::ErrorCapture;
using Messages = std::vector<std::string>;

// A non-finite number used to check that the built-ins refuse NaN input.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Bodies : public PhysicsGame {};

// ---- Templates ----

TEST_F(Bodies, PolygonPointsMustRunClockwiseOnScreenAndStopAtEight)
{
    ErrorCapture errors;
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetPolygonShape();
    // In screen coordinates with y down, (0,0), (1,0), (1,1) run clockwise, so all three points
    // are accepted.
    EXPECT_TRUE(f->AddShapePoint(0, 0));
    EXPECT_TRUE(f->AddShapePoint(1, 0));
    EXPECT_TRUE(f->AddShapePoint(1, 1));
    EXPECT_TRUE(errors.Messages().empty());

    CPhysicsFixture* r = CPhysicsFixtureFactory::CreateFixture();
    r->SetPolygonShape();
    r->AddShapePoint(1, 1);
    r->AddShapePoint(1, 0);
    // The same points in reverse order run anti-clockwise, so the third point is refused and the
    // report names the fixture by its id.
    EXPECT_FALSE(r->AddShapePoint(0, 0));
    EXPECT_EQ(errors.Messages(), Messages{"ERROR: The polygon shape for fixture " + std::to_string(r->m_id) +
                                          " is concave or ordered anti-clockwise"});
    EXPECT_EQ(r->PointCount(), 3);  // the failing point is kept

    // A regular octagon takes eight points and refuses a ninth without a report of its own.
    errors.Messages().clear();
    CPhysicsFixture* o = CPhysicsFixtureFactory::CreateFixture();
    o->SetPolygonShape();
    for (int i = 0; i < 8; ++i) {
        // Increasing angles with y down go clockwise on screen, so the regular octagon is accepted
        // point by point.
        const float a = i * kPhysicsPi / 4;
        EXPECT_TRUE(o->AddShapePoint(std::cos(a), std::sin(a))) << i;
    }
    // A ninth point is refused without adding any message.
    EXPECT_FALSE(o->AddShapePoint(0.5f, 0.5f));
    EXPECT_TRUE(errors.Messages().empty());

    // A chain takes any number, growing 8, 12, 18, 27.
    CPhysicsFixture* c = CPhysicsFixtureFactory::CreateFixture();
    c->SetChainShape(false);
    std::vector<int> capacities;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(c->AddShapePoint(float(i), 0));
        // A capacity is recorded only when it changes. Each growth multiplies by 1.5 and
        // truncates, as in 12 * 1.5 = 18 and 18 * 1.5 = 27, and 27 is enough for 20 points.
        if (capacities.empty() || capacities.back() != c->PointCapacity()) capacities.push_back(c->PointCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 12, 18, 27}));
    for (CPhysicsFixture* t : {f, r, o, c}) CPhysicsFixtureFactory::DestroyFixture(unsigned(t->m_id));
}

TEST_F(Bodies, TheBuiltInReportsAPointThePolygonRefuses)
{
    ErrorCapture errors;
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    Call(F_PhysicsFixtureSetPolygonShape, nullptr, {double(f)});
    // The third point makes the polygon anti-clockwise. The fixture's own report comes first, and
    // the built-in's own message is the second.
    for (auto [x, y] : {std::pair{10.0, 10.0}, {10.0, 0.0}, {0.0, 0.0}}) Call(F_PhysicsFixtureAddPoint, nullptr, {double(f), x, y});
    ASSERT_EQ(errors.Messages().size(), 2u);
    EXPECT_EQ(errors.Messages()[1], "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    Call(F_PhysicsFixtureDelete, nullptr, {double(f)});
    // Deleting again, or an id never made, is no error.
    Call(F_PhysicsFixtureDelete, nullptr, {double(f)});
    EXPECT_EQ(errors.Messages().size(), 2u);
}

TEST_F(Bodies, DensityAndTheKinematicFlagChooseTheBodyTypeOfTheFirstFixture)
{
    LoadObjects({PhysObj("oThing")});
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    } cases[] = {{0, false, b2_staticBody}, {0, true, b2_kinematicBody}, {0.5f, false, b2_dynamicBody}};
    for (const Case& c : cases) {
        CInstance* i = Add(0, 10, 10);
        const int f = BoxFixture(5, 5, c.density);
        if (c.kinematic) Call(F_PhysicsFixtureSetKinematic, nullptr, {double(f)});
        // Bind returns the fixture's index on the body, so the first fixture is 0 and the second
        // is 1.
        EXPECT_EQ(Bind(f, i), 0);
        EXPECT_EQ(Body(i)->GetType(), c.type);
        // A second fixture of another density leaves the type.
        EXPECT_EQ(Bind(BoxFixture(2, 2, c.density > 0 ? 0 : 1), i), 1);
        EXPECT_EQ(Body(i)->GetType(), c.type);
    }
}

TEST_F(Bodies, ABindOffsetShiftsTheShapeNotTheBody)
{
    LoadObjects({PhysObj("oThing")});
    CInstance* i = Add(0, 100, 50);
    Bind(CircleFixture(4, 1), i, 16, 0);
    const b2Body* b = Body(i);
    // The instance at x 100 becomes a body at 10.0, which means 0.1 metres per pixel here. The
    // 16-pixel offset is therefore 1.6 in the shape's local centre, while the body position is
    // unshifted.
    EXPECT_FLOAT_EQ(b->GetPosition().x, 10.0f);
    const auto* circle = static_cast<const b2CircleShape*>(b->GetFixtureList()->GetShape());
    EXPECT_NEAR(circle->m_p.x, 1.6f, 1e-6);
    EXPECT_NEAR(circle->m_p.y, 0.0f, 1e-6);
    // The template's own shape is back where it was: the next binding starts from the centre.
    Frames(1);
    // After a frame the instance is still at its original x, because the offset moved only the
    // shape.
    EXPECT_NEAR(i->i_x, 100, 1e-3);
}

TEST_F(Bodies, FixtureIndicesCountOnAfterARemoval)
{
    LoadObjects({PhysObj("oThing")});
    CInstance* i = Add(0, 10, 10);
    EXPECT_EQ(Bind(BoxFixture(5, 5, 1), i), 0);
    EXPECT_EQ(Bind(BoxFixture(5, 5, 1), i), 1);
    // Removing index 0 succeeds once with 1; a second removal of the same index finds nothing and
    // gives 0.
    EXPECT_EQ(Call(F_PhysicsRemoveFixture, i, {double(i->i_id), 0}), 1);
    EXPECT_EQ(Call(F_PhysicsRemoveFixture, i, {double(i->i_id), 0}), 0);
    // Indices are not reused, so the next fixture gets 2 rather than the freed 0.
    EXPECT_EQ(Bind(BoxFixture(5, 5, 1), i), 2);
    // The density of fixture index 1 reads 1, while the removed index 0 reads 0.
    EXPECT_EQ(Call(F_PhysicsGetDensity, i, {1}), 1);
    EXPECT_EQ(Call(F_PhysicsGetDensity, i, {0}), 0);
}

TEST_F(Bodies, BindingToAnObjectWithoutInstancesGivesMinusOneQuietly)
{
    LoadObjects({PhysObj("oNone")});
    ErrorCapture errors;
    const int f = BoxFixture(5, 5, 1);
    // Binding to an object with no instances gives -1 without any message.
    EXPECT_EQ(Call(F_PhysicsFixtureBind, nullptr, {double(f), 0}), -1);
    EXPECT_TRUE(errors.Messages().empty());
    Call(F_PhysicsFixtureDelete, nullptr, {double(f)});
}

TEST_F(Bodies, ShapesTheEngineWouldAssertOnAreRefused)
{
    LoadObjects({PhysObj("oThing")});
    CInstance* i = Add(0, 10, 10);
    ErrorCapture errors;
    const int f = static_cast<int>(Call(F_PhysicsFixtureCreate, nullptr));
    // Four circle radii (-5, 0, NaN and 1e12), two box widths (-5 and NaN) and one non-finite edge
    // end make the seven refusals counted below.
    for (double r : {-5.0, 0.0, kNaN, 1e12}) Call(F_PhysicsFixtureSetCircleShape, nullptr, {double(f), r});
    for (double w : {-5.0, kNaN}) Call(F_PhysicsFixtureSetBoxShape, nullptr, {double(f), w, 5});
    Call(F_PhysicsFixtureSetEdgeShape, nullptr, {double(f), 0, 0, kNaN, 1});
    EXPECT_EQ(errors.Messages().size(), 7u);
    // A refused shape leaves none: binding says so.
    errors.Messages().clear();
    EXPECT_EQ(Call(F_PhysicsFixtureBind, i, {double(f), double(i->i_id)}), -1);
    EXPECT_EQ(errors.Messages(), Messages{"No fixture shape data present for oThing\n"});
    // Three points in a line pass the convexity test but have no area.
    errors.Messages().clear();
    Call(F_PhysicsFixtureSetPolygonShape, nullptr, {double(f)});
    // Three collinear points pass the clockwise check as they are added, but the bind then refuses
    // them for having too few vertices and makes no body.
    for (double x : {0.0, 10.0, 20.0}) Call(F_PhysicsFixtureAddPoint, nullptr, {double(f), x, 0});
    EXPECT_EQ(Call(F_PhysicsFixtureBind, i, {double(f), double(i->i_id)}), -1);
    EXPECT_EQ(errors.Messages().back(), "Too few vertices in polygon shape fixture for oThing");
    EXPECT_EQ(i->m_pPhysicsObject, nullptr);
    // A chain of one point, or of points on top of each other.
    Call(F_PhysicsFixtureSetChainShape, nullptr, {double(f), 1});
    // Three points on the same spot leave the chain with no usable segment, so the bind gives -1.
    for (int k = 0; k < 3; ++k) Call(F_PhysicsFixtureAddPoint, nullptr, {double(f), 5, 5});
    EXPECT_EQ(Call(F_PhysicsFixtureBind, i, {double(f), double(i->i_id)}), -1);
    Call(F_PhysicsFixtureDelete, nullptr, {double(f)});
    // Unknown fixtures and a non-finite offset.
    errors.Messages().clear();
    Call(F_PhysicsFixtureSetDensity, nullptr, {999999, 1});
    EXPECT_EQ(errors.Messages(), Messages{"The physics fixture does not exist"});
    const int g = BoxFixture(5, 5, 1);
    // A NaN offset refuses the extended bind before any body is made.
    EXPECT_EQ(Call(F_PhysicsFixtureBindExt, i, {double(g), double(i->i_id), kNaN, 0}), -1);
    EXPECT_EQ(i->m_pPhysicsObject, nullptr);
    Call(F_PhysicsFixtureDelete, nullptr, {double(g)});
}

TEST_F(Bodies, BodyBuiltInsNeedABodyAndFiniteNumbers)
{
    LoadObjects({PhysObj("oThing")});
    CInstance* bare = Add(0, 10, 10);
    CInstance* i = Add(0, 50, 50);
    Bind(BoxFixture(5, 5, 1), i);
    ErrorCapture errors;
    // An instance without a body makes the body built-ins return -1 with the message shown.
    EXPECT_EQ(Call(F_PhysicsGetFriction, bare, {0}), -1);
    EXPECT_EQ(errors.Messages(), Messages{"The instance does not have an associated physics representation"});
    errors.Messages().clear();
    // A NaN impulse is refused with one message and leaves the velocity valid; a finite impulse of
    // 1 along x then moves the body right.
    Call(F_PhysicsApplyImpulse, i, {50, 50, kNaN, 0});
    EXPECT_EQ(errors.Messages().size(), 1u);
    EXPECT_TRUE(Body(i)->GetLinearVelocity().IsValid());
    Call(F_PhysicsApplyImpulse, i, {50, 50, 1, 0});
    EXPECT_GT(Body(i)->GetLinearVelocity().x, 0);
    // An inertia below what the mass at its centre gives is refused before the engine sees it.
    errors.Messages().clear();
    // A mass of 1 with its centre 100 pixels off the body origin needs far more inertia than 1, so
    // the call is refused. Mass 2 at the centre with inertia 3 is accepted.
    Call(F_PhysicsMassProperties, i, {1, 100, 0, 1});
    EXPECT_EQ(errors.Messages().size(), 1u);
    Call(F_PhysicsMassProperties, i, {2, 0, 0, 3});
    EXPECT_FLOAT_EQ(Body(i)->GetMass(), 2);
}

TEST_F(Bodies, WorldCreateRefusesAScaleOfZeroOrBelow)
{
    // The fixture's world is removed first so that the built-in is what creates the room's world
    // here.
    delete m_world;
    m_world = nullptr;
    m_room.SetPhysicsWorld(nullptr);
    ErrorCapture errors;
    // Scales of 0 and -1 each add a message and create no world.
    Call(F_PhysicsWorldCreate, nullptr, {0});
    Call(F_PhysicsWorldCreate, nullptr, {-1});
    EXPECT_EQ(m_room.m_pPhysicsWorld, nullptr);
    EXPECT_EQ(errors.Messages().size(), 2u);
    Call(F_PhysicsWorldCreate, nullptr, {0.05});
    ASSERT_NE(m_room.m_pPhysicsWorld, nullptr);
    m_world = m_room.m_pPhysicsWorld;
    EXPECT_FLOAT_EQ(m_world->m_scale, 0.05f);
    // A second call keeps the world and takes a new positive scale only.
    m_room.m_speed = 30;
    // A second call with a scale of 0 keeps the world and its scale, but still takes the room
    // speed of 30 as the world's update speed.
    Call(F_PhysicsWorldCreate, nullptr, {0});
    EXPECT_EQ(m_room.m_pPhysicsWorld, m_world);
    EXPECT_FLOAT_EQ(m_world->m_scale, 0.05f);
    EXPECT_EQ(m_world->m_updateSpeed, 30);
}

// ---- Joints ----

class Joints : public PhysicsGame {
protected:
    // a gets density 0 and is static at (100, 100); b is dynamic at (200, 100), 100 pixels to its
    // right.
    void SetUp() override
    {
        PhysicsGame::SetUp();
        LoadObjects({PhysObj("oA"), PhysObj("oB")});
        a = Add(0, 100, 100);
        Bind(BoxFixture(5, 5, 0), a);
        b = Add(1, 200, 100);
        Bind(BoxFixture(5, 5, 1), b);
    }
    // The anchor is a's position, and lower and upper are limits in degrees. The trailing zeros
    // fill the remaining arguments of the revolute built-in.
    double Revolute(double lower, double upper, bool limit)
    {
        return Call(F_PhysicsJointRevoluteCreate, a, {double(a->i_id), double(b->i_id), 100, 100, lower, upper, limit ? 1.0 : 0.0, 0, 0, 0, 0});
    }
    // Reads or writes one joint property, selected by a numeric code.
    double Value(double id, int code) { return Call(F_PhysicsJointGetValue, nullptr, {id, double(code)}); }
    void SetValue(double id, int code, double v) { Call(F_PhysicsJointSetValue, nullptr, {id, double(code), v}); }

    CInstance* a = nullptr;
    CInstance* b = nullptr;
};

TEST_F(Joints, IdsCountOnAcrossJointsAndLimitsReadBackInDegrees)
{
    const double first = Revolute(-30, 30, true);
    const double second = Revolute(-45, 10, false);
    EXPECT_EQ(second, first + 1);
    // Limits given in degrees read back in degrees through codes 19 and 20. Code 21 is the limit
    // flag.
    EXPECT_NEAR(Value(first, 19), -30, 1e-4);
    EXPECT_NEAR(Value(first, 20), 30, 1e-4);
    EXPECT_EQ(Value(first, 21), 1);
    // Writing 0.5 to the limit flag turns it off, and the second joint, made with its limit off,
    // reads 0 too.
    SetValue(first, 21, 0.5);
    EXPECT_EQ(Value(first, 21), 0);
    EXPECT_EQ(Value(second, 21), 0);
    EXPECT_EQ(Value(first, 25), 0);
    EXPECT_EQ(Value(first, 15), 0);  // a distance code on a revolute joint
    // Code 0 reads back 100 to within 1e-3.
    EXPECT_NEAR(Value(first, 0), 100, 1e-3);
}

TEST_F(Joints, DistanceLengthsReadInPixelsAndWriteInMetres)
{
    const double id = Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), double(b->i_id), 100, 100, 200, 100, 0});
    // The anchors at (100,100) and (200,100) are 100 pixels apart. Writing 5 to code 15 reads back
    // 50, so the length is read in pixels and written in metres at 10 pixels per metre.
    EXPECT_NEAR(Value(id, 15), 100, 1e-3);
    SetValue(id, 15, 5);
    EXPECT_NEAR(Value(id, 15), 50, 1e-3);
    // Frequency and damping ratio read back as written.
    SetValue(id, 18, 4);
    SetValue(id, 17, 0.7);
    EXPECT_FLOAT_EQ(Value(id, 18), 4);
    EXPECT_FLOAT_EQ(Value(id, 17), 0.7f);
    // Code 22 reads 0 on a distance joint; on the rope joint below it holds the rope length.
    EXPECT_EQ(Value(id, 22), 0);
}

TEST_F(Joints, AGearNeedsRevoluteOrPrismaticJoints)
{
    const double rev = Revolute(0, 0, false);
    const double dist = Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), double(b->i_id), 100, 100, 200, 100, 0});
    // A distance joint as the gear's second joint is refused with -1. This happens before errors
    // are captured, so any message it gives is not checked.
    EXPECT_EQ(Call(F_PhysicsJointGearCreate, a, {double(a->i_id), double(b->i_id), rev, dist, 1}), -1);
    ErrorCapture errors;
    EXPECT_EQ(Call(F_PhysicsJointGearCreate, a, {double(a->i_id), double(b->i_id), rev, 999999, 1}), -1);
    EXPECT_EQ(errors.Messages(), Messages{"A joint does not exist"});
}

TEST_F(Joints, ARopeNeverStretchesPastItsLength)
{
    // b hangs from the static a on a 150-pixel rope, starting 100 pixels away.
    const double id = Call(F_PhysicsJointRopeCreate, a, {double(a->i_id), double(b->i_id), 100, 100, 200, 100, 150, 0});
    ASSERT_GT(id, 0);
    // Code 22 holds the rope length in pixels, while code 15, the distance length, reads 0 on a
    // rope.
    EXPECT_NEAR(Value(id, 22), 150, 1e-3);
    EXPECT_EQ(Value(id, 15), 0);
    double longest = 0;
    for (int f = 0; f < 180; ++f) {
        Frames(1);
        longest = std::max(longest, double(std::hypot(b->i_x - 100, b->i_y - 100)));
    }
    EXPECT_GT(longest, 140);  // it went taut
    // The tolerance of 1% over 150 pixels allows for the solver's slack while still failing a rope
    // that stretches.
    EXPECT_LT(longest, 150 * 1.01);
}

TEST_F(Joints, TheWeldReferenceAngleIsTakenInDegrees)
{
    const double id = Call(F_PhysicsJointWeldCreate, a, {double(a->i_id), double(b->i_id), 150, 100, 30, 0, 0, 0});
    // A weld reference angle given as 30 degrees reads back through code 8 in radians.
    EXPECT_NEAR(Value(id, 8), 30 * M_PI / 180, 1e-5);
}

TEST_F(Joints, DeletingABodyDeletesItsJoints)
{
    const double id = Revolute(0, 0, false);
    // The instance is deleted from the room, dropped from the active list and freed. After that
    // its joint lookup reports that the joint is missing.
    m_room.DeleteInstance(b, true);
    m_room.m_Active.Remove(b);
    delete b;
    b = nullptr;
    ErrorCapture errors;
    Value(id, 0);
    EXPECT_EQ(errors.Messages(), Messages{"A joint does not exist"});
}

TEST_F(Joints, CreationNamesTheInstanceItCannotFind)
{
    ErrorCapture errors;
    EXPECT_EQ(Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), 123456, 0, 0, 0, 0, 0}), -1);
    CInstance* bare = Add(1, 0, 0);
    EXPECT_EQ(Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), double(bare->i_id), 0, 0, 0, 0, 0}), -1);
    // Two anchors on top of each other, or one instance twice, never reach the engine's asserts.
    EXPECT_EQ(Call(F_PhysicsJointDistanceCreate, a, {double(a->i_id), double(a->i_id), 0, 0, 0, 0, 0}), -1);
    // A friction joint with -1 among its arguments, and a pulley of all-zero anchors, are refused
    // with -1 like the cases above.
    EXPECT_EQ(Call(F_PhysicsJointFrictionCreate, a, {double(a->i_id), double(b->i_id), 0, 0, -1, 1, 0}), -1);
    EXPECT_EQ(Call(F_PhysicsJointPulleyCreate, a, {double(a->i_id), double(b->i_id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), -1);
    ASSERT_GE(errors.Messages().size(), 2u);
    EXPECT_EQ(errors.Messages()[0], "Unable to find instance: 123456");
    EXPECT_EQ(errors.Messages()[1], "physics_joint_distance_create: An instance does not have an associated physics representation");
    // Five refusals each add one message; only the first two are checked word for word.
    EXPECT_EQ(errors.Messages().size(), 5u);
}

}  // namespace
}  // namespace phystest

namespace phystest {
namespace {

// Instances of objects that enable physics get their bodies from the object's shape.
class ObjectBodies : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        // A single 16 by 16 sprite is installed as the whole global sprite table, through pointers
        // into this fixture.
        m_sprite.m_width = m_sprite.m_height = 16;
        m_sprite.m_numb = 1;
        m_slot = &m_sprite;
        g_SpriteTable.m_Count = 1;
        g_SpriteTable.m_pSlots = &m_slot;
        g_SpriteTable.m_pNames = &m_name;
        ObjectRecord box = PhysObj("oCrate");
        box.sprite = 0;
        box.shape = 1;
        box.density = 0.5f;
        // A 16-pixel square about the origin with density 0.5, which gives a dynamic body.
        box.points = {-8, -8, 8, -8, 8, 8, -8, 8};
        ObjectRecord ball = PhysObj("oBall");
        ball.sprite = 0;
        ball.shape = 0;
        ball.density = 0;
        ball.points = {4, 0, 8, 0};  // centre (4, 0), radius 8
        LoadObjects({box, ball});
    }
    void TearDown() override
    {
        PhysicsGame::TearDown();
        // The global sprite table points into members of this fixture, so it is reset before they
        // go away.
        g_SpriteTable = SSpriteTable{};
    }
    CSprite m_sprite;
    CSprite* m_slot = nullptr;
    char* m_name = nullptr;
};

TEST_F(ObjectBodies, AnInstanceOfAPhysicsObjectGetsItsShapedBody)
{
    CInstance* crate = Add(0, 100, 100);
    ASSERT_NE(Body(crate), nullptr);
    EXPECT_EQ(Body(crate)->GetType(), b2_dynamicBody);
    // The 16-pixel square at 0.1 metres per pixel is 1.6 metres wide, so its mass is 0.5 × 1.6 ×
    // 1.6, or 1.28.
    EXPECT_NEAR(Body(crate)->GetMass(), 0.5f * 1.6f * 1.6f, 1e-4);
    // The circle's body sits at its centre; the instance stays where it was made.
    CInstance* ball = Add(1, 200, 100);
    ASSERT_NE(Body(ball), nullptr);
    EXPECT_EQ(Body(ball)->GetType(), b2_staticBody);
    // The ball at x 200 is at 20 metres, and its circle centre 4 pixels to the right adds 0.4, so
    // the body is at 20.4.
    EXPECT_NEAR(Body(ball)->GetPosition().x, 20.4f, 1e-4);
    Frames(1);
    EXPECT_NEAR(ball->i_x, 200, 1e-3);
    // The template was only for the binding.
    const unsigned next = unsigned(Call(F_PhysicsFixtureCreate, nullptr));
    // The next free fixture id shows that the one before it, the object's template, was removed
    // after binding.
    EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(next - 1), nullptr);
    CPhysicsFixtureFactory::DestroyFixture(next);
}

TEST_F(ObjectBodies, ACircleObjectNeedsEqualScales)
{
    ErrorCapture errors;
    CInstance* ball = m_room.AddInstance(0, 0, 1);
    // The body made at creation is removed, so that CreatePhysicsBody runs again with unequal
    // scales and is refused with a message naming the object.
    DeletePhysicsObject(ball);
    ball->SetImageScaleX(2);
    CreatePhysicsBody(&m_room, ball);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{
                                     "Image scale for physics object using circle collision should not vary across axes: oBall\n"}));
}

}  // namespace
}  // namespace phystest
