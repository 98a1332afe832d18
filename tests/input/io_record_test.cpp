// The older frame-by-frame input file: recording, playback and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "input/input_fixture.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"

using inputtest::InputTest;

namespace {

// The runner state a frame carries.
struct Snapshot {
    // The text is IO_STRING_MAX + 1 ints with its ending zero, the wheel is device 0's, and the
    // mouse is the platform copy, which playback must write for frames to compare equal.
    int lastChar, lastKey, currentKey;
    std::vector<int32_t> text;
    std::vector<bool> keys, buttons;
    std::vector<int32_t> lastButton, currentButton;
    bool wheelUp, wheelDown;
    int mouseX, mouseY;

    static Snapshot Take()
    {
        Snapshot s;
        s.lastChar = IO_LastChar;
        s.lastKey = IO_LastKey;
        s.currentKey = IO_CurrentKey;
        s.text.assign(IO_InputString, IO_InputString + IO_STRING_MAX + 1);
        for (int k = 0; k < IO_KEY_COUNT; ++k) {
            s.keys.push_back(IO_KeyDown[k]);
            s.keys.push_back(IO_KeyPressed[k]);
            s.keys.push_back(IO_KeyReleased[k]);
        }
        for (int i = 0; i < IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS; ++i) {
            s.buttons.push_back(IO_ButtonDown[i]);
            s.buttons.push_back(IO_ButtonPressed[i]);
            s.buttons.push_back(IO_ButtonReleased[i]);
        }
        s.lastButton.assign(IO_LastButton, IO_LastButton + IO_MOUSE_DEVICES);
        s.currentButton.assign(IO_CurrentButton, IO_CurrentButton + IO_MOUSE_DEVICES);
        s.wheelUp = IO_WheelUp[0];
        s.wheelDown = IO_WheelDown[0];
        s.mouseX = g_MouseX;
        s.mouseY = g_MouseY;
        return s;
    }
    bool operator==(const Snapshot&) const = default;
};

class InputFile : public InputTest {
protected:
    // The file name duplicated by UseFile is freed after IO_Quit.
    void TearDown() override
    {
        InputTest::TearDown();
        MemoryManager::Free(g_pIO_RecordFileName);
        g_pIO_RecordFileName = nullptr;
    }

    void UseFile(const std::string& path, bool record, bool playback)
    {
        // IO_Init reads the name and both flags, so it reruns after each change; with both flags
        // set it turns recording off.
        MemoryManager::Free(g_pIO_RecordFileName);
        g_pIO_RecordFileName = vx_strdup(path.c_str());
        g_IO_Record = record;
        g_IO_Playback = playback;
        IO_Init();
    }

    // Three steps of varied input; the state after each.
    std::vector<Snapshot> RecordSteps()
    {
        // Step 1: key 65, button 1, mouse (300, 40), last char 'a', text "a" plus an emoji. Step
        // 2: key 65 up, button 3, wheel up, x -5. Step 3: button 1 up, key 255 down.
        std::vector<Snapshot> states;
        FakeKeyDown(65);
        Hold(1, true);
        g_MouseX = 300;
        g_MouseY = 40;
        g_mac_lastchar = 'a';
        g_mac_IO_String[0] = 'a';
        g_mac_IO_String[1] = 0x1F600;
        g_mac_IO_String[2] = 0;
        IO_Start_Step();
        states.push_back(Snapshot::Take());
        FakeKeyUp(65);
        Hold(3, true);
        g_MouseWheelUp = true;
        g_MouseX = -5;
        IO_Start_Step();
        states.push_back(Snapshot::Take());
        Hold(1, false);
        FakeKeyDown(255);
        IO_Start_Step();
        states.push_back(Snapshot::Take());
        return states;
    }

    // Records the three steps into the file and closes it.
    std::vector<Snapshot> RecordFile()
    {
        UseFile(path_, true, false);
        std::vector<Snapshot> states = RecordSteps();
        IO_Quit();
        return states;
    }

    testsupport::TempDir dir_;
    const std::string path_ = dir_.Path() + "/input.rec";
};

TEST_F(InputFile, RecordedStepsPlayBackOverTheRunnerState)
{
    const std::vector<Snapshot> recorded = RecordFile();
    // No header: exactly three frames of IO_FRAME_SIZE bytes.
    ASSERT_EQ(testsupport::ReadText(path_).size(), 3u * IO_FRAME_SIZE);

    Reset();
    UseFile(path_, false, true);
    // The platform's own input is not looked at during playback.
    FakeKeyDown(20);
    g_MouseWheelDown = true;
    for (size_t i = 0; i < recorded.size(); ++i) {
        IO_Start_Step();
        EXPECT_TRUE(Snapshot::Take() == recorded[i]) << "frame " << i;
    }
    EXPECT_FALSE(IO_Key_Down(20));

    // At the end of the file the state stays as last read, with the edges cleared.
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(255));
    EXPECT_FALSE(IO_Key_Pressed(255));
    EXPECT_TRUE(IO_Button_Down(3, 0));
    EXPECT_FALSE(IO_Button_Released(1, 0));
}

// The layout as an outside reader sees it: little-endian fields at fixed offsets.
TEST_F(InputFile, FramesHaveTheFixedLittleEndianLayout)
{
    RecordFile();
    // Skipping 5146 bytes, one frame, leaves the second step: last char, 1025 text ints, two keys,
    // 256-byte down, released and pressed arrays, ten last and ten current buttons, 50-byte button
    // arrays, ten wheel bytes each, a position pair and the mouse, ending at 5146.
    const std::string fields = testsupport::Python(R"(
import struct, sys
data = open(sys.stdin.readline().strip(), 'rb').read()
f = data[5146:]
last_char, = struct.unpack_from('<i', f, 0)
text = struct.unpack_from('<1025i', f, 4)
last_key, cur_key = struct.unpack_from('<2i', f, 4104)
key_down, key_released, key_pressed = f[4112:4368], f[4368:4624], f[4624:4880]
last_button = struct.unpack_from('<10i', f, 4880)
cur_button = struct.unpack_from('<10i', f, 4920)
button_down, button_released, button_pressed = f[4960:5010], f[5010:5060], f[5060:5110]
wheel_up, wheel_down = f[5110:5120], f[5120:5130]
pos = struct.unpack_from('<2i', f, 5130)
mx, my = struct.unpack_from('<2i', f, 5138)
print(last_char, hex(text[1]), last_key, cur_key, key_down[65], key_released[65], key_pressed[65],
      last_button[0], cur_button[0], button_down[0], button_down[2], button_pressed[2], wheel_up[0],
      wheel_down[0], pos, mx, my)
)", path_ + "\n");
    // 97 is 'a', the emoji is text[1], key 65 is released yet still last and current, buttons 1
    // and 3 are held with 3 pressed, the wheel is up, the position pair is (0, 0) and the mouse
    // (-5, 40).
    EXPECT_EQ(fields, "97 0x1f600 65 65 0 1 0 1 3 1 1 1 1 0 (0, 0) -5 40\n");
}

TEST_F(InputFile, TruncatedFrameIsNotApplied)
{
    const std::vector<Snapshot> recorded = RecordFile();
    std::string bytes = testsupport::ReadText(path_);
    bytes.resize(IO_FRAME_SIZE + 100);
    testsupport::WriteText(path_, bytes);

    Reset();
    UseFile(path_, false, true);
    IO_Start_Step();
    ASSERT_TRUE(Snapshot::Take() == recorded[0]);
    IO_Start_Step();
    // The partial second frame is not applied: frame 0's key stays held without its edge and
    // button 3 never arrives.
    EXPECT_TRUE(IO_Key_Down(65)) << "the held state of frame 0 stays";
    EXPECT_FALSE(IO_Key_Pressed(65));
    EXPECT_FALSE(IO_Button_Down(3, 0));
}

TEST_F(InputFile, PlaybackWinsOverRecording)
{
    RecordFile();
    // With both flags IO_Init keeps playback only and the file keeps its three frames.
    UseFile(path_, true, true);
    EXPECT_FALSE(g_IO_Record);
    EXPECT_TRUE(g_IO_Playback);
    IO_Start_Step();
    EXPECT_EQ(testsupport::ReadText(path_).size(), 3u * IO_FRAME_SIZE) << "nothing written";
}

TEST_F(InputFile, MissingFileLeavesTheFlagsAndReadsNothing)
{
    // A missing directory means no file; the flags stay, playback still hides the live key, and
    // recording falls back to the live update.
    UseFile(dir_.Path() + "/absent/input.rec", false, true);
    EXPECT_TRUE(g_IO_Playback);
    FakeKeyDown(65);
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Down(65));

    UseFile(dir_.Path() + "/absent/input.rec", true, false);
    EXPECT_TRUE(g_IO_Record);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(65)) << "recording without a file still updates";
}

}  // namespace
