#include "input/io_main.h"

#include <cstring>

bool IO_KeyDown[IO_KEY_COUNT];
bool IO_KeyPressed[IO_KEY_COUNT];
bool IO_KeyReleased[IO_KEY_COUNT];
bool IO_AnySpecialKeysDown = false;
bool IO_AnySpecialKeysPressed = false;
bool IO_AnySpecialKeysReleased = false;
int32_t IO_LastKey = 0;
int32_t IO_CurrentKey = 0;
int32_t IO_LastChar = 0;
int32_t IO_InputString[IO_STRING_MAX + 1];
int32_t g_IO_String_Curr = 0;
int32_t IO_LastButton[IO_MOUSE_DEVICES];
int32_t IO_CurrentButton[IO_MOUSE_DEVICES];
bool IO_ButtonDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_ButtonPressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_ButtonReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_WheelUp[IO_MOUSE_DEVICES];
bool IO_WheelDown[IO_MOUSE_DEVICES];
int32_t g_MousePosX[IO_MOUSE_DEVICES];
int32_t g_MousePosY[IO_MOUSE_DEVICES];

int32_t g_mac_curkey = 0;
int32_t g_mac_lastkey = 0;
int32_t g_mac_IO_String[IO_STRING_MAX + 1];

void IO_Clear()
{
    g_IO_String_Curr = 0;
    IO_InputString[0] = 0;
    std::memcpy(g_mac_IO_String, IO_InputString, sizeof IO_InputString);
    IO_LastKey = 0;
    IO_CurrentKey = 0;
    IO_LastChar = 0;
    IO_AnySpecialKeysDown = false;
    IO_AnySpecialKeysPressed = false;
    IO_AnySpecialKeysReleased = false;
    g_mac_lastkey = 0;
    g_mac_curkey = 0;
    std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
    // Device 0 only.
    IO_LastButton[0] = 0;
    IO_CurrentButton[0] = 0;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        IO_ButtonDown[b] = false;
        IO_ButtonPressed[b] = false;
        IO_ButtonReleased[b] = false;
    }
    IO_WheelUp[0] = false;
    IO_WheelDown[0] = false;
}
