// The peer-to-peer backend through the Python relay on loopback: admission, start, play with
// rollbacks, checksum reports, frame delay, dropping out and joining late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "net_harness.h"

using namespace Rollback;
using namespace rollbacktest;

namespace {

// The last frame every player has simulated with confirmed inputs.
int Confirmed(NetPlayer& p) { return std::min(p.session().get_last_confirmed_frame(), p.Frame()); }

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
    EXPECT_EQ(QueryReport(relay.ReportPath(), "r['checksums']['0'] == r['checksums']['1']"), "True");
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
    const uint16_t spectator_port = FreeUdpPort();
    a.onEvent = [&](const Event& e) {
        if (e.code != EVENT_PLAYER_ASSIGNED) return;
        Player p;
        p.type = Player::SPECTATOR;
        p.ip_address = inet_addr("127.0.0.1");
        p.port = spectator_port;
        int handle = 0;
        EXPECT_EQ(a.session().add_player(p, handle), OK);
        EXPECT_EQ(handle, 1000);
        spectator = std::make_unique<NetSpectator>(spectator_port, 2, a.backend().LocalPort());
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
    ASSERT_GT(spectator->frames.size(), 100u);
    for (size_t i = 0; i < spectator->frames.size(); ++i) ASSERT_EQ(spectator->frames[i], int(i));
    for (const auto& [frame, hash] : spectator->hashes) EXPECT_EQ(hash, a.hashes[frame]) << frame;

    relay.Report();
    const auto& report = relay.ReportPath();
    EXPECT_EQ(QueryReport(report, "r['checksums']['0'] == r['checksums']['1'] and len(r['checksums']['0']) > 15"), "True");
    EXPECT_NE(QueryReport(report, "r['dropped']"), "0");
}

}  // namespace
