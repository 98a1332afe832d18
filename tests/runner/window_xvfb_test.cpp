// The runner's window on a virtual X display: it opens at the header's size with the game's
// caption and shows the window colour; the window built-ins retitle, resize, move it and switch
// full screen on and off as xwininfo sees it; a close request (SIGTERM) ends the game once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>
#include "runner/life_game.h"
#include "runner/run_child.h"
#include "support/virtual_display.h"

using namespace loadtest;
using testsupport::Geometry;
using testsupport::Spawn;
using testsupport::VirtualDisplay;
using testsupport::WaitForWindow;

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the file holds the text; false after the timeout.
bool WaitFor(const std::string& path, const std::string& text, int seconds = 60)
{
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WindowXvfb, TheWindowOpensAsTheHeaderSaysAndFollowsTheWindowBuiltins)
{
    TempDir dir;
    VirtualDisplay display(dir.Path() + "/xvfb.log");
    ASSERT_GT(display.number, 0) << "no virtual display could be started";

    lifegame::WindowShape shape;
    shape.width = 320;
    shape.height = 240;
    shape.displayName = "Window game";
    shape.flags = 0x80 | 0x20;  // full-screen switching allowed, cursor shown
    shape.windowColour = 0x2060A0;
    const std::string path = WriteGame(dir, lifegame::MakeDataFile(shape));
    const std::string steps = dir.Path() + "/step";
    const std::string out = dir.Path() + "/out";
    const pid_t runner = Spawn({VX_WINDOW_GAME_RUNNER, "-game", path, "-runTest"},
                               {"DISPLAY=" + display.Name(), "WINDOW_GAME_HOLD=" + steps,
                                "WINDOW_GAME_READBACK=" + dir.Path() + "/frame.png",
                                "XDG_DATA_HOME=" + dir.Path() + "/data"},
                               out);
    ASSERT_GT(runner, 0);

    ASSERT_TRUE(WaitFor(out, "readback ")) << ReadText(out) << ReadText(out + ".err");
    // The room's own colour (0xC0C0C0) fills the window.
    EXPECT_NE(ReadText(out).find("readback C0C0C0FF size 320x240\n"), std::string::npos) << ReadText(out);
    const Geometry opened = WaitForWindow(display, "Window game", 320, 240);
    EXPECT_EQ(opened.width, 320);
    EXPECT_EQ(opened.height, 240);
    // Centred on the 1024 x 768 screen.
    EXPECT_EQ(opened.x, (1024 - 320) / 2);
    EXPECT_EQ(opened.y, (768 - 240) / 2);

    WriteText(steps, "1");
    ASSERT_TRUE(WaitFor(out, "step 1 done\n")) << ReadText(out);
    const Geometry moved = WaitForWindow(display, "Moved game", 400, 300);
    EXPECT_EQ(moved.width, 400);
    EXPECT_EQ(moved.height, 300);
    EXPECT_EQ(moved.x, 50);
    EXPECT_EQ(moved.y, 60);

    // With no window manager on the virtual display nothing resizes a full-screen window: the
    // request reaches the window system, and leaving full screen restores the saved frame.
    WriteText(steps, "2");
    ASSERT_TRUE(WaitFor(out, "step 2 done\nwindow full screen 1\n")) << ReadText(out);
    ASSERT_TRUE(WaitFor(out, "windowDidEnterFullScreen\n")) << ReadText(out);

    WriteText(steps, "3");
    ASSERT_TRUE(WaitFor(out, "step 3 done\nwindow full screen 0\n")) << ReadText(out);
    const Geometry back = WaitForWindow(display, "Moved game", 400, 300);
    EXPECT_EQ(back.width, 400);
    EXPECT_EQ(back.height, 300);
    EXPECT_EQ(back.x, 50);
    EXPECT_EQ(back.y, 60);

    WriteText(steps, "4");
    ASSERT_TRUE(WaitFor(out, "step 4 done\n")) << ReadText(out);

    // A close request ends the game once, through the shut-down.
    ::kill(runner, SIGTERM);
    int status = 0;
    ::waitpid(runner, &status, 0);
    const std::string text = ReadText(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text << ReadText(out + ".err");
    const size_t ending = text.find("Launch state 12\n");
    ASSERT_NE(ending, std::string::npos) << text;
    EXPECT_EQ(text.find("Launch state 12\n", ending + 1), std::string::npos) << text;
    EXPECT_NE(text.find("r0: game end 100001\n", ending), std::string::npos) << text;
    EXPECT_NE(text.find("Launch state 13\n", ending), std::string::npos) << text;
    const std::string err = ReadText(out + ".err");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// The frames' os_is_paused answers printed so far, in order.
std::vector<std::pair<int, int>> PauseAnswers(const std::string& text)
{
    std::vector<std::pair<int, int>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        int frame = 0, paused = 0;
        if (std::sscanf(line.c_str(), "frame %d paused %d", &frame, &paused) == 2) out.emplace_back(frame, paused);
    }
    return out;
}

TEST(WindowXvfb, OsIsPausedIsOneForExactlyOneFrameAfterTheWindowLosesFocus)
{
    TempDir dir;
    VirtualDisplay display(dir.Path() + "/xvfb.log");
    ASSERT_GT(display.number, 0) << "no virtual display could be started";
    lifegame::WindowShape shape;
    shape.width = 160;
    shape.height = 120;
    shape.displayName = "Focus game";
    const std::string path = WriteGame(dir, lifegame::MakeDataFile(shape));
    const std::string out = dir.Path() + "/out";
    const pid_t runner = Spawn({VX_WINDOW_GAME_RUNNER, "-game", path, "-runTest"},
                               {"DISPLAY=" + display.Name(), "WINDOW_GAME_HOLD=" + dir.Path() + "/step",
                                "WINDOW_GAME_PAUSES=1", "XDG_DATA_HOME=" + dir.Path() + "/data"},
                               out);
    ASSERT_GT(runner, 0);
    WaitForWindow(display, "Focus game", 160, 120);
    const std::string xdotool = "DISPLAY=" + display.Name() + " xdotool ";
    std::string id = testsupport::Run(xdotool + "search --name 'Focus game'");
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());

    // Focus the window (once it is viewable the request goes through), let some frames pass, then
    // hand the focus to the root window.
    std::string focused = testsupport::Run(xdotool + "windowfocus --sync " + id + " 2>&1");
    for (int i = 0; i < 100 && focused.find("BadMatch") != std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        focused = testsupport::Run(xdotool + "windowfocus --sync " + id + " 2>&1");
    }
    ASSERT_EQ(focused.find("BadMatch"), std::string::npos) << focused;
    const size_t framesBefore = PauseAnswers(ReadText(out)).size();
    for (int i = 0; i < 200 && PauseAnswers(ReadText(out)).size() < framesBefore + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string root = testsupport::Run("DISPLAY=" + display.Name() + " xwininfo -root");
    root = root.substr(root.find("Window id: ") + 11);
    root = root.substr(0, root.find(' '));
    testsupport::Run(xdotool + "windowfocus " + root);
    ASSERT_TRUE(WaitFor(out, " paused 1\n")) << ReadText(out);
    const size_t seen = PauseAnswers(ReadText(out)).size();
    for (int i = 0; i < 200 && PauseAnswers(ReadText(out)).size() < seen + 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    ::kill(runner, SIGTERM);
    int status = 0;
    ::waitpid(runner, &status, 0);
    const std::vector<std::pair<int, int>> answers = PauseAnswers(ReadText(out));
    int pausedFrames = 0;
    size_t pausedAt = 0;
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i].second == 1) {
            ++pausedFrames;
            pausedAt = i;
        }
    EXPECT_EQ(pausedFrames, 1) << ReadText(out);
    // Frames before and after it answer 0, and the frames run on one by one.
    ASSERT_GT(pausedAt, 0u);
    ASSERT_LT(pausedAt + 5, answers.size()) << ReadText(out);
    EXPECT_EQ(answers[pausedAt + 1].first, answers[pausedAt].first + 1);
    EXPECT_EQ(answers[pausedAt - 1].first, answers[pausedAt].first - 1);
    const std::string err = ReadText(out + ".err");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

}  // namespace
