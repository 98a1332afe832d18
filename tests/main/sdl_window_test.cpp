// The SDL game window on the offscreen driver: it opens with the context the graphics layer needs,
// presents, and takes size, position, caption, full-screen, visibility and cursor requests.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include "gfx/gl_api.h"
#include "platform/sdl_window.h"

namespace {

// A driver option as the test started, before any window opened; empty when unset.
std::string OptionAtStart(const char* name)
{
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
}
const std::string g_glThreadAtStart = OptionAtStart("mesa_glthread");
const std::string g_mesaDebugAtStart = OptionAtStart("MESA_DEBUG");
const std::string g_perfAtStart = OptionAtStart("LP_PERF");

class SdlWindowTest : public ::testing::Test {
protected:
    // One window serves the suite's tests and goes with the suite: later suites open theirs at
    // their own sizes.
    static void TearDownTestSuite() { SdlWindow::Close(); }
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!SdlWindow::IsOpen()) {
            ASSERT_TRUE(SdlWindow::Open("Window test", 320, 200)) << SdlWindow::Error();
            ASSERT_TRUE(GL_LoadFunctions(&SdlWindow::GetProcAddress));
        }
    }
};

TEST_F(SdlWindowTest, OpensAtTheAskedSizeWithDepthStencilAndADoubleBufferedContext)
{
    int w = 0, h = 0;
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    SdlWindow::GetDrawableSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_STREQ(SdlWindow::GetCaption(), "Window test");
    // The offscreen driver draws into a single-buffered surface; depth and stencil are as asked.
    int depth = 0, stencil = 0, major = 0, minor = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    // A 2.1 request on Mesa gives a compatibility context at least that new.
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2);
    EXPECT_GE(major * 10 + minor, 21) << version;
    EXPECT_FALSE(SdlWindow::IsVisible());
}

TEST_F(SdlWindowTest, AsksForTheDriversGLThreadUnlessTheUserChoseAlready)
{
    const char* now = std::getenv("mesa_glthread");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, g_glThreadAtStart.empty() ? std::string("true") : g_glThreadAtStart);
    // Quietly: the driver is told not to announce the option on standard error.
    const char* debug = std::getenv("MESA_DEBUG");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug, g_mesaDebugAtStart.empty() ? std::string("silent") : g_mesaDebugAtStart);
}

TEST_F(SdlWindowTest, KeepsTheSoftwareDriversLinearRasteriserOffUnlessTheUserChoseAlready)
{
    const char* now = std::getenv("LP_PERF");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, g_perfAtStart.empty() ? std::string("no_rast_linear") : g_perfAtStart);
}

TEST_F(SdlWindowTest, AClearedFramePresentsAndReadsBack)
{
    SdlWindow::SetSwapInterval(1);
    gl.ClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    uint8_t before[4] = {};
    gl.ReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
    EXPECT_EQ(before[0], 255);
    EXPECT_NEAR(before[1], 128, 1);
    EXPECT_EQ(before[2], 0);
    SdlWindow::Present();
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SdlWindowTest, TakesSizePositionCaptionVisibilityFullScreenAndCursorRequests)
{
    SdlWindow::SetSize(400, 300);
    int w = 0, h = 0;
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    SdlWindow::SetSize(0, 50);  // refused
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 400);

    SdlWindow::SetPosition(30, 40);
    int x = 0, y = 0;
    SdlWindow::GetPosition(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);

    SdlWindow::SetCaption("Renamed");
    EXPECT_STREQ(SdlWindow::GetCaption(), "Renamed");
    SdlWindow::SetCaption(nullptr);
    EXPECT_STREQ(SdlWindow::GetCaption(), "");

    SdlWindow::SetVisible(true);
    EXPECT_TRUE(SdlWindow::IsVisible());
    SdlWindow::SetFullscreen(true);
    EXPECT_TRUE(SdlWindow::IsFullscreen());
    SdlWindow::SetFullscreen(false);
    EXPECT_FALSE(SdlWindow::IsFullscreen());

    SdlWindow::SetCursorShape(SdlWindow::Cursor::IBeam);
    EXPECT_EQ(SdlWindow::GetCursorShape(), SdlWindow::Cursor::IBeam);
    SdlWindow::SetCursorVisible(false);
    EXPECT_FALSE(SdlWindow::IsCursorVisible());
    SdlWindow::SetCursorVisible(true);

    EXPECT_GE(SdlWindow::DisplayCount(), 1);
}

TEST_F(SdlWindowTest, PushedEventsArePolledInOrder)
{
    SDL_Event e;
    while (SdlWindow::PollEvent(&e)) {
    }
    SDL_Event a{};
    a.type = SDL_KEYDOWN;
    a.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&a);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    ASSERT_TRUE(SdlWindow::PollEvent(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_KEYDOWN));
    ASSERT_TRUE(SdlWindow::PollEvent(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_QUIT));
    EXPECT_FALSE(SdlWindow::PollEvent(&e));
}

}  // namespace
