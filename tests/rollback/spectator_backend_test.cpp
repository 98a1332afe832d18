// The spectator backend against a Python player that serves it inputs.
#include <gtest/gtest.h>

#include <sstream>

#include "net_harness.h"

using namespace Rollback;
using namespace rollbacktest;

namespace {

TEST(RollbackSpectator, WaitsForTheHandshakeThenForInputsAndAcknowledgesRepeats)
{
    PythonChild host("spectator_host.py", "");
    ASSERT_GT(host.port, 0);
    FakeListener game;
    Session session;
    ASSERT_EQ(session.start_spectating(&game, "game", 2, 1, 0, "127.0.0.1", uint16_t(host.port)), OK);
    uint8_t values[30] = {};
    int flags = 0;
    EXPECT_EQ(session.synchronize_input(values, 30, flags), NOT_RUNNING);
    Player player;
    int handle = 0;
    EXPECT_EQ(session.add_player(player, handle), UNSUPPORTED);
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);

    auto running = [&] {
        for (const auto& e : game.events)
            if (e.code == EVENT_RUNNING) return true;
        return false;
    };
    for (int i = 0; i < 2000 && !running(); ++i) {
        session.idle();
        usleep(1000);
    }
    ASSERT_TRUE(running());
    // connected, synchronizing 1 to 4, synchronized, running; player 0 throughout.
    ASSERT_EQ(game.events.size(), 7u);
    EXPECT_EQ(game.events[0].code, EVENT_CONNECTED);
    EXPECT_EQ(game.events[4].u.synchronizing.count, 4);
    EXPECT_EQ(game.events[5].code, EVENT_SYNCHRONIZED);
    EXPECT_EQ(game.events[5].u.synchronized.player, 0);
    // The host waits half a second before its first input.
    EXPECT_EQ(session.synchronize_input(values, 30, flags), PREDICTION_BARRIER);

    // Frames 0 to 69 arrive at once; frame 0's slot now holds frame 64, so frame 0 is lost.
    for (int i = 0; i < 1500; ++i) {
        session.idle();
        usleep(1000);
    }
    EXPECT_EQ(session.synchronize_input(values, 30, flags), -1);

    std::istringstream out(host.Stop());
    int acks = 0, after_repeat = 0;
    out >> acks >> after_repeat;
    EXPECT_GE(acks, 70);
    EXPECT_GE(after_repeat, 1);
}

}  // namespace
