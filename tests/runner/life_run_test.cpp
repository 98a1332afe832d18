// The runner program running a game to its end: started on the life game's file, it runs frames
// until the game ends itself and leaves with status 0.
#include <gtest/gtest.h>

#include "runner/life_game.h"
#include "runner/run_child.h"
#include "support/temp_dirs.h"

#include <filesystem>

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

namespace {

// A game handed over as a zip is unpacked into the save area's "game" folder and run from there.
TEST(LifeRun, AGameGivenAsAZipIsExpandedIntoTheSaveAreaAndPlayed)
{
    TempDir dir;
    const std::string game = WriteGame(dir, lifegame::MakeDataFile());
    const std::string stage = dir.Path() + "/stage";
    std::filesystem::create_directories(stage + "/assets");
    std::filesystem::copy_file(game, stage + "/assets/game.ios");
    const std::string zip = dir.Path() + "/GameAssets.zip";
    testsupport::RunCommand("cd '" + stage + "' && zip -qr '" + zip + "' assets");
    ASSERT_TRUE(std::filesystem::exists(zip));

    const RunResult r = RunRunner(dir, {"-game", zip}, VX_LIFE_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("r1: game end 100002\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/data"));
}

TEST(LifeRun, AZipWithoutAGameEndsTheRunWithAMessage)
{
    TempDir dir;
    const std::string stage = dir.Path() + "/stage";
    std::filesystem::create_directories(stage);
    testsupport::WriteText(stage + "/readme.txt", "no game here");
    const std::string zip = dir.Path() + "/Empty.zip";
    testsupport::RunCommand("cd '" + stage + "' && zip -q '" + zip + "' readme.txt");
    const RunResult r = RunRunner(dir, {"-game", zip}, VX_LIFE_GAME_RUNNER);
    EXPECT_NE(r.out.find("Not an iOS package, will retry...\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("r0: room creation code"), std::string::npos) << r.out;
}

}  // namespace
