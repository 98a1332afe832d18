// The built-in variables over the input state: keyboard_string, keyboard_lastchar and the key
// and button numbers.
#include <gtest/gtest.h>

#include <string>
#include "input/input_fixture.h"
#include "script/builtin_variables.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

using inputtest::InputTest;

namespace {

class InputVariables : public InputTest {
protected:
    // Script errors are made to throw, and the built-in table is filled only while builtin_numb is
    // still 0.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        InputTest::SetUp();
    }

    // A name not found fails the test but its negative id is still returned.
    static int Id(const char* name)
    {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    static VXRValue Get(const char* name)
    {
        VXRValue out;
        SetUndefined(&out);
        // Reads with no instance and no array index into a value that starts undefined.
        Variable_GetBuiltIn_Direct(nullptr, Id(name), ARRAY_INDEX_NO_INDEX, &out);
        return out;
    }
    static std::string Text(const char* name)
    {
        const VXRValue v = Get(name);
        EXPECT_EQ(KIND_RValue(&v), VALUE_STRING) << name;
        return StringText(&v) ? StringText(&v) : "";
    }
    static double Num(const char* name)
    {
        const VXRValue v = Get(name);
        EXPECT_EQ(KIND_RValue(&v), VALUE_REAL) << name;
        return v.val;
    }
    static void Set(const char* name, VXRValue value) { Variable_SetBuiltIn_Direct(nullptr, Id(name), ARRAY_INDEX_NO_INDEX, &value); }
};

TEST_F(InputVariables, KeyboardStringTakesStringsAndEmptiesOnAnythingElse)
{
    // Multi-byte UTF-8 survives a set and a step, and a number empties the string rather than
    // being converted.
    Set("keyboard_string", VXRValue("h\xC3\xA9llo \xF0\x9F\x98\x80"));
    EXPECT_EQ(Text("keyboard_string"), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    IO_Start_Step();
    EXPECT_EQ(Text("keyboard_string"), "h\xC3\xA9llo \xF0\x9F\x98\x80") << "kept by the platform copy";
    Set("keyboard_string", VXRValue(5.0));
    EXPECT_EQ(Text("keyboard_string"), "");
}

TEST_F(InputVariables, LastCharReadsAsOneCharacterAndIgnoresEmptyStrings)
{
    // The euro sign reads back as its three UTF-8 bytes; an empty string and a number change
    // nothing, and a longer string keeps only its first character.
    IO_Char_Last_Set(0x20AC);
    EXPECT_EQ(Text("keyboard_lastchar"), "\xE2\x82\xAC");
    Set("keyboard_lastchar", VXRValue(""));
    Set("keyboard_lastchar", VXRValue(7.0));
    EXPECT_EQ(IO_Char_Last_Get(), 0x20AC);
    Set("keyboard_lastchar", VXRValue("bc"));
    EXPECT_EQ(IO_Char_Last_Get(), 'b');
}

TEST_F(InputVariables, ButtonAndKeyNumbersAreRoundedAndRangeChecked)
{
    Hold(1, true);
    Hold(3, true);
    IO_Start_Step();
    EXPECT_EQ(Num("mouse_button"), 3);
    // mouse_button starts as the highest held button, 3; later 2.4 rounds to 2 and
    // mouse_lastbutton takes 5.
    Set("mouse_button", VXRValue(0.0));
    EXPECT_EQ(Num("mouse_button"), 3) << "0 is no button and is refused";
    Set("mouse_button", VXRValue(2.4));
    EXPECT_EQ(Num("mouse_button"), 2);
    Set("mouse_lastbutton", VXRValue(5.0));
    EXPECT_EQ(Num("mouse_lastbutton"), 5);

    // keyboard_key 300 is out of range and reads 0, while keyboard_lastkey is unchecked and 1e30
    // converts to INT32_MIN.
    Set("keyboard_key", VXRValue(300.0));
    EXPECT_EQ(Num("keyboard_key"), 0);
    Set("keyboard_key", VXRValue(65.0));
    EXPECT_EQ(Num("keyboard_key"), 65);
    Set("keyboard_lastkey", VXRValue(500.0));
    EXPECT_EQ(Num("keyboard_lastkey"), 500) << "the last key has no range";
    Set("keyboard_lastkey", VXRValue(1e30));
    EXPECT_EQ(Num("keyboard_lastkey"), INT32_MIN);
}

}  // namespace
