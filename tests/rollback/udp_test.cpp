// The shared UDP transport over loopback, and the frame-wait recommendation.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rollback/time_sync.h"
#include "rollback/udp.h"

using namespace Rollback;

namespace {

// Copies each decoded message, so it outlives the dispatch call.
struct Recorder : Udp::Callbacks {
    std::vector<UdpMsg> peer;
    std::vector<UdpRelayMsg> relay;
    void OnMsg(sockaddr_in&, UdpMsg* msg, int) override { peer.push_back(*msg); }
    void OnRelayMsg(sockaddr_in&, UdpRelayMsg* msg, int) override { relay.push_back(*msg); }
};

TEST(RollbackUdp, DispatchesPeerAndRelayDatagramsAndDropsMalformedOnes)
{
    Poll poll;
    Recorder recorder;
    Udp udp;
    // Port 0 lets the system pick a free port, which BoundPort reads back.
    ASSERT_TRUE(udp.InitSocket(0, poll, &recorder));
    const uint16_t port = static_cast<UdpSocket*>(udp.Backend())->BoundPort();
    std::unique_ptr<UdpSocket> sender(UdpSocket::CreateSocket(0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(port);
    auto send = [&](const uint8_t* data, int length) {
        sender->Send(reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    };
    // Sized for the larger relay encoding; the relay Encode takes no length.
    uint8_t buffer[RELAY_MSG_MAX_SIZE];
    UdpMsg reply(UdpMsg::SyncReply);
    reply.u.sync_reply.random_reply = 99;
    send(buffer, reply.Encode(buffer, sizeof(buffer)));
    UdpRelayMsg pong;
    pong.type = UdpRelayMsg::Pong;
    pong.time = 5;
    send(buffer, pong.Encode(buffer));
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 1, 0, 0};  // an input message cut short
    send(garbage, sizeof(garbage));
    send(reinterpret_cast<const uint8_t*>("nblrelay"), 8);
    // Loopback delivery is not immediate, so the loop polls for up to about a second (200 × 5 ms)
    // until four datagrams are counted.
    for (int i = 0; i < 200 && udp.datagrams_received < 4; ++i) {
        poll.Pump();
        usleep(5000);
    }
    // The counter includes the malformed datagram, although no callback receives it.
    EXPECT_EQ(udp.datagrams_received, 4u);
    ASSERT_EQ(recorder.peer.size(), 1u);
    EXPECT_EQ(recorder.peer[0].u.sync_reply.random_reply, 99u);
    ASSERT_EQ(recorder.relay.size(), 2u);
    EXPECT_EQ(recorder.relay[0].time, 5u);
    // The 8-byte text datagram reaches the relay callback and decodes with type 0.
    EXPECT_EQ(recorder.relay[1].type, 0);

    udp.SendTo(reinterpret_cast<const char*>(garbage), 13, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    // SendTo counts one datagram and its 13 bytes.
    EXPECT_EQ(udp.datagrams_sent, 1u);
    EXPECT_EQ(udp.bytes_sent, 13u);
}

TEST(RollbackTimeSync, RecommendsTheRoundedAverageAdvantageUpToNine)
{
    struct Case {
        int advantage;
        bool vary_input;
        bool require_idle;
        int expected;
    };
    // 20 is capped at 9; 2 without idle gives 0 but 3 gives 3; varying input with idle required
    // gives 0; a negative advantage gives 0.
    const Case cases[] = {
        {5, false, true, 5}, {20, false, true, 9}, {2, false, false, 0}, {3, false, false, 3},
        {5, true, true, 0},  {5, true, false, 5},  {-4, false, false, 0},
    };
    for (const auto& c : cases) {
        TimeSync sync;
        // Forty frames fill the window.
        for (int frame = 0; frame < 40; ++frame) {
            GameInput input;
            // With vary_input set, every frame's input differs from the one before.
            const uint8_t bits = c.vary_input ? uint8_t(frame) : 1;
            input.init(&bits, 1);
            input.frame = frame;
            sync.add_local_frames_ahead(input, c.advantage);
        }
        EXPECT_EQ(sync.recommend_frame_wait_duration(c.require_idle), c.expected) << c.advantage;
    }
    // A half-filled window averages over all forty slots: 20 × 10 / 40 = 5.
    TimeSync half;
    for (int frame = 0; frame < 10; ++frame) {
        GameInput input;
        // Only the frame is set here; the input bits are left as constructed.
        input.frame = frame;
        half.add_local_frames_ahead(input, 20);
    }
    EXPECT_EQ(half.recommend_frame_wait_duration(false), 5);
}

}  // namespace
