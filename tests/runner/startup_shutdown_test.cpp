// What shut-down leaves for a game to run next: the runner's command-line string names it.
#include "runner/startup.h"

#include <gtest/gtest.h>

#include "platform/memory_manager.h"
#include "runner/command_line.h"

namespace {

struct ShutDownState : ::testing::Test {
    void TearDown() override
    {
        MemoryManager::Free(g_pCommandLine);
        g_pCommandLine = nullptr;
        g_bRestart = false;
        ProcessCommandLine("");
    }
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
