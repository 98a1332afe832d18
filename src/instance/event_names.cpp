/*
 * Turns event type and subtype numbers into readable names, using switch statements and fixed
 * tables of subtype names. Composed names are written with snprintf into two static buffers, one
 * for events and one for keys, so a returned pointer holds only until the next call that writes
 * the same buffer. Because key names have their own buffer, Get_Event_Name can format a key name
 * into the event buffer without the two overlapping. Unknown inputs give fixed placeholder
 * strings.
 */
#include "instance/event_names.h"

#include <cstdio>
#include "instance/event_context.h"

namespace {
// Written by both Get_Event_Name and Get_Event_Name_Short, so a name from either is overwritten by
// the next composed name from either.
char g_EventNameBuffer[512];
char g_KeyNameBuffer[64];

// Returned for any key or table subtype that has no name, so KeyToStr and the table lookups never
// return null.
const char* const kUnknown = "<unknown>";

// Names of a contiguous range of subtypes; null entries are unnamed.
template <int N> const char* FromTable(const char* const (&table)[N], int index)
{
    // Out-of-range indices and gaps in a table both give the placeholder. N comes from the array
    // itself, so the bound grows with the table.
    if (index < 0 || index >= N || table[index] == nullptr) return kUnknown;
    return table[index];
}

const char* const kMouseNames[] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    nullptr, nullptr, nullptr, nullptr,
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
    nullptr, nullptr,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
    "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
    "Mouse Wheel Up", "Mouse Wheel Down",
};
// Fixes the table length, and with it the accepted mouse subtypes: 0 to 61.
static_assert(sizeof kMouseNames / sizeof kMouseNames[0] == 62);

const char* const kOtherNames[] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End",
    "No More Lives", "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4",
    "User Defined 5", "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9",
    "User Defined 10", "User Defined 11", "User Defined 12", "User Defined 13", "User Defined 14",
    "User Defined 15",
    nullptr, nullptr, nullptr, nullptr,
    "Close Button",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4",
    "Outside View 5", "Outside View 6", "Outside View 7",
    nullptr, nullptr,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7",
    "Animation Update",
};
// Other subtypes 0 to 58 are named; 59 falls outside the table.
static_assert(sizeof kOtherNames / sizeof kOtherNames[0] == 59);

const char* const kAsyncNames[] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr, nullptr, "Cloud", "Networking",
    "Steam", "Social", "Push", "Save-Load", "Audio Recording", "Audio Playback", "System Event",
    nullptr, nullptr, nullptr, nullptr, "Audio Playback Ended",
};
// Asynchronous subtypes 60 to 80 map onto indices 0 to 20.
static_assert(sizeof kAsyncNames / sizeof kAsyncNames[0] == 21);
}  // namespace

// Named special keys come first; codes in the remaining ranges get composed names, and anything
// else gets the placeholder.
const char* KeyToStr(int key)
{
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        // %c prints the code as its character, so 65 gives A-key.
        std::snprintf(g_KeyNameBuffer, sizeof g_KeyNameBuffer, "%c-key", key);
        return g_KeyNameBuffer;
    }
    if (key >= 96 && key <= 105) {
        // These codes count from zero: 100 gives Keypad-4.
        std::snprintf(g_KeyNameBuffer, sizeof g_KeyNameBuffer, "Keypad-%d", key - 96);
        return g_KeyNameBuffer;
    }
    if (key >= 112 && key <= 123) {
        // These codes count from one: 115 gives F4.
        std::snprintf(g_KeyNameBuffer, sizeof g_KeyNameBuffer, "F%d", key - 111);
        return g_KeyNameBuffer;
    }
    return kUnknown;
}

const char* MouseToStr(int subtype)
{
    return FromTable(kMouseNames, subtype);
}

const char* OtherToStr(int subtype)
{
    return FromTable(kOtherNames, subtype);
}

const char* WebToStr(int subtype)
{
    // Subtracting 60 maps subtype 62 to index 2, HTTP; subtypes below 60 go negative and give the
    // placeholder.
    return FromTable(kAsyncNames, subtype - 60);
}

// Fixed names are returned as literals; alarm, step, collision, key, mouse and Other names are
// composed into the event buffer. Types without a case, such as 12 and 13, give <Unknown Event>.
const char* Get_Event_Name(int type, int number)
{
    char* out = g_EventNameBuffer;
    const size_t size = sizeof g_EventNameBuffer;
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", number); return out;
    case 3: std::snprintf(out, size, " Step Event%d", number); return out;
    case 4: std::snprintf(out, size, "Collision Event with %s", Object_Name(number)); return out;
    case 5: std::snprintf(out, size, "Keyboard Event for %s Key", KeyToStr(number)); return out;
    case 6: std::snprintf(out, size, "Mouse Event for %s", MouseToStr(number)); return out;
    case 7:
        // 59 and below count as Other subtypes and anything above as asynchronous: 62 gives "Async
        // Event: HTTP", and negative numbers reach the Other table's placeholder.
        if (number <= 59) std::snprintf(out, size, "Other Event: %s", OtherToStr(number));
        else std::snprintf(out, size, "Async Event: %s", WebToStr(number));
        return out;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, size, "Key Press Event for %s Key", KeyToStr(number)); return out;
    case 10: std::snprintf(out, size, "Key Release Event for %s Key", KeyToStr(number)); return out;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
}

// Returns table entries, key names and literals directly where it can, so only alarm,
// asynchronous, key press and key release names use the shared buffer.
const char* Get_Event_Name_Short(int type, int number)
{
    char* out = g_EventNameBuffer;
    const size_t size = sizeof g_EventNameBuffer;
    switch (type) {
    case 0: return "Create";
    case 1: return "Destroy";
    case 2: std::snprintf(out, size, "Alarm %d", number); return out;
    // Subtypes 1 and 2 are the begin and end steps; every other subtype, 0 included, is Step.
    case 3: return number == 1 ? "BeginStep" : number == 2 ? "EndStep" : "Step";
    // Object_Name's pointer is returned as is, not placed in the buffer.
    case 4: return Object_Name(number);
    case 5: return KeyToStr(number);
    case 6: return MouseToStr(number);
    case 7:
        if (number <= 59) return OtherToStr(number);
        std::snprintf(out, size, "Async Event: %s", WebToStr(number));
        return out;
    case 8: return "Draw";
    case 9: std::snprintf(out, size, "press %s", KeyToStr(number)); return out;
    case 10: std::snprintf(out, size, "release %s", KeyToStr(number)); return out;
    case 14: return "PreCreate";
    default: return "<Unknown Event>";
    }
}
