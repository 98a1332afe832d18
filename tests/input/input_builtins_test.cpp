// The keyboard and mouse built-ins, called through their rows of the registration table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "builtin/builtin_table.h"
#include "input/input_builtins.h"
#include "input/input_fixture.h"
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/vx_rvalue.h"

using inputtest::InputTest;

namespace {

// A linear search of the table by exact name. A missing name records a failure but returns row 0
// so the test can carry on.
const BuiltinRegistration& Row(const char* name)
{
    for (const BuiltinRegistration& row : g_BuiltinTable) {
        if (std::strcmp(row.name, name) == 0) return row;
    }
    ADD_FAILURE() << name << " has no row";
    return g_BuiltinTable[0];
}

// Calls the built-in as the gateway does: the result starts undefined and the argument getters
// see the argument count.
VXRValue Call(const char* name, std::vector<VXRValue> args = {})
{
    const BuiltinRegistration& row = Row(name);
    // Results start undefined, so a built-in that sets nothing leaves them undefined.
    // BuiltinsWithNothingToDoKeepThePresetResult relies on this.
    VXRValue result;
    SetUndefined(&result);
    if (row.function == nullptr) {
        ADD_FAILURE() << name << " is not bound";
        return result;
    }
    BuiltinFunctionEntry entry{name, row.function, row.argumentCount};
    // Lets argument getters inside the built-in see this entry and the argument count, as under
    // the gateway. A missing argument can then raise a script error instead of being read.
    CurrentFunctionScope scope(&entry, args.data(), static_cast<int>(args.size()));
    row.function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

// A real result as a number; anything else fails the test.
double Num(const char* name, std::vector<VXRValue> args = {})
{
    // The value is returned even when the kind check fails, so one wrong kind does not stop the
    // test.
    const VXRValue r = Call(name, std::move(args));
    EXPECT_EQ(KIND_RValue(&r), VALUE_REAL) << name;
    return r.val;
}

bool IsUndefined(const VXRValue& v)
{
    return KIND_RValue(&v) == VALUE_UNDEFINED;
}

TEST_F(InputTest, KeyPressBuiltinShowsAtTheNextStepWithOnePressedEdge)
{
    // The press is only queued: keyboard_check stays 0 until IO_Start_Step takes it in.
    Call("keyboard_key_press", {VXRValue(39)});
    EXPECT_EQ(Num("keyboard_check", {VXRValue(39)}), 0) << "not before the step";
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check_pressed", {VXRValue(39)}), 1);
    EXPECT_EQ(Num("keyboard_check", {VXRValue(39)}), 1);
    // Pressing an already held key again gives no new pressed edge on the next step.
    Call("keyboard_key_press", {VXRValue(39)});
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check_pressed", {VXRValue(39)}), 0) << "still held: no second edge";
    EXPECT_EQ(Num("keyboard_check", {VXRValue(39)}), 1);
    Call("keyboard_key_release", {VXRValue(39)});
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check_released", {VXRValue(39)}), 1);
    EXPECT_EQ(Num("keyboard_check", {VXRValue(39)}), 0);
}

TEST_F(InputTest, KeyChecksOfNoKeyAnyKeyAndOutOfRange)
{
    struct Case {
        int key;
        double idle, held;  // with nothing held, and with key 70 held
    } const cases[] = {{0, 1, 0}, {1, 0, 1}, {70, 0, 1}, {71, 0, 0}, {256, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(Num("keyboard_check", {VXRValue(c.key)}), c.idle) << c.key;
    FakeKeyDown(70);
    IO_Start_Step();
    for (const Case& c : cases) {
        EXPECT_EQ(Num("keyboard_check", {VXRValue(c.key)}), c.held) << c.key;
        EXPECT_EQ(Num("keyboard_check_pressed", {VXRValue(c.key)}), c.held) << c.key;
        // Only key 0 has idle 1. So only keyboard_check_released(0) should answer 1, while every
        // other key answers 0.
        EXPECT_EQ(Num("keyboard_check_released", {VXRValue(c.key)}), c.idle == 1 ? 1 : 0) << c.key;
    }
}

TEST_F(InputTest, KeyMapBuiltins)
{
    // Maps physical key 65 to 66. Reading an unmapped key, such as 300, gives the key itself.
    Call("keyboard_set_map", {VXRValue(65), VXRValue(66)});
    EXPECT_EQ(Num("keyboard_get_map", {VXRValue(65)}), 66);
    EXPECT_EQ(Num("keyboard_get_map", {VXRValue(300)}), 300);
    FakeKeyDown(65);  // the physical key
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check", {VXRValue(66)}), 1);
    EXPECT_EQ(Num("keyboard_check_pressed", {VXRValue(66)}), 1);
    // Through the map, the physical key is seen only as 66 and never as 65.
    EXPECT_EQ(Num("keyboard_check", {VXRValue(65)}), 0);
    Call("keyboard_unset_map");
    EXPECT_EQ(Num("keyboard_get_map", {VXRValue(65)}), 65);
}

TEST_F(InputTest, MouseButtonChecksOfNoButtonAnyButtonAndOutOfRange)
{
    // With nothing held, button 0 (no button) answers 1 and -1 (any button) answers 0. After
    // button 5 is held, both answers flip.
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(0)}), 1);
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(-1)}), 0);
    Hold(5, true);
    IO_Start_Step();
    struct Case {
        const char* name;
        std::vector<int> args;  // button, or device and button
        double expected;
    } const cases[] = {
        {"mouse_check_button", {-1}, 1},
        {"mouse_check_button", {0}, 0},
        {"mouse_check_button", {5}, 1},
        {"mouse_check_button", {6}, 0},
        {"mouse_check_button_pressed", {5}, 1},
        {"mouse_check_button_pressed", {-1}, 1},
        {"mouse_check_button_released", {0}, 1},
        {"device_mouse_check_button", {0, 5}, 1},
        {"device_mouse_check_button", {1, 5}, 0},
        {"device_mouse_check_button", {1, 0}, 1},
        {"device_mouse_check_button", {10, 0}, 1},
        {"device_mouse_check_button_pressed", {0, -1}, 1},
        {"device_mouse_check_button_released", {0, 5}, 0},
        {"Vexlo_MouseCheckButton", {0, 5}, 1},
    };
    for (const Case& c : cases) {
        std::vector<VXRValue> args;
        // Each int becomes a real argument. The failure message shows the name and last argument.
        for (int a : c.args) args.emplace_back(a);
        EXPECT_EQ(Num(c.name, args), c.expected) << c.name << " " << c.args.back();
    }
}

TEST_F(InputTest, MouseClearDropsTheButtonUntilTheNextStepWithoutANewEdge)
{
    // Buttons 1 and 2 are both held when the step starts.
    Hold(1, true);
    Hold(2, true);
    IO_Start_Step();
    // -1 clears every button, but only until the next IO_Start_Step. After it, button 1 reads held
    // again with no pressed edge.
    Call("mouse_clear", {VXRValue(-1)});
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(1)}), 0);
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(2)}), 0);
    IO_Start_Step();
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(1)}), 1);
    EXPECT_EQ(Num("mouse_check_button_pressed", {VXRValue(1)}), 0);

    Call("mouse_clear", {VXRValue(2)});
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(1)}), 1);
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(2)}), 0);
    // An out-of-range button changes nothing.
    Call("mouse_clear", {VXRValue(9)});  // ignored
    EXPECT_EQ(Num("mouse_check_button", {VXRValue(1)}), 1);
}

TEST_F(InputTest, KeyboardClearAndIoClear)
{
    FakeKeyDown(70);
    FakeKeyDown(71);
    g_MouseWheelUp = true;
    IO_Start_Step();
    Call("keyboard_clear", {VXRValue(70)});
    EXPECT_EQ(Num("keyboard_check", {VXRValue(70)}), 0);
    EXPECT_EQ(Num("keyboard_check_pressed", {VXRValue(70)}), 0);
    EXPECT_EQ(Num("keyboard_check", {VXRValue(71)}), 1);
    EXPECT_EQ(Num("mouse_wheel_up"), 1);
    EXPECT_EQ(Num("mouse_wheel_down"), 0);
    Call("io_clear");
    // Key 1 (any key) reads 0, so io_clear dropped 71 as well. The wheel flag is cleared too.
    EXPECT_EQ(Num("keyboard_check", {VXRValue(1)}), 0);
    EXPECT_EQ(Num("mouse_wheel_up"), 0);
}

TEST_F(InputTest, MousePositionToGuiRoundsDownAndIgnoresUnknownDevices)
{
    g_MouseX = 101;
    g_MouseY = 7;
    IO_Start_Step();
    // Elements 0 and 5 scale by 0.5 and element 13 adds -4 to y. So x = 101 * 0.5 = 50.5, floored
    // to 50, and y = 7 * 0.5 - 4 = -0.5, floored to -1.
    g_ScreenToGUITransform[0] = 0.5f;
    g_ScreenToGUITransform[5] = 0.5f;
    g_ScreenToGUITransform[13] = -4.0f;
    EXPECT_EQ(Num("device_mouse_x_to_gui", {VXRValue(0)}), 50);
    EXPECT_EQ(Num("device_mouse_y_to_gui", {VXRValue(0)}), -1) << "floor of -0.5";
    EXPECT_EQ(Num("device_mouse_raw_x", {VXRValue(0)}), 101);
    // An unknown device gives 0 for raw position but undefined for GUI position.
    EXPECT_EQ(Num("device_mouse_raw_y", {VXRValue(10)}), 0);
    EXPECT_TRUE(IsUndefined(Call("device_mouse_x_to_gui", {VXRValue(10)})));
    EXPECT_TRUE(IsUndefined(Call("device_mouse_y_to_gui", {VXRValue(-1)})));
}

TEST_F(InputTest, BuiltinsWithNothingToDoKeepThePresetResult)
{
    for (const char* name : {"keyboard_get_numlock", "keyboard_virtual_hide", "keyboard_virtual_status",
                             "keyboard_virtual_height"})
        EXPECT_TRUE(IsUndefined(Call(name))) << name;
    EXPECT_TRUE(IsUndefined(Call("keyboard_check_direct", {VXRValue(65)})));
    EXPECT_TRUE(IsUndefined(Call("keyboard_set_numlock", {VXRValue(1)})));
    EXPECT_TRUE(IsUndefined(Call("keyboard_virtual_show", {VXRValue(0), VXRValue(0), VXRValue(0), VXRValue(0)})));
}

TEST_F(InputTest, NonNumericOrMissingArgumentsAreScriptErrors)
{
    for (const char* name : {"keyboard_check", "keyboard_key_press", "mouse_check_button", "keyboard_clear",
                             "mouse_clear", "device_mouse_x_to_gui"}) {
        // A string in place of a number must give an error containing "expecting a Number".
        // Calling with no arguments must give some error.
        EXPECT_NE(testsupport::ErrorOf([&] { Call(name, {VXRValue("a")}); }).find("expecting a Number"), std::string::npos)
            << name;
        EXPECT_NE(testsupport::ErrorOf([&] { Call(name); }), "<no error>") << name;
    }
    // One argument where two are needed is an error too.
    EXPECT_NE(testsupport::ErrorOf([&] { Call("keyboard_set_map", {VXRValue(1)}); }), "<no error>");
}

TEST_F(InputTest, CompiledCodeEntriesAnswerAsTheBuiltins)
{
    // These entry points answer bools: key 0 is true with nothing down, false once key 90 is down,
    // and out-of-range 300 is false.
    EXPECT_TRUE(VXQSL_keyboard_check(0));
    FakeKeyDown(90);
    IO_Start_Step();
    EXPECT_TRUE(VXQSL_keyboard_check(90));
    EXPECT_TRUE(VXQSL_keyboard_check(1));
    EXPECT_FALSE(VXQSL_keyboard_check(0));
    EXPECT_FALSE(VXQSL_keyboard_check(300));
    EXPECT_FALSE(VXQSL_keyboard_check_direct(90)) << "no direct key reads on this platform";
}

}  // namespace
