// The device and service built-ins: hashes and base64 checked against the system's own tools,
// files from the save area and the bundle, the GUI layer's size, per-device positions, and the
// services this platform answers with fixed results.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/device_builtins.h"
#include "draw/surface.h"
#include "input/input_builtins.h"
#include "platform/display.h"
#include "platform/system_info.h"
#include "room/room_draw.h"
#include "room/window_views.h"
#include "support/temp_dirs.h"
#include "value/gc_thread.h"

using namespace builtintest::names;
using builtintest::CallArgs;
using testsupport::RunCommand;

namespace {

// The first word a coreutils tool prints over the bytes (written to a file of the test's own).
std::string ToolOver(const std::string& tool, const std::string& bytes)
{
    // The bytes go into a file in a private temporary directory, so the tool reads exactly them
    // and not a shell-quoted copy.
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/input";
    testsupport::WriteText(path, bytes);
    // The path is wrapped in single quotes so the shell passes it to the tool as one word.
    std::string out = RunCommand(tool + " '" + path + "'");
    // md5sum and sha1sum print the hash followed by the file name, so only the text before the
    // first space or newline is kept.
    return out.substr(0, out.find_first_of(" \n"));
}

TEST(Hashes, TextHashesMatchTheSystemTools)
{
    // The samples cover an empty string, plain ASCII, two- and three-byte UTF-8 characters, and a
    // long input of 3000 bytes.
    const std::string samples[] = {"", "abc", "The quick brown fox", "caf\xC3\xA9 \xE2\x82\xAC", std::string(3000, 'z')};
    for (const std::string& s : samples) {
        // The Utf8 forms must hash the string's bytes exactly as given, matching the tool run over
        // the same bytes.
        EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5Utf8, {s.c_str()})), ToolOver("md5sum", s)) << s;
        EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1Utf8, {s.c_str()})), ToolOver("sha1sum", s)) << s;
    }
    // 16-bit little-endian units: "abc" is 61 00 62 00 63 00.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5Unicode, {"abc"})), ToolOver("md5sum", std::string("a\0b\0c\0", 6)));
    // The same 16-bit layout is checked against sha1sum.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1Unicode, {"abc"})), ToolOver("sha1sum", std::string("a\0b\0c\0", 6)));
    // U+1F600: its low 16 bits, then its bits above 16 (00 F6 01 00), not the pair D83D DE00.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5Unicode, {"\xF0\x9F\x98\x80"})),
              ToolOver("md5sum", std::string("\x00\xF6\x01\x00", 4)));
    // The negative check rules out hashing the code point as a UTF-16 surrogate pair.
    EXPECT_NE(Text(CallArgs(F_Vexlo_MD5Unicode, {"\xF0\x9F\x98\x80"})),
              ToolOver("md5sum", std::string("\x3D\xD8\x00\xDE", 4)));
    // U+00E9 becomes the single 16-bit unit E9 00, not its two UTF-8 bytes.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1Unicode, {"\xC3\xA9"})), ToolOver("sha1sum", std::string("\xE9\x00", 2)));
}

// A bare file name must be found both in the save area and in the bundle, and a name found in
// neither hashes to the empty string.
TEST(Hashes, FilesFromTheSaveAreaAndTheBundleMatchTheSystemTools)
{
    testsupport::SandboxedSaveArea area;
    std::filesystem::create_directories(area.SaveArea());
    std::filesystem::create_directories(area.Bundle());
    std::string saved;
    for (int i = 0; i < 5000; ++i) saved += static_cast<char>(i * 7);  // more than two 2048-byte pieces
    // Byte i is (i * 7) truncated to char, so the file holds a mix of byte values and not just
    // text.
    testsupport::WriteText(area.SaveArea() + "/saved.bin", saved);
    testsupport::WriteText(area.Bundle() + "/included.txt", "from the bundle\n");
    EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5File, {"saved.bin"})), ToolOver("md5sum", saved));
    EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1File, {"saved.bin"})), ToolOver("sha1sum", saved));
    EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5File, {"included.txt"})), ToolOver("md5sum", "from the bundle\n"));
    EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1File, {"included.txt"})), ToolOver("sha1sum", "from the bundle\n"));
    // A file that exists nowhere gives an empty string rather than raising an error.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_MD5File, {"missing.bin"})), "");
    EXPECT_EQ(Text(CallArgs(F_Vexlo_SHA1File, {"missing.bin"})), "");
}

TEST(Base64, MatchesCoreutilsAndStopsAtPadding)
{
    // The lengths 0 to 4 cover all three padding cases: "f" ends in two "=", "fo" in one, and
    // "foo" in none.
    for (const std::string s : {"", "f", "fo", "foo", "foob", "hello, world!", "caf\xC3\xA9"}) {
        const std::string ours = Text(CallArgs(F_Vexlo_Base64Encode, {s.c_str()}));
        // printf %s writes the sample without a newline, and -w0 keeps base64 from wrapping its
        // output, so the two results compare byte for byte.
        std::string tool = RunCommand("printf %s '" + s + "' | base64 -w0");
        EXPECT_EQ(ours, tool) << s;
        // Each encoding must decode back to the original sample.
        EXPECT_EQ(Text(CallArgs(F_Vexlo_Base64Decode, {ours.c_str()})), s);
    }
    // "=" as the third character: the one byte the first two encode, the rest ignored.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_Base64Decode, {"Zg=vbw=="})), "f");
    // A character outside the alphabet also ends decoding: "Zm9v" gives foo, and everything after
    // the "!" is dropped.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_Base64Decode, {"Zm9v!YmFy"})), "foo");
}

// Fixes the device size at 800 by 600 and resets the display and GUI state around each test,
// restoring the real device size afterwards.
class GUISize : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_w = g_DeviceWidth;
        m_h = g_DeviceHeight;
        g_DeviceWidth = 800;
        g_DeviceHeight = 600;
        ResetDisplayAndGUIState();
    }
    void TearDown() override
    {
        FreeAllObjects();  // the position array
        // A full collection follows the free, so the freed array is reclaimed before the state is
        // reset.
        DoFullGC();
        ResetDisplayAndGUIState();
        g_DeviceWidth = m_w;
        g_DeviceHeight = m_h;
    }
    int m_w = 0, m_h = 0;
};

TEST_F(GUISize, SizeMaximiseAndScales)
{
    // With no application surface, the GUI size falls back to the window size.
    ASSERT_EQ(g_ApplicationSurface, kNoApplicationSurface);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIWidth, {})), 800.0);  // the window stands in
    // Setting a size returns 0, and the width and height then read back exactly as set.
    EXPECT_EQ(Num(CallArgs(F_Vexlo_SetGUISize, {640, 360})), 0.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIWidth, {})), 640.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIHeight, {})), 360.0);
    EXPECT_FALSE(g_GUI_Maximise);

    // Maximising with scales 2 and 2 clears the explicit width to -1, and the size becomes the
    // window divided by the scale: 800 / 2 = 400 and 600 / 2 = 300.
    CallArgs(F_Vexlo_SetGUIMaximise, {2, 2});
    EXPECT_TRUE(g_GUI_Maximise);
    EXPECT_EQ(g_GUI_Width, -1);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIWidth, {})), 400.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIHeight, {})), 300.0);

    // Scales of -1 are stored as 1.0, so the width reads as the full 800 again.
    CallArgs(F_Vexlo_SetGUIMaximise, {-1, -1});
    EXPECT_EQ(g_GUI_X_Scale, 1.0f);
    EXPECT_EQ(g_GUI_Y_Scale, 1.0f);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIWidth, {})), 800.0);

    // The optional third and fourth arguments set the offsets, while the first two set the scales.
    CallArgs(F_Vexlo_SetGUIMaximise, {3, 4, 10, 20});
    EXPECT_EQ(g_GUI_X_Scale, 3.0f);
    EXPECT_EQ(g_GUI_Y_Scale, 4.0f);
    EXPECT_EQ(g_GUI_Xoffset, 10.0f);
    EXPECT_EQ(g_GUI_Yoffset, 20.0f);
    CallArgs(F_Vexlo_SetGUIMaximise, {0, 0});  // a scale of 0 counts as 1
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetGUIWidth, {})), 800.0);

    // The position comes back as a four-element array whose last two entries are the window's
    // right and bottom edges.
    const Val pos = CallArgs(F_ApplicationGetPos, {});
    ASSERT_EQ(pos.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(pos.v.pArray->length, 4);
    EXPECT_EQ(pos.v.pArray->m_Array[2].val, 800.0);  // the right edge
    EXPECT_EQ(pos.v.pArray->m_Array[3].val, 600.0);
}

TEST(DeviceServices, FixedAnswersOfThisPlatform)
{
    // Raw mouse positions read 0 for every device index, including -1.
    EXPECT_EQ(Num(CallArgs(F_Vexlo_MouseXRaw, {11})), 0.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_MouseXRaw, {-1})), 0.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_MouseYRaw, {11})), 0.0);
    // An unsupported attempt_connection value raises an error that quotes the value back.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_IsNetworkConnected, {5}); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (5)\n");
    // The arguments after the event name must come as string, number pairs. Here the first value
    // is a number where a key is expected.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_AnalyticsEventExt, {"e", 1, "k"}); }),
              "malformed analytics parameter must be string, number pair");
    // Here the second pair's value is a string where a number is expected, so this call fails as
    // well.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_AnalyticsEventExt, {"e", "k", 1, "j", "two"}); }),
              "malformed analytics parameter must be string, number pair");
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_AnalyticsEventExt, {"e", "k", 1, "j", 2, 3}); }), "<no error>");  // last unpaired
    // An event with only a name and no pairs raises no error.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_AnalyticsEvent, {"e"}); }), "<no error>");

    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetPlatform, {})), 6.0);  // as os_type: Linux
    // The internal query returns the same platform code as an int.
    EXPECT_EQ(Vexlo_GetPlatform_DoWork(), 6);
    EXPECT_EQ(Text(CallArgs(F_Vexlo_GetDomain, {})), "localhost");
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetDevice, {})), -1.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_GetCPUDetails, {})), 0.0);
    EXPECT_EQ(Num(CallArgs(F_CodeIsCompiled, {})), 1.0);
    for (auto tilt : {F_Vexlo_GetTiltX, F_Vexlo_GetTiltY, F_Vexlo_GetTiltZ, F_Vexlo_IsKeypadOpen})
        EXPECT_EQ(Num(CallArgs(tilt, {})), 0.0);
    // The timer is never negative and does not go backwards between two reads.
    const double before = Num(CallArgs(F_Vexlo_GetTimer, {}));
    EXPECT_GE(before, 0.0);
    EXPECT_GE(Num(CallArgs(F_Vexlo_GetTimer, {})), before);

    // No cloud service: a save or a synchronisation answers failure, never an id without an event.
    EXPECT_EQ(Num(CallArgs(F_Vexlo_CloudStringSave, {"data", "desc"})), -1.0);
    EXPECT_EQ(Num(CallArgs(F_Vexlo_CloudSynchronise, {})), -1.0);
    // A save with one argument raises a count error, and one with two numbers raises a type error.
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_CloudStringSave, {"data"}); }), "Illegal argument count");
    EXPECT_EQ(ErrorOf([] { CallArgs(F_Vexlo_CloudStringSave, {1, 2}); }), "Illegal argument type");
    // The sandboxed save area keeps the file-save calls away from the real save directory.
    testsupport::SandboxedSaveArea area;
    testing::internal::CaptureStdout();
    // A file that cannot be opened answers 0 and prints an error line naming the file.
    EXPECT_EQ(Num(CallArgs(F_Vexlo_CloudFileSave, {"nothing.txt", "desc"})), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: Failed to open file: nothing.txt\n");
    std::filesystem::create_directories(area.SaveArea());
    testsupport::WriteText(area.SaveArea() + "/there.txt", "x");
    // A file that does open still answers -1, like the other cloud calls.
    EXPECT_EQ(Num(CallArgs(F_Vexlo_CloudFileSave, {"there.txt", "desc"})), -1.0);
}

}  // namespace
