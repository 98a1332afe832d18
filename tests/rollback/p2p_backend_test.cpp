// The peer-to-peer backend through the Python relay on loopback: admission, start, play with
// rollbacks, checksum reports, frame delay, dropping out and joining late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "net_harness.h"

using namespace Rollback;
using namespace rollbacktest;

namespace {

// The last frame every player has simulated with confirmed inputs.
int Confirmed(NetPlayer& p) { return std::min(p.session().get_last_confirmed_frame(), p.Frame()); }

// Players 0 and 1 reported the same checksum for every frame both reported, and many frames; the
// last reports may still be in flight when play stops, so the two sets can differ at their end.
void ExpectSameChecksumReports(const std::filesystem::path& report)
{
    EXPECT_EQ(QueryReport(report, "[f for f in set(r['checksums']['0']) & set(r['checksums']['1']) "
                                  "if r['checksums']['0'][f] != r['checksums']['1'][f]]"),
              "[]");
    EXPECT_EQ(QueryReport(report, "len(set(r['checksums']['0']) & set(r['checksums']['1'])) > 10"), "True");
}

TEST(RollbackP2P, TwoPlayersPlayInStepThroughTheRelay)
{
    Relay relay("--room-size 2");
    ASSERT_GT(relay.port(), 0);
    NetPlayer a(relay.port()), b(relay.port());
    EXPECT_EQ(a.result, OK);
    // Until the relay admits us and play runs, local input is refused.
    EXPECT_EQ(a.session().add_local_input(0, &a, 1), NOT_RUNNING);
    a.session().set_report_checksum(true);
    b.session().set_report_checksum(true);
    EXPECT_TRUE(RunUntil({&a, &b}, [&] { return a.Frame() >= 300 && b.Frame() >= 300; }, 60));
    EXPECT_EQ(a.Count(EVENT_RUNNING), 1);
    EXPECT_EQ(a.Count(EVENT_SYNCHRONIZED), 1);
    EXPECT_EQ(a.backend().NumPlayers(), 2);
    EXPECT_NE(a.backend_handle, b.backend_handle);
    const int confirmed = std::min(Confirmed(a), Confirmed(b));
    EXPECT_GT(confirmed, 250);
    EXPECT_TRUE(HashMismatches(a, b, 1, confirmed).empty());
    relay.Report();
    ExpectSameChecksumReports(relay.ReportPath());
}

// 80 ms simulated latency and 20 % reordering in every endpoint, 5 % of datagrams dropped by the
// relay; a spectator follows player 1.
TEST(RollbackP2P, LatencyReorderingAndLossStillAgreeAndASpectatorFollows)
{
    setenv("rollback_network_delay", "80", 1);
    setenv("rollback_oop_percent", "20", 1);
    Relay relay("--room-size 2 --drop 5");
    NetPlayer a(relay.port()), b(relay.port());
    a.session().set_report_checksum(true);
    b.session().set_report_checksum(true);
    std::unique_ptr<NetSpectator> spectator;
    a.onEvent = [&](const Event& e) {
        if (e.code != EVENT_PLAYER_ASSIGNED) return;
        // The spectator binds first and names its own port: a port looked up free and bound later
        // can be taken in between by another test process.
        spectator = std::make_unique<NetSpectator>(0, 2, a.backend().LocalPort());
        ASSERT_NE(spectator->Port(), 0);
        Player p;
        p.type = Player::SPECTATOR;
        p.ip_address = inet_addr("127.0.0.1");
        p.port = spectator->Port();
        int handle = 0;
        EXPECT_EQ(a.session().add_player(p, handle), OK);
        EXPECT_EQ(handle, 1000);
        EXPECT_EQ(spectator->last_sync, -100);
        spectator->Tick();
        EXPECT_EQ(spectator->last_sync, NOT_RUNNING);
    };
    const int frames = 600;
    const bool done = RunUntil({&a, &b}, [&] { return a.Frame() >= frames && b.Frame() >= frames; }, 120,
                               [&] { if (spectator) spectator->Tick(); });
    unsetenv("rollback_network_delay");
    unsetenv("rollback_oop_percent");
    ASSERT_TRUE(done) << a.Frame() << " " << b.Frame();
    for (NetPlayer* p : {&a, &b}) {
        EXPECT_GT(p->backend().Core().TotalRollbackFrames(), 0);
        for (int f = 1; f <= frames; ++f) ASSERT_TRUE(p->hashes.count(f)) << "frame " << f << " never simulated";
    }
    const int confirmed = std::min(Confirmed(a), Confirmed(b));
    EXPECT_GT(confirmed, frames - 40);
    EXPECT_TRUE(HashMismatches(a, b, 1, confirmed).empty());

    ASSERT_TRUE(spectator);
    ASSERT_GT(spectator->frames.size(), 100u) << "last sync " << spectator->last_sync << " events " << a.Count(EVENT_DISCONNECTED) << " interrupted " << a.Count(EVENT_CONNECTION_INTERRUPTED) << " a frame " << a.Frame();
    for (size_t i = 0; i < spectator->frames.size(); ++i) ASSERT_EQ(spectator->frames[i], int(i));
    for (const auto& [frame, hash] : spectator->hashes) EXPECT_EQ(hash, a.hashes[frame]) << frame;

    relay.Report();
    const auto& report = relay.ReportPath();
    ExpectSameChecksumReports(report);
    EXPECT_EQ(QueryReport(report, "len(r['checksums']['0']) > 15"), "True");
    EXPECT_NE(QueryReport(report, "r['dropped']"), "0");
}

// With 200 ms added by the relay each way, the adaptive delay starts at 5 and moves only on
// frames divisible by 60, by 3 to 5 frames at a time.
TEST(RollbackP2P, AdaptiveFrameDelayMovesEverySixtyFramesInBoundedSteps)
{
    Relay relay("--room-size 2 --delay 200");
    NetPlayer a(relay.port()), b(relay.port());
    a.session().set_frame_delay(-1);
    b.session().set_frame_delay(-1);
    std::vector<std::pair<int, int>> changes;  // frame, new delay
    int delay = -1;
    a.beforeFrame = [&] {
        const int now = a.backend().LocalFrameDelay();
        if (delay == -1) EXPECT_EQ(now, 5);
        else if (now != delay) changes.emplace_back(a.Frame(), now - delay);
        delay = now;
    };
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return a.Frame() >= 130 && b.Frame() >= 130; }, 90));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].first, 60);
    for (const auto& [frame, step] : changes) {
        EXPECT_EQ(frame % 60, 0) << frame;
        EXPECT_GE(std::abs(step), 3) << frame;
        EXPECT_LE(std::abs(step), 5) << frame;
    }
}

// A new generation that starts at frame 100: reports for 100 to 110, then 120, 180, 240.
TEST(RollbackP2P, ChecksumReportsFollowTheGeneration)
{
    Relay relay("--room-size 2");
    NetPlayer a(relay.port()), b(relay.port());
    for (NetPlayer* p : {&a, &b}) {
        p->session().set_report_checksum(true);
        // All inputs of frame 99 known first; the new generation once frame 99 is simulated.
        p->beforeFrame = [p] {
            if (p->Frame() != 99) return;
            while (p->session().sync_on_frame(false) != OK) p->session().idle();
        };
        p->afterSimulate = [p] {
            if (p->Frame() == 99 && !p->backend().Core().InRollback()) EXPECT_EQ(p->session().sync_on_frame(true), OK);
        };
    }
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return Confirmed(a) >= 250 && Confirmed(b) >= 250; }, 90));
    EXPECT_EQ(a.backend().Core().GetCurrentGeneration(), 100);
    relay.Report();
    const auto frames = QueryReport(relay.ReportPath(), "sorted(int(f) for f in r['checksums']['0'])");
    EXPECT_EQ(frames, "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, "
                      "110, 120, 180, 240]");
    ExpectSameChecksumReports(relay.ReportPath());
    EXPECT_TRUE(HashMismatches(a, b, 1, std::min(Confirmed(a), Confirmed(b))).empty());
}

// A room of three started with two: the start-game mask leaves player 3 out, so its endpoint is
// disconnected before `running`. Player 3 then joins late, receives the game state in slices,
// starts at the join frame and stays in step.
TEST(RollbackP2P, StartWithoutThePlayerThenItJoinsLateWithTheState)
{
    // 30 ms through the relay: the players reach the frame before the join ahead of each other's inputs.
    Relay relay("--room-size 3 --start-players 2 --join-margin 90 --delay 30");
    // 2,800 bytes of state: three slices of 1,000, 1,000 and 800.
    NetPlayer a(relay.port(), 700), b(relay.port(), 700);
    for (NetPlayer* p : {&a, &b}) {
        p->onEvent = [p](const Event& e) {
            if (e.code != EVENT_RUNNING) return;
            ASSERT_NE(p->backend().Endpoint(2), nullptr);
            EXPECT_EQ(p->backend().Endpoint(2)->CurrentState(), UdpProtocol::Disconnected);
        };
    }
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return a.Frame() >= 60 && b.Frame() >= 60; }, 60));
    EXPECT_EQ(a.disconnect_flags & 4, 4);

    int join_frame = -1;
    std::vector<std::pair<int, int>> early;  // (frame, result) of synchronize_input on the frame before the join
    for (NetPlayer* p : {&a, &b}) {
        p->onEvent = [p, &join_frame](const Event& e) {
            if (e.code != EVENT_PLAYER_JOINED) return;
            EXPECT_EQ(e.u.player_joined.player, 2);
            EXPECT_EQ(e.u.player_joined.frame, p->Frame());
            join_frame = e.u.player_joined.frame;
        };
        p->onSync = [p, &early](int result) {
            if (result == SYNC_NOT_READY) early.emplace_back(p->Frame(), result);
            // Whenever the frame before a join proceeds, every running player's input of it is known.
            if (result == OK && p->backend().Endpoint(2) && p->backend().Endpoint(2)->IsRunning() &&
                p->Frame() + 1 == p->start_frame_seen)
                for (int q = 0; q < 2; ++q) EXPECT_GE(p->backend().Core().Queue(q).GetLastConfirmedFrame(), p->Frame());
        };
    }
    NetPlayer c(relay.port(), 700);
    ASSERT_TRUE(RunUntil({&a, &b, &c}, [&] { return c.running && c.Frame() >= c.start_frame + 120; }, 90))
        << c.Frame() << " " << c.start_frame;
    EXPECT_GT(c.start_frame, 60);
    EXPECT_EQ(join_frame, c.start_frame);
    EXPECT_EQ(c.backend_handle, 2);
    EXPECT_EQ(a.Count(EVENT_PLAYER_JOINED), 1);
    EXPECT_FALSE(early.empty());
    for (const auto& [frame, result] : early) EXPECT_EQ(frame + 1, c.start_frame);
    // The joiner's first simulated frame follows the join frame.
    EXPECT_EQ(c.hashes.begin()->first, c.start_frame + 1);
    const int confirmed = std::min({Confirmed(a), Confirmed(b), Confirmed(c)});
    EXPECT_GT(confirmed, c.start_frame + 60);
    EXPECT_TRUE(HashMismatches(a, c, c.start_frame + 1, confirmed).empty());
    EXPECT_TRUE(HashMismatches(a, b, 1, confirmed).empty());
    relay.Report();
    EXPECT_EQ(QueryReport(relay.ReportPath(), "r['state_slices']"), "3");
}

// One player stops: the other hears of it after 750 ms and drops it after 5,000 ms, then plays on
// with the player's input flagged as disconnected.
TEST(RollbackP2P, APlayerThatStopsIsInterruptedThenDisconnected)
{
    Relay relay("--room-size 2");
    NetPlayer a(relay.port()), b(relay.port());
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return a.Frame() >= 60 && b.Frame() >= 60; }, 60));
    b.session().close();
    const auto stopped = std::chrono::steady_clock::now();
    double interrupted_ms = -1, disconnected_ms = -1;
    a.onEvent = [&](const Event& e) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count();
        if (e.code == EVENT_CONNECTION_INTERRUPTED) {
            interrupted_ms = ms;
            EXPECT_EQ(e.u.connection_interrupted.player, b.backend_handle);
            EXPECT_EQ(e.u.connection_interrupted.disconnect_timeout, 4250);
        }
        if (e.code == EVENT_DISCONNECTED) {
            disconnected_ms = ms;
            EXPECT_EQ(e.u.disconnected.player, b.backend_handle);
        }
    };
    const int frame_at_stop = a.Frame();
    ASSERT_TRUE(RunUntil({&a}, [&] { return disconnected_ms >= 0 && a.Frame() > frame_at_stop + 60; }, 15));
    EXPECT_GE(interrupted_ms, 700);
    EXPECT_LT(interrupted_ms, 1500);
    EXPECT_GE(disconnected_ms, 4900);
    EXPECT_LT(disconnected_ms, 6500);
    EXPECT_EQ(a.disconnect_flags, 1 << b.backend_handle);
    EXPECT_EQ(a.session().disconnect_player(b.backend_handle), PLAYER_DISCONNECTED);
}

// The relay's refusal reasons become the session's events.
TEST(RollbackP2P, RelayRefusalsBecomeEvents)
{
    const struct {
        int reason;
        int32_t event;
    } cases[] = {{6, EVENT_LATENCY_TOO_HIGH}, {9, EVENT_GAME_FULL}, {4, EVENT_PROTOCOL_UNSUPPORTED},
                 {2, EVENT_CLIENT_VERSION_UNSUPPORTED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Relay relay("--reject " + std::to_string(c.reason));
        NetPlayer a(relay.port());
        ASSERT_TRUE(RunUntil({&a}, [&] { return !a.game.events.empty(); }, 10));
        EXPECT_EQ(a.game.events[0].code, c.event);
        if (c.event == EVENT_PROTOCOL_UNSUPPORTED) {
            EXPECT_EQ(a.game.events[0].u.protocol_unsupported.reason, 4);
            EXPECT_STREQ(a.game.events[0].u.protocol_unsupported.text, "refused");
        }
        EXPECT_FALSE(a.running);
    }
}

// Three pings precede the room-info request, which carries the integer part of their mean round
// trip; chat goes out at most once per 100 ms and reaches the others with the sender filled in.
TEST(RollbackP2P, RelayHandshakeAndChat)
{
    Relay relay("--room-size 2 --delay 15");
    NetPlayer a(relay.port()), b(relay.port());
    float ping_at_request = -1;
    a.onEvent = [&](const Event& e) {
        if (e.code == EVENT_PLAYER_ASSIGNED) ping_at_request = a.backend().Relay().AveragePing();
    };
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return a.running && b.running; }, 20));
    EXPECT_EQ(a.session().send_chat_message("first", -1), OK);
    EXPECT_EQ(a.session().send_chat_message("second", b.backend_handle), OK);
    std::vector<std::string> chats;
    b.onEvent = [&](const Event& e) {
        if (e.code != EVENT_CHAT) return;
        EXPECT_EQ(e.u.chat.sender, a.backend_handle);
        chats.emplace_back(e.u.chat.text);
    };
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return chats.size() == 2; }, 10));
    EXPECT_EQ(chats[0], "first");
    EXPECT_EQ(chats[1], "second");
    relay.Report();
    const auto& report = relay.ReportPath();
    EXPECT_EQ(QueryReport(report, "[q['pings'] for q in r['requests']]"), "[3, 3]");
    EXPECT_GE(ping_at_request, 15.0f);
    // Players are admitted in the order of their requests.
    EXPECT_EQ(QueryReport(report, "r['requests'][" + std::to_string(a.backend_handle) + "]['average']"),
              std::to_string(int(ping_at_request)));
    EXPECT_EQ(QueryReport(report, "r['chat_times'][1] - r['chat_times'][0] >= 95"), "True");
}

// For three seconds the relay sends player 1 random, truncated and out-of-range datagrams of both
// protocols and damaged state slices, about 600 a second: they are dropped and play stays in step.
TEST(RollbackP2P, DamagedDatagramsFromTheRelayAreDroppedAndPlayStaysInStep)
{
    Relay relay("--room-size 2 --fuzz 3 --fuzz-target 0 --fuzz-after-frame 60 --seed 23");
    NetPlayer a(relay.port()), b(relay.port());
    a.session().set_report_checksum(true);
    b.session().set_report_checksum(true);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil({&a, &b}, [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(5) && a.Frame() > 300 && b.Frame() > 300;
    }, 60));
    const int confirmed = std::min(Confirmed(a), Confirmed(b));
    EXPECT_GT(confirmed, 280);
    EXPECT_TRUE(HashMismatches(a, b, 1, confirmed).empty());
    EXPECT_EQ(a.Count(EVENT_DISCONNECTED), 0);
    relay.Report();
    EXPECT_EQ(QueryReport(relay.ReportPath(), "r['fuzzed'] > 1000"), "True");
    ExpectSameChecksumReports(relay.ReportPath());
}

// A room of five players cannot be: the answer is ignored and the player waits unassigned.
TEST(RollbackP2P, ImpossibleRoomSizeIsIgnored)
{
    Relay relay("--room-size 5");
    NetPlayer a(relay.port());
    EXPECT_FALSE(RunUntil({&a}, [&] { return !a.game.events.empty(); }, 2));
    EXPECT_EQ(a.backend().NumPlayers(), 0);
    EXPECT_EQ(a.backend().Relay().CurrentState(), UdpRelayProtocol::WaitingForRoomInfo);
}

// A late joiner whose state does not unpack refuses it and keeps waiting; nothing is loaded.
TEST(RollbackP2P, AJoinerRefusesAStateThatDoesNotUnpack)
{
    Relay relay("--room-size 3 --start-players 2 --join-margin 30");
    NetPlayer a(relay.port()), b(relay.port());
    for (NetPlayer* p : {&a, &b})
        p->game.onCompress = [p](unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) {
            out = p->game.allocate_buffer(size);
            memcpy(out, in, size);
            out_size = size;
        };
    ASSERT_TRUE(RunUntil({&a, &b}, [&] { return a.Frame() >= 60 && b.Frame() >= 60; }, 60));
    NetPlayer c(relay.port());
    int unpack_calls = 0;
    c.game.onDecompress = [&](unsigned char*, unsigned, unsigned char*& out, unsigned& out_size) {
        ++unpack_calls;
        out = nullptr;
        out_size = 0;
    };
    EXPECT_FALSE(RunUntil({&a, &b, &c}, [&] { return c.running; }, 4));
    EXPECT_EQ(unpack_calls, 1);
    EXPECT_TRUE(c.game.loads.empty());
    EXPECT_TRUE(c.hashes.empty());
}

// Without a relay answering, the session only pumps the network: no events, input refused; a
// malformed token is reported with the backend installed all the same.
TEST(RollbackP2P, BeforeTheRelayAnswersNothingRuns)
{
    FakeListener game;
    Session session;
    EXPECT_EQ(session.start_relay(&game, "g", 1, 1, "127.0.0.1", FreeUdpPort(), 7, "not-a-token", false, false),
              INVALID_TOKEN);
    ASSERT_NE(session.backend(), nullptr);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(session.idle(), OK);
    EXPECT_TRUE(game.events.empty());
    uint8_t bits = 1;
    EXPECT_EQ(session.add_local_input(0, &bits, 1), NOT_RUNNING);
    uint8_t values[30];
    int flags = 0;
    EXPECT_EQ(session.synchronize_input(values, 30, flags), NOT_RUNNING);
    Player remote;
    remote.type = Player::REMOTE;
    remote.player_num = 2;
    int handle = 0;
    EXPECT_EQ(session.add_player(remote, handle), PLAYER_OUT_OF_RANGE);
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
    EXPECT_EQ(session.close(), OK);
    EXPECT_EQ(session.start_relay(&game, "g", 1, 1, "no such host", 9, 7, "01234567-89ab-cdef-0123-456789abcdef",
                                  false, false),
              OK);
}

}  // namespace
