// Input state of one game step: keys, mouse buttons, the wheel and the typed text. The runner
// reads only this state during a step; the game view writes the platform copies between steps.
#pragma once

#include <cstdint>

class IniFile;

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 5;
constexpr int IO_STRING_MAX = 1024;
constexpr int IO_INPUT_EVENTS = 128;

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
// Per device, window pixels.
// A double click reports the right button (device_mouse_dbclick_enable).
extern bool g_fDoubleClickAsMbRight;
extern int32_t g_MousePosX[IO_MOUSE_DEVICES];
extern int32_t g_MousePosY[IO_MOUSE_DEVICES];
// The key code a physical key code is delivered as.
extern int32_t IO_KeyMap[IO_KEY_COUNT];
extern int32_t g_IOFrameCount;

// A pointer or touch contact: state is negative while the contact is down and not yet consumed.
struct InputEvent {
    int32_t state;
    int32_t x;
    int32_t y;
};
extern InputEvent g_InputEvents[IO_INPUT_EVENTS];

// Platform copies, written by the game view between steps.
extern bool g_mac_keysDown[IO_KEY_COUNT];
extern bool g_mac_keysDownEdge[IO_KEY_COUNT];
extern bool g_mac_keysUpEdge[IO_KEY_COUNT];
extern int32_t g_mac_curkey;
extern int32_t g_mac_lastkey;
extern int32_t g_mac_lastchar;
extern int32_t g_mac_IO_String[IO_STRING_MAX + 1];
// Bits 0..4: buttons 1..5 of device 0 held.
extern int32_t g_DoMouseButton;
extern bool g_MouseWheelUp;
extern bool g_MouseWheelDown;
extern int32_t g_MouseX;
extern int32_t g_MouseY;

// Window pixels to GUI coordinates, sixteen floats row by row (a point is the row (x, y, z, 1)
// times the matrix). Identity until the GUI view rewrites it.
extern float g_ScreenToGUITransform[16];

// options.ini IPAD_OPTIONS / CLICK_ON_TAP; nothing on this platform consults it.
extern int g_ClickOnTap;

// The older frame-by-frame input file: one frame of IO_FRAME_SIZE bytes per step, no header.
constexpr int IO_FRAME_SIZE = 5146;
// Whether IO_Init opens g_pIO_RecordFileName to write every step's frame or to replay it; playback
// wins over recording. The command line ("-record FILE", "-playback FILE") sets them.
extern bool g_IO_Record;
extern bool g_IO_Playback;
extern char* g_pIO_RecordFileName;

// Life cycle.
void IO_Init();
void IO_Setup(IniFile* ini);
void IO_Quit();
// Once per step: clears the one-step edges and takes the platform copies (or the next recorded
// frame) into the runner state.
void IO_Start_Step();
// Copies the platform copies into the runner state.
void IO_UpdateM();

// Clears the typed text, the last and current key, the last character, the special flags, every
// key state and device 0's buttons and wheel. The platform's held keys and buttons stay, so a key
// still held is held again, without a pressed edge, after the next update.
void IO_Clear();

// Accessors: an index out of range reads 0 or false and writes nothing.
bool IO_Key_Down(int key);
bool IO_Key_Pressed(int key);
bool IO_Key_Released(int key);
void IO_Key_Clear(int key);
void IO_Key_Clear_All();
int IO_Key_Last_Get();
int IO_Key_Current_Get();
void IO_Key_Last_Set(int key);
void IO_Key_Current_Set(int key);
int IO_Char_Last_Get();
void IO_Char_Last_Set(int ch);
// The typed text as UTF-8, in one buffer that the next call overwrites.
const char* IO_String_Get();
// At most IO_STRING_MAX code points of the UTF-8 text; null is the empty text.
void IO_String_Set(const char* utf8);
void IO_String_Clear();

bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
void IO_Button_Clear(int button, int device);
void IO_Button_Clear_All(int device);
int IO_Button_Last_Get(int device);
int IO_Button_Current_Get(int device);
void IO_Button_Last_Set(int button, int device);
void IO_Button_Current_Set(int button, int device);
bool IO_Wheel_Up(int device);
bool IO_Wheel_Down(int device);

int IO_Keymap_Get(int key);
void IO_Keymap_Set(int key, int value);
void IO_Keymap_Clear();
extern "C" int cIO_Keymap_Get(int key);

int GetRawMouseX(int device);
int GetRawMouseY(int device);
void ConvertRawToGUI(float x, float y, float& outX, float& outY);
