// The command line: tokens, the parameter list and the switches each option sets.
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "draw/graphics_perf.h"
#include "platform/memory_manager.h"
#include "runner/options.h"
#include "platform/timing.h"
#include "value/gc_collect.h"

namespace {

// Copies the g_nArgC entries of g_pArgV into strings, so a test can compare the whole parameter
// list by value.
std::vector<std::string> Parameters()
{
    std::vector<std::string> out;
    for (int i = 0; i < g_nArgC; ++i) out.emplace_back(g_pArgV[i]);
    return out;
}

// Turns a null name into "<null>", so a check on a name that was never set compares strings
// instead of building one from a null pointer, and an unset name differs from an empty one.
std::string Text(const char* s)
{
    return s ? s : "<null>";
}

// Every test starts with no game named and the kept switches off.
class CommandLine : public ::testing::Test {
protected:
    // Frees each kept file name through the memory manager and nulls it, then puts the kept
    // switches back to their defaults. ProcessCommandLine does not reset these, so they would
    // otherwise leak from one case or test into the next.
    void SetUp() override
    {
        for (char** name : {&g_pGameName, &g_pExitGame_CMD, &g_pIO_RecordFileName, &g_ConsoleOutputFileName,
                            &g_DebugConsoleOutputFileName, &g_pProfileDumpFileName}) {
            MemoryManager::Free(*name);
            *name = nullptr;
        }
        g_fHeadless = g_fNoErrorWindow = g_fVMTrace = g_RunTest = g_fDoWallpaper = false;
        g_ConsoleOutput = g_DebugConsoleOutput = false;
        // Starts true because -headless turns it off, as the headless case checks.
        g_fDoGC = true;
        option_displayerrors = true;
    }
    // Besides the kept switches, an empty command line resets the switches each call resets and
    // empties the parameter list. The sleep margin is set back to 10 because options such as
    // -sleepmargin change it.
    void TearDown() override
    {
        SetUp();
        g_SleepMargin = 10;
        ProcessCommandLine("");
    }
};

// Spaces, tabs, line breaks and control bytes such as \x01 split tokens, while bytes above 0x7F
// stay in them. A lone pair of quotes gives one empty token, but empty or blank text gives none.
TEST_F(CommandLine, Tokens)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"-game \"/a b/game.ios\" -noaudio", {"-game", "/a b/game.ios", "-noaudio"}},
        // A quote inside a token joins what follows, separators included, up to the next quote.
        {"ab\"c d\"e", {"abc de"}},
        {"  \t\r\n-x\x01y\x1f ", {"-x", "y"}},
        {"\"\"", {""}},
        {"caf\xc3\xa9 \xff", {"caf\xc3\xa9", "\xff"}},
        {"", {}},
        {"   ", {}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
    };
    for (const Case& c : cases) {
        ProcessCommandLine(c.text);
        EXPECT_EQ(Parameters(), c.tokens) << c.text;
    }
}

// From index 0 in "  one two", the call skips two spaces, reads "one" and returns 5, the separator
// after it. At the end it returns the same index with an empty buffer, and null text returns the
// start unchanged. Each token read is appended to the parameter list, but the empty read adds
// nothing.
TEST_F(CommandLine, GetNextCmdStopsAtTheSeparatorAndAtTheEnd)
{
    ProcessCommandLine("");
    EXPECT_EQ(GetNextCmd(0, "  one two"), 5);
    EXPECT_EQ(g_CmdBuffer, "one");
    EXPECT_EQ(GetNextCmd(5, "  one two"), 9);
    EXPECT_EQ(g_CmdBuffer, "two");
    EXPECT_EQ(GetNextCmd(9, "  one two"), 9);
    EXPECT_EQ(g_CmdBuffer, "");
    EXPECT_EQ(GetNextCmd(3, nullptr), 3);
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"one", "two"}));
}

// Each case holds only what that one command line must set. Numeric arguments are read from
// leading digits: " -7ms" gives -7, "x" gives 0, and 99999999999 stops at the int maximum. An
// option with no argument after it gets an empty one.
TEST_F(CommandLine, Options)
{
    struct Case {
        const char* text;
        std::function<bool()> holds;
        const char* what;
    };
    const Case cases[] = {
        {"-game \"/x y/g.ios\" -noaudio", [] { return Text(g_pGameName) == "/x y/g.ios" && g_fNoAudio; }, "game, noaudio"},
        {"-game a -game b", [] { return Text(g_pGameName) == "b"; }, "a later -game replaces the name"},
        {"-debug", [] { return g_LaunchDebugMode && GraphicsPerf::ms_DisplayFlags == 0x40000002u; }, "debug"},
        {"-game g -debug", [] { return !g_LaunchDebugMode && GraphicsPerf::ms_DisplayFlags == 0; }, "debug after game"},
        {"-debug -audiodebug", [] { return GraphicsPerf::ms_DisplayFlags == 0x40000012u; }, "overlay flags"},
        {"-trace -vmtrace", [] { return g_fVMTrace && g_fVMDebug; }, "trace"},
        {"-ext -oldexec -inawindow", [] { return ExtDisabled && !g_fVMUse && g_fInAWindow; }, "ext, oldexec, inawindow"},
        {"-noerrors", [] { return !option_displayerrors; }, "noerrors"},
        {"-record in.rec", [] { return g_IO_Record && !g_IO_Playback && Text(g_pIO_RecordFileName) == "in.rec"; }, "record"},
        {"-playback in.rec", [] { return g_IO_Playback && Text(g_pIO_RecordFileName) == "in.rec"; }, "playback"},
        {"-output o.txt -debugoutput d.txt",
         [] { return g_ConsoleOutput && Text(g_ConsoleOutputFileName) == "o.txt" && g_DebugConsoleOutput &&
                     Text(g_DebugConsoleOutputFileName) == "d.txt"; }, "output files"},
        {"-headless", [] { return g_fHeadless && g_fNoErrorWindow && !g_fDoGC; }, "headless"},
        {"-sleepmargin 4", [] { return g_SleepMargin == 4; }, "sleep margin"},
        {"-sleepmargin \" -7ms\"", [] { return g_SleepMargin == -7; }, "atoi reading"},
        {"-sleepmargin x", [] { return g_SleepMargin == 0; }, "no digits"},
        {"-sleepmargin 99999999999", [] { return g_SleepMargin == 2147483647; }, "held to int"},
        {"-profiledump p.txt 30", [] { return Text(g_pProfileDumpFileName) == "p.txt" && g_ProfileDumpInterval == 30; }, "profiledump"},
        {"-monitor 2", [] { return g_WallpaperDisplayMode == 1 && g_WallpaperMonitor == 2; }, "monitor number"},
        {"-monitor main", [] { return g_WallpaperDisplayMode == 0; }, "monitor main"},
        {"-monitor span", [] { return g_WallpaperDisplayMode == 2; }, "monitor span"},
        {"-runTest -wallpaper", [] { return g_RunTest && g_fDoWallpaper; }, "runTest, wallpaper"},
        {"-Game x -noAudio", [] { return g_pGameName == nullptr && !g_fNoAudio; }, "case matters"},
        {"-exit", [] { return Text(g_pExitGame_CMD).empty(); }, "argument at the end is empty"},
    };
    // SetUp runs before every case, so switches kept by earlier cases cannot make a later check
    // pass.
    for (const Case& c : cases) {
        SetUp();
        ProcessCommandLine(c.text);
        EXPECT_TRUE(c.holds()) << c.what << ": " << c.text;
    }
}

TEST_F(CommandLine, UnknownOptionIsOnlyAParameter)
{
    // An unknown option becomes an ordinary parameter and does not stop the options after it from
    // acting.
    ProcessCommandLine("-frobnicate -noaudio");
    EXPECT_EQ(g_nArgC, 2);
    EXPECT_TRUE(g_fNoAudio);
}

TEST_F(CommandLine, SecondCallResetsOnlyTheResetSwitches)
{
    // Headless and trace are kept switches that survive a second call. Audio, window, record, ext
    // and debug are reset by that call.
    ProcessCommandLine("-headless -noaudio -inawindow -record r -ext -debug -trace");
    ProcessCommandLine("-x");
    EXPECT_TRUE(g_fHeadless);
    EXPECT_TRUE(g_fVMTrace);
    EXPECT_FALSE(g_fNoAudio);
    EXPECT_FALSE(g_fInAWindow);
    EXPECT_FALSE(g_IO_Record);
    EXPECT_FALSE(ExtDisabled);
    EXPECT_FALSE(g_LaunchDebugMode);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0u);
    EXPECT_EQ(Parameters(), std::vector<std::string>{"-x"});
    // A null text resets but keeps the parameter list.
    ProcessCommandLine(nullptr);
    EXPECT_EQ(g_nArgC, 1);
}

// More tokens than the list holds: the list keeps the first ones, options after them still act.
TEST_F(CommandLine, MoreTokensThanTheListHolds)
{
    std::string text;
    // This gives twenty more tokens than the list holds, with -noaudio placed after all of them.
    for (int i = 0; i < kMaxCommandArgs + 20; ++i) text += "t" + std::to_string(i) + " ";
    text += "-noaudio";
    ProcessCommandLine(text.c_str());
    ASSERT_EQ(g_nArgC, kMaxCommandArgs);
    EXPECT_STREQ(g_pArgV[kMaxCommandArgs - 1], ("t" + std::to_string(kMaxCommandArgs - 1)).c_str());
    EXPECT_TRUE(g_fNoAudio);
}

// A path longer than any fixed token buffer still arrives whole.
TEST_F(CommandLine, LongTokenIsKeptWhole)
{
    // The path is 5001 characters long.
    const std::string path = "/" + std::string(5000, 'p');
    ProcessCommandLine(("-game " + path).c_str());
    EXPECT_EQ(Text(g_pGameName), path);
}

}  // namespace
