// The entries compiled game code calls for stacks and grids.
#include <gtest/gtest.h>

#include "ds/ds_call.h"
#include "ds/ds_grid.h"
#include "ds/ds_stack.h"
#include "value/vx_rvalue.h"

using namespace dstest;
using testsupport::ErrorOf;

// Tests below switch this flag; TearDown sets it back to true so no test inherits another's mode.
extern bool g_DebugMode;

namespace {

class DsCompiled : public DsTest {
protected:
    void TearDown() override
    {
        g_DebugMode = true;
        DsTest::TearDown();
    }
};

TEST_F(DsCompiled, StackPushAndPop)
{
    const int s = VXQSL_ds_stack_create();
    VXRValue handle(s), a(1.0), b("two");
    VXRValue* args[] = {&handle, &a, &b};
    // The first argument is the stack handle and the rest are pushed in order, so "two" ends up on
    // top.
    VXQSL_ds_stack_push(3, args);
    EXPECT_EQ(Num(Call(F_DsStackSize, {s})), 2);
    VXQSL_ds_stack_push(1, args);  // the handle alone changes nothing
    EXPECT_EQ(Num(Call(F_DsStackSize, {s})), 2);

    VXRValue top = VXQSL_ds_stack_pop(s);
    ASSERT_EQ(KIND_RValue(&top), VALUE_STRING);
    EXPECT_STREQ(StringText(&top), "two");
    EXPECT_EQ(VXQSL_ds_stack_pop(s).val, 1.0);
    // Popping an empty stack yields an undefined value rather than an error.
    EXPECT_EQ(KIND_RValue(&static_cast<const RValue&>(VXQSL_ds_stack_pop(s))), VALUE_UNDEFINED) << "empty";

    // s + 7 names no existing structure, so both push and pop raise the missing-index error.
    VXRValue bad(s + 7);
    VXRValue* badArgs[] = {&bad, &a};
    EXPECT_EQ(ErrorOf([&] { VXQSL_ds_stack_push(2, badArgs); }), "Data structure with index does not exist.");
    EXPECT_EQ(ErrorOf([&] { VXQSL_ds_stack_pop(s + 7); }), "Data structure with index does not exist.");
}

TEST_F(DsCompiled, GridSetAndGetCheckInBothModesAndTalkOnlyInDebug)
{
    // Three cells wide and two high: valid x is 0..2 and valid y is 0..1.
    const int g = VXQSL_ds_grid_create(3, 2);
    ASSERT_GE(g, 0);
    struct Case {
        bool debug;
        int x, y;
        bool inside;
    } const cases[] = {
        {true, 2, 1, true}, {true, 3, 0, false}, {true, -1, 0, false}, {true, 0, 2, false},
        {false, 1, 1, true}, {false, 3, 0, false}, {false, 0, -1, false},
    };
    for (const Case& c : cases) {
        g_DebugMode = c.debug;
        testing::internal::CaptureStdout();
        // Out of bounds, the write and the read each print a line in debug mode only; in both
        // modes the read gives undefined.
        VXQSL_ds_grid_set(g, c.x, c.y, VXRValue(9.0));
        VXRValue got;
        VXQSL_ds_grid_get(got, g, c.x, c.y);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.inside) {
            EXPECT_EQ(got.val, 9.0) << c.x << "," << c.y;
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(KIND_RValue(&got), VALUE_UNDEFINED) << c.x << "," << c.y;
            const std::string expected = c.debug
                ? "Grid " + std::to_string(g) + ", index out of bounds writing [" + std::to_string(c.x) + "," + std::to_string(c.y) +
                      "] - size is [3,2]\nGrid " + std::to_string(g) + ", index out of bounds reading [" + std::to_string(c.x) +
                      "," + std::to_string(c.y) + "] - size is [3,2]\n"
                : "";
            EXPECT_EQ(printed, expected);
        }
    }
    for (bool debug : {true, false}) {
        g_DebugMode = debug;
        // A grid index that does not exist raises an error whether or not debug mode is on.
        EXPECT_EQ(ErrorOf([&] { VXQSL_ds_grid_set(g + 1, 0, 0, VXRValue(1.0)); }), "Data structure with index does not exist.");
        VXRValue got;
        EXPECT_EQ(ErrorOf([&] { VXQSL_ds_grid_get(got, -1, 0, 0); }), "Data structure with index does not exist.");
    }
    // A grid with zero width has no cells, so any read falls outside it.
    const int empty = VXQSL_ds_grid_create(0, 5);
    g_DebugMode = false;
    VXRValue got(1.0);
    EXPECT_EQ(KIND_RValue(&VXQSL_ds_grid_get(got, empty, 0, 0)), VALUE_UNDEFINED) << "a grid without cells";
    // A 65536 x 65536 grid is refused with an error instead of being allocated.
    EXPECT_EQ(ErrorOf([] { VXQSL_ds_grid_create(1 << 16, 1 << 16); }), "Grid of 65536 x 65536 cells is too large");
}

}  // namespace
