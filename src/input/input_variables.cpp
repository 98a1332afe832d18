/*
 * Binds the script variables for mouse buttons, keys, the last character and the typed text to
 * getters and setters over io_main's state. VX_INPUT_NUMBER generates the four numeric getter and
 * setter pairs. The character and string pairs convert between UTF-8 strings and the code points
 * io_main stores. InitInputVariables registers each pair under its script name.
 */
#include "input/input_variables.h"

#include "input/io_main.h"
#include "script/builtin_variable_rows.h"
#include "value/utf8.h"

namespace {

using namespace BuiltinRow;

// The input variables read and write mouse device 0; the accessors refuse values out of range.
#define VX_INPUT_NUMBER(getter, setter, get, set)                       \
    bool getter(CInstance*, int, RValue* out)                           \
    {                                                                   \
        SetReal(out, get);                                              \
        return true;                                                    \
    }                                                                   \
    bool setter(CInstance*, int, RValue* value)                         \
    {                                                                   \
        const int n = Truncated(Rounded(NumberOf(value)));              \
        set;                                                            \
        return true;                                                    \
    }

// Each setter rounds the value and truncates it to an int before the io_main setter checks its
// range, so setting mouse_button to 2.6 stores 3.
VX_INPUT_NUMBER(GV_MouseButton, SV_MouseButton, IO_Button_Current_Get(0), IO_Button_Current_Set(n, 0))
VX_INPUT_NUMBER(GV_MouseLastButton, SV_MouseLastButton, IO_Button_Last_Get(0), IO_Button_Last_Set(n, 0))
VX_INPUT_NUMBER(GV_KeyboardKey, SV_KeyboardKey, IO_Key_Current_Get(), IO_Key_Current_Set(n))
VX_INPUT_NUMBER(GV_KeyboardLastKey, SV_KeyboardLastKey, IO_Key_Last_Get(), IO_Key_Last_Set(n))

bool GV_KeyboardLastChar(CInstance*, int, RValue* out)
{
    // Five bytes hold one UTF-8 character of up to four bytes; zero-filling leaves the terminator
    // in place.
    char text[5] = {};
    utf8_set_char(text, static_cast<uint32_t>(IO_Char_Last_Get()));
    VXCreateString(out, text);
    return true;
}

// The first character of a non-empty string; anything else is ignored.
bool SV_KeyboardLastChar(CInstance*, int, RValue* value)
{
    if (KIND_RValue(value) != VALUE_STRING) return true;
    const char* text = StringText(value);
    // Only the first code point is used; the rest of the string is ignored.
    if (text != nullptr && text[0] != '\0') IO_Char_Last_Set(static_cast<int>(utf8_get_char(text)));
    return true;
}

bool GV_KeyboardString(CInstance*, int, RValue* out)
{
    VXCreateString(out, IO_String_Get());
    return true;
}

// A string replaces the typed text; any other value empties it.
bool SV_KeyboardString(CInstance*, int, RValue* value)
{
    // Passing null makes IO_String_Set store an empty text.
    IO_String_Set(KIND_RValue(value) == VALUE_STRING ? StringText(value) : nullptr);
    return true;
}

}  // namespace

void InitInputVariables()
{
    Variable_BuiltIn_Add("mouse_button", GV_MouseButton, SV_MouseButton, true);
    Variable_BuiltIn_Add("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton, true);
    Variable_BuiltIn_Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey, true);
    Variable_BuiltIn_Add("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey, true);
    Variable_BuiltIn_Add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar, true);
    Variable_BuiltIn_Add("keyboard_string", GV_KeyboardString, SV_KeyboardString, true);
}
