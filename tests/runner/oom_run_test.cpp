// Memory running out anywhere in a run (start-up, reading the data file, loading it, the first bind
// of its texture page, the frames, shut-down) ends the runner with "Out of memory" on standard
// error and status 1: never a crash, an abort or an exception let out of main.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include "runner/blend_game.h"
#include "runner/run_child.h"

using namespace loadtest;

namespace {

// A 512-texel page: the file and the page's first bind each need about a megabyte.
constexpr int kPageSide = 512;

struct OomGame {
    TempDir dir;
    std::string path = WriteGame(dir, blendgame::MakeDataFile(kPageSide));
    ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};

    RunResult Run() { return RunRunner(dir, {"-game", path, "-runTest"}, VX_OOM_GAME_RUNNER); }
};

// The furthest of the run's milestones that the output reached.
std::string Reached(const std::string& out)
{
    const char* milestones[] = {"Reading File ", "Loaded File ", "Do The Work\n", "Entering main loop.\n",
                                "end step 3\n", "Launch state 13\n"};
    std::string reached = "start-up";
    for (const char* m : milestones)
        if (out.find(m) != std::string::npos) reached = m;
    return reached;
}

void ExpectOutOfMemoryEnd(const RunResult& r)
{
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Out of memory: "), std::string::npos) << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
}

TEST(OutOfMemoryRun, EveryHeapLimitBelowTheRunsPeakEndsWithTheMessageAndStatusOne)
{
    OomGame game;
    const RunResult full = game.Run();
    ASSERT_EQ(full.status, 0) << full.out << full.err;
    const size_t at = full.out.find("heap peak ");
    ASSERT_NE(at, std::string::npos) << full.out;
    const unsigned long long peak = std::strtoull(full.out.c_str() + at + 10, nullptr, 10);
    ASSERT_GT(peak, 2u * kPageSide * kPageSide * 4) << full.out;

    std::set<std::string> stages;
    constexpr int kSteps = 16;
    for (int step = 1; step < kSteps; ++step) {
        const unsigned long long limit = peak * static_cast<unsigned long long>(step) / kSteps;
        SCOPED_TRACE("limit " + std::to_string(limit) + " of peak " + std::to_string(peak));
        ScopedEnv env("OOM_GAME_LIMIT", std::to_string(limit));
        const RunResult r = game.Run();
        ExpectOutOfMemoryEnd(r);
        EXPECT_NE(r.err.find("Out of memory: Memory allocation failed: Attempting to allocate "), std::string::npos)
            << r.err;
        stages.insert(Reached(r.out));
    }
    // The limits reach past reading the file and into the frames.
    EXPECT_TRUE(stages.count("Reading File ")) << ::testing::PrintToString(stages);
    EXPECT_TRUE(stages.count("Loaded File ") || stages.count("Do The Work\n")) << ::testing::PrintToString(stages);
    EXPECT_TRUE(stages.count("Entering main loop.\n")) << ::testing::PrintToString(stages);
}

// Once the game has ended itself no script can catch the error: shut-down runs out and says so.
TEST(OutOfMemoryRun, ShutDownShortOfMemoryEndsWithTheMessageAndStatusOne)
{
    OomGame game;
    ScopedEnv env("OOM_GAME_LIMIT_AT_END", "1");
    const RunResult r = game.Run();
    ExpectOutOfMemoryEnd(r);
    EXPECT_EQ(Reached(r.out), "end step 3\n") << r.out;
}

TEST(OutOfMemoryRun, AFailedNewInAFrameEndsWithTheMessageAndStatusOne)
{
    OomGame game;
    ScopedEnv env("OOM_GAME_BAD_ALLOC", "1");
    const RunResult r = game.Run();
    ExpectOutOfMemoryEnd(r);
    EXPECT_NE(r.err.find("Out of memory: std::bad_alloc\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("end step 3\n"), std::string::npos) << r.out;
}

}  // namespace
