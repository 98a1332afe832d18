// The demo game played from its main menu to a reloaded save, as the step list in
// playthrough.txt says: once driven by window events and recorded by the runner, once played
// back from that recording. Both runs check the list's expectations, hash the whole game state
// every frame and read the screen back at its shots; the two runs must agree frame for frame, and
// the last state must equal the reviewed golden dump.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "game/game_state.h"
#include "game/harness.h"
#include "game/playthrough.h"
#include "instance/instance.h"
#include "support/temp_dirs.h"

using gameharness::Game;

namespace {

constexpr char kMode[] = "VX_PLAYTHROUGH_MODE";
constexpr char kDir[] = "VX_PLAYTHROUGH_DIR";

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(Text(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One run, in the test's child process: "record" drives the game by the list's input and has
// the runner record it, "playback" has the runner read it back. Writes hashes.<mode> (one line a
// frame), shots.<mode> (name and sha256 of each shot) and dump.<mode> (the last state).
void PlayOnce(const std::string& mode, const std::string& dir)
{
    const std::string recording = dir + "/input.rec";
    Game game({mode == "record" ? "-record" : "-playback", recording});
    playthrough::Driver driver(game, dir, mode == "record");
    ASSERT_TRUE(driver.Load(VX_PLAYTHROUGH));
    driver.Play();
    // The run's folder differs from run to run of the test: the golden dump names it $DIR.
    std::string dump = gamestate::Dump();
    for (size_t at; (at = dump.find(dir)) != std::string::npos;) dump.replace(at, dir.size(), "$DIR");
    std::ofstream(dir + "/dump." + mode) << dump;
    std::ofstream hashes(dir + "/hashes." + mode);
    for (const std::string& h : driver.Hashes()) hashes << h << '\n';
    std::ofstream shots(dir + "/shots." + mode);
    for (const auto& [name, sum] : driver.Shots()) shots << name << ' ' << sum << '\n';
}

TEST(Playthrough, PlaysThroughTwiceAlikeToTheGoldenEnd)
{
    // The child of one run: the parent set the mode.
    if (const char* mode = std::getenv(kMode)) {
        PlayOnce(mode, std::getenv(kDir));
        return;
    }
    testsupport::TempDir dir;
    for (const char* mode : {"record", "playback"})
        ASSERT_FALSE(gameharness::RunsAlone({std::string(kMode) + "=" + mode, std::string(kDir) + "=" + dir.Path()}))
            << mode;
    ASSERT_FALSE(testing::Test::HasFailure());

    const std::vector<std::string> recorded = LinesOf(dir.Path() + "/hashes.record");
    const std::vector<std::string> played = LinesOf(dir.Path() + "/hashes.playback");
    ASSERT_FALSE(recorded.empty());
    ASSERT_EQ(played.size(), recorded.size());
    for (size_t f = 0; f < recorded.size(); ++f) ASSERT_EQ(played[f], recorded[f]) << "frame " << f;
    EXPECT_EQ(Text(dir.Path() + "/shots.playback"), Text(dir.Path() + "/shots.record"));

    const std::string golden = std::string(VX_PLAYTHROUGH_GOLDEN);
    EXPECT_EQ(Text(dir.Path() + "/dump.record"), Text(golden + "/final_dump.txt"));
    EXPECT_EQ(Text(dir.Path() + "/shots.record"), Text(golden + "/shots.txt"));
    EXPECT_EQ(std::to_string(recorded.size()) + "\n", Text(golden + "/frames.txt"));
    // A new golden set, for review before it is committed.
    if (const char* out = std::getenv("VX_PLAYTHROUGH_NEW_GOLDEN")) {
        std::filesystem::create_directories(out);
        std::filesystem::copy_file(dir.Path() + "/dump.record", std::string(out) + "/final_dump.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(dir.Path() + "/shots.record", std::string(out) + "/shots.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(std::string(out) + "/frames.txt") << recorded.size() << '\n';
    }
}

}  // namespace
