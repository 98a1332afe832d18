// The physics items of the debugger's instance record (items 57 to 74) against the phy_* getters.
#include <cstring>
#include <vector>

#include "debug/debug_state.h"
#include "debug/debug_wire.h"
#include "physics/physics_game.h"
#include "physics/physics_variables.h"
#include "script/builtin_variables.h"
#include "value/array.h"

namespace phystest {
namespace {

class DebuggerItems : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        // The hook is set before the built-in table is built, so the phy_* rows exist for
        // Variable_BuiltIn_Find. TearDown finalizes the variables before it removes the hook.
        Variable_BuiltIn_SetRowsHook(&InitPhysicsVariables);
        INITIALIZE_Variable_BuiltIn();
        LoadObjects({PhysObj("oThing")});
    }
    void TearDown() override
    {
        FINALIZE_Variable_Main();
        Variable_BuiltIn_SetRowsHook(nullptr);
        PhysicsGame::TearDown();
    }
    static double Getter(CInstance* i, const char* name)
    {
        RValue out;
        SetUndefined(&out);
        // Reads the built-in through its table row with no array index, and the result is taken as
        // a real.
        Variable_GetBuiltIn_Direct(i, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &out);
        return REAL_RValue(&out);
    }
    static void Set(CInstance* i, const char* name, double v)
    {
        RValue value = RealRValue(v);
        Variable_SetBuiltIn_Direct(i, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
    }
    // The record's four-byte item (1-based) as written.
    static uint32_t Word(const std::vector<uint8_t>& record, int item)
    {
        uint32_t w;
        // Item 57 starts at byte 224 and item 74 at byte 292, so a record of at least 296 bytes
        // holds every item checked.
        std::memcpy(&w, record.data() + 4 * (item - 1), 4);
        return w;
    }
    static float Float(const std::vector<uint8_t>& record, int item)
    {
        const uint32_t w = Word(record, item);
        float f;
        // Real items are written as four-byte floats, so the word's bits are reinterpreted, not
        // converted.
        std::memcpy(&f, &w, 4);
        return f;
    }
};

TEST_F(DebuggerItems, ItemsAreTheGettersValues)
{
    CInstance* body = Add(0, 100, 50);
    // The offset of 4 along x puts the fixture off the body's origin, which is why the centre of
    // mass differs from the position below.
    Bind(BoxFixture(10, 20, 1), body, 4, 0);
    Set(body, "phy_rotation", 30);
    Set(body, "phy_linear_velocity_x", 12);
    Set(body, "phy_linear_velocity_y", -3);
    Set(body, "phy_angular_velocity", 90);
    Set(body, "phy_bullet", 1);
    // One step, so the record and the getters both read a stepped body.
    Frames(1);
    std::vector<uint8_t> record;
    DbgWriter w(record);
    VM::WriteInstanceBuiltInVariables(w, body);
    ASSERT_GE(record.size(), 74u * 4);
    const struct {
        int item;
        const char* name;
        bool real;
    } items[] = {{57, "phy_active", false},           {58, "phy_fixed_rotation", false},
                 {59, "phy_angular_velocity", true},  {60, "phy_linear_velocity_x", true},
                 {61, "phy_linear_velocity_y", true}, {62, "phy_speed_x", true},
                 {63, "phy_speed_y", true},           {64, "phy_position_x", true},
                 {65, "phy_position_y", true},        {66, "phy_rotation", true},
                 {67, "phy_bullet", false},           {68, "phy_com_x", true},
                 {69, "phy_com_y", true},             {70, "phy_dynamic", false},
                 {71, "phy_kinematic", false},        {72, "phy_inertia", true},
                 {73, "phy_mass", true},              {74, "phy_sleeping", false}};
    // Each item is compared with its getter: reals as floats, since that is how they are written,
    // and flags as whole words.
    for (const auto& c : items) {
        const double expected = Getter(body, c.name);
        if (c.real) EXPECT_FLOAT_EQ(Float(record, c.item), static_cast<float>(expected)) << c.name;
        else EXPECT_EQ(Word(record, c.item), static_cast<uint32_t>(expected)) << c.name;
    }
    // The figures are the body's, not zeros: a dynamic bullet with mass and a turned angle.
    EXPECT_EQ(Word(record, 67), 1u);
    EXPECT_EQ(Word(record, 70), 1u);
    EXPECT_GT(Float(record, 73), 0.0f);
    EXPECT_NE(Float(record, 66), 0.0f);
    EXPECT_NE(Float(record, 68), Float(record, 64));  // the centre lies off the origin
}

TEST_F(DebuggerItems, WithoutABodyTheItemsAreZero)
{
    CInstance* bare = Add(0, 5, 6);
    std::vector<uint8_t> record;
    DbgWriter w(record);
    VM::WriteInstanceBuiltInVariables(w, bare);
    for (int item = 57; item <= 74; ++item) EXPECT_EQ(Word(record, item), 0u) << item;
    // Items 3 and 4 carry the instance's x and y, 5 and 6. This shows the record was written even
    // though every physics item is zero.
    EXPECT_EQ(Float(record, 3), 5.0f);
    EXPECT_EQ(Float(record, 4), 6.0f);
}

}  // namespace
}  // namespace phystest
