// The runner as a desktop program: on the offscreen video driver (no display) it opens its window
// with a GL context, walks the launch states in order, presents frames cleared to the game's
// window colour and shuts down once when the game ends; -headless opens no window at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "image/image_readers.h"
#include "runner/blend_game.h"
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

// A PNG the child saved, as RGBA bytes; empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // 0xRRGGBB: the window's alpha shows nothing.
    uint32_t At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2];
    }
};

Picture ReadPicture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Picture p;
    const uint8_t* pixels = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), &p.width, &p.height, false);
    if (pixels != nullptr) p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    FreePNGFile();
    return p;
}

// Lit (not room-blue) pixels of a box, and how many pixels it has.
std::pair<int, int> LitIn(const Picture& p, const blendgame::Box& b)
{
    int lit = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) lit += p.At(x, y) != 0x0000FFu;
    return {lit, (b.right - b.left) * (b.bottom - b.top)};
}

// Presenting the application surface turns blending off for its copy only: frame 5 shows the
// half-transparent sprite, the half-alpha rectangle and the glyphs blended exactly as frame 1.
TEST(WindowRun, LaterFramesBlendAsTheFirstDoes)
{
    TempDir dir;
    const std::string path = WriteGame(dir, blendgame::MakeDataFile());
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv out("BLEND_GAME_OUT", dir.Path());
    const RunResult r = RunRunner(dir, {"-game", path, "-runTest"}, VX_BLEND_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    ASSERT_TRUE(InOrder(r.out, {"frame 1 saved\n", "frame 5 saved\n"})) << r.out;
    const Picture first = ReadPicture(dir.Path() + "/frame1.png"), fifth = ReadPicture(dir.Path() + "/frame5.png");
    ASSERT_EQ(first.width, 64);
    ASSERT_EQ(first.height, 64);
    // For a person to look at.
    for (const char* name : {"frame1.png", "frame5.png"}) {
        std::error_code ec;
        std::filesystem::copy_file(dir.Path() + "/" + name, std::string("/tmp/vx-blend-") + name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    using namespace blendgame;
    // Frame 1 blends: red at alpha 128 and white at draw alpha 0.5 over the room's blue.
    EXPECT_EQ(first.At(0, 0), 0x0000FFu);
    EXPECT_EQ(first.At(kAlphaSprite.left + 8, kAlphaSprite.top + 8), 0x80007Fu);
    EXPECT_EQ(first.At(kTintedSprite.left + 8, kTintedSprite.top + 8), 0x00FF00u);
    EXPECT_EQ(first.At(kHalfAlphaRectangle.left + 8, kHalfAlphaRectangle.top + 8), 0x7F7FFFu);
    // Glyphs, not blocks: some of the text's box is lit, much of it still shows the room.
    const auto [lit, all] = LitIn(first, kText);
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, all / 2);
    EXPECT_EQ(fifth.width, first.width);
    EXPECT_TRUE(fifth.rgba == first.rgba) << "frame 5 differs from frame 1";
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

// Ctrl-C and SIGTERM end a run that would never end by itself the way closing the window does:
// through the shut-down, with status 0, without a window as with one; also while it starts.
TEST(WindowRun, InterruptAndTerminateEndTheRunThroughTheShutDown)
{
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int signal;
        std::string sendAfter;  // the output line that shows the run got that far
        std::vector<std::string> expected;
    };
    const std::vector<std::string> shutDown = {"Launch state 12\n", "r0: game end ", "Launch state 13\n"};
    const std::vector<Case> cases = {
        {"headless, Ctrl-C", {"-headless"}, SIGINT, "r0: end step", shutDown},
        {"headless, SIGTERM", {"-headless"}, SIGTERM, "r0: end step", shutDown},
        {"window, Ctrl-C", {}, SIGINT, "r0: end step", shutDown},
        {"window, SIGTERM", {}, SIGTERM, "r0: end step", shutDown},
        {"headless, Ctrl-C while starting", {"-headless"}, SIGINT, "Launch state", {"Launch state 13\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"-game", WriteGame(dir, lifegame::MakeDataFile())};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
        ScopedEnv hold("WINDOW_GAME_HOLD", dir.Path() + "/no-steps");  // the game stays in r0
        ChildRunner runner(dir, args, VX_WINDOW_GAME_RUNNER);
        for (int i = 0; i < 6000 && runner.Out().find(c.sendAfter) == std::string::npos; ++i) usleep(10000);
        ASSERT_NE(runner.Out().find(c.sendAfter), std::string::npos) << runner.Out();
        ASSERT_EQ(kill(runner.Pid(), c.signal), 0);
        const RunResult r = runner.Wait(120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(InOrder(r.out, c.expected));
        EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    }
}

}  // namespace
