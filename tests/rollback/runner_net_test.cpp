// Runner processes playing the rollback game headless through the Python relay on loopback: each
// writes the hash of every confirmed frame, its session events with their times, and its traffic
// and rollback figures (tests/rollback/child/rollback_game_main.cpp).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include "net_harness.h"
#include "rollback/rollback_game.h"
#include "runner/run_child.h"

using namespace loadtest;
using rollbacktest::QueryReport;
using rollbacktest::Relay;

namespace {

long long NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// What one process wrote.
struct Played {
    std::map<int, std::pair<uint32_t, int>> hashes;  // frame -> hash, player instances
    std::vector<int> order;                           // frames as written
    std::map<int, std::vector<long long>> events;     // session event -> times (ms)
    std::map<std::string, double> figures;            // "sent", "received", "seconds", "rollbacks", ...
    std::string out;

    explicit Played(const std::string& text) : out(text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "hash") {
                int frame = 0, players = 0;
                uint32_t hash = 0;
                words >> frame >> hash >> players;
                hashes[frame] = {hash, players};
                order.push_back(frame);
            } else if (word == "event") {
                int code = 0;
                std::string at;
                long long ms = 0;
                words >> code >> at >> ms;
                events[code].push_back(ms);
            } else if (word == "traffic" || word == "rollbacks") {
                // key=value pairs
                while (words >> word) {
                    const size_t eq = word.find('=');
                    if (eq != std::string::npos) figures[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
                }
            }
        }
    }
    // Frames written in order, one after another from the first.
    bool Contiguous() const
    {
        for (size_t i = 1; i < order.size(); ++i)
            if (order[i] != order[i - 1] + 1) return false;
        return !order.empty();
    }
    int First() const { return order.empty() ? -1 : order.front(); }
    int Last() const { return order.empty() ? -1 : order.back(); }
};

// Frames both wrote whose hashes differ, and how many both wrote.
std::pair<std::vector<int>, int> Compare(const Played& a, const Played& b)
{
    std::vector<int> bad;
    int common = 0;
    for (const auto& [frame, h] : a.hashes) {
        const auto other = b.hashes.find(frame);
        if (other == b.hashes.end()) continue;
        ++common;
        if (other->second.first != h.first) bad.push_back(frame);
    }
    return {bad, common};
}

// One runner process playing the writer-made game; its environment is the test's plus `env`.
class GameProcess {
public:
    explicit GameProcess(const std::vector<std::pair<std::string, std::string>>& env)
    {
        const std::string path = WriteGame(_dir, rbgame::MakeDataFile());
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        _child = std::make_unique<ChildRunner>(_dir, std::vector<std::string>{"-game", path, "-headless"});
        for (const auto& [name, value] : env) unsetenv(name.c_str());
    }
    pid_t Pid() const { return _child->Pid(); }
    std::string Out() const { return _child->Out(); }
    // Waits until the output holds the text; false after the seconds.
    bool WaitFor(const std::string& text, double seconds) const
    {
        const long long end = NowMs() + (long long)(seconds * 1000);
        while (NowMs() < end) {
            if (Out().find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }
    RunResult Wait(int seconds = 120) { return _child->Wait(seconds); }

private:
    TempDir _dir;
    std::unique_ptr<ChildRunner> _child;
};

std::vector<std::pair<std::string, std::string>> PlayerEnv(int relay_port, int frames)
{
    return {{"VX_TEST_RELAY_PORT", std::to_string(relay_port)}, {"VX_TEST_FRAMES", std::to_string(frames)}};
}

// Every pair of players the relay heard checksums from agrees on every frame both reported.
void ExpectSameChecksumReports(const std::filesystem::path& report, int least_common = 10)
{
    EXPECT_EQ(QueryReport(report, "[(a, b, f) for a in r['checksums'] for b in r['checksums'] for f in "
                                  "set(r['checksums'][a]) & set(r['checksums'][b]) "
                                  "if r['checksums'][a][f] != r['checksums'][b][f]]"),
              "[]");
    EXPECT_GE(std::atoi(QueryReport(report, "min(len(set(r['checksums']['0']) & set(v)) for v in r['checksums'].values())")
                            .c_str()),
              least_common);
}

// The statistics of a finished run as the closing figures.
void PrintFigures(const char* who, const Played& p)
{
    const auto f = p.figures;
    const double seconds = f.count("seconds") ? f.at("seconds") : 0.0;
    if (seconds <= 0) return;
    std::printf("[figures] %s: %.0f bytes/s sent, %.0f bytes/s received, %.0f rollbacks, %.2f frames re-simulated "
                "per rollback (largest %.0f)\n",
                who, f.at("sent") / seconds, f.at("received") / seconds, f.at("count"),
                f.at("count") > 0 ? f.at("resimulated") / f.at("count") : 0.0, f.at("largest"));
}

TEST(RollbackRunnerNet, TwoProcessesAt80msWithReorderingAndLossPlayAThousandFramesInStep)
{
    Relay relay("--room-size 2 --drop 5 --end-frame 1000 --duration 120");
    ASSERT_GT(relay.port(), 0);
    ScopedEnv delay("rollback_network_delay", "80"), oop("rollback_oop_percent", "20");
    GameProcess a(PlayerEnv(relay.port(), 1400)), b(PlayerEnv(relay.port(), 1400));
    const RunResult ra = a.Wait(60), rb = b.Wait(5);
    ASSERT_EQ(ra.status, 0) << ra.out.substr(0, 6000) << ra.err.substr(0, 3000);
    ASSERT_EQ(rb.status, 0) << rb.err.substr(0, 3000);
    EXPECT_FALSE(SanitizerSpoke(ra)) << ra.err.substr(0, 3000);
    EXPECT_FALSE(SanitizerSpoke(rb)) << rb.err.substr(0, 3000);
    const Played pa(ra.out), pb(rb.out);
    for (const Played* p : {&pa, &pb}) {
        EXPECT_TRUE(InOrder(p->out, {"Game is running!", "Relay ended the game"})) << p->out.substr(0, 3000);
        EXPECT_TRUE(p->Contiguous());
        EXPECT_EQ(p->First(), 0);
        EXPECT_GE(p->Last(), 990);
        EXPECT_GT(p->figures.at("resimulated"), 0);
        EXPECT_GT(p->figures.at("core"), 0);
        for (const auto& [frame, h] : p->hashes) ASSERT_EQ(h.second, 2) << "frame " << frame;
    }
    const auto [bad, common] = Compare(pa, pb);
    EXPECT_TRUE(bad.empty()) << bad.size() << " frames differ, the first " << bad.front();
    EXPECT_GE(common, 990);

    relay.Report();
    ExpectSameChecksumReports(relay.ReportPath());
    EXPECT_NE(QueryReport(relay.ReportPath(), "r['dropped']"), "0");
    PrintFigures("player 0", pa);
    PrintFigures("player 1", pb);
}

// The player a process was given by the relay, from its output; -1 when none.
int AssignedPlayer(const std::string& out)
{
    const size_t at = out.find("Server says you are player ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 27);
}

TEST(RollbackRunnerNet, AKilledPlayerIsInterruptedThenDisconnectedAndItsInstanceRemoved)
{
    Relay relay("--room-size 2 --duration 120");
    ASSERT_GT(relay.port(), 0);
    GameProcess a(PlayerEnv(relay.port(), 100000)), b(PlayerEnv(relay.port(), 420));
    ASSERT_TRUE(a.WaitFor("\nhash 120 ", 60)) << a.Out().substr(0, 4000);
    const long long killed = NowMs();
    ASSERT_EQ(kill(a.Pid(), SIGKILL), 0);
    const RunResult rb = b.Wait(60);
    ASSERT_EQ(rb.status, 0) << rb.out.substr(0, 6000) << rb.err.substr(0, 3000);
    EXPECT_FALSE(SanitizerSpoke(rb)) << rb.err.substr(0, 3000);
    const Played pb(rb.out);
    const int gone = AssignedPlayer(a.Out());
    ASSERT_GE(gone, 0);
    EXPECT_TRUE(InOrder(rb.out, {"Connection to player " + std::to_string(gone) + " interrupted, timeout: 4250\n",
                                 "Disconnected from player " + std::to_string(gone) + ".\n",
                                 "Rollback frame limit reached"}));
    // A loaded machine may interrupt the connection for a moment before the kill as well.
    auto after_kill = [&](int32_t code) {
        const auto found = pb.events.find(code);
        if (found != pb.events.end())
            for (long long at : found->second)
                if (at >= killed) return at - killed;
        return -1LL;
    };
    ASSERT_EQ(pb.events.count(Rollback::EVENT_DISCONNECTED), 1u);
    const long long interrupted = after_kill(Rollback::EVENT_CONNECTION_INTERRUPTED);
    const long long disconnected = after_kill(Rollback::EVENT_DISCONNECTED);
    std::printf("[timing] interrupted %lld ms, disconnected %lld ms after the kill\n", interrupted, disconnected);
    // The silence counts from the last message received, a frame or two before the kill.
    EXPECT_GE(interrupted, 600);
    EXPECT_LE(interrupted, 1500);
    EXPECT_GE(disconnected, 4800);
    EXPECT_LE(disconnected, 6000);
    // Both players' instances until the disconnection, then only the survivor's; no frame lost.
    EXPECT_TRUE(pb.Contiguous());
    EXPECT_EQ(pb.First(), 0);
    EXPECT_EQ(pb.hashes.at(100).second, 2);
    EXPECT_EQ(pb.hashes.at(pb.Last()).second, 1);
    EXPECT_GE(pb.Last(), 400);
}

// A room of three started by two; the third joins late and receives the state (with 60 managed
// things placed at random, several slices of it) through the relay.
TEST(RollbackRunnerNet, ALateThirdPlayerReceivesTheStateInSlicesAndPlaysInStep)
{
    Relay relay("--room-size 3 --start-players 2 --join-margin 90 --end-frame 600 --duration 120");
    ASSERT_GT(relay.port(), 0);
    auto env = PlayerEnv(relay.port(), 1200);
    env.emplace_back("VX_TEST_THINGS", "60");
    GameProcess a(env), b(env);
    ASSERT_TRUE(a.WaitFor("\nhash 60 ", 60)) << a.Out().substr(0, 4000);
    GameProcess c(env);
    const RunResult ra = a.Wait(90), rb = b.Wait(10), rc = c.Wait(10);
    for (const RunResult* r : {&ra, &rb, &rc}) {
        ASSERT_EQ(r->status, 0) << r->out.substr(0, 6000) << r->err.substr(0, 3000);
        EXPECT_FALSE(SanitizerSpoke(*r)) << r->err.substr(0, 3000);
        EXPECT_NE(r->out.find("Relay ended the game"), std::string::npos);
    }
    relay.Report();
    const auto& report = relay.ReportPath();
    const int join = std::atoi(QueryReport(report, "r['joins'][0]['frame']").c_str());
    EXPECT_EQ(QueryReport(report, "r['joins'][0]['player']"), "2");
    EXPECT_GE(std::atoi(QueryReport(report, "r['state_slices']").c_str()), 2);
    // The joiner reports from the join on, every 60 frames.
    ExpectSameChecksumReports(report, 3);

    const Played pa(ra.out), pb(rb.out), pc(rc.out);
    EXPECT_NE(rc.out.find("Server says you are player 2 of total 3 players.\n"), std::string::npos);
    EXPECT_TRUE(pc.Contiguous());
    EXPECT_EQ(pc.First(), join);
    EXPECT_EQ(pc.hashes.at(join).second, 3);
    EXPECT_GE(pc.Last(), 590);
    for (const Played* other : {&pb, &pc}) {
        const auto [bad, common] = Compare(pa, *other);
        EXPECT_TRUE(bad.empty()) << bad.size() << " frames differ, the first " << bad.front();
        EXPECT_GE(common, (other == &pc ? 590 - join : 590));
    }
}

// The number after the text in the output; -1 when the text is missing.
int NumberAfter(const std::string& out, const std::string& text)
{
    const size_t at = out.find(text);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
}

TEST(RollbackRunnerNet, ASpectatorProcessFollowsAPlayerFrameByFrameWithTheSameHashes)
{
    Relay relay("--room-size 2 --end-frame 500 --duration 120");
    ASSERT_GT(relay.port(), 0);
    const uint16_t spectator_port = rollbacktest::FreeUdpPort();
    auto env = PlayerEnv(relay.port(), 1000);
    env.emplace_back("VX_TEST_SPECTATOR_PORT", std::to_string(spectator_port));
    GameProcess a(env), b(PlayerEnv(relay.port(), 1000));
    ASSERT_TRUE(a.WaitFor("spectator added: 0\n", 60)) << a.Out().substr(0, 4000);
    const int host_port = NumberAfter(a.Out(), "local port ");
    ASSERT_GT(host_port, 0);
    GameProcess spectator({{"VX_TEST_SPECTATE", std::to_string(spectator_port) + ":" + std::to_string(host_port)},
                           {"VX_TEST_FRAMES", "400"}});
    const RunResult rs = spectator.Wait(60), ra = a.Wait(60), rb = b.Wait(10);
    for (const RunResult* r : {&rs, &ra, &rb}) {
        ASSERT_EQ(r->status, 0) << r->out.substr(0, 6000) << r->err.substr(0, 3000);
        EXPECT_FALSE(SanitizerSpoke(*r)) << r->err.substr(0, 3000);
    }
    EXPECT_TRUE(InOrder(rs.out, {"Synchronized with player 0.\n", "Game is running!", "Rollback frame limit reached"}));
    const Played ps(rs.out), pa(ra.out);
    EXPECT_TRUE(ps.Contiguous());
    EXPECT_EQ(ps.First(), 0);
    EXPECT_GE(ps.Last(), 399);
    const auto [bad, common] = Compare(pa, ps);
    EXPECT_TRUE(bad.empty()) << bad.size() << " frames differ, the first " << bad.front();
    EXPECT_EQ(common, int(ps.hashes.size()));
    for (const auto& [frame, h] : ps.hashes) ASSERT_EQ(h.second, 2) << "frame " << frame;
}

// For three seconds the relay sends player 0's process random, truncated and out-of-range
// datagrams of both protocols and damaged state slices: they are dropped and play stays in step.
// A well-formed refusal or end-game from the relay would end play as it should, so none is sent.
TEST(RollbackRunnerNet, DamagedDatagramsAimedAtAPlayerProcessAreDroppedAndPlayStaysInStep)
{
    Relay relay("--room-size 2 --fuzz 3 --fuzz-target 0 --fuzz-after-frame 60 --fuzz-spare 2,9 --seed 23 --end-frame 600 --duration 120");
    ASSERT_GT(relay.port(), 0);
    GameProcess a(PlayerEnv(relay.port(), 1200)), b(PlayerEnv(relay.port(), 1200));
    const RunResult ra = a.Wait(90), rb = b.Wait(10);
    for (const RunResult* r : {&ra, &rb}) {
        ASSERT_EQ(r->status, 0) << r->out.substr(0, 6000) << r->err.substr(0, 3000);
        EXPECT_FALSE(SanitizerSpoke(*r)) << r->err.substr(0, 3000);
        EXPECT_GE(NumberAfter(r->out, "Relay ended the game at frame "), 600);
    }
    const Played pa(ra.out), pb(rb.out);
    for (const Played* p : {&pa, &pb}) {
        EXPECT_TRUE(p->Contiguous());
        EXPECT_GE(p->Last(), 590);
        EXPECT_EQ(p->events.count(Rollback::EVENT_DISCONNECTED), 0u);
    }
    const auto [bad, common] = Compare(pa, pb);
    EXPECT_TRUE(bad.empty()) << bad.size() << " frames differ, the first " << bad.front();
    EXPECT_GE(common, 590);
    relay.Report();
    EXPECT_EQ(QueryReport(relay.ReportPath(), "r['fuzzed'] > 1000"), "True");
    ExpectSameChecksumReports(relay.ReportPath());
}

}  // namespace
