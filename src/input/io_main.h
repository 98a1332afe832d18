// Input state of one game step: keys, mouse buttons, the wheel and the typed text. The runner
// reads only this state during a step; the game view writes the platform copies between steps.
#pragma once

#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 5;
constexpr int IO_STRING_MAX = 1024;

// Runner state.
extern bool IO_KeyDown[IO_KEY_COUNT];
extern bool IO_KeyPressed[IO_KEY_COUNT];
extern bool IO_KeyReleased[IO_KEY_COUNT];
extern bool IO_AnySpecialKeysDown;
extern bool IO_AnySpecialKeysPressed;
extern bool IO_AnySpecialKeysReleased;
extern int32_t IO_LastKey;
extern int32_t IO_CurrentKey;
extern int32_t IO_LastChar;
// Code points, zero-terminated.
extern int32_t IO_InputString[IO_STRING_MAX + 1];
extern int32_t g_IO_String_Curr;
// Per device: button number 1..5, 0 for none.
extern int32_t IO_LastButton[IO_MOUSE_DEVICES];
extern int32_t IO_CurrentButton[IO_MOUSE_DEVICES];
// Device-major: entry device * 5 + button - 1.
extern bool IO_ButtonDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern bool IO_ButtonPressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern bool IO_ButtonReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern bool IO_WheelUp[IO_MOUSE_DEVICES];
extern bool IO_WheelDown[IO_MOUSE_DEVICES];
// Per device: the pointer's window position.
extern int32_t g_MousePosX[IO_MOUSE_DEVICES];
extern int32_t g_MousePosY[IO_MOUSE_DEVICES];

// Platform copies.
extern int32_t g_mac_curkey;
extern int32_t g_mac_lastkey;
extern int32_t g_mac_IO_String[IO_STRING_MAX + 1];

// Clears the typed text, the last and current key, the last character, the special flags, every
// key state and device 0's buttons and wheel. The platform's held keys and buttons stay, so a key
// still held is held again, without a pressed edge, after the next update.
void IO_Clear();
