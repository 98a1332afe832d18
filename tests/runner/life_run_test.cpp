// The runner program running a game to its end: started on the life game's file, it runs frames
// until the game ends itself and leaves with status 0.
#include <gtest/gtest.h>

#include "runner/life_game.h"
#include "runner/run_child.h"
#include "support/temp_dirs.h"

#include <cstdint>
#include <filesystem>
#include <string>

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
    const std::string zip = dir.Path() + "/GameAssets.zip";
    ZipGamePackage(dir, lifegame::MakeDataFile(), zip);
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

// Inverts a byte of the named entry's data in a zip's bytes.
void FlipEntryData(std::string& zip, const std::string& name)
{
    const std::string local("PK\x03\x04", 4);
    auto u16 = [&](size_t at) {
        return size_t{static_cast<uint8_t>(zip[at])} | size_t{static_cast<uint8_t>(zip[at + 1])} << 8;
    };
    for (size_t h = zip.find(local); h != std::string::npos; h = zip.find(local, h + 4)) {
        if (zip.compare(h + 30, name.size(), name) != 0) continue;
        zip[h + 30 + u16(h + 26) + u16(h + 28) + 100] ^= 0x5A;
        return;
    }
    ADD_FAILURE() << "no entry " << name;
}

// A damaged zip named with -game is the player's own file, which no download can mend: the run ends
// with a message and a failing status, and the test-run download is never started.
TEST(LifeRun, ADamagedGameZipIsReportedAndEndsTheRunWithoutADownload)
{
    struct Case {
        const char* what;
        void (*damage)(std::string& zip);
    } const cases[] = {
        {"cut short", [](std::string& zip) { zip.resize(zip.size() / 2); }},
        {"game data altered", [](std::string& zip) { FlipEntryData(zip, "assets/game.ios"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string zip = dir.Path() + "/GameAssets.zip";
        ZipGamePackage(dir, lifegame::MakeDataFile(), zip, "-0");
        std::string bytes = ReadText(zip);
        ASSERT_GT(bytes.size(), 1000u);
        c.damage(bytes);
        WriteText(zip, bytes);

        const RunResult r = RunRunner(dir, {"-game", zip}, VX_LIFE_GAME_RUNNER);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
        EXPECT_NE(r.out.find("The game zip " + zip + " is damaged and cannot be expanded\n"), std::string::npos)
            << r.out;
        for (const char* never : {"Error on Expand", "Connecting...", "r0: room creation code"})
            EXPECT_EQ(r.out.find(never), std::string::npos) << never << "\n" << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/data/vxrunner/download_settings.ini"));
    }
}

}  // namespace
