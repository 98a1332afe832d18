// The runner recording a game that reads the keyboard and mouse, then playing the recording back
// in fresh runs: the game's state matches bit for bit every frame, whatever live input the replay
// is given, and damaged or cut-short recordings stop cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include "runner/input_game.h"
#include "runner/run_child.h"
#include "support/temp_dirs.h"

using namespace loadtest;

namespace {

// The number of frames each run records and each replay must reproduce. The child receives it
// through INPUT_GAME_FRAMES, and the playback test expects 620 in the runner's messages.
constexpr int kFrames = 620;

struct GameRun {
    RunResult result;
    // Filled from "frame N hash" lines of the child's output. A repeated frame number keeps the
    // last hash.
    std::map<int, std::string> hashes;  // frame -> state hash
};

class InputRecordRun : public ::testing::Test {
protected:
    // Each test gets a fresh directory with the game's data file written into it.
    void SetUp() override { m_game = WriteGame(m_dir, inputgame::MakeDataFile()); }

    // Hands the mode, salt, recording name and frame count to the child through the environment.
    // The variables are removed afterwards so later runs don't inherit them.
    GameRun Start(const char* mode, const char* salt, const char* file = "take.rec")
    {
        setenv("INPUT_GAME_MODE", mode, 1);
        setenv("INPUT_GAME_SALT", salt, 1);
        setenv("INPUT_GAME_FILE", file, 1);
        setenv("INPUT_GAME_FRAMES", std::to_string(kFrames).c_str(), 1);
        GameRun run;
        run.result = RunRunner(m_dir, {"-game", m_game}, VX_INPUT_GAME_RUNNER);
        for (const char* name : {"INPUT_GAME_MODE", "INPUT_GAME_SALT", "INPUT_GAME_FILE", "INPUT_GAME_FRAMES"})
            unsetenv(name);
        std::istringstream lines(run.result.out);
        std::string line;
        while (std::getline(lines, line)) {
            int frame = 0;
            char hash[32] = {};
            // Lines that are not "frame", a number and a hash are skipped, and a hash is read as
            // at most 31 characters.
            if (std::sscanf(line.c_str(), "frame %d %31s", &frame, hash) == 2) run.hashes[frame] = hash;
        }
        return run;
    }

    // The recording's path in the runner's save area.
    std::string Saved(const std::string& name) const
    {
        // Searches the whole data tree for the file name and returns an empty string when nothing
        // matches.
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.Path() + "/data"))
            if (e.path().filename() == name) return e.path().string();
        return "";
    }

    GameRun Record()
    {
        // Salt 1 is the live input of the recorded run; replays are given other salts.
        GameRun r = Start("record", "1");
        EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
        EXPECT_FALSE(SanitizerSpoke(r.result)) << r.result.err;
        // One hash per frame means every frame reached the output.
        EXPECT_EQ(r.hashes.size(), size_t(kFrames)) << r.result.out;
        return r;
    }

    static std::string Python(const std::string& program, const std::string& args)
    {
        TempDir dir;
        WriteText(dir.Path() + "/p.py", program);
        // The script path and arguments pass through a shell command line, which is why callers
        // wrap paths in single quotes.
        return testsupport::RunCommand("/usr/bin/python3 " + dir.Path() + "/p.py " + args);
    }

    TempDir m_dir;
    std::string m_game;
};

TEST_F(InputRecordRun, AReplayReproducesEveryFrameOfTheRecordedRunTwiceInARow)
{
    const GameRun recorded = Record();
    // The live input differs from the recorded one, so the state must come from the recording.
    ASSERT_FALSE(Saved("take.rec").empty()) << recorded.result.out;
    // Two replays in a row, each in a fresh child with different live input.
    for (const char* salt : {"2", "3"}) {
        const GameRun played = Start("play", salt);
        ASSERT_EQ(played.result.status, 0) << played.result.out << played.result.err;
        EXPECT_FALSE(SanitizerSpoke(played.result)) << played.result.err;
        EXPECT_TRUE(InOrder(played.result.out, {"Found input playback of 620 frames \n", "frame 1 ",
                                                "Ending playback as we have reached the end of the buffer",
                                                "playback stopped after frame 620\n"}));
        int same = 0;
        for (int f = 1; f <= kFrames; ++f) {
            ASSERT_EQ(played.hashes.count(f), 1u) << f;
            EXPECT_EQ(played.hashes.at(f), recorded.hashes.at(f)) << "frame " << f << " salt " << salt;
            same += played.hashes.at(f) == recorded.hashes.at(f);
        }
        EXPECT_EQ(same, kFrames);
    }
    // Without the recording, other live input gives another game.
    const GameRun live = Start("record", "2", "other.rec");
    // Recording again with salt 2 and no playback must end in another state, which shows that the
    // salt really changes the input.
    EXPECT_NE(live.hashes.at(kFrames), recorded.hashes.at(kFrames));
}

TEST_F(InputRecordRun, TheSavedFileHasTheVersionHeaderAndFrameLayoutAnOutsideReaderExpects)
{
    const GameRun recorded = Record();
    unsigned seed = 0, index = 0, word0 = 0;
    // The child prints the generator state it recorded from, and the file's header must carry the
    // same three numbers.
    const size_t at = recorded.result.out.find("recording from seed");
    ASSERT_NE(at, std::string::npos) << recorded.result.out;
    ASSERT_EQ(std::sscanf(recorded.result.out.c_str() + at, "recording from seed %u index %u word0 %u", &seed, &index,
                          &word0), 3);
    // The script decompresses the file and reads four little-endian fields at offset 0 and three
    // at offset 76. It finds the NUL that ends the text starting at 88, then checks that the rest
    // is exactly frames times 21 + 773 four-byte words.
    const std::string out = Python(R"(
import struct, sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
version, seed, index, word0 = struct.unpack_from('<iIII', raw, 0)
header_word, frames, flags = struct.unpack_from('<iii', raw, 76)
end = raw.index(b'\0', 88)
words = 21 + 773
body = raw[end + 1:]
print(version, seed, index, word0, header_word, frames, flags, end, len(body) == frames * words * 4)
)", "'" + Saved("take.rec") + "'");
    EXPECT_EQ(out, "20817 " + std::to_string(seed) + " " + std::to_string(index) + " " + std::to_string(word0) +
                       " 0 620 5 88 True\n");
}

TEST_F(InputRecordRun, ADamagedRecordingIsRefusedBeforeTheFirstFrameAndTheGameEndsCleanly)
{
    // Beside a good recording, where the runner looks for it.
    Record();
    // The junk file sits in the same directory as the good recording, so the runner finds it by
    // name.
    const std::string area = std::filesystem::path(Saved("take.rec")).parent_path().string();
    WriteText(area + "/junk.rec", "this is not a recording at all");
    const GameRun played = Start("play", "2", "junk.rec");
    EXPECT_EQ(played.result.status, 0) << played.result.out << played.result.err;
    EXPECT_FALSE(SanitizerSpoke(played.result)) << played.result.err;
    // The file is refused before any frame runs, so the game stops after frame 0 with a clean
    // exit.
    EXPECT_TRUE(InOrder(played.result.out, {"Input playback junk.rec is damaged: it is not a whole compressed recording\n",
                                            "playback stopped after frame 0\n"}));
}

TEST_F(InputRecordRun, ARecordingCutShortPlaysToItsLastWholeFrame)
{
    const GameRun recorded = Record();
    const std::string take = Saved("take.rec");
    const std::string cut = std::filesystem::path(take).parent_path().string() + "/cut.rec";
    // 300 whole frames and half of the next.
    Python(R"(
import sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
frame = (21 + 773) * 4
open(sys.argv[2], 'wb').write(zlib.compress(raw[:89 + 300 * frame + frame // 2]))
)", "'" + take + "' '" + cut + "'");
    // The first 89 bytes end with the NUL at offset 88 that the layout test checks. The cut keeps
    // 300 whole frames of (21 + 773) * 4 = 3176 bytes, plus 1588 bytes of frame 301.
    const GameRun played = Start("play", "2", "cut.rec");
    ASSERT_EQ(played.result.status, 0) << played.result.out << played.result.err;
    // The header still claims 620 frames, but playback stops at frame 300, the last whole frame.
    EXPECT_TRUE(InOrder(played.result.out, {"Found input playback of 620 frames \n", "playback stopped after frame 300\n"}));
    // Every kept frame still matches the recorded run.
    for (int f = 1; f <= 300; ++f) EXPECT_EQ(played.hashes.at(f), recorded.hashes.at(f)) << f;
}

}  // namespace
