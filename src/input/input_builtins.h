// The keyboard and mouse built-ins: thin layers over the per-step input state.
#pragma once

#include "value/rvalue.h"

class CInstance;

#define INPUT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

INPUT_BUILTIN(F_KeyboardGetNumlock);
INPUT_BUILTIN(F_KeyboardSetNumlock);
INPUT_BUILTIN(F_KeyboardKeyPress);
INPUT_BUILTIN(F_KeyboardKeyRelease);
INPUT_BUILTIN(F_KeyboardSetMap);
INPUT_BUILTIN(F_KeyboardGetMap);
INPUT_BUILTIN(F_KeyboardUnsetMap);
INPUT_BUILTIN(F_CheckKey);
INPUT_BUILTIN(F_CheckKeyPressed);
INPUT_BUILTIN(F_CheckKeyReleased);
INPUT_BUILTIN(F_CheckKeyDirect);
INPUT_BUILTIN(F_CheckMouseButton);
INPUT_BUILTIN(F_CheckMouseButtonPressed);
INPUT_BUILTIN(F_CheckMouseButtonReleased);
INPUT_BUILTIN(F_MouseWheelUp);
INPUT_BUILTIN(F_MouseWheelDown);
INPUT_BUILTIN(F_KeyboardVirtualShow);
INPUT_BUILTIN(F_KeyboardVirtualHide);
INPUT_BUILTIN(F_KeyboardVirtualGetStatus);
INPUT_BUILTIN(F_KeyboardVirtualGetHeight);
INPUT_BUILTIN(F_KeyboardClear);
INPUT_BUILTIN(F_MouseClear);
INPUT_BUILTIN(F_IoClear);

// Per device, the device index first.
INPUT_BUILTIN(F_Vexlo_MouseCheckButton);
INPUT_BUILTIN(F_Vexlo_MouseCheckButtonPressed);
INPUT_BUILTIN(F_Vexlo_MouseCheckButtonReleased);
INPUT_BUILTIN(F_Vexlo_MouseXRaw);
INPUT_BUILTIN(F_Vexlo_MouseYRaw);
INPUT_BUILTIN(F_MouseXToGUI);
INPUT_BUILTIN(F_MouseYToGUI);

// Entries compiled code calls: the answers of keyboard_check and keyboard_check_direct.
bool VXQSL_keyboard_check(int key);
// True when the native leaves a defined, non-zero result.
bool VXQSL_keyboard_check_direct(int key);

// The shared button checks: button 1..5 that button, -1 any of them, 0 none of them, else 0.
void F_CheckMouseButton_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
void F_CheckMouseButtonPressed_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
void F_CheckMouseButtonReleased_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
