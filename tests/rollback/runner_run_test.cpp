// The runner program playing the rollback game headless: a two-player sync test of 600 frames
// whose players move by input and random numbers stays in step with itself to the game's end.
#include <gtest/gtest.h>

#include "rollback/rollback_game.h"
#include "runner/run_child.h"

using namespace loadtest;

namespace {

TEST(RollbackRunnerRun, ASyncTestOfSixHundredFramesRunsHeadlessWithoutAChecksumMismatch)
{
    TempDir dir;
    const std::string path = WriteGame(dir, rbgame::MakeDataFile());
    const RunResult r = RunRunner(dir, {"-game", path, "-headless"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_TRUE(InOrder(r.out, {"Starting in local synctest mode, all events will fire twice.\n",
                                "Game is running! You are player 0.\n", "Creating 2 player objects in room.\n",
                                "Rollback frame 600 reached\n"}));
    EXPECT_EQ(r.err.find("Checksum for frame"), std::string::npos) << r.err.substr(0, 2000);
}

}  // namespace
