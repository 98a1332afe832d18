// The display and window built-ins on an offscreen window: what they ask of the window happens,
// and what scripts read back is what they set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "builtin/window_builtins.h"
#include "camera/window_state.h"
#include "main/game_view.h"
#include "platform/sdl_window.h"
#include "platform/window_manage.h"
#include "runner/main_loop.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

namespace {

// One game view serves the suite; SetUp puts the size globals back to the created 320 x 240
// because tests resize the real window.
class WindowBuiltins : public ::testing::Test {
protected:
    // The suite's window goes with it: later suites open theirs at their own sizes.
    static void TearDownTestSuite() { GameView::Destroy(); }
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!GameView::bContextCreated) ASSERT_TRUE(GameView::Create("builtins", 320, 240));
        g_WindowWidth = 320;
        g_WindowHeight = 240;
    }
    // The result starts at -99, so a built-in that never writes it reads back as -99. Only the
    // real part is returned, which is why the caption is read by calling F_WindowGetCaption
    // directly.
    double Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args = {})
    {
        RValue result = RealRValue(-99);
        f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.val;
    }
};

TEST_F(WindowBuiltins, SizePositionAndRectangleMoveTheWindow)
{
    Call(F_WindowSetSize, {RealRValue(400), RealRValue(300)});
    int w = 0, h = 0;
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(g_WindowWidth, 400);
    EXPECT_EQ(wind_regionheight, 300);
    Call(F_WindowSetSize, {RealRValue(0), RealRValue(600)});  // ignored
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 400);

    Call(F_WindowSetPosition, {RealRValue(25), RealRValue(35)});
    EXPECT_EQ(Call(F_WindowGetX), 25);
    EXPECT_EQ(Call(F_WindowGetY), 35);

    // Cleared first so the check after the call shows that setting the rectangle sets it.
    g_DontMoveWindow = false;
    Call(F_WindowSetRectangle, {RealRValue(5), RealRValue(6), RealRValue(200), RealRValue(150)});
    EXPECT_EQ(Call(F_WindowGetX), 5);
    EXPECT_EQ(Call(F_WindowGetY), 6);
    SdlWindow::GetSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    EXPECT_TRUE(g_DontMoveWindow);
}

TEST_F(WindowBuiltins, CaptionColourCursorAndTimingReadBackWhatWasSet)
{
    // String results hold their own storage, so each read is freed with FREE_RValue before result
    // is used again.
    RValue result = RealRValue(0);
    F_WindowGetCaption(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(result.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(StringText(&result), "");
    FREE_RValue(&result);

    GR_Window_Set_Caption("My game");
    EXPECT_STREQ(SdlWindow::GetCaption(), "My game");
    F_WindowGetCaption(result, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(StringText(&result), "My game");
    FREE_RValue(&result);
    GR_Window_Set_Caption(nullptr);
    EXPECT_STREQ(GR_Window_Get_Caption(), "");

    Call(F_WindowSetColour, {RealRValue(0xFF8040)});
    // The colour reads back as the same number, 0xFF8040 being 16744512, and the outside-view
    // colour gets a top byte of 0xFF.
    EXPECT_EQ(Call(F_WindowGetColour), 16744512.0);
    EXPECT_EQ(g_OutsideViewColour >> 24, 0xFFu);

    // -1 hides the cursor; the other values used here show it with a shape, and 0 gives the arrow.
    Call(F_WindowSetCursor, {RealRValue(-1)});
    EXPECT_FALSE(SdlWindow::IsCursorVisible());
    EXPECT_EQ(Call(F_WindowGetCursor), -1);
    Call(F_WindowSetCursor, {RealRValue(-4)});
    EXPECT_TRUE(SdlWindow::IsCursorVisible());
    EXPECT_EQ(SdlWindow::GetCursorShape(), SdlWindow::Cursor::IBeam);
    Call(F_WindowSetCursor, {RealRValue(-21)});
    EXPECT_EQ(SdlWindow::GetCursorShape(), SdlWindow::Cursor::Hand);
    Call(F_WindowSetCursor, {RealRValue(0)});
    EXPECT_EQ(SdlWindow::GetCursorShape(), SdlWindow::Cursor::Arrow);

    Call(F_DisplaySetTimingMethod, {RealRValue(0)});
    EXPECT_EQ(Call(F_DisplayGetTimingMethod), 0);
    // 2 is not kept: the read after it still returns the 0 set before.
    Call(F_DisplaySetTimingMethod, {RealRValue(2)});
    EXPECT_EQ(Call(F_DisplayGetTimingMethod), 0);
    Call(F_DisplaySetTimingMethod, {RealRValue(1)});
    EXPECT_EQ(Call(F_DisplayGetTimingMethod), 1);

    Call(F_WindowSetShowborder, {RealRValue(0)});
    EXPECT_EQ(Call(F_ReturnOne), 1);
}

TEST_F(WindowBuiltins, FullScreenFollowsTheRequestOnTheDisplayResetWhenTheHeaderAllowsIt)
{
    // With this flag the request is first recorded in g_DoReset; the window is checked only after
    // MacExitFullScreen runs.
    g_WindowOptionFlags = 0x80;
    g_DoReset = 0;
    Call(F_WindowSetFullscreen, {RealRValue(1)});
    EXPECT_EQ(g_DoReset, 1);
    EXPECT_EQ(Call(F_WindowGetFullscreen), 1);
    MacExitFullScreen();
    EXPECT_TRUE(SdlWindow::IsFullscreen());
    Call(F_WindowSetFullscreen, {RealRValue(0)});
    MacExitFullScreen();
    EXPECT_FALSE(SdlWindow::IsFullscreen());
    EXPECT_EQ(Call(F_WindowGetFullscreen), 0);

    // Without the header's permission the window stays as it is.
    g_WindowOptionFlags = 0;
    Call(F_WindowSetFullscreen, {RealRValue(1)});
    MacExitFullScreen();
    EXPECT_FALSE(SdlWindow::IsFullscreen());
    // Puts the window back to windowed mode so later tests start out of full screen.
    GR_Window_Set_FullScreen(false);
}

TEST(WindowScreens, TheScreenHoldingMostOfAWindowAndTheNearestOne)
{
    // Two screens side by side, 1920 x 1080 each.
    const double rects[16] = {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080};
    // A window from x 1800 to 2200 has 120 pixels on screen 0 and 280 on screen 1, so screen 1
    // holds most of it.
    EXPECT_EQ(GetDisplayFromWindow(1800, 100, 400, 300, 2, rects, false), 1);
    EXPECT_EQ(GetDisplayFromWindow(100, 100, 400, 300, 2, rects, false), 0);
    // At x 5000 no screen overlaps the window; with the last argument true the nearest screen, 1,
    // is returned, and with it false the result is -1.
    EXPECT_EQ(GetDisplayFromWindow(5000, 100, 400, 300, 2, rects, true), 1);
    EXPECT_EQ(GetDisplayFromWindow(5000, 100, 400, 300, 2, rects, false), -1);
    // From x -900 to -500 the window is left of both screens, and screen 0 is the nearer one.
    EXPECT_EQ(GetDisplayFromWindow(-900, 100, 400, 300, 2, rects, true), 0);
}

}  // namespace
