// The runner program running a game to its end: started on the life game's file, it runs frames
// until the game ends itself and leaves with status 0.
#include <gtest/gtest.h>

#include "runner/life_game.h"
#include "runner/run_child.h"

using namespace loadtest;

namespace {

TEST(LifeRun, TheRunnerPlaysTheGameUntilItEndsItselfAndExitsCleanly)
{
    TempDir dir;
    const std::string path = WriteGame(dir, lifegame::MakeDataFile());
    const RunResult r = RunRunner(dir, {"-game", path}, VX_LIFE_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    for (const char* line : {"r0: room creation code\n", "r0: end step 100002\n", "r1: room start 100002\n",
                             "r1: end step 100004\n", "r1: game end 100002\n", "r1: clean up 100004\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("r1: step 100004\n", r.out.find("r1: end step 100004\n")), std::string::npos) << r.out;
}

// An error in a room's start comes from the room change after a frame, outside any stage.
TEST(LifeRun, AScriptErrorInARoomStartIsReportedAndEndsTheRunner)
{
    TempDir dir;
    const std::string path = WriteGame(dir, lifegame::MakeDataFile());
    setenv("LIFE_GAME_FAIL", "1", 1);
    const RunResult r = RunRunner(dir, {"-game", path}, VX_LIFE_GAME_RUNNER);
    unsetenv("LIFE_GAME_FAIL");
    EXPECT_LT(r.status, 128) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_NE((r.out + r.err).find("boom in r1"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("r1: room start"), std::string::npos) << r.out;
}

}  // namespace
