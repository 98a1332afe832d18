// The rollback core alone: checksums, the prediction barrier, re-simulation after a
// misprediction and generations.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <unistd.h>
#include <sstream>

#include "rollback/sync.h"
#include "rollback/rollback_platform.h"
#include "rollback/rollback_log.h"
#include "rollback/session.h"
#include "rollback/local_backends.h"
#include "fake_listener.h"
#include "support/temp_dirs.h"

using namespace Rollback;
using rollbacktest::FakeListener;

namespace {

// Tests the rollback core without a network: Fletcher-32 checksums against a Python reference,
// Sync's prediction barrier, misprediction replay and generations, Session with no backend and in
// single-player and sync-test modes, then environment configuration, the log file and token
// parsing. The Sync tests use TwoPlayers, whose FakeListener calls Step on every advance request.
// A rollback therefore re-runs frames through the same SynchronizeInputs, Simulate and
// IncrementFrame cycle as the forward loop. Remote inputs carry explicit generation and frame
// numbers, so a test can place them behind or ahead of the local frame. NoisySyncTest makes a sync
// test's checksums disagree on purpose.
TEST(RollbackChecksum, EdgeCasesAndAgreesWithPython)
{
    // An empty buffer leaves both sums at their starting 0xffff, so the packed result is all ones.
    EXPECT_EQ(fletcher32_checksum(nullptr, 0), 0xffffffffu);
    // 0x8000 is taken as -32768: sum1 = 0xffff - 0x8000 = 0x7fff, sum2 = 0xffff + 0x7fff.
    const uint8_t neg[] = {0x00, 0x80};
    int32_t s1 = 0xffff - 32768, s2 = 0xffff + s1;
    // The fold adds the carry back: 0xffff + 0x7fff = 0x17ffe, then 0x7ffe + 1 = 0x7fff, so the
    // expected checksum is 0x7fff7fff.
    s2 = (s2 & 0xffff) + (s2 >> 16);
    EXPECT_EQ(fletcher32_checksum(neg, 2), uint32_t(s2 & 0xffff) << 16 | uint32_t(s1));

    // The reference reads little-endian 16-bit words as signed, folds the sums after every 360
    // words, and adds an odd trailing byte unsigned.
    const char* program = R"(
import sys
def fl(b):
    s1 = s2 = 0xffff
    red = lambda s: (s & 0xffff) + (s >> 16)
    words = len(b) // 2
    i = 0
    while words:
        blk = min(words, 360); words -= blk
        for _ in range(blk):
            w = b[i] | b[i+1] << 8
            if w >= 0x8000: w -= 0x10000
            s1 += w; s2 += s1; i += 2
        s1 = red(s1); s2 = red(s2)
    if len(b) & 1:
        s1 += b[-1]; s2 += s1
    s1 = red(s1); s2 = red(s2)
    return (((s2 & 0xffff) << 16) | s1) & 0xffffffff
for line in sys.stdin:
    print(fl(bytes.fromhex(line.strip())))
)";
    std::mt19937 rng(7);
    std::ostringstream input;
    std::vector<uint32_t> ours;
    // The lengths sit around the 360-word block edge (720 bytes), include odd lengths for the
    // trailing byte, and end with one long run.
    for (int n : {1, 2, 3, 719, 720, 721, 1441, 5000}) {
        std::vector<uint8_t> b(static_cast<size_t>(n));
        for (auto& x : b) x = uint8_t(rng());
        ours.push_back(fletcher32_checksum(b.data(), b.size()));
        // Each buffer is sent as one line of lowercase hex, the form bytes.fromhex reads.
        for (auto x : b) input << "0123456789abcdef"[x >> 4] << "0123456789abcdef"[x & 15];
        input << "\n";
    }
    std::istringstream theirs(testsupport::Python(program, input.str()));
    for (uint32_t v : ours) {
        uint64_t t = 0;
        // Python must print one number per buffer, in the same order as ours.
        ASSERT_TRUE(theirs >> t);
        EXPECT_EQ(v, t);
    }
}

// Two players, player 0 local and player 1 remote, one byte of input each.
struct TwoPlayers {
    FakeListener host;
    ConnectStatus status[2] = {};
    // status is declared before sync, so it is already initialized when sync's constructor
    // receives it.
    Sync sync{status};
    std::vector<bool> active{true, true};

    TwoPlayers()
    {
        Sync::Config c;
        c.listener = &host;
        // Limits how far the local frame may run ahead of the last complete frame; the barrier
        // test checks the limit of 8.
        c.num_prediction_frames = 8;
        c.num_players = 2;
        c.input_size = 1;
        sync.Init(c);
        // Each re-simulation the sync asks of the listener runs one full frame through Step.
        host.onAdvance = [this] { Step(); };
    }
    void Step()
    {
        unsigned char in[2];
        // Two players with one byte each give two bytes of combined input.
        sync.SynchronizeInputs(in, 2);
        host.Simulate(in, 2);
        sync.IncrementFrame();
    }
    int Local(uint8_t v)
    {
        GameInput in;
        in.init(&v, 1);
        // Returns OK or a refusal such as PREDICTION_BARRIER; active marks both players as
        // present.
        return sync.AddLocalInput(0, in, active);
    }
    void Remote(int generation, int frame, uint8_t v)
    {
        GameInput in;
        in.init(&v, 1);
        in.generation = generation;
        in.frame = frame;
        sync.AddRemoteInput(1, in);
    }
};

TEST(RollbackSync, PredictionBarrierCountsFromTheLastCompleteFrame)
{
    TwoPlayers t;
    // Remote input confirms only frames 0 to 2, so frame 2 is the last complete frame.
    for (int f = 0; f <= 2; ++f) t.Remote(0, f, 0);
    for (int f = 0; f < 9; ++f) {
        ASSERT_EQ(t.Local(0), OK) << f;
        t.Step();
    }
    EXPECT_EQ(t.Local(0), OK);  // frame 9: 9 - 2 < 8
    t.Step();
    // Frame 10 is 8 ahead of frame 2, which is not below the limit, so it is refused and the
    // refusal is counted.
    EXPECT_EQ(t.Local(0), PREDICTION_BARRIER);  // frame 10
    EXPECT_EQ(t.sync.PredictionBarrierRefusals(), 1);
}

TEST(RollbackSync, MispredictionReloadsAndResimulates)
{
    TwoPlayers t;
    // Remote input confirms frames 0 to 4; frames 5 to 8 run on predicted remote input.
    for (int f = 0; f <= 4; ++f) t.Remote(0, f, 0);
    for (int f = 0; f < 9; ++f) {
        t.Local(1);
        t.Step();
    }
    ASSERT_EQ(t.sync.GetFrameCount(), 9);
    const std::vector<int> before = t.host.state;
    // Clears the saves from the forward run, so only saves made during the rollback are checked.
    t.host.saves.clear();
    t.Remote(0, 5, 7);  // the prediction (0) for frame 5 was wrong
    t.sync.CheckSimulation();
    // The state saved at frame 5 is loaded and frames 5 to 8 re-run: four advances, each saving
    // the frame after it, ending back at frame 9.
    EXPECT_EQ(t.host.loads, std::vector<int>{5});
    EXPECT_EQ(t.host.advances, 4);
    EXPECT_EQ(t.host.saves, (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(t.sync.GetFrameCount(), 9);
    EXPECT_NE(t.host.state[1], before[1]);
    // Four frames were rolled back: 5, 6, 7 and 8.
    EXPECT_EQ(t.sync.TotalRollbackFrames(), 4);
    // A second check finds nothing left to correct.
    t.sync.CheckSimulation();
    EXPECT_EQ(t.host.advances, 4);
}

TEST(RollbackSync, NewGenerationDropsOldInputs)
{
    TwoPlayers t;
    // Player 1 confirms frames 0 to 105 in generation 0, ahead of the local side.
    for (int f = 0; f <= 105; ++f) t.Remote(0, f, 3);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(t.Local(0), OK);
        t.Step();
    }
    ASSERT_EQ(t.Local(0), OK);  // frame 100 known for both
    // With both inputs of frame 100 in hand the sync point succeeds, starts generation 101, and
    // drops the remote inputs confirmed after frame 100.
    ASSERT_TRUE(t.sync.SyncOnFrame(true, t.active));
    EXPECT_EQ(t.sync.GetCurrentGeneration(), 101);
    EXPECT_EQ(t.sync.GetLastConfirmedFrame(), 100);
    GameInput in;
    EXPECT_TRUE(t.sync.Queue(1).GetConfirmedInput(100, &in));
    for (int f = 101; f <= 105; ++f) EXPECT_FALSE(t.sync.Queue(1).GetConfirmedInput(f, &in)) << f;

    // Old-generation input arriving now is dropped; the queue's last frame stays put.
    const int last = t.sync.Queue(1).GetLastConfirmedFrame();
    // Input tagged with generation 50, not the current 101, is ignored.
    t.Remote(50, 106, 9);
    EXPECT_EQ(t.sync.Queue(1).GetLastConfirmedFrame(), last);
    // The new generation's input starts at its own number.
    t.Remote(101, 101, 4);
    EXPECT_TRUE(t.sync.Queue(1).GetConfirmedInput(101, &in));
    EXPECT_EQ(in.generation, 101);
}

TEST(RollbackSync, SyncPointNotReadyMarksARerun)
{
    TwoPlayers t;
    t.Local(0);
    // Once the missing input arrives, the failed sync point causes a re-run.
    EXPECT_FALSE(t.sync.SyncOnFrame(true, t.active));  // the remote input of frame 0 is missing
    t.Step();
    t.Remote(0, 0, 0);
    t.sync.CheckSimulation();  // re-runs from frame 0
    // The re-run begins by loading the state saved at frame 0.
    EXPECT_EQ(t.host.loads, std::vector<int>{0});
}

// ---- Session and the local backends ----

TEST(RollbackSession, EveryOperationWithoutBackendAnswersNoSession)
{
    // A default Session has no backend until one of the start calls.
    Session s;
    Player p;
    int h = 0, flags = 0;
    char buf[4] = {};
    NetworkStats stats;
    const std::vector<int> results = {
        s.add_player(p, h), s.add_local_input(0, buf, 1), s.synchronize_input(buf, 1, flags), s.advance_frame(),
        s.idle(), s.disconnect_player(0), s.get_network_stats(0, stats), s.close(), s.set_frame_delay(2),
        s.set_disconnect_timeout(1), s.set_disconnect_notify_start(1), s.set_report_checksum(true),
        s.use_random_input(true), s.sync_on_frame(true), s.start_game(), s.send_chat_message("x", -1),
        s.set_player_prefs(buf, 1), s.set_player_prefs(buf, 1, 0), s.set_extra_network_latency(1)};
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], NO_SESSION) << i;
    // -1 means that no frame is confirmed.
    EXPECT_EQ(s.get_last_confirmed_frame(), -1);
}

TEST(RollbackSession, SinglePlayerCombinesInputsOfAFrame)
{
    FakeListener host;
    Session s;
    // Input is refused with NOT_RUNNING until idle raises the running event.
    s.start_singleplayer(&host, false, false);
    Player p;
    int h = -1;
    ASSERT_EQ(s.add_player(p, h), OK);
    EXPECT_EQ(h, 0);
    p.player_num = 2;
    // Single-player mode takes one player, so player number 2 is refused.
    EXPECT_EQ(s.add_player(p, h), PLAYER_OUT_OF_RANGE);
    uint8_t a[2] = {0x01, 0x10}, b[2] = {0x04, 0x00}, out[2] = {};
    int flags = -1;
    EXPECT_EQ(s.add_local_input(0, a, 2), NOT_RUNNING);
    EXPECT_EQ(s.idle(), OK);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].code, EVENT_RUNNING);
    EXPECT_EQ(s.add_local_input(0, a, 2), OK);
    // Two inputs in one frame are OR-ed: 0x01 | 0x04 = 0x05 and 0x10 | 0x00 = 0x10.
    EXPECT_EQ(s.add_local_input(0, b, 2), OK);
    s.synchronize_input(out, 2, flags);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(flags, 0);
    // After advancing, the next frame has no input until new input is added.
    s.advance_frame();
    s.synchronize_input(out, 2, flags);
    EXPECT_EQ(out[0] | out[1], 0);
    EXPECT_EQ(s.get_last_confirmed_frame(), 0);
    s.idle();
    EXPECT_EQ(host.events.size(), 1u);  // running is raised once
}

TEST(RollbackSession, ManualStartWithPlayerPreferences)
{
    FakeListener host;
    Session s;
    // In a manual start, start_game is refused until preferences are set.
    s.start_singleplayer(&host, true, true);
    // 801 bytes exceed the preference limit, and 800 fit exactly.
    std::vector<char> big(801, 'x'), prefs(800, 'p');
    EXPECT_EQ(s.start_game(), INVALID_REQUEST);
    EXPECT_EQ(s.set_player_prefs(big.data(), 801), PREFS_TOO_LARGE);
    s.idle();
    // A refused preference raises no event, and idle alone does not start this session.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(s.set_player_prefs(prefs.data(), 800), OK);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].code, EVENT_PLAYER_PREFS);
    EXPECT_EQ(host.events[0].u.player_prefs.length, 800);
    EXPECT_EQ(s.start_game(), OK);
    s.idle();
    EXPECT_EQ(host.events.back().code, EVENT_RUNNING);
    // Preferences can no longer be set once the game is running.
    EXPECT_EQ(s.set_player_prefs(prefs.data(), 10), INVALID_REQUEST);
    EXPECT_EQ(s.send_chat_message("hello", -1), OK);
    EXPECT_EQ(host.events.back().code, EVENT_CHAT);
    EXPECT_STREQ(host.events.back().u.chat.text, "hello");
    EXPECT_EQ(host.events.back().u.chat.receiver, -1);
}

TEST(RollbackSession, SyncTestGivesOtherPlayersRandomBytesAndReplaysThem)
{
    FakeListener host;
    Session s;
    s.start_synctest(&host, "game", 3, 2, false, false);
    for (int n = 1; n <= 3; ++n) {
        Player p;
        p.player_num = n;
        int h = -1;
        ASSERT_EQ(s.add_player(p, h), OK);
        EXPECT_EQ(h, n - 1);
    }
    Player four;
    four.player_num = 4;
    int h = 0;
    EXPECT_EQ(s.add_player(four, h), PLAYER_OUT_OF_RANGE);
    s.idle();

    std::vector<std::vector<uint8_t>> seen;  // every synchronize, first runs and replays
    // Runs one frame the way the game does; the listener calls the same lambda for replays, so
    // seen collects both first runs and replays.
    auto frame = [&] {
        uint8_t in[6];
        int flags = 0;
        s.synchronize_input(in, 6, flags);
        seen.emplace_back(in, in + 6);
        host.Simulate(in, 6);
        s.advance_frame();
    };
    host.onAdvance = frame;
    std::vector<uint8_t> mine = {0x21, 0x43};
    std::set<std::vector<uint8_t>> others;
    for (int f = 0; f < 20; ++f) {
        s.add_local_input(0, mine.data(), 2);
        const size_t at = seen.size();
        frame();
        // Player 1's two bytes always pass through unchanged.
        ASSERT_EQ(std::vector<uint8_t>(seen[at].begin(), seen[at].begin() + 2), mine);
        others.insert(std::vector<uint8_t>(seen[at].begin() + 2, seen[at].end()));
        // A replay that follows must see exactly the bytes of the first run, random ones included.
        if (seen.size() > at + 1) EXPECT_EQ(seen[at + 1], seen[at]) << "replay of frame " << f;
    }
    EXPECT_GT(seen.size(), 30u);   // frames were replayed
    // The four bytes of players 2 and 3 vary from frame to frame.
    EXPECT_GT(others.size(), 15u);  // players 2 and 3 saw random bytes
    // Nothing was logged, so every replayed checksum matched.
    EXPECT_TRUE(host.logged.empty());  // deterministic: no mismatch
}

// A sync test of one player whose game adds a number that differs between a frame's run and its
// replay, as a game reading the clock would.
struct NoisySyncTest {
    FakeListener host;
    Session s;
    int noise = 0;
    NoisySyncTest()
    {
        // One player; idle is called so that frames can run.
        s.start_synctest(&host, "game", 1, 1, false, false);
        s.idle();
        host.onAdvance = [this] { Frame(); };
    }
    void Frame()
    {
        uint8_t in[1];
        int flags = 0;
        s.synchronize_input(in, 1, flags);
        host.Simulate(in, 1);
        // Adding a counter that grows each time makes every replay's state differ from the first
        // run's.
        host.state[1] += ++noise;
        s.advance_frame();
    }
};

TEST(RollbackSession, SyncTestReportsANondeterministicFrame)
{
    NoisySyncTest t;
    FakeListener& host = t.host;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 3; ++f) t.Frame();
    const std::string err = testing::internal::GetCapturedStderr();
    // In three frames two mismatches are found, and each logs the original state, the rollback
    // state and their diff.
    EXPECT_NE(err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << err;
    EXPECT_EQ(host.logged, (std::vector<std::string>{"state-original.log", "state-rollback.log", "diff",
                                                     "state-original.log", "state-rollback.log", "diff"}));
}

TEST(RollbackSession, SyncTestSkipsTheFramesAroundASyncPoint)
{
    NoisySyncTest t;
    Session& s = t.s;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 6; ++f) {
        // A sync point requested before frame 3 suspends checks around it: frames 4 and 5 are not
        // compared, but 2, 3 and 6 are.
        if (f == 3) EXPECT_EQ(s.sync_on_frame(false), OK);
        t.Frame();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (int f : {2, 3, 6}) EXPECT_NE(err.find("Checksum for frame " + std::to_string(f) + " "), std::string::npos) << err;
    for (int f : {4, 5}) EXPECT_EQ(err.find("Checksum for frame " + std::to_string(f) + " "), std::string::npos) << err;
    EXPECT_EQ(s.close(), OK);
    // The first close ended the session, so the second finds none.
    EXPECT_EQ(s.close(), NO_SESSION);
}

// ---- platform services, log, tokens ----

TEST(RollbackPlatform, ConfigurationFromTheEnvironment)
{
    struct Case { const char* value; bool expect; };
    // Only "true", in lower or upper case, reads as true; "1", "yes" and an unset variable read as
    // false.
    for (Case c : {Case{"1", false}, Case{"yes", false}, Case{"TRUE", true}, Case{"true", true}, Case{nullptr, false}}) {
        if (c.value) setenv("vx_rb_flag", c.value, 1); else unsetenv("vx_rb_flag");
        EXPECT_EQ(RollbackPlatform::GetConfigBool("vx_rb_flag"), c.expect) << (c.value ? c.value : "unset");
    }
    setenv("vx_rb_flag", "42", 1);
    EXPECT_EQ(RollbackPlatform::GetConfigInt("vx_rb_flag"), 42);
    unsetenv("vx_rb_flag");
    // An unset variable reads as 0.
    EXPECT_EQ(RollbackPlatform::GetConfigInt("vx_rb_flag"), 0);
    RollbackPlatform::DebugBreak();  // no tracer: nothing happens
    testsupport::TempDir dir;
    EXPECT_TRUE(RollbackPlatform::CreateDirectory((dir.Path() + "/d").c_str()));
    uint32_t a = RollbackPlatform::GetCurrentTimeMS();
    // The millisecond clock does not go backwards between two reads.
    EXPECT_GE(RollbackPlatform::GetCurrentTimeMS(), a);
}

TEST(RollbackPlatformDeathTest, ABrokenInvariantEndsWithAFailureStatus)
{
    // The message gives the failed expression, the file and line, and the process id; the exit
    // code is 1.
    EXPECT_EXIT(ROLLBACK_ASSERT(1 + 1 == 3), testing::ExitedWithCode(1), "Assertion: 1 \\+ 1 == 3 @ .*:[0-9]+ \\(pid:[0-9]+\\)");
}

// Switches the working directory for the scope and restores it on destruction, since the log file
// is written relative to it.
struct InDir {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InDir(const std::string& d) { std::filesystem::current_path(d); }
    ~InDir() { std::filesystem::current_path(old); }
};

TEST(RollbackLog, WrittenOnlyWhenSwitchedOnWithElapsedTimePrefix)
{
    testsupport::TempDir dir;
    InDir in(dir.Path());
    // The log file name carries the process id.
    const std::string file = "log-" + std::to_string(getpid()) + ".log";

    unsetenv("rollback_log");
    setenv("rollback_log_file", "true", 1);
    // Each reset lets the following Log calls see the changed environment; with rollback_log
    // unset, nothing is written even though rollback_log_file is on.
    ResetLogForTesting();
    Log("nothing %d\n", 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    setenv("rollback_log", "true", 1);
    ResetLogForTesting();
    Log("first\n");
    usleep(1500 * 1000);
    Log("second %d\n", 2);
    ResetLogForTesting();
    unsetenv("rollback_log");
    unsetenv("rollback_log_file");
    const std::string text = testsupport::ReadText(file);
    // Each entry starts with seconds since the first entry, to three decimals, then " : ".
    EXPECT_EQ(text.substr(0, 14), "0.000 : first\n") << text;
    const std::string second = text.substr(14);
    // The sleep may overrun by a few milliseconds.
    EXPECT_EQ(second.substr(0, 3), "1.5") << text;
    // Five characters, "1.5" and two more digits, are skipped before the text.
    EXPECT_EQ(second.substr(5), " : second 2\n") << text;
}

TEST(RollbackToken, ParsesUuidTexts)
{
    const std::array<uint8_t, 16> expect = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                            0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    struct Case { const char* text; bool ok; };
    // Dashes in the usual or in shifted places and upper-case digits parse; 32 digits without
    // dashes, 36 digits, empty text and a "g" are refused.
    for (Case c : {Case{"01234567-89ab-cdef-0123-456789abcdef", true}, Case{"0123-456789ab-cdef0123-456789ab-cdef", true},
                   Case{"01234567-89AB-CDEF-0123-456789ABCDEF", true}, Case{"0123456789abcdef0123456789abcdef", false},
                   Case{"0123456789abcdef0123456789abcdef0123", false}, Case{"", false},
                   Case{"01234567-89ab-cdef-0123-456789abcdeg", false}}) {
        // Output is captured so the refused text can be checked not to appear in it.
        testing::internal::CaptureStdout();
        auto bytes = string_to_uuid_bytes(c.text);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(bytes.has_value(), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(*bytes, expect) << c.text;
        // The token is never echoed.
        if (!c.ok && *c.text) EXPECT_EQ(out.find(c.text), std::string::npos) << out;
    }
}

}  // namespace
