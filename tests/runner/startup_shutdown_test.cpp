// What shut-down leaves for a game to run next: the runner's command-line string names it.
#include "runner/startup.h"

#include <gtest/gtest.h>

#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "value/gc_collect.h"

namespace {

struct ShutDownState : ::testing::Test {
    void TearDown() override
    {
        MemoryManager::Free(g_pCommandLine);
        g_pCommandLine = nullptr;
        g_bRestart = false;
        ProcessCommandLine("");
        // What -headless switched, which a new command line does not switch back: later tests of
        // the process would run without collection and with the window off.
        g_fHeadless = m_headless;
        g_fNoErrorWindow = m_noErrorWindow;
        g_fWindowDisabled = m_windowDisabled;
        g_CrashDumps = m_crashDumps;
        g_FullCrashDumps = m_fullCrashDumps;
        g_ExitAfterFirstRoom = m_exitAfterFirstRoom;
        g_fDoGC = m_doGC;
    }
    const bool m_headless = g_fHeadless;
    const bool m_noErrorWindow = g_fNoErrorWindow;
    const bool m_windowDisabled = g_fWindowDisabled;
    const bool m_crashDumps = g_CrashDumps;
    const bool m_fullCrashDumps = g_FullCrashDumps;
    const bool m_exitAfterFirstRoom = g_ExitAfterFirstRoom;
    const bool m_doGC = g_fDoGC;
};

TEST_F(ShutDownState, AnExitGameBecomesTheNextCommandLine)
{
    ProcessCommandLine("-headless -exit \"/games/next one.ios\"");
    RunGame();
    ASSERT_NE(g_pCommandLine, nullptr);
    EXPECT_STREQ(g_pCommandLine, "-game \"/games/next one.ios\"");
    EXPECT_TRUE(g_bRestart);
    EXPECT_EQ(g_pExitGame_CMD, nullptr);
}

TEST_F(ShutDownState, WithoutAGameToRunNextNothingChanges)
{
    ProcessCommandLine("-headless");
    RunGame();
    EXPECT_EQ(g_pCommandLine, nullptr);
    EXPECT_FALSE(g_bRestart);
}

}  // namespace
