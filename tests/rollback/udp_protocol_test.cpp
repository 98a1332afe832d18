// The peer protocol endpoint: two endpoints joined by an in-memory link under a test clock, plus
// hand-made messages for stale replies, sequence wrap and damaged inputs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <vector>

#include "capture_backend.h"
#include "rollback/udp_protocol.h"

using namespace Rollback;

namespace {

using rollbacktest::CaptureBackend;

// Side is one endpoint with its own poll and a Udp whose backend records outgoing datagrams in
// wire->sent. The status and first_valid arrays are handed to Init, and the endpoint reads them
// when it sends: the late-join test edits a.status after the handshake, and the peer sees the new
// values.
struct Side {
    Poll poll;
    Udp udp;
    // Points into the backend after ownership moves into udp, so it stays usable only while udp
    // keeps that backend.
    CaptureBackend* wire = nullptr;
    UdpProtocol endpoint;
    UdpMsg::connect_status status[UDP_MSG_MAX_PLAYERS] = {};
    int first_valid[UDP_MSG_MAX_PLAYERS] = {};

    explicit Side(uint32_t* clock) {
        auto backend = std::make_unique<CaptureBackend>();
        wire = backend.get();
        udp.SetBackend(std::move(backend));
        // Every Side built with the same counter reads the same time, so a test moves both clocks
        // at once by changing that one variable.
        endpoint.SetClockForTesting([clock] { return *clock; });
        // A last_frame of -1 is the same value GetPeerConnectStatus reports after
        // ResetPeerConnectStatus, used here as "no frame yet" for every player.
        for (auto& s : status) s.last_frame = -1;
        // A final argument of 0 makes the endpoint match senders by address and port, as the
        // routing test below shows.
        endpoint.Init(&udp, poll, 1, inet_addr("127.0.0.1"), 7000, status, first_valid, 0);
    }
    // Decodes and clears everything captured since the last call, so each call returns only new
    // traffic, in the order it was sent.
    std::vector<UdpMsg> Take() {
        std::vector<UdpMsg> out;
        for (const auto& d : wire->sent) {
            UdpMsg m;
            EXPECT_TRUE(UdpMsg::Decode(d.data(), int(d.size()), m));
            out.push_back(m);
        }
        wire->sent.clear();
        return out;
    }
    // Drains the whole event queue; tests also call it just to throw away events they have already
    // checked.
    std::vector<UdpProtocol::Event> Events() {
        std::vector<UdpProtocol::Event> out;
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) out.push_back(e);
        return out;
    }
};

class RollbackUdpProtocol : public ::testing::Test {
protected:
    // Declared before a and b so that it already holds 1000 when their constructors take its
    // address.
    uint32_t now = 1000;
    Side a{&now};
    Side b{&now};

    // Delivers everything in flight both ways until both are quiet.
    void Exchange() {
        // Each round moves one batch in each direction. The 20-round cap stops two endpoints that
        // keep answering each other, and the early return stops as soon as both wires are empty.
        for (int round = 0; round < 20; ++round) {
            auto from_a = a.Take();
            auto from_b = b.Take();
            if (from_a.empty() && from_b.empty()) return;
            for (auto& m : from_a) b.endpoint.OnMsg(&m, 0);
            for (auto& m : from_b) a.endpoint.OnMsg(&m, 0);
        }
    }
    // Both sides start the handshake at once. The events it raises are drained, so each test
    // begins with empty queues.
    void Connect() {
        a.endpoint.Synchronize();
        b.endpoint.Synchronize();
        Exchange();
        ASSERT_TRUE(a.endpoint.IsRunning());
        ASSERT_TRUE(b.endpoint.IsRunning());
        a.Events();
        b.Events();
    }
};

TEST_F(RollbackUdpProtocol, HandshakeTakesFiveRoundTripsAndIgnoresStaleReplies)
{
    a.endpoint.Synchronize();
    auto requests = a.Take();
    ASSERT_EQ(requests.size(), 1u);
    // A reply with another number changes nothing.
    UdpMsg stale(UdpMsg::SyncReply);
    // The magic value is arbitrary. The reply fails because its random_reply is one more than the
    // number in the outstanding request.
    stale.hdr.magic = 77;
    stale.u.sync_reply.random_reply = requests[0].u.sync_request.random_request + 1;
    a.endpoint.OnMsg(&stale, 0);
    EXPECT_TRUE(a.Events().empty());
    EXPECT_TRUE(a.Take().empty());

    // Take already removed the request from a's wire, so it is handed to b directly before the
    // normal exchange.
    for (auto& m : requests) b.endpoint.OnMsg(&m, 0);
    Exchange();
    const auto events = a.Events();
    // The handshake needs five replies. The first raises Connected, replies one to four raise
    // Synchronizing with count 1 to 4 of total 5, and the fifth raises Synchronized.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::Connected);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(events[size_t(i)].type, UdpProtocol::Event::Synchronizing);
        EXPECT_EQ(events[size_t(i)].synchronizing.total, 5);
        EXPECT_EQ(events[size_t(i)].synchronizing.count, i);
    }
    EXPECT_EQ(events[5].type, UdpProtocol::Event::Synchronized);
    EXPECT_TRUE(a.endpoint.IsRunning());

    // An unanswered request is sent again with a new number after 2,000 ms.
    b.endpoint.Synchronize();
    const auto first = b.Take();
    // One millisecond past the 2,000 ms retry interval; Pump runs b's timers at the new time.
    now += 2001;
    b.poll.Pump();
    const auto again = b.Take();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].hdr.type, UdpMsg::SyncRequest);
    // A fresh number means a late reply to the first request would no longer match.
    EXPECT_NE(again[0].u.sync_request.random_request, first[0].u.sync_request.random_request);
}

TEST_F(RollbackUdpProtocol, SilenceInterruptsThenDisconnectsAndAPacketResumes)
{
    Connect();
    // With these settings, silence longer than 750 ms raises NetworkInterrupted carrying the time
    // left before disconnect: 5000 − 750 = 4250.
    a.endpoint.SetDisconnectTimeout(5000);
    a.endpoint.SetDisconnectNotifyStart(750);
    // Learn b's magic from what b sends.
    b.endpoint.SendInputAck();
    // The acknowledgement is only a source of b's real header; it is never delivered to a.
    const uint16_t b_magic = b.Take()[0].hdr.magic;
    // Only the header fields a checks matter here, so a bare keep-alive with b's magic stands in
    // as b's traffic.
    auto deliver = [&](uint16_t seq) {
        UdpMsg m(UdpMsg::KeepAlive);
        m.hdr.magic = b_magic;
        m.hdr.sequence_number = seq;
        a.endpoint.OnMsg(&m, 0);
    };

    const uint32_t last = now;
    // The clock has not moved since Connect, so 751 ms of silence is just past the 750 ms notify
    // start.
    now = last + 751;
    a.poll.Pump();
    auto events = a.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::NetworkInterrupted);
    EXPECT_EQ(events[0].network_interrupted.disconnect_timeout, 4250);

    // Sequence numbers walk forward in steps of at most 0x8000 up to 65535, then wrap to 0.
    deliver(20000);
    deliver(40000);
    deliver(60000);
    // Discards the NetworkResumed these accepted packets raise, so the next check sees only the
    // new interruption.
    a.Events();
    now += 751;
    a.poll.Pump();
    ASSERT_EQ(a.Events().size(), 1u);
    // 65535 is 5535 past 60000, within the forward window, so it is accepted and ends the
    // interruption.
    deliver(65535);
    events = a.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::NetworkResumed);
    now += 751;
    a.poll.Pump();
    a.Events();
    // After the wrap, 0 is one step past 65535; the single event is NetworkResumed.
    deliver(0);
    EXPECT_EQ(a.Events().size(), 1u);
    // 40,000 after 0 is more than 0x8000 ahead, so it counts as behind: dropped.
    now += 751;
    a.poll.Pump();
    // The endpoint is interrupted again, so accepting the next packet would show up as a
    // NetworkResumed event.
    ASSERT_EQ(a.Events().size(), 1u);
    deliver(40000);
    EXPECT_TRUE(a.Events().empty());
    // Another endpoint's magic is refused as well.
    UdpMsg foreign(UdpMsg::KeepAlive);
    // Differs by one from b's magic; the sequence number 1 alone would be a step forward from 0.
    foreign.hdr.magic = uint16_t(b_magic + 1);
    foreign.hdr.sequence_number = 1;
    a.endpoint.OnMsg(&foreign, 0);
    EXPECT_TRUE(a.Events().empty());

    // This is 5,751 ms after the last accepted packet, past the 5,000 ms disconnect timeout.
    now += 5000;
    a.poll.Pump();
    events = a.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::Disconnected);
    // A second silent period raises nothing, so Disconnected is reported only once.
    now += 5000;
    a.poll.Pump();
    EXPECT_TRUE(a.Events().empty());
}

// Sync messages skip the magic check, so once play runs a stray one from anyone must not move the
// receive sequence: the peer's next message is still taken.
TEST_F(RollbackUdpProtocol, AStraySyncMessageWhileRunningLeavesThePeersSequenceAlone)
{
    Connect();
    b.endpoint.SendInputAck();
    const UdpMsg from_b = b.Take()[0];
    for (UdpMsg::MsgType type : {UdpMsg::SyncRequest, UdpMsg::SyncReply}) {
        UdpMsg stray(type);
        stray.hdr.magic = uint16_t(from_b.hdr.magic + 1);
        // 0x7000 is inside the forward window. Had this stray's sequence been adopted, the peer's
        // next packet at +1 would be 0x6FFF behind and dropped.
        stray.hdr.sequence_number = uint16_t(from_b.hdr.sequence_number + 0x7000);
        a.endpoint.OnMsg(&stray, 0);
    }
    // Throws away whatever a sent back in answer to the strays.
    a.Take();
    a.endpoint.SetDisconnectTimeout(5000);
    a.endpoint.SetDisconnectNotifyStart(750);
    now += 751;
    a.poll.Pump();
    ASSERT_EQ(a.Events().size(), 1u);  // interrupted
    // Copying from_b keeps b's real magic, so only the sequence number decides whether the message
    // is taken.
    UdpMsg next = from_b;
    next.hdr.sequence_number = uint16_t(from_b.hdr.sequence_number + 1);
    a.endpoint.OnMsg(&next, 0);
    const auto events = a.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::NetworkResumed);
}

TEST_F(RollbackUdpProtocol, InputsTravelUntilAcknowledgedOneGenerationPerMessage)
{
    Connect();
    a.endpoint.SetStartState(0);
    b.endpoint.SetStartState(0);
    // b will accept inputs of exactly 2 bytes; the "input size" damage case below uses 3.
    b.endpoint.SetExpectedInputSize(2);
    for (int frame = 0; frame < 3; ++frame) {
        GameInput input;
        const uint8_t bits[2] = {uint8_t(frame * 3), 0x40};
        input.init(bits, 2);
        // Frames 0 to 2 share generation 10; frame 3 belongs to generation 20.
        input.generation = 10;
        input.frame = frame;
        a.endpoint.SendInput(input);
    }
    GameInput later;
    const uint8_t later_bits[2] = {9, 9};
    later.init(later_bits, 2);
    later.generation = 20;
    later.frame = 3;
    a.endpoint.SendInput(later);
    auto sent = a.Take();
    ASSERT_EQ(sent.size(), 4u);
    const UdpMsg& last = sent.back();
    // Each SendInput sends one Input message. A message carries one generation only, so the last
    // one covers frames 0 to 2 from start frame 0, while frame 3 still counts among the four
    // pending inputs.
    EXPECT_EQ(last.u.input.generation, 10);
    EXPECT_EQ(last.u.input.start_frame, 0u);
    EXPECT_EQ(a.endpoint.PendingOutputSize(), 4);

    // Only the last message is delivered. Because it repeats every unacknowledged frame from 0, b
    // still receives all three.
    b.endpoint.OnMsg(&last, 0);
    auto events = b.Events();
    ASSERT_EQ(events.size(), 3u);  // frames 0 to 2 of generation 10, once each
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(events[size_t(frame)].type, UdpProtocol::Event::Input);
        EXPECT_EQ(events[size_t(frame)].input.frame, frame);
        EXPECT_EQ(events[size_t(frame)].input.generation, 10);
        EXPECT_EQ(events[size_t(frame)].input.bits[0], frame * 3);
        EXPECT_EQ(events[size_t(frame)].input.bits[1], 0x40);
    }
    // A repeat of the same message raises nothing new.
    b.endpoint.OnMsg(&sent[2], 0);
    EXPECT_TRUE(b.Events().empty());

    // b's acknowledgement leaves only generation 20 pending on a.
    b.endpoint.SendInputAck();
    for (auto& m : b.Take()) a.endpoint.OnMsg(&m, 0);
    EXPECT_EQ(a.endpoint.PendingOutputSize(), 1);

    // Damaged inputs are dropped without effect: wrong input size, bits naming a byte past the
    // size, an encoding cut inside its bit count, a gap after the last received frame.
    struct Damage {
        const char* what;
        void (*apply)(UdpMsg&);
    };
    const Damage cases[] = {
        {"input size", [](UdpMsg& m) { m.u.input.input_size = 3; }},
        {"cut encoding", [](UdpMsg& m) { m.u.input.num_bits = 5; }},
        {"gap", [](UdpMsg& m) { m.u.input.start_frame = 7; }},
        {"byte index past the size", [](UdpMsg& m) {
             // changed, byte mode, one entry at byte 9, value 0xFF, end
             memset(m.u.input.bits, 0, sizeof(m.u.input.bits));
             BitVectorWriter w(m.u.input.bits, 64);
             w.Write(1, 1);
             w.Write(1, 2);
             w.Write(1, 1);
             w.Write(9, 4);
             w.Write(0xFF, 8);
             w.Write(0, 1);
             // num_bits is taken from the writer, so the encoding is complete. start_frame 3
             // follows the frames b already holds, so the byte index is the only fault.
             m.u.input.num_bits = uint16_t(w.Offset());
             m.u.input.start_frame = 3;
         }},
    };
    for (const auto& c : cases) {
        UdpMsg damaged = sent.back();
        damaged.u.input.generation = 10;
        c.apply(damaged);
        b.endpoint.OnMsg(&damaged, 0);
        EXPECT_TRUE(b.Events().empty()) << c.what;
    }
}

// A start frame given before the handshake (a late join) survives it, and the peer's connect
// status is kept as sent, for the backend to read each player's last frame as the peer sees it.
TEST_F(RollbackUdpProtocol, StartFrameSurvivesTheHandshakeAndPeerStatusIsKept)
{
    // Both sides set a start frame before Connect; the assertions below show it is still in force
    // after the handshake.
    a.endpoint.SetStartState(40);
    b.endpoint.SetStartState(40);
    b.endpoint.SetExpectedInputSize(1);
    Connect();
    // Player p gets last frame 30 + p, so player 1 should read 31 on b. Player 3 is marked
    // disconnected.
    for (int p = 0; p < UDP_MSG_MAX_PLAYERS; ++p) a.status[p].last_frame = 30 + p;
    a.status[3].disconnected = 1;
    GameInput input;
    const uint8_t bits = 9;
    input.init(&bits, 1);
    input.generation = 0;
    input.frame = 40;
    a.endpoint.SendInput(input);
    for (auto& m : a.Take()) b.endpoint.OnMsg(&m, 0);
    const auto events = b.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].input.frame, 40);
    EXPECT_EQ(events[0].input.bits[0], 9);
    int frame = 0;
    EXPECT_TRUE(b.endpoint.GetPeerConnectStatus(1, &frame));
    EXPECT_EQ(frame, 31);
    // A disconnected player gives false. After ResetPeerConnectStatus the same player gives true
    // with last frame -1.
    EXPECT_FALSE(b.endpoint.GetPeerConnectStatus(3, &frame));
    b.endpoint.ResetPeerConnectStatus(3);
    EXPECT_TRUE(b.endpoint.GetPeerConnectStatus(3, &frame));
    EXPECT_EQ(frame, -1);
}

TEST_F(RollbackUdpProtocol, RunningEndpointReportsQualityKeepsAliveAndResends)
{
    Connect();
    // A Pump just over 1,000 ms after connecting sends both a quality report and an Input message.
    now += 1001;
    a.poll.Pump();
    auto sent = a.Take();
    bool report = false, keep_alive = false, resend = false;
    for (const auto& m : sent) {
        report |= m.hdr.type == UdpMsg::QualityReport;
        keep_alive |= m.hdr.type == UdpMsg::KeepAlive;
        resend |= m.hdr.type == UdpMsg::Input;
    }
    EXPECT_TRUE(report);
    EXPECT_FALSE(keep_alive);  // something else went out this poll
    EXPECT_TRUE(resend);
    for (auto& m : sent) b.endpoint.OnMsg(&m, 0);
    // The shared clock moves 30 ms before b's answer reaches a, so a measures a ping of exactly
    // 30.
    now += 30;
    for (auto& m : b.Take()) a.endpoint.OnMsg(&m, 0);
    NetworkStats stats;
    a.endpoint.GetNetworkStats(stats);
    EXPECT_EQ(stats.ping, 30);

    a.endpoint.Disconnect();
    // After Disconnect, 5,001 ms with no traffic, past the default 5,000 ms timeout, leaves the
    // endpoint uninitialised.
    now += 5001;
    a.poll.Pump();
    EXPECT_FALSE(a.endpoint.IsInitialized());
}

}  // namespace

namespace {

// Forwards a datagram to the one endpoint only when HandlesMsg accepts its sender; relay messages
// are ignored.
struct Route : Udp::Callbacks {
    UdpProtocol* endpoint = nullptr;
    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override {
        if (endpoint->HandlesMsg(from, msg)) endpoint->OnMsg(msg, length);
    }
    void OnRelayMsg(sockaddr_in&, UdpRelayMsg*, int) override {}
};

TEST(RollbackUdpProtocolLoopback, SynchronisesWithAPythonPeerAndDecodesItsInputs)
{
    const auto script = std::filesystem::path(VX_TEST_SUPPORT_DIR).parent_path() / "rollback" / "udp_peer.py";
    // The script is started with argument 6 and its output is read through the pipe.
    FILE* peer = popen(("python3 '" + script.string() + "' 6").c_str(), "r");
    ASSERT_NE(peer, nullptr);
    int port = 0;
    // The peer writes its port first; fscanf waits for it before the socket is set up.
    ASSERT_EQ(fscanf(peer, "%d", &port), 1);
    Poll poll;
    Route route;
    Udp udp;
    UdpProtocol endpoint;
    route.endpoint = &endpoint;
    // Port 0 lets the system choose a local port; incoming datagrams reach the endpoint through
    // route.
    ASSERT_TRUE(udp.InitSocket(0, poll, &route));
    UdpMsg::connect_status status[UDP_MSG_MAX_PLAYERS] = {};
    int first_valid[UDP_MSG_MAX_PLAYERS] = {};
    endpoint.Init(&udp, poll, 0, inet_addr("127.0.0.1"), uint16_t(port), status, first_valid, 0);
    endpoint.SetExpectedInputSize(1);
    endpoint.Synchronize();
    std::vector<UdpProtocol::Event> events;
    int inputs = 0;
    // Runs at most 1000 pumps with 5 ms pauses, about five seconds, and stops once three inputs
    // have arrived.
    for (int i = 0; i < 1000 && inputs < 3; ++i) {
        poll.Pump();
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) {
            inputs += e.type == UdpProtocol::Event::Input;
            events.push_back(e);
        }
        usleep(5000);
    }
    pclose(peer);
    // Six handshake events (Connected, four Synchronizing, Synchronized) plus three inputs.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::Connected);
    EXPECT_EQ(events[4].synchronizing.count, 4);
    EXPECT_EQ(events[5].type, UdpProtocol::Event::Synchronized);
    const int expected[] = {5, 5, 200};
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(events[size_t(6 + f)].input.frame, f);
        EXPECT_EQ(events[size_t(6 + f)].input.bits[0], expected[f]);
    }
}

}  // namespace

namespace {

// With simulated latency and out-of-order sending (seeded, so the run repeats), every input still
// arrives once and in frame order, later than sent.
TEST(RollbackUdpProtocolSimulation, LatencyAndReorderingStillDeliverEveryInputInOrder)
{
    // Set before the Sides are built and removed right after. The delay still applies later, so
    // the endpoints read these settings when they are created.
    setenv("rollback_network_delay", "80", 1);
    setenv("rollback_oop_percent", "20", 1);
    uint32_t now = 1000;
    Side a{&now};
    Side b{&now};
    unsetenv("rollback_network_delay");
    unsetenv("rollback_oop_percent");
    b.endpoint.SetExpectedInputSize(1);
    a.endpoint.Synchronize();
    b.endpoint.Synchronize();
    std::vector<int> frames;
    int sent_frame = 0;
    uint32_t first_send = 0, first_arrival = 0;
    // Each step advances the clock 5 ms. An input goes out on every fourth step, once per 20 ms,
    // and only after both sides are running.
    for (int step = 0; step < 4000 && frames.size() < 30; ++step) {
        now += 5;
        a.poll.Pump();
        b.poll.Pump();
        if (a.endpoint.IsRunning() && b.endpoint.IsRunning() && sent_frame < 30 && step % 4 == 0) {
            // The start frame is set just before frame 0 is sent, and the send time is recorded
            // for the latency check.
            if (sent_frame == 0) {
                a.endpoint.SetStartState(0);
                b.endpoint.SetStartState(0);
                first_send = now;
            }
            GameInput input;
            const uint8_t bits = uint8_t(sent_frame * 7);
            input.init(&bits, 1);
            input.generation = 0;
            input.frame = sent_frame++;
            a.endpoint.SendInput(input);
        }
        for (auto& m : a.Take()) b.endpoint.OnMsg(&m, 0);
        for (auto& m : b.Take()) a.endpoint.OnMsg(&m, 0);
        for (const auto& e : b.Events()) {
            if (e.type != UdpProtocol::Event::Input) continue;
            if (frames.empty()) first_arrival = now;
            // Each frame's byte is its frame number times 7, so a wrong frame or a damaged payload
            // fails here.
            EXPECT_EQ(e.input.bits[0], uint8_t(e.input.frame * 7));
            frames.push_back(e.input.frame);
        }
        // a's events are drained each step so its queue does not grow.
        a.Events();
    }
    ASSERT_EQ(frames.size(), 30u);
    for (int f = 0; f < 30; ++f) EXPECT_EQ(frames[size_t(f)], f);
    // Held at least 80 × 2/3 ms when sent and again when received.
    EXPECT_GE(first_arrival - first_send, 106u);
}

}  // namespace

namespace {

TEST(RollbackUdpProtocolRouting, DirectByAddressRelayByByteZeroNeverWithoutTransport)
{
    Poll poll;
    Udp udp;
    UdpMsg::connect_status status[UDP_MSG_MAX_PLAYERS] = {};
    int first_valid[UDP_MSG_MAX_PLAYERS] = {};
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = inet_addr("127.0.0.1");
    from.sin_port = htons(7000);
    UdpMsg msg(UdpMsg::KeepAlive);

    // An endpoint that was never initialised accepts no sender.
    UdpProtocol unset;
    EXPECT_FALSE(unset.HandlesMsg(from, &msg));

    UdpProtocol direct;
    direct.Init(&udp, poll, 1, inet_addr("127.0.0.1"), 7000, status, first_valid, 0);
    EXPECT_TRUE(direct.HandlesMsg(from, &msg));
    // Same address with another port is refused in direct mode.
    from.sin_port = htons(7001);
    EXPECT_FALSE(direct.HandlesMsg(from, &msg));

    // Through the relay, byte 0 names the sending player whatever the source address.
    UdpProtocol relayed;
    relayed.Init(&udp, poll, 2, inet_addr("10.0.0.9"), 9000, status, first_valid, 0x1234);
    msg.hdr.relay_session = 0x12340002u;
    EXPECT_TRUE(relayed.HandlesMsg(from, &msg));
    // Low byte 1 names another player, so the message is refused.
    msg.hdr.relay_session = 0x12340001u;
    EXPECT_FALSE(relayed.HandlesMsg(from, &msg));
}

}  // namespace
