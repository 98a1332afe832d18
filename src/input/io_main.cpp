/*
 * Holds the runner's input state as global arrays and keeps it current step by step. Incoming
 * values, namely the g_mac_ key arrays and text, g_DoMouseButton, the wheel flags, g_MouseX/Y and
 * the touch arrays, are copied into the IO_ arrays by IO_UpdateM. IO_Start_Step calls IO_UpdateM
 * once per step, after clearing the one-step edge flags. The query, clear and setter functions
 * read and write the IO_ side, range-checking keys and devices. Besides cInputSink, an older
 * raw-file recorder writes or replays the whole IO_ state each step when g_IO_Record or
 * g_IO_Playback is set at IO_Init.
 */
#include "input/io_main.h"

#include <cstdio>
#include <cstring>
#include "buffer/ini_file.h"
#include "input/gamepad_layer.h"
#include "input/gesture.h"
#include "input/input_sink.h"
#include "input/touch_input.h"
#include "input/virtual_keys.h"
#include "value/utf8.h"

// Flags indexed by key code; the pressed and released flags hold only for the step in which they
// are set.
bool IO_KeyDown[IO_KEY_COUNT];
bool IO_KeyPressed[IO_KEY_COUNT];
bool IO_KeyReleased[IO_KEY_COUNT];
bool IO_AnySpecialKeysDown = false;
bool IO_AnySpecialKeysPressed = false;
bool IO_AnySpecialKeysReleased = false;
int32_t IO_LastKey = 0;
int32_t IO_CurrentKey = 0;
int32_t IO_LastChar = 0;
// Typed text as code points, zero-terminated; the extra slot keeps a terminator even at
// IO_STRING_MAX characters.
int32_t IO_InputString[IO_STRING_MAX + 1];
int32_t g_IO_String_Curr = 0;
int32_t IO_LastButton[IO_MOUSE_DEVICES];
int32_t IO_CurrentButton[IO_MOUSE_DEVICES];
// Button flags are grouped by device: button b (1-based) of device d sits at d * IO_MOUSE_BUTTONS
// + b - 1.
bool IO_ButtonDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_ButtonPressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_ButtonReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
bool IO_WheelUp[IO_MOUSE_DEVICES];
bool IO_WheelDown[IO_MOUSE_DEVICES];
bool g_fDoubleClickAsMbRight = false;
int32_t g_MousePosX[IO_MOUSE_DEVICES];
int32_t g_MousePosY[IO_MOUSE_DEVICES];
int32_t IO_KeyMap[IO_KEY_COUNT];
int32_t g_IOFrameCount = 0;
InputEvent g_InputEvents[IO_INPUT_EVENTS];

// The g_mac_ values are the incoming side that IO_UpdateM copies from; the edge arrays are cleared
// after each copy.
bool g_mac_keysDown[IO_KEY_COUNT];
bool g_mac_keysDownEdge[IO_KEY_COUNT];
bool g_mac_keysUpEdge[IO_KEY_COUNT];
int32_t g_mac_curkey = 0;
int32_t g_mac_lastkey = 0;
int32_t g_mac_lastchar = 0;
int32_t g_mac_IO_String[IO_STRING_MAX + 1];
// Bit b set means button b + 1 of device 0 is held.
int32_t g_DoMouseButton = 0;
bool g_MouseWheelUp = false;
bool g_MouseWheelDown = false;
int32_t g_MouseX = 0;
int32_t g_MouseY = 0;
// Touch contacts for devices 1 and up; IO_UpdateM does not read index 0.
bool g_TouchHeld[IO_MOUSE_DEVICES];
int32_t g_TouchX[IO_MOUSE_DEVICES];
int32_t g_TouchY[IO_MOUSE_DEVICES];

// A column-major 4x4 matrix that starts as the identity; ConvertRawToGUI uses only its 2D part.
float g_ScreenToGUITransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

int g_ClickOnTap = 0;

bool g_IO_Record = false;
bool g_IO_Playback = false;
char* g_pIO_RecordFileName = nullptr;

namespace {

// The button bits seen at the previous update, compared with the new bits to find edges.
int32_t g_DoMouseButton_Last = 0;

// The older input file. The stored mouse position pair has no source on this platform.
FILE* g_hIOFile = nullptr;
int32_t g_IO_MousePos[2] = {0, 0};

// Room for IO_STRING_MAX four-byte characters and the terminator.
char g_IO_StringUtf8[IO_STRING_MAX * 4 + 1];

bool KeyInRange(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

bool DeviceInRange(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES;
}

// The flag index of button 1..5 of device 0..9, or -1.
int ButtonSlot(int button, int device)
{
    // Example with five buttons: button 1 of device 2 is 2 * 5 + 0 = 10; button 0 or 6 gives -1.
    if (button < 1 || button > IO_MOUSE_BUTTONS || !DeviceInRange(device)) return -1;
    return device * IO_MOUSE_BUTTONS + button - 1;
}

void ClearKeyArrays()
{
    std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
}

void ClearSpecialKeys()
{
    IO_AnySpecialKeysDown = false;
    IO_AnySpecialKeysPressed = false;
    IO_AnySpecialKeysReleased = false;
}

// ---- One frame of the older input file, little-endian, in its fixed field order ----

class FrameWriter {
public:
    explicit FrameWriter(unsigned char* out) : m_p(out) {}
    void Int(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        // Little-endian: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i) *m_p++ = static_cast<unsigned char>(u >> (8 * i));
    }
    void Ints(const int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i) Int(v[i]);
    }
    void Flags(const bool* v, int n)
    {
        // Each flag takes one byte here, unlike cInputSink frames, where each flag takes four.
        for (int i = 0; i < n; ++i) *m_p++ = v[i] ? 1 : 0;
    }

private:
    unsigned char* m_p;
};

class FrameReader {
public:
    explicit FrameReader(const unsigned char* in) : m_p(in) {}
    void Int(int32_t& v)
    {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(*m_p++) << (8 * i);
        v = static_cast<int32_t>(u);
    }
    void Ints(int32_t* v, int n)
    {
        for (int i = 0; i < n; ++i) Int(v[i]);
    }
    void Flags(bool* v, int n)
    {
        for (int i = 0; i < n; ++i) v[i] = *m_p++ != 0;
    }

private:
    const unsigned char* m_p;
};

// Both directions walk the fields through one list, so the layout is written down once.
template <typename Stream, typename Pair> void FrameFields(Stream& s, Pair& mousePos, int32_t& mouseX, int32_t& mouseY)
{
    // This field order is the file format; the field sizes must add up to IO_FRAME_SIZE, the
    // buffer size both directions use.
    s.Int(IO_LastChar);
    s.Ints(IO_InputString, IO_STRING_MAX + 1);
    s.Int(IO_LastKey);
    s.Int(IO_CurrentKey);
    s.Flags(IO_KeyDown, IO_KEY_COUNT);
    s.Flags(IO_KeyReleased, IO_KEY_COUNT);
    s.Flags(IO_KeyPressed, IO_KEY_COUNT);
    s.Ints(IO_LastButton, IO_MOUSE_DEVICES);
    s.Ints(IO_CurrentButton, IO_MOUSE_DEVICES);
    s.Flags(IO_ButtonDown, IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    s.Flags(IO_ButtonReleased, IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    s.Flags(IO_ButtonPressed, IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    s.Flags(IO_WheelUp, IO_MOUSE_DEVICES);
    s.Flags(IO_WheelDown, IO_MOUSE_DEVICES);
    s.Ints(mousePos, 2);
    s.Int(mouseX);
    s.Int(mouseY);
}

void RecordIOFrame()
{
    if (g_hIOFile == nullptr) return;
    unsigned char frame[IO_FRAME_SIZE];
    FrameWriter w(frame);
    FrameFields(w, g_IO_MousePos, g_MouseX, g_MouseY);
    // Flushed after each frame so the file holds every step written so far.
    std::fwrite(frame, 1, sizeof frame, g_hIOFile);
    std::fflush(g_hIOFile);
}

// A frame cut short by the end of the file is not applied: the state stays as last read.
void PlaybackIOFrame()
{
    if (g_hIOFile == nullptr) return;
    unsigned char frame[IO_FRAME_SIZE];
    if (std::fread(frame, 1, sizeof frame, g_hIOFile) != sizeof frame) return;
    FrameReader r(frame);
    FrameFields(r, g_IO_MousePos, g_MouseX, g_MouseY);
    // The text must end inside its buffer whatever the file holds.
    IO_InputString[IO_STRING_MAX] = 0;
    // Events and views read the position of device 0, which the skipped update would have taken
    // from the window's; without it a played-back click lands where the pointer last was.
    g_MousePosX[0] = g_MouseX;
    g_MousePosY[0] = g_MouseY;
}

void CloseIOFile()
{
    if (g_hIOFile != nullptr) std::fclose(g_hIOFile);
    g_hIOFile = nullptr;
}

void OpenIOFile()
{
    // Does nothing unless a mode is set and a file name is given.
    if (!(g_IO_Record || g_IO_Playback) || g_pIO_RecordFileName == nullptr) return;
    CloseIOFile();
    const char* mode = "w+b";
    // Playback wins when both modes are set, and it turns recording off.
    if (g_IO_Playback) {
        g_IO_Record = false;
        mode = "rb";
    }
    g_hIOFile = std::fopen(g_pIO_RecordFileName, mode);
    // Unbuffered, in line with the per-frame flush in RecordIOFrame.
    if (g_hIOFile != nullptr) std::setvbuf(g_hIOFile, nullptr, _IONBF, 0);
}

}  // namespace

// ---- Life cycle ----

void IO_Init()
{
    std::memset(g_InputEvents, 0, sizeof g_InputEvents);
    IO_Clear();
    // Every key maps to itself until a script changes the map.
    for (int k = 0; k < IO_KEY_COUNT; ++k) IO_KeyMap[k] = k;
    // The file is opened after the state is cleared, so a raw playback starts from empty state.
    OpenIOFile();
    AllocateVirtualKeyTable();
    // Another game's objects may have other gesture events.
    ResetGestureUse();
}

void IO_Setup(IniFile* ini)
{
    // Defaults to 0 when there is no ini or the ini lacks the key.
    g_ClickOnTap = ini != nullptr ? ini->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0) : 0;
}

void IO_Quit()
{
    GamepadQuitM();
    CleanGestures();
    CloseIOFile();
    FreeVirtualKeyTable();
}

void IO_Start_Step()
{
    ++g_IOFrameCount;
    // Only the one-step flags are cleared; down flags and positions carry over to the next step.
    std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
    std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_WheelUp, 0, sizeof IO_WheelUp);
    std::memset(IO_WheelDown, 0, sizeof IO_WheelDown);
    // Raw-file playback replaces both the live update and cInputSink.
    if (g_IO_Playback) {
        PlaybackIOFrame();
    } else {
        IO_UpdateM();
        GamepadUpdateM();
        ProcessVirtualKeys();
        if (g_pInputSink != nullptr) {
            // The sink runs after the live update, so a recorded frame holds this step's input and
            // a played-back frame overwrites it.
            if (g_pInputSink->IsRecording()) g_pInputSink->RecordFrame();
            else if (g_pInputSink->IsPlaying()) g_pInputSink->PlaybackFrame();
        }
    }
    // Runs after either branch, so the raw file also captures state that cInputSink played back.
    if (g_IO_Record) RecordIOFrame();
}

void IO_UpdateM()
{
    g_MousePosX[0] = g_MouseX;
    g_MousePosY[0] = g_MouseY;
    IO_LastButton[0] = IO_CurrentButton[0];

    // Button edges come from consecutive updates, so a click inside one step leaves none.
    const int32_t bits = g_DoMouseButton;
    // Example: bits 0b101 after 0b001 give changed 0b100, so button 3 is pressed, and the current
    // button becomes the highest one held, 3.
    const int32_t changed = bits ^ g_DoMouseButton_Last;
    int current = 0;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        const bool held = (bits >> b) & 1;
        IO_ButtonDown[b] = held;
        if ((changed >> b) & 1) {
            if (held) IO_ButtonPressed[b] = true;
            else IO_ButtonReleased[b] = true;
        }
        if (held) current = b + 1;
    }
    IO_CurrentButton[0] = current;

    // Touch devices hold button 1 while their contact is down.
    for (int d = 1; d < IO_MOUSE_DEVICES; ++d) {
        const int slot = d * IO_MOUSE_BUTTONS;
        const bool held = g_TouchHeld[d];
        // A change from the stored down flag marks button 1 of that device as pressed or released.
        if (held != IO_ButtonDown[slot]) (held ? IO_ButtonPressed : IO_ButtonReleased)[slot] = true;
        IO_ButtonDown[slot] = held;
        IO_LastButton[d] = IO_CurrentButton[d];
        IO_CurrentButton[d] = held ? 1 : 0;
        g_MousePosX[d] = g_TouchX[d];
        g_MousePosY[d] = g_TouchY[d];
    }

    IO_WheelUp[0] = g_MouseWheelUp;
    // Up wins when both directions arrive in one step. The incoming flags are then reset, so each
    // wheel turn is reported once.
    IO_WheelDown[0] = g_MouseWheelDown && !g_MouseWheelUp;
    g_MouseWheelUp = false;
    g_MouseWheelDown = false;

    // Text and keys are copied over whole, replacing what the IO_ setters wrote; setters that must
    // last therefore also write the g_mac_ side.
    std::memcpy(IO_InputString, g_mac_IO_String, sizeof IO_InputString);
    IO_LastChar = g_mac_lastchar;
    g_DoMouseButton_Last = bits;
    IO_CurrentKey = g_mac_curkey;
    IO_LastKey = g_mac_lastkey;

    std::memcpy(IO_KeyDown, g_mac_keysDown, sizeof IO_KeyDown);
    std::memcpy(IO_KeyPressed, g_mac_keysDownEdge, sizeof IO_KeyPressed);
    std::memcpy(IO_KeyReleased, g_mac_keysUpEdge, sizeof IO_KeyReleased);
    // Cleared after the copy, so each key edge is reported for one step only.
    std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
    std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
}

void IO_Clear()
{
    // Only device 0's buttons are cleared.
    IO_String_Clear();
    IO_Key_Clear_All();
    IO_Button_Clear_All(0);
}

// ---- Keys ----

bool IO_Key_Down(int key)
{
    return KeyInRange(key) && IO_KeyDown[key];
}

bool IO_Key_Pressed(int key)
{
    return KeyInRange(key) && IO_KeyPressed[key];
}

bool IO_Key_Released(int key)
{
    return KeyInRange(key) && IO_KeyReleased[key];
}

void IO_Key_Clear(int key)
{
    if (!KeyInRange(key)) return;
    IO_KeyDown[key] = false;
    IO_KeyPressed[key] = false;
    IO_KeyReleased[key] = false;
}

void IO_Key_Clear_All()
{
    // Clears both the IO_ side and the incoming side, so the next IO_UpdateM does not bring the
    // old keys back.
    IO_LastKey = 0;
    IO_CurrentKey = 0;
    IO_LastChar = 0;
    ClearSpecialKeys();
    g_mac_lastkey = 0;
    g_mac_curkey = 0;
    ClearKeyArrays();
}

int IO_Key_Last_Get()
{
    return IO_LastKey;
}

int IO_Key_Current_Get()
{
    return IO_CurrentKey;
}

void IO_Key_Last_Set(int key)
{
    IO_LastKey = key;
    g_mac_lastkey = key;
    // Zeroing the incoming current key makes keyboard_key read 0 after the next update.
    g_mac_curkey = 0;
}

void IO_Key_Current_Set(int key)
{
    // Only the IO_ side is set, so the next IO_UpdateM replaces it with the incoming current key.
    if (KeyInRange(key)) IO_CurrentKey = key;
}

int IO_Char_Last_Get()
{
    return IO_LastChar;
}

void IO_Char_Last_Set(int ch)
{
    IO_LastChar = ch;
    g_mac_lastchar = ch;
}

// ---- Typed text ----

const char* IO_String_Get()
{
    char* out = g_IO_StringUtf8;
    // Converts each code point to UTF-8 into one static buffer, which the next call overwrites.
    for (int i = 0; i < IO_STRING_MAX && IO_InputString[i] != 0; ++i)
        out += utf8_set_char(out, static_cast<uint32_t>(IO_InputString[i]));
    *out = '\0';
    return g_IO_StringUtf8;
}

void IO_String_Set(const char* utf8)
{
    int n = 0;
    if (utf8 != nullptr) {
        const char* cursor = utf8;
        // At most IO_STRING_MAX characters are kept; the rest of the input is dropped.
        while (n < IO_STRING_MAX) {
            const uint32_t c = utf8_extract_char(&cursor);
            if (c == 0) break;
            IO_InputString[n++] = static_cast<int32_t>(c);
        }
    }
    IO_InputString[n] = 0;
    g_IO_String_Curr = n;
    // Copied to the incoming side so that the next update keeps the new text.
    std::memcpy(g_mac_IO_String, IO_InputString, sizeof IO_InputString);
}

void IO_String_Clear()
{
    g_IO_String_Curr = 0;
    IO_InputString[0] = 0;
    std::memcpy(g_mac_IO_String, IO_InputString, sizeof IO_InputString);
}

// ---- Mouse buttons and wheel ----

bool IO_Button_Down(int button, int device)
{
    const int slot = ButtonSlot(button, device);
    return slot >= 0 && IO_ButtonDown[slot];
}

bool IO_Button_Pressed(int button, int device)
{
    const int slot = ButtonSlot(button, device);
    return slot >= 0 && IO_ButtonPressed[slot];
}

bool IO_Button_Released(int button, int device)
{
    const int slot = ButtonSlot(button, device);
    return slot >= 0 && IO_ButtonReleased[slot];
}

void IO_Button_Clear(int button, int device)
{
    const int slot = ButtonSlot(button, device);
    if (slot < 0) return;
    IO_ButtonDown[slot] = false;
    IO_ButtonPressed[slot] = false;
    IO_ButtonReleased[slot] = false;
}

void IO_Button_Clear_All(int device)
{
    if (!DeviceInRange(device)) return;
    IO_LastButton[device] = 0;
    IO_CurrentButton[device] = 0;
    // Clears all three flags of every button of the device, along with the wheel flags and the
    // last and current button.
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_Button_Clear(b, device);
    IO_WheelUp[device] = false;
    IO_WheelDown[device] = false;
}

int IO_Button_Last_Get(int device)
{
    return DeviceInRange(device) ? IO_LastButton[device] : 0;
}

int IO_Button_Current_Get(int device)
{
    return DeviceInRange(device) ? IO_CurrentButton[device] : 0;
}

void IO_Button_Last_Set(int button, int device)
{
    // Stores only buttons 1..IO_MOUSE_BUTTONS on a valid device; 0 is refused as well.
    if (ButtonSlot(button, device) >= 0) IO_LastButton[device] = button;
}

void IO_Button_Current_Set(int button, int device)
{
    if (ButtonSlot(button, device) >= 0) IO_CurrentButton[device] = button;
}

bool IO_Wheel_Up(int device)
{
    return DeviceInRange(device) && IO_WheelUp[device];
}

bool IO_Wheel_Down(int device)
{
    return DeviceInRange(device) && IO_WheelDown[device];
}

// ---- Key map ----

int IO_Keymap_Get(int key)
{
    // Out-of-range keys map to themselves.
    return KeyInRange(key) ? IO_KeyMap[key] : key;
}

void IO_Keymap_Set(int key, int value)
{
    if (KeyInRange(key)) IO_KeyMap[key] = value;
}

void IO_Keymap_Clear()
{
    for (int k = 0; k < IO_KEY_COUNT; ++k) IO_KeyMap[k] = k;
}

// Exposed with C linkage for callers outside C++.
extern "C" int cIO_Keymap_Get(int key)
{
    return IO_Keymap_Get(key);
}

// ---- Mouse positions ----

int GetRawMouseX(int device)
{
    // An out-of-range device reads as 0.
    return DeviceInRange(device) ? g_MousePosX[device] : 0;
}

int GetRawMouseY(int device)
{
    return DeviceInRange(device) ? g_MousePosY[device] : 0;
}

void ConvertRawToGUI(float x, float y, float& outX, float& outY)
{
    const float* m = g_ScreenToGUITransform;
    // Example: with m[0] = 2, m[12] = 10 and the other terms as in the identity, x = 5 gives 20.
    // The third row and column are not used.
    outX = x * m[0] + y * m[4] + m[12];
    outY = x * m[1] + y * m[5] + m[13];
}
