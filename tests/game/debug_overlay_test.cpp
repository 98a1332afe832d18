// The debug overlay in a running game in debug mode: the menu bar and the frame-time
// window over the game, the log of console lines, and the window bits of the display flags.
#include <cstdlib>
#include <string>

#include "debug/debug_windows.h"
#include "debug/imgui_backends.h"
#include "draw/graphics_perf.h"
#include "harness.h"
#include "platform/console.h"

using gameharness::Game;

namespace {

bool Differs(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 8 || d < -8) return true;
    }
    return false;
}

QSDebugWindowBase* Window(const char* name)
{
    for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext)
        if (std::string(w->m_pName) == name) return w;
    return nullptr;
}

}  // namespace

GAME_TEST(DebugOverlay, MenuBarAndFrameTimeWindowDrawOverTheGame)
{
    // A game named on the command line takes its debug mode from its options, not "-debug": the
    // flags are set as debug mode sets them.
    Game game;
    game.Frame(1);
    const uint32_t gameTopLeft = game.Pixel(20, 6);
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kDebugFlags;
    // The windows exist in list order, every one closed until its bits say otherwise.
    ASSERT_NE(g_pDebugWindows, nullptr);
    EXPECT_STREQ(g_pDebugWindows->m_pName, "FPS");
    EXPECT_STREQ(g_pDebugWindows->m_pNext->m_pName, "Log");
    EXPECT_STREQ(g_pDebugWindows->m_pNext->m_pNext->m_pName, "Audio");
    auto* fps = static_cast<QSFPSWindow*>(Window("FPS"));
    game.Frame(3);
    EXPECT_EQ(fps->m_pSeries, nullptr) << "the frame-time window sits out its first five frames";
    game.Frame(12);
    ASSERT_NE(fps->m_pSeries, nullptr);
    EXPECT_TRUE(fps->m_open);
    EXPECT_GT(fps->m_numSeries, 2) << "Total, Update, Draw and the rest";
    EXPECT_GT(fps->m_pSeries[0].Data.size(), 0);
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/debug_overlay.png");
    // The menu bar covers the top rows where the game drew.
    EXPECT_TRUE(Differs(game.Pixel(20, 6), gameTopLeft));

    // Closing the window from its title bar clears its bit and keeps the overlay's.
    fps->m_open = false;
    fps->EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000000u);
    game.Frame(2);
    EXPECT_FALSE(fps->m_open);
}

GAME_TEST(DebugOverlay, TheLogWindowCollectsConsoleLines)
{
    Game game;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kDebugFlags;
    game.Frame(2);
    rel_csol->Output("overlay log line %d\n", 7);
    const std::string log(g_ImGuiTextBuff.begin(), g_ImGuiTextBuff.end());
    EXPECT_NE(log.find("overlay log line 7\n"), std::string::npos);
    Window("Log")->m_open = true;
    game.Frame(3);
    if (const char* keep = std::getenv("VX_KEEP_SCREENS")) game.SaveScreen(std::string(keep) + "/debug_overlay_log.png");
}

TEST(DebugOverlayKeys, RunnerCodesNameTheirKeys)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {{122, nullptr}, {123, nullptr}, {128, "F11"}, {129, "F12"}, {121, "F10"}, {8, "Backspace"},
                 {48, "0"},      {90, "Z"},      {96, "Keypad0"}, {107, "KeypadAdd"}, {108, nullptr}, {222, "Apostrophe"},
                 {255, nullptr}};
    for (const auto& c : cases) {
        const char* name = ImGui_KeyNameForCode(c.code);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.code;
        else
            EXPECT_STREQ(name, c.name) << c.code;
    }
}

TEST(DebugOverlayScrolling, GrowsLikeTheLibraryVectorThenOverwritesTheOldest)
{
    ScrollingBuffer s(20);
    EXPECT_EQ(s.Data.capacity(), 20);
    ScrollingBuffer empty(0);
    empty.MaxSize = 30;
    int capacities[4] = {};
    for (int i = 0; i < 19; ++i) {
        empty.AddPoint(static_cast<float>(i), 0);
        if (i == 0) capacities[0] = empty.Data.capacity();
        if (i == 8) capacities[1] = empty.Data.capacity();
        if (i == 12) capacities[2] = empty.Data.capacity();
        if (i == 18) capacities[3] = empty.Data.capacity();
    }
    EXPECT_EQ(capacities[0], 8);
    EXPECT_EQ(capacities[1], 12);
    EXPECT_EQ(capacities[2], 18);
    EXPECT_EQ(capacities[3], 27);
    for (int i = 0; i < 23; ++i) s.AddPoint(static_cast<float>(i), 0);
    EXPECT_EQ(s.Data.size(), 20);
    EXPECT_EQ(s.Offset, 3);
    EXPECT_EQ(s.Data[0].x, 20.0f);
    EXPECT_EQ(s.Data[3].x, 3.0f);
}

TEST(DebugOverlayFlags, AWindowFollowsItsBitsAndNeverClearsTheOverlayBit)
{
    QSFPSWindow fps;
    const uint32_t was = GraphicsPerf::ms_DisplayFlags;
    GraphicsPerf::ms_DisplayFlags = 0x40000000u;
    fps.BeginRender();
    EXPECT_FALSE(fps.m_open) << "the overlay bit alone opens no window";
    GraphicsPerf::ms_DisplayFlags = 0x40000002u;
    fps.BeginRender();
    EXPECT_TRUE(fps.m_open);
    fps.m_open = false;
    fps.EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000000u);
    fps.m_open = true;
    fps.EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000002u);
    GraphicsPerf::ms_DisplayFlags = was;
    IM_FREE(fps.m_pName);
}
