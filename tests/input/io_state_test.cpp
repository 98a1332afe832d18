// The per-step input state: edges, buttons, wheel, typed text, key map and clearing.
#include <gtest/gtest.h>

#include <string>
#include "buffer/ini_file.h"
#include "input/input_fixture.h"
#include "support/temp_dirs.h"

using inputtest::InputTest;

namespace {

// Down and up before one step set both edges with nothing held and 65 as last key; the next step
// clears the edges.
TEST_F(InputTest, KeyTappedBetweenStepsIsPressedAndReleasedButNotHeld)
{
    FakeKeyDown(65);
    FakeKeyUp(65);
    EXPECT_FALSE(IO_Key_Pressed(65)) << "nothing shows before the step";
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Pressed(65));
    EXPECT_TRUE(IO_Key_Released(65));
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_EQ(IO_Key_Last_Get(), 65);
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Pressed(65)) << "edges hold for one step";
    EXPECT_FALSE(IO_Key_Released(65));
}

TEST_F(InputTest, HeldKeyStaysHeldWithoutNewEdges)
{
    // Holding across steps keeps the key down, and only the first of those steps has the pressed
    // edge.
    FakeKeyDown(40);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(40));
    EXPECT_TRUE(IO_Key_Pressed(40));
    EXPECT_EQ(IO_Key_Current_Get(), 40);
    FakeKeyDown(40);  // a repeat
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(40));
    EXPECT_FALSE(IO_Key_Pressed(40));
    FakeKeyUp(40);
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Down(40));
    EXPECT_TRUE(IO_Key_Released(40));
}

TEST_F(InputTest, MouseEdgesComeFromConsecutiveSteps)
{
    // Buttons are sampled held or not at each step, with no edge arrays as keys have, so a press
    // and release between steps leaves nothing.
    Hold(1, true);
    Hold(1, false);
    IO_Start_Step();
    EXPECT_FALSE(IO_Button_Pressed(1, 0)) << "a click inside one step leaves no edge";
    EXPECT_FALSE(IO_Button_Released(1, 0));
    EXPECT_FALSE(IO_Button_Down(1, 0));

    Hold(1, true);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Button_Down(1, 0));
    EXPECT_EQ(IO_Button_Current_Get(0), 1);
    Hold(1, false);
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_FALSE(IO_Button_Down(1, 0));
    EXPECT_EQ(IO_Button_Current_Get(0), 0);
    EXPECT_EQ(IO_Button_Last_Get(0), 1) << "last takes the button current before this step";
}

TEST_F(InputTest, CurrentButtonIsTheHighestHeld)
{
    // With buttons 1 and 3 held the current button is 3 and 2 stays unheld.
    Hold(1, true);
    Hold(3, true);
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Current_Get(0), 3);
    EXPECT_TRUE(IO_Button_Down(1, 0));
    EXPECT_TRUE(IO_Button_Down(3, 0));
    EXPECT_FALSE(IO_Button_Down(2, 0));
}

TEST_F(InputTest, WheelUpWinsAndLastsOneStep)
{
    // With both platform flags set only up is reported, and the step consumes them, so each lasts
    // one step.
    g_MouseWheelUp = g_MouseWheelDown = true;
    IO_Start_Step();
    EXPECT_TRUE(IO_Wheel_Up(0));
    EXPECT_FALSE(IO_Wheel_Down(0));
    EXPECT_FALSE(g_MouseWheelUp || g_MouseWheelDown) << "the update takes the platform flags";
    g_MouseWheelDown = true;
    IO_Start_Step();
    EXPECT_FALSE(IO_Wheel_Up(0));
    EXPECT_TRUE(IO_Wheel_Down(0));
    IO_Start_Step();
    EXPECT_FALSE(IO_Wheel_Down(0));
}

TEST_F(InputTest, ClearWhileKeyAndButtonHeldGivesHeldWithoutPressedAtTheNextStep)
{
    FakeKeyDown(65);
    Hold(2, true);
    IO_Start_Step();
    ASSERT_TRUE(IO_Key_Pressed(65));
    ASSERT_TRUE(IO_Button_Pressed(2, 0));
    // IO_Clear drops the held state and current key; the platform still holds both, so the next
    // step shows them held again with no pressed edge.
    IO_Clear();
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Button_Down(2, 0));
    EXPECT_EQ(IO_Key_Current_Get(), 0);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(65));
    EXPECT_TRUE(IO_Button_Down(2, 0));
    EXPECT_FALSE(IO_Button_Pressed(2, 0));
    EXPECT_EQ(IO_Key_Current_Get(), 0) << "the platform's current key was cleared too";
}

TEST_F(InputTest, OutOfRangeIndicesReadFalseAndWriteNothing)
{
    FakeKeyDown(1);
    Hold(5, true);
    IO_Start_Step();
    // Keys -1, 256 and 1 << 20, buttons 0, 6 and -1, and devices -1 and 10 are out of range: reads
    // give false or 0, and writes leave key 1, button 5 and both current values as they were.
    for (int key : {-1, 256, 1 << 20}) {
        EXPECT_FALSE(IO_Key_Down(key)) << key;
        IO_Key_Clear(key);
    }
    for (auto [button, device] : {std::pair{0, 0}, {6, 0}, {-1, 0}, {1, -1}, {1, 10}}) {
        EXPECT_FALSE(IO_Button_Down(button, device)) << button << "," << device;
        IO_Button_Clear(button, device);
        IO_Button_Current_Set(button, device);
    }
    EXPECT_FALSE(IO_Wheel_Up(10));
    EXPECT_EQ(IO_Button_Current_Get(10), 0);
    IO_Button_Clear_All(10);
    IO_Key_Current_Set(256);
    EXPECT_TRUE(IO_Key_Down(1));
    EXPECT_TRUE(IO_Button_Down(5, 0));
    EXPECT_EQ(IO_Button_Current_Get(0), 5);
    EXPECT_EQ(IO_Key_Current_Get(), 1);
}

TEST_F(InputTest, KeyMapDeliversPhysicalKeysAsMappedAndPassesOthersThrough)
{
    // Unmapped and out-of-range keys map to themselves, and a set outside the range is dropped.
    EXPECT_EQ(IO_Keymap_Get(300), 300);
    EXPECT_EQ(IO_Keymap_Get(-1), -1);
    EXPECT_EQ(IO_Keymap_Get(65), 65);
    IO_Keymap_Set(65, 66);
    IO_Keymap_Set(300, 1);  // ignored
    EXPECT_EQ(cIO_Keymap_Get(65), 66);
    EXPECT_EQ(IO_Keymap_Get(300), 300);
    // The physical key 65 arrives as 66 in every view: held, pressed and current.
    FakeKeyDown(65);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(66));
    EXPECT_TRUE(IO_Key_Pressed(66));
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_EQ(IO_Key_Current_Get(), 66);
    IO_Keymap_Clear();
    EXPECT_EQ(IO_Keymap_Get(65), 65);

    // A key mapped outside the state's range is still the current key but marks nothing.
    IO_Keymap_Set(70, 1000);
    FakeKeyDown(70);
    FakeKeyUp(70);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Current_Get(), 1000);
    EXPECT_FALSE(IO_Key_Pressed(70));
}

TEST_F(InputTest, RawMousePositionsAndGuiConversion)
{
    g_MouseX = 120;
    g_MouseY = -7;
    IO_Start_Step();
    // Device 0 has the raw position; devices out of range read 0.
    EXPECT_EQ(GetRawMouseX(0), 120);
    EXPECT_EQ(GetRawMouseY(0), -7);
    EXPECT_EQ(GetRawMouseX(10), 0);
    EXPECT_EQ(GetRawMouseY(-1), 0);

    float gx = 0, gy = 0;
    ConvertRawToGUI(120.0f, -7.0f, gx, gy);
    EXPECT_EQ(gx, 120.0f);
    EXPECT_EQ(gy, -7.0f);
    // Row vectors: M10 carries y into x, M30/M31 translate.
    g_ScreenToGUITransform[0] = 0.5f;
    g_ScreenToGUITransform[4] = 1.0f;
    g_ScreenToGUITransform[5] = 2.0f;
    g_ScreenToGUITransform[12] = 10.0f;
    g_ScreenToGUITransform[13] = -3.0f;
    // Worked through: gx = 120 × 0.5 + (-7) × 1 + 10 = 63 and gy = 120 × 0 + (-7) × 2 - 3 = -17,
    // with indices 4, 5, 12 and 13 as M10, M11, M30 and M31.
    ConvertRawToGUI(120.0f, -7.0f, gx, gy);
    EXPECT_EQ(gx, 120.0f * 0.5f - 7.0f + 10.0f);
    EXPECT_EQ(gy, -14.0f - 3.0f);
}

TEST_F(InputTest, LastKeyAndCharacterSettersReachThePlatformCopies)
{
    FakeKeyDown(50);
    // The setters write the platform copies too, so the step keeps 77 and the character, and the
    // held key 50 does not become current.
    IO_Key_Last_Set(77);
    IO_Char_Last_Set(0x263A);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Last_Get(), 77);
    EXPECT_EQ(IO_Key_Current_Get(), 0) << "setting the last key ends the current one";
    EXPECT_EQ(IO_Char_Last_Get(), 0x263A);
}

// The text as an outside encoder writes it: 2000 code points through all four UTF-8 lengths.
constexpr const char* kTextProgram = R"(
import sys
cps = [0x41 + i % 26 if i % 4 == 0 else 0xE9 if i % 4 == 1 else 0x20AC if i % 4 == 2 else 0x1F600 + i % 50
       for i in range(2000)]
text = ''.join(map(chr, cps))
sys.stdout.buffer.write(text.encode('utf-8') + b'\n' + text[:1024].encode('utf-8'))
)";

TEST_F(InputTest, TypedTextKeepsTheFirst1024CharactersAndRoundTripsUtf8)
{
    // Python writes the 2000 code points as UTF-8, a newline, then the first 1024; no newline
    // means python3 did not run.
    const std::string out = testsupport::Python(kTextProgram, "");
    const size_t split = out.find('\n');
    ASSERT_NE(split, std::string::npos) << "python3 is needed";
    const std::string full = out.substr(0, split), kept = out.substr(split + 1);

    // Setting keeps 1024 code points with a zero at index 1024; i = 3 takes the emoji branch,
    // 0x1F600 + 3 % 50.
    IO_String_Set(full.c_str());
    EXPECT_EQ(g_IO_String_Curr, 1024);
    EXPECT_EQ(IO_InputString[1024], 0);
    EXPECT_EQ(IO_InputString[3], 0x1F600 + 3);
    EXPECT_EQ(std::string(IO_String_Get()), kept);
    // The platform copy holds the same text, so the next step keeps it.
    IO_Start_Step();
    EXPECT_EQ(std::string(IO_String_Get()), kept);

    // And what we write decodes strictly in the outside decoder.
    const std::string decoded = testsupport::Python(
        "import sys\nt = sys.stdin.buffer.read().decode('utf-8', 'strict')\nprint(len(t), hex(ord(t[1023])))\n",
        IO_String_Get());
    // t[1023] is i = 1023: 1023 % 4 = 3, and 0x1F600 + 1023 % 50 = 0x1F617.
    EXPECT_EQ(decoded, "1024 0x1f617\n");

    // A null pointer and an empty string both leave empty text and a zero length.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        IO_String_Set("abc");
        IO_String_Set(empty);
        EXPECT_STREQ(IO_String_Get(), "");
        EXPECT_EQ(g_IO_String_Curr, 0);
    }
}

TEST_F(InputTest, InitReadsClickOnTapFromTheIni)
{
    IniFile ini;
    ini.SetText("[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n");
    // CLICK_ON_TAP is read from [IPAD_OPTIONS]; an ini without it gives 0 again, not the earlier
    // 1.
    IO_Setup(&ini);
    EXPECT_EQ(g_ClickOnTap, 1);
    IniFile empty;
    empty.SetText("");
    IO_Setup(&empty);
    EXPECT_EQ(g_ClickOnTap, 0);
}

}  // namespace
