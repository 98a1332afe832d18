// The relay client against a scripted relay: handshake, reliable sending and acknowledgement,
// chat pacing, ordered release, state slicing and rejection reasons. The relay side is played by
// the test through a captured transport and a test clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "capture_backend.h"
#include "rollback/udp_relay_protocol.h"

using namespace Rollback;

namespace {

using rollbacktest::CaptureBackend;

// The fixture plays the relay: whatever the client sends lands in the capture backend's `sent`
// list for the test to read, and the relay's replies are fed straight into OnMsg.
class RollbackUdpRelayProtocol : public ::testing::Test {
protected:
    // The clock the client reads. It moves only when a test adds to it, so timeouts and pacing
    // happen exactly where a test advances it.
    uint32_t now = 5000;
    Poll poll;
    Udp udp;
    // Non-owning pointer: the backend itself belongs to `udp` once SetBackend has taken it.
    CaptureBackend* wire = nullptr;
    std::unique_ptr<UdpRelayProtocol> client;
    // Message ids stamped on relay messages by FromRelay, counting up from 0.
    uint32_t relay_id = 0;

    void SetUp() override {
        auto backend = std::make_unique<CaptureBackend>();
        // The raw pointer has to be taken before the move, because the unique_ptr is empty
        // afterwards.
        wire = backend.get();
        udp.SetBackend(std::move(backend));
        // Session 42 and user 7 reappear in the room-info request that the first test checks.
        client = std::make_unique<UdpRelayProtocol>(&udp, 42, inet_addr("127.0.0.1"), 9000, 7, false);
        // The lambda captures `this`, so every later change to `now` is seen by the client.
        client->SetClockForTesting([this] { return now; });
    }
    // Decodes each captured datagram and empties the capture, so each call sees only what was sent
    // since the previous call; a datagram that fails to decode is still appended after the failure
    // is recorded.
    std::vector<UdpRelayMsg> Take() {
        std::vector<UdpRelayMsg> out;
        for (const auto& d : wire->sent) {
            UdpRelayMsg m;
            EXPECT_TRUE(UdpRelayMsg::Decode(d.data(), int(d.size()), m));
            out.push_back(m);
        }
        wire->sent.clear();
        return out;
    }
    // Drains the client's event queue; a second call straight after returns nothing.
    std::vector<UdpRelayProtocol::Event> Events() {
        std::vector<UdpRelayProtocol::Event> out;
        UdpRelayProtocol::Event e;
        while (client->GetEvent(e)) out.push_back(e);
        return out;
    }
    // Each call stamps a fresh id, so a message repeated through here never shares an id with the
    // earlier copy. A discarded repeat is therefore judged by its own sequence field, not by its
    // id.
    void FromRelay(UdpRelayMsg msg) {
        msg.message_id = relay_id++;
        client->OnMsg(msg);
    }
    // Answers pings after `rtt` ms until the room-info request goes out; returns it.
    UdpRelayMsg Handshake(const std::vector<uint32_t>& rtts) {
        // Round-trip times are used in turn and cycle, so {10} answers every ping after 10 ms.
        size_t next = 0;
        // At most 20 polls; if no request appears, the loop gives up.
        for (int step = 0; step < 20; ++step) {
            client->OnLoopPoll();
            for (const auto& m : Take()) {
                if (m.type == UdpRelayMsg::RequestInfo) return m;
                if (m.type != UdpRelayMsg::Ping) continue;
                // The clock is advanced before the pong echoes the ping's time, so the client
                // measures exactly this round trip.
                now += rtts[next++ % rtts.size()];
                UdpRelayMsg pong;
                pong.type = UdpRelayMsg::Pong;
                pong.time = m.time;
                FromRelay(pong);
            }
        }
        // A default message, whose type the callers' assertions reject.
        return {};
    }
    // Reliable messages of one type, once each (every walk of the send map repeats the unacknowledged).
    std::vector<UdpRelayMsg> Distinct(uint8_t type) {
        // Dedupes by message_id, because each poll resends every unacknowledged message.
        std::vector<UdpRelayMsg> out;
        for (const auto& m : Take()) {
            bool seen = false;
            for (const auto& o : out) seen |= o.message_id == m.message_id;
            if (m.type == type && !seen) out.push_back(m);
        }
        return out;
    }
    void Connect() {
        // A single 10 ms round trip per ping.
        const auto request = Handshake({10});
        ASSERT_EQ(request.type, UdpRelayMsg::RequestInfo);
        UdpRelayMsg ack;
        ack.type = UdpRelayMsg::MsgAck;
        ack.acked_id = request.message_id;
        // Sent through OnMsg directly, so the acknowledgement uses up no relay message id.
        client->OnMsg(ack);
        UdpRelayMsg info;
        info.type = UdpRelayMsg::ResponseInfo;
        // A room of two with this client at index 1 and start frame -1, in the field order the
        // first test's event checks show.
        info.response_info = {2, 1, -1, 0};
        FromRelay(info);
        // The acknowledgement and the connected event are thrown away so each test begins with an
        // empty wire and queue.
        Take();
        Events();
    }
};

TEST_F(RollbackUdpRelayProtocol, ThreePingsPrecedeTheRoomInfoRequestCarryingTheirMean)
{
    // Malformed token text is refused with a non-zero code; the well-formed one below returns 0.
    ASSERT_EQ(client->SetPlayerToken("not a token"), 13);
    ASSERT_EQ(client->SetPlayerToken("00112233-4455-6677-8899-aabbccddeeff"), 0);
    // Three pings answered after 10, 21 and 30 ms.
    const auto request = Handshake({10, 21, 30});
    ASSERT_EQ(request.type, UdpRelayMsg::RequestInfo);
    EXPECT_EQ(request.request_info.average_ping, 20);  // 61 / 3 = 20.33
    EXPECT_EQ(request.request_info.session, 42u);
    EXPECT_EQ(request.request_info.user, 7u);
    // The token's last byte comes from the final "ff" of the text above.
    EXPECT_EQ(request.request_info.token[15], 0xFF);
    EXPECT_EQ(client->CurrentState(), UdpRelayProtocol::WaitingForRoomInfo);

    // The request is repeated every poll until acknowledged.
    client->OnLoopPoll();
    // One repeat of the unacknowledged request.
    ASSERT_EQ(Take().size(), 1u);
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.acked_id = request.message_id;
    client->OnMsg(ack);
    client->OnLoopPoll();
    EXPECT_TRUE(Take().empty());

    UdpRelayMsg info;
    info.type = UdpRelayMsg::ResponseInfo;
    // Impossible rooms are ignored: size 0 or 5, a player outside the room.
    for (const auto& room : {std::pair{0, 0}, std::pair{5, 1}, std::pair{2, 2}}) {
        info.response_info = {uint8_t(room.first), uint8_t(room.second), 0, 0};
        FromRelay(info);
        EXPECT_TRUE(Events().empty());
    }
    // Drops whatever the client sent in reply to the refused answers, so the next count covers
    // only the valid answer.
    Take();
    info.response_info = {3, 2, 120, 0x3};
    FromRelay(info);
    const auto sent = Take();
    // Only the acknowledgement goes out; no further request follows once the room is known.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, UdpRelayMsg::MsgAck);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kConnected);
    EXPECT_EQ(events[0].room_size, 3);
    EXPECT_EQ(events[0].player_index, 2);
    EXPECT_EQ(events[0].start_frame, 120);
    // A second answer is acknowledged but ignored.
    FromRelay(info);
    // The duplicate still gets its acknowledgement.
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_TRUE(Events().empty());
}

TEST_F(RollbackUdpRelayProtocol, HandshakeRestartsWithoutAPong)
{
    // The first poll sends a single ping.
    client->OnLoopPoll();
    ASSERT_EQ(Take().size(), 1u);
    // 2001 ms pass with no pong.
    now += 2001;
    client->OnLoopPoll();  // back to the start
    client->OnLoopPoll();
    const auto sent = Take();
    // Both polls together sent one message, so the restarting poll itself sends nothing and the
    // next one starts over with a new ping.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, UdpRelayMsg::Ping);
}

TEST_F(RollbackUdpRelayProtocol, ChatIsPacedAndSequencedEventsReleaseInOrder)
{
    Connect();
    client->SendChatMsg("one", -1);
    client->SendChatMsg("two", 1);
    // Only the first chat goes out straight away; the second is held back.
    auto sent = Distinct(UdpRelayMsg::ChatMsg);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].chat.text, "one");
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.acked_id = sent[0].message_id;
    client->OnMsg(ack);
    now += 50;
    client->OnLoopPoll();
    // 50 ms after the acknowledgement, "two" has still not been sent.
    for (const auto& m : Take()) EXPECT_STRNE(m.chat.text, "two");
    now += 50;
    client->OnLoopPoll();
    sent = Take();
    bool two = false;
    for (const auto& m : sent) two |= m.type == UdpRelayMsg::ChatMsg && strcmp(m.chat.text, "two") == 0;
    // By 100 ms it has gone out.
    EXPECT_TRUE(two);

    UdpRelayMsg chat;
    chat.type = UdpRelayMsg::ChatMsg;
    chat.chat.sequence = 1;
    strcpy(chat.chat.text, "second");
    FromRelay(chat);
    // Sequence 1 is held until sequence 0 arrives.
    EXPECT_TRUE(Events().empty());
    chat.chat.sequence = 0;
    strcpy(chat.chat.text, "first");
    FromRelay(chat);
    auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "first");
    EXPECT_EQ(events[1].text, "second");
    FromRelay(chat);  // a repeat of sequence 0 is discarded
    EXPECT_TRUE(Events().empty());

    // Start-game counts with the player-prefs sequence.
    UdpRelayMsg start;
    start.type = UdpRelayMsg::StartGame;
    start.start_game = {0x3, 1};
    FromRelay(start);
    // The start-game message is held until the prefs message arrives; then both are released with
    // the prefs first.
    EXPECT_TRUE(Events().empty());
    UdpRelayMsg prefs;
    prefs.type = UdpRelayMsg::PlayerPrefs;
    prefs.player_prefs.sequence = 0;
    prefs.player_prefs.length = 2;
    FromRelay(prefs);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kPlayerPrefs);
    EXPECT_EQ(events[1].type, UdpRelayProtocol::Event::kStartGame);
}

TEST_F(RollbackUdpRelayProtocol, StatesTravelInSlicesOfAThousandBytes)
{
    Connect();
    std::vector<uint8_t> state(2500);
    // Byte i is i × 13 mod 256, so slices joined in the wrong order would not compare equal.
    for (size_t i = 0; i < state.size(); ++i) state[i] = uint8_t(i * 13);
    ASSERT_TRUE(client->SendGameState(300, 2, state.data(), int(state.size()), true));
    // 2500 bytes go out as 1000 + 1000 + 500.
    auto slices = Distinct(UdpRelayMsg::StateResponse);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].state.length, 1000u);
    EXPECT_EQ(slices[1].state.length, 1000u);
    EXPECT_EQ(slices[2].state.length, 500u);
    std::vector<uint8_t> huge(256000);
    // The oversized state is refused without queuing anything.
    EXPECT_FALSE(client->SendGameState(1, 1, huge.data(), int(huge.size()), false));
    NetworkStats stats;
    client->GetNetworkStats(stats);
    EXPECT_EQ(stats.send_queue_len, 3);  // the three slices, nothing of the refused state

    // Received out of order, with a stranger for another frame and a bad index in between.
    UdpRelayMsg other = slices[0];
    other.state.frame = 301;
    UdpRelayMsg bad_index = slices[1];
    // Only indexes 0 to 2 exist for three slices.
    bad_index.state.slice_index = 3;
    UdpRelayMsg too_long = slices[1];
    too_long.state.length = 1001;
    // The last slice arrives first, then the three strangers, then the first slice. Nothing
    // completes until the middle slice fills the gap.
    for (const auto* m : {&slices[2], &other, &bad_index, &too_long, &slices[0]}) {
        FromRelay(*m);
        EXPECT_TRUE(Events().empty());
    }
    FromRelay(slices[1]);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kGameState);
    EXPECT_EQ(events[0].frame, 300);
    EXPECT_EQ(events[0].generation, 2);
    EXPECT_TRUE(events[0].compressed);
    // The joined bytes match the original 2500 exactly.
    EXPECT_EQ(events[0].data, state);
}

TEST_F(RollbackUdpRelayProtocol, RejectionReasonsMapToEvents)
{
    struct Case {
        uint8_t reason;
        UdpRelayProtocol::Event::Type expected;
    };
    const Case cases[] = {
        {6, UdpRelayProtocol::Event::kHighLatency},
        {9, UdpRelayProtocol::Event::kGameFull},
        {4, UdpRelayProtocol::Event::kNotSupportedProtocolVersion},
        {3, UdpRelayProtocol::Event::kConnectionRejected},
    };
    for (const auto& c : cases) {
        // Called again for each case, which gives a fresh backend and client; the previous client
        // is destroyed when `client` is reassigned.
        SetUp();
        // The rejection arrives while the client waits for room info.
        ASSERT_EQ(Handshake({5}).type, UdpRelayMsg::RequestInfo);
        UdpRelayMsg rejected;
        rejected.type = UdpRelayMsg::ConnectionRejected;
        rejected.connection_rejected.reason = c.reason;
        strcpy(rejected.connection_rejected.text, "no");
        FromRelay(rejected);
        const auto events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.expected) << int(c.reason);
    }
}

}  // namespace
