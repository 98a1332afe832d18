// The settings room's full-screen button in the runner as a player starts it, on a virtual X
// display: a press fills the screen and the next one gives the window its old frame back, as
// xwininfo sees it. A window manager does the resizing; the virtual display has none, so a stand-in
// here answers the full-screen requests as one does.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>
#include <vector>
#include "support/temp_dirs.h"
#include "support/virtual_display.h"

using testsupport::Geometry;
using testsupport::VirtualDisplay;

namespace {

constexpr int kSettingsRoom = 14;

// Puts a window into full screen (the whole screen, state _NET_WM_STATE_FULLSCREEN) when it asks,
// and back into the frame it had when it asks to leave.
class FullScreenManager {
public:
    explicit FullScreenManager(const std::string& display) : display_(XOpenDisplay(display.c_str()))
    {
        if (display_ != nullptr) thread_ = std::thread([this] { Run(); });
    }
    ~FullScreenManager()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool Started() const { return display_ != nullptr; }

private:
    void Run()
    {
        const Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureNotifyMask);
        Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        const int width = DisplayWidth(display_, 0), height = DisplayHeight(display_, 0);
        XFlush(display_);
        while (!stop_) {
            if (XPending(display_) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != ClientMessage || e.xclient.message_type != state) continue;
            if (static_cast<Atom>(e.xclient.data.l[1]) != full && static_cast<Atom>(e.xclient.data.l[2]) != full) continue;
            const Window w = e.xclient.window;
            const long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
            const bool on = saved_.count(w) != 0;
            const bool wanted = action == 1 || (action == 2 && !on);
            if (wanted && !on) {
                Geometry g;
                Window ignored;
                unsigned width0 = 0, height0 = 0, border = 0, depth = 0;
                int x = 0, y = 0;
                XGetGeometry(display_, w, &ignored, &x, &y, &width0, &height0, &border, &depth);
                XTranslateCoordinates(display_, w, root, 0, 0, &g.x, &g.y, &ignored);
                g.width = static_cast<int>(width0);
                g.height = static_cast<int>(height0);
                saved_[w] = g;
                XChangeProperty(display_, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&full), 1);
                XMoveResizeWindow(display_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
            } else if (!wanted && on) {
                const Geometry g = saved_[w];
                saved_.erase(w);
                XDeleteProperty(display_, w, state);
                XMoveResizeWindow(display_, w, g.x, g.y, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height));
            }
            XFlush(display_);
        }
    }

    Display* display_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::map<Window, Geometry> saved_;
};

// The game's data file with the settings room first, so the runner starts there.
std::string SettingsFirst(const std::string& folder)
{
    std::ifstream in(VX_GAME_DATA, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&bytes](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::memcmp(&bytes[at], "GEN8", 4) != 0) continue;
        const size_t order = at + 8 + 132;  // the room-order count, then the rooms
        const uint32_t rooms = u32(order - 4);
        for (uint32_t i = 0; i < rooms; ++i) {
            if (static_cast<int32_t>(u32(order + 4 * i)) != kSettingsRoom) continue;
            std::memcpy(&bytes[order + 4 * i], &bytes[order], 4);
            const int32_t settings = kSettingsRoom;
            std::memcpy(&bytes[order], &settings, 4);
        }
        break;
    }
    const std::string path = folder + "/game.ios";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool WaitForText(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 1200; ++i) {
        if (testsupport::ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A press and release of the left button at window coordinates, the pointer resting first.
void ClickAt(const VirtualDisplay& display, const std::string& window, int x, int y)
{
    const std::string xdotool = "DISPLAY=" + display.Name() + " xdotool ";
    testsupport::Run(xdotool + "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    testsupport::Run(xdotool + "mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testsupport::Run(xdotool + "mouseup 1");
}

TEST(FullScreenXvfb, TheSettingsButtonFillsTheScreenAndTheNextPressGivesTheWindowBack)
{
    testsupport::TempDir dir;
    VirtualDisplay display(dir.Path() + "/xvfb.log", "1600x900x24");
    ASSERT_GT(display.number, 0) << "no virtual display could be started";
    FullScreenManager manager(display.Name());
    ASSERT_TRUE(manager.Started());

    const std::string out = dir.Path() + "/out";
    const pid_t runner = testsupport::Spawn(
        {VX_RUNNER_PROGRAM, "-game", SettingsFirst(dir.Path())},
        {"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.Path() + "/data"}, out);
    ASSERT_GT(runner, 0);
    ASSERT_TRUE(WaitForText(out, "Entering main loop.")) << testsupport::ReadText(out);
    const std::string caption = "Dress & Decorate";
    const Geometry window = testsupport::WaitForWindow(display, caption, 1280, 720);
    EXPECT_EQ(window.x, 160);
    EXPECT_EQ(window.y, 90);
    std::string id = testsupport::Run("DISPLAY=" + display.Name() + " xdotool search --name '" + caption + "'");
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());

    // The button stands at (640,390) of the room; in full screen the room fills 1600 x 900.
    ClickAt(display, id, 640, 390);
    const Geometry full = testsupport::WaitForWindow(display, caption, 1600, 900);
    EXPECT_EQ(full.width, 1600);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    ClickAt(display, id, 800, 488);
    const Geometry back = testsupport::WaitForWindow(display, caption, 1280, 720);
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 720);
    EXPECT_EQ(back.x, 160);
    EXPECT_EQ(back.y, 90);

    ::kill(runner, SIGTERM);
    int status = 0;
    ::waitpid(runner, &status, 0);
    const std::string text = testsupport::ReadText(out);
    EXPECT_NE(text.find("windowDidEnterFullScreen"), std::string::npos) << text;
}

}  // namespace
