// The phy_* instance variables read and written through the variable access layer.
#include <cmath>
#include "instance/error_capture.h"
#include "physics/physics_game.h"
#include "physics/physics_variables.h"
#include "script/builtin_variables.h"
#include "value/array.h"

namespace phystest {
namespace {

using motiontest::ErrorCapture;
using Messages = std::vector<std::string>;

// Every test starts with two instances of the one physics object: body, with a bound box, and
// bare, with none.
class Variables : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        // The rows hook is installed before INITIALIZE_Variable_BuiltIn so that the phy_* rows are
        // in the table it builds; TearDown removes the hook only after the table is finalized.
        Variable_BuiltIn_SetRowsHook(&InitPhysicsVariables);
        INITIALIZE_Variable_BuiltIn();
        LoadObjects({PhysObj("oThing")});
        body = Add(0, 100, 50);
        // Half extents of 10 pixels, at 10 pixels per metre, make a 2 m square body centred at
        // (10, 5) m.
        Bind(BoxFixture(10, 10, 1), body);
        bare = Add(0, 0, 0);
    }
    void TearDown() override
    {
        FINALIZE_Variable_Main();
        Variable_BuiltIn_SetRowsHook(nullptr);
        PhysicsGame::TearDown();
    }
    static RValue Get(CInstance* i, const char* name, int index = ARRAY_INDEX_NO_INDEX)
    {
        RValue out;
        // Starting from undefined lets Kind report VALUE_UNDEFINED when the read leaves the value
        // alone.
        SetUndefined(&out);
        // The default index is ARRAY_INDEX_NO_INDEX, which the phy_collision_x message below
        // prints as -2147483648.
        Variable_GetBuiltIn_Direct(i, Variable_BuiltIn_Find(name), index, &out);
        return out;
    }
    static double Num(CInstance* i, const char* name)
    {
        const RValue v = Get(i, name);
        return REAL_RValue(&v);
    }
    static int Kind(CInstance* i, const char* name)
    {
        const RValue v = Get(i, name);
        return KIND_RValue(&v);
    }
    static bool Set(CInstance* i, const char* name, double v)
    {
        RValue value;
        SetResultReal(value, v);
        return Variable_SetBuiltIn_Direct(i, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
    }

    CInstance* body = nullptr;
    CInstance* bare = nullptr;
};

TEST_F(Variables, PositionRotationAndVelocityGoThroughTheBodyInPixelsAndDegrees)
{
    EXPECT_NEAR(Num(body, "phy_position_x"), 100, 1e-4);
    EXPECT_TRUE(Set(body, "phy_position_x", 150));
    // 150 pixels become 15 m, and y stays at 50 pixels, which is 5 m.
    EXPECT_NEAR(Body(body)->GetPosition().x, 15, 1e-5);
    EXPECT_NEAR(Body(body)->GetPosition().y, 5, 1e-5);
    EXPECT_TRUE(Set(body, "phy_rotation", 90));
    EXPECT_NEAR(Body(body)->GetAngle(), M_PI / 2, 1e-5);
    EXPECT_NEAR(Num(body, "phy_rotation"), 90, 1e-4);
    // At 30 steps a second, a velocity of 30 pixels a second is 3 m/s and 1 pixel a step; a
    // phy_speed_y of 2 is 60 pixels a second, so the speed is sqrt(1² + 2²).
    m_room.m_speed = 30;
    EXPECT_TRUE(Set(body, "phy_linear_velocity_x", 30));
    EXPECT_NEAR(Body(body)->GetLinearVelocity().x, 3, 1e-5);
    EXPECT_NEAR(Num(body, "phy_speed_x"), 1, 1e-5);
    EXPECT_TRUE(Set(body, "phy_speed_y", 2));
    EXPECT_NEAR(Num(body, "phy_linear_velocity_y"), 60, 1e-4);
    EXPECT_NEAR(Num(body, "phy_speed"), std::sqrt(5.0), 1e-4);
    // 180 degrees a second is pi radians a second.
    EXPECT_TRUE(Set(body, "phy_angular_velocity", 180));
    EXPECT_NEAR(Body(body)->GetAngularVelocity(), M_PI, 1e-5);
}

TEST_F(Variables, BodyPropertiesReadTheEngine)
{
    // A 2 m square of density 1.
    EXPECT_NEAR(Num(body, "phy_mass"), 4, 1e-5);
    // The inertia of a solid rectangle about its centre is m(w² + h²)/12, here 4 × (2² + 2²) / 12.
    EXPECT_NEAR(Num(body, "phy_inertia"), 4 * (4 + 4) / 12.0, 1e-4);
    EXPECT_NEAR(Num(body, "phy_com_x"), 100, 1e-4);
    EXPECT_EQ(Num(body, "phy_dynamic"), 1);
    EXPECT_EQ(Num(body, "phy_kinematic"), 0);
    EXPECT_EQ(Num(body, "phy_sleeping"), 0);
    EXPECT_TRUE(Set(body, "phy_fixed_rotation", 1));
    EXPECT_TRUE(Body(body)->IsFixedRotation());
    EXPECT_TRUE(Set(body, "phy_active", 0.5));  // not above 0.5
    EXPECT_FALSE(Body(body)->IsEnabled());
    EXPECT_TRUE(Set(body, "phy_linear_damping", 0.25));
    EXPECT_FLOAT_EQ(Body(body)->GetLinearDamping(), 0.25f);
    Frames(1);
    // After one frame, the previous position is the one from before the step.
    EXPECT_NEAR(Num(body, "phy_position_xprevious"), 100, 1e-4);
}

TEST_F(Variables, WithoutABodyOrAWorldTheyRefuseOrReadUndefined)
{
    ErrorCapture errors;
    EXPECT_EQ(Kind(bare, "phy_mass"), VALUE_UNDEFINED);
    EXPECT_FALSE(Set(bare, "phy_rotation", 10));
    EXPECT_EQ(errors.Messages(), Messages{"Can not set the physics property for object \"oThing\", as physics have "
                                          "not been enabled for this object."});
    errors.Messages().clear();
    // Outside a collision event there are no points; a missing index is refused.
    EXPECT_EQ(Num(body, "phy_collision_points"), 0);
    Get(body, "phy_collision_x");
    EXPECT_EQ(errors.Messages(), Messages{"Invalid index passed to phy_collision_x -2147483648"});
    errors.Messages().clear();
    // With the world taken from the room, writes are refused with an error and reads give
    // undefined.
    m_room.SetPhysicsWorld(nullptr);
    EXPECT_FALSE(Set(body, "phy_position_x", 10));
    EXPECT_EQ(errors.Messages(), Messages{"Can not set any physics properties as physics has not been in this room."});
    EXPECT_EQ(Kind(body, "phy_position_x"), VALUE_UNDEFINED);
    errors.Messages().clear();
    // With no running room, the write is accepted and raises no error.
    Run_Room = nullptr;
    EXPECT_TRUE(Set(body, "phy_position_x", 10));
    EXPECT_TRUE(errors.Messages().empty());
    // Room and world are restored so the non-finite write below reaches the body's checks.
    Run_Room = &m_room;
    m_room.SetPhysicsWorld(m_world);
    // A non-finite number never reaches the engine.
    EXPECT_FALSE(Set(body, "phy_rotation", std::nan("")));
    EXPECT_TRUE(std::isfinite(Body(body)->GetAngle()));
}

}  // namespace
}  // namespace phystest
