/*
 * Implements the keyboard and mouse script built-ins as thin wrappers. Each one reads its integer
 * arguments with VXGetInt32 and asks the io_main query or setter functions about the current
 * step's state. It then writes 1.0 or 0.0 through SetFlagResult, or a number through
 * SetResultReal. CheckKey and CheckButton take the query as a function pointer, so the down,
 * pressed and released checks share one path. Calls without a device use mouse device 0; the Vexlo
 * variants take the device as their first argument.
 */
#include "input/input_builtins.h"

#include <cmath>
#include "input/game_view_keys.h"
#include "input/io_main.h"
#include "script/arg_getters.h"
#include "script/result.h"

namespace {

using KeyTest = bool (*)(int key);
using ButtonTest = bool (*)(int button, int device);

// 0 asks whether no key is in the state, 1 whether any is; 2..255 ask about that key.
bool CheckKey(KeyTest test, int key)
{
    // Example: key 1 returns true once the loop finds one key with the state, and the loop stops
    // there; key 0 runs the same scan and inverts its answer.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k) any = test(k);
        return key == 0 ? !any : any;
    }
    // Negative keys and keys at or past IO_KEY_COUNT give false without calling the test.
    return key >= 2 && key < IO_KEY_COUNT && test(key);
}

bool CheckButton(ButtonTest test, int button, int device)
{
    // Here -1 means any, not 1, because 1 is a real button; the scan covers buttons
    // 1..IO_MOUSE_BUTTONS of the given device.
    if (button == 0 || button == -1) {
        bool any = false;
        for (int b = 1; b <= IO_MOUSE_BUTTONS && !any; ++b) any = test(b, device);
        return button == 0 ? !any : any;
    }
    // Other values go straight to the test, which gives false for any button or device that
    // ButtonSlot rejects.
    return test(button, device);
}

void SetFlagResult(RValue& result, bool on)
{
    SetResultReal(result, on ? 1.0 : 0.0);
}

// The device's raw position through the screen-to-GUI transform, rounded down; a device outside
// 0..9 leaves the result as it was.
void MouseToGUI(RValue& result, RValue* args, bool wantX)
{
    const int device = VXGetInt32(args, 0);
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    float gx = 0.0f, gy = 0.0f;
    ConvertRawToGUI(static_cast<float>(GetRawMouseX(device)), static_cast<float>(GetRawMouseY(device)), gx, gy);
    // Rounding down: a transformed 12.7 becomes 12, and -0.5 becomes -1.
    SetResultReal(result, std::floor(wantX ? gx : gy));
}

}  // namespace

// This platform has no num-lock state, direct key reads or on-screen keyboard: these leave the
// result as the call preset it.
void F_KeyboardGetNumlock(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_CheckKeyDirect(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualGetStatus(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualGetHeight(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    FakeKeyDown(VXGetInt32(args, 0));
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    FakeKeyUp(VXGetInt32(args, 0));
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int key = VXGetInt32(args, 0);
    // IO_Keymap_Set ignores keys outside 0..IO_KEY_COUNT-1; it stores the mapped value unchecked.
    IO_Keymap_Set(key, VXGetInt32(args, 1));
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A key that was never mapped reads back as itself, because the map starts as the identity; an
    // out-of-range key also comes back unchanged.
    SetResultReal(result, IO_Keymap_Get(VXGetInt32(args, 0)));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Resets every entry to the identity; there is no way to reset a single key here.
    IO_Keymap_Clear();
}

void F_CheckKey(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlagResult(result, CheckKey(IO_Key_Down, VXGetInt32(args, 0)));
}

void F_CheckKeyPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlagResult(result, CheckKey(IO_Key_Pressed, VXGetInt32(args, 0)));
}

void F_CheckKeyReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFlagResult(result, CheckKey(IO_Key_Released, VXGetInt32(args, 0)));
}

bool VXQSL_keyboard_check(int key)
{
    return CheckKey(IO_Key_Down, key);
}

bool VXQSL_keyboard_check_direct(int key)
{
    // Builds a one-argument call the way a script would, with an int32 holding the key and the
    // result preset to undefined.
    RValue arg;
    arg.v64 = 0;
    arg.flags = 0;
    arg.kind = VALUE_INT32;
    arg.v32 = key;
    RValue result;
    SetUndefined(&result);
    F_CheckKeyDirect(result, nullptr, nullptr, 1, &arg);
    // F_CheckKeyDirect, as defined above, writes nothing, so the result stays undefined and this
    // returns false.
    const bool on = KIND_RValue(&result) != VALUE_UNDEFINED && REAL_RValue(&result) != 0.0;
    FREE_RValue(&result);
    return on;
}

void F_CheckMouseButton_Common(RValue& result, CInstance*, CInstance*, int button, int device)
{
    SetFlagResult(result, CheckButton(IO_Button_Down, button, device));
}

void F_CheckMouseButtonPressed_Common(RValue& result, CInstance*, CInstance*, int button, int device)
{
    SetFlagResult(result, CheckButton(IO_Button_Pressed, button, device));
}

void F_CheckMouseButtonReleased_Common(RValue& result, CInstance*, CInstance*, int button, int device)
{
    SetFlagResult(result, CheckButton(IO_Button_Released, button, device));
}

void F_CheckMouseButton(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // Script-facing checks that take no device always ask about device 0.
    F_CheckMouseButton_Common(result, self, other, VXGetInt32(args, 0), 0);
}

void F_CheckMouseButtonPressed(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    F_CheckMouseButtonPressed_Common(result, self, other, VXGetInt32(args, 0), 0);
}

void F_CheckMouseButtonReleased(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    F_CheckMouseButtonReleased_Common(result, self, other, VXGetInt32(args, 0), 0);
}

void F_Vexlo_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // The device comes first in the argument list, the button second.
    const int device = VXGetInt32(args, 0);
    F_CheckMouseButton_Common(result, self, other, VXGetInt32(args, 1), device);
}

void F_Vexlo_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int device = VXGetInt32(args, 0);
    F_CheckMouseButtonPressed_Common(result, self, other, VXGetInt32(args, 1), device);
}

void F_Vexlo_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int device = VXGetInt32(args, 0);
    F_CheckMouseButtonReleased_Common(result, self, other, VXGetInt32(args, 1), device);
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // IO_UpdateM fills wheel state only for device 0, so the wheel checks ask only about it.
    SetFlagResult(result, IO_Wheel_Up(0));
}

void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetFlagResult(result, IO_Wheel_Down(0));
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Clears the down, pressed and released flags of the one key; IO_Key_Clear ignores
    // out-of-range keys.
    IO_Key_Clear(VXGetInt32(args, 0));
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int button = VXGetInt32(args, 0);
    // -1 clears every button of device 0. Any other value goes to IO_Button_Clear, which ignores
    // out-of-range buttons, so 0 clears nothing here, unlike its meaning in the checks.
    if (button == -1) {
        for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_Button_Clear(b, 0);
    } else {
        IO_Button_Clear(button, 0);
    }
}

// The platform's message pump runs first elsewhere; here the shell pumps its own events, so there
// is nothing to process before clearing.
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    IO_Clear();
}

void F_Vexlo_MouseXRaw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An out-of-range device reads as 0 through GetRawMouseX, whereas MouseToGUI leaves the result
    // unchanged.
    SetResultReal(result, GetRawMouseX(VXGetInt32(args, 0)));
}

void F_Vexlo_MouseYRaw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, GetRawMouseY(VXGetInt32(args, 0)));
}

void F_MouseXToGUI(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MouseToGUI(result, args, true);
}

void F_MouseYToGUI(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MouseToGUI(result, args, false);
}
