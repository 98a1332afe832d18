// The runner as a desktop program: on the offscreen video driver (no display) it opens its window
// with a GL context, walks the launch states in order, presents frames cleared to the game's
// window colour and shuts down once when the game ends; -headless opens no window at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "runner/life_game.h"
#include "runner/run_child.h"

using namespace loadtest;

namespace {

TEST(WindowRun, OffscreenRunWalksTheLaunchStatesAndPresentsTheRoom)
{
    TempDir dir;
    lifegame::WindowShape shape;
    shape.width = 320;
    shape.height = 240;
    shape.windowColour = 0x4080C0;  // red 0xC0, green 0x80, blue 0x40
    const std::string path = WriteGame(dir, lifegame::MakeDataFile(shape));
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv readback("WINDOW_GAME_READBACK", dir.Path() + "/frame.png");
    const RunResult r = RunRunner(dir, {"-game", path, "-runTest"}, VX_WINDOW_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_TRUE(InOrder(r.out, {"Launch state 5\n", "*     Vexlo Games Mac Runner V0.1      *\n", "Create Window\n",
                                "Launch state 6\n", "Launch state 7\n", "Launch state 8\n", "Launch state 9\n",
                                "Launch state 11\n", "Init Graphics\n", "GR_D3D_Init()\n", "r0: room creation code\n",
                                // The room fills the window with its own colour (0xC0C0C0).
                                "readback C0C0C0FF size 320x240\n", "Launch state 12\n", "r1: game end 100002\n",
                                "Launch state 13\n"}));
    EXPECT_EQ(Count(r.out, "readback"), 1u) << r.out;
    // For a person to look at.
    std::error_code ec;
    std::filesystem::copy_file(dir.Path() + "/frame.png", "/tmp/vx-window-first-frame.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_EQ(Count(r.out, "Launch state 12\n"), 1u) << r.out;
    EXPECT_EQ(r.out.find("No window:"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("is not available"), std::string::npos) << r.out;
}

TEST(WindowRun, HeadlessOpensNoWindowAndStillRunsTheGame)
{
    TempDir dir;
    const std::string path = WriteGame(dir, lifegame::MakeDataFile());
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv readback("WINDOW_GAME_READBACK", dir.Path() + "/frame.png");
    const RunResult r = RunRunner(dir, {"-game", path, "-headless"}, VX_WINDOW_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_TRUE(InOrder(r.out, {"Launch state 5\n", "Launch state 9\n", "Launch state 11\n", "Launch state 12\n",
                                "r1: game end 100002\n", "Launch state 13\n"}));
    EXPECT_EQ(r.out.find("readback"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rendersize"), std::string::npos) << r.out;
    // Said once, and nothing else about drawing.
    EXPECT_EQ(Count(r.out, "nothing is drawn"), 1u) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("is not available"), std::string::npos) << r.out;
}

// No video driver to be had: the runner says why and plays the game without a window.
TEST(WindowRun, WithoutAVideoDriverTheGameRunsWindowless)
{
    TempDir dir;
    const std::string path = WriteGame(dir, lifegame::MakeDataFile());
    ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
    const RunResult r = RunRunner(dir, {"-game", path, "-runTest"}, VX_WINDOW_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No window: SDL video: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("r1: game end 100002\n"), std::string::npos) << r.out;
}

}  // namespace
