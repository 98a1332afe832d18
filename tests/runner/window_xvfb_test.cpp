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
#include "runner/life_game.h"
#include "runner/run_child.h"

using namespace loadtest;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv, const std::string& out)
{
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A virtual display of its own for one test: the first free number from a per-process start.
struct VirtualDisplay {
    int number = -1;
    pid_t pid = -1;
    VirtualDisplay(const std::string& log)
    {
        for (int n = 200 + getpid() % 500; n < 1200 && pid < 0; n += 7) {
            struct stat st;
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (::stat(lock.c_str(), &st) == 0) continue;
            const pid_t p = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                  {}, log);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
                if (::stat(socket.c_str(), &st) == 0) break;
                int status = 0;
                if (::waitpid(p, &status, WNOHANG) == p) break;  // that number was taken
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (::stat(socket.c_str(), &st) == 0 && ::waitpid(p, nullptr, WNOHANG) == 0) {
                number = n;
                pid = p;
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string Name() const { return ":" + std::to_string(number); }
};

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Waits until the file holds the text; false after the timeout.
bool WaitFor(const std::string& path, const std::string& text, int seconds = 60)
{
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

// The window of that name as xwininfo sees it; -1s when there is none.
Geometry WindowInfo(const VirtualDisplay& display, const std::string& name)
{
    const std::string text = Run("xwininfo -display " + display.Name() + " -name '" + name + "' 2>/dev/null");
    Geometry g;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &g.x);
        std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &g.y);
        std::sscanf(line.c_str(), "  Width: %d", &g.width);
        std::sscanf(line.c_str(), "  Height: %d", &g.height);
    }
    return g;
}

// Polls until the window of that name has the size.
Geometry WaitForWindow(const VirtualDisplay& display, const std::string& name, int width, int height)
{
    Geometry g;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        g = WindowInfo(display, name);
        if (g.width == width && g.height == height) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return g;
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

}  // namespace
