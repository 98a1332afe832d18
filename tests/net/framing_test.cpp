// The framed protocol and its handshake against Python peers, raw servers, datagrams, and a
// runner client meeting a runner server.
#include <set>

#include "net/net_support.h"

namespace {

using namespace nettest;

using Framing = NetTest;

// Builds the reply words the peer sends back at login, as comma-separated hex. The first word is
// kLoginProof1 when right and a different value otherwise, and the rest never changes, so only the
// first word decides whether the login is accepted.
std::string LoginReplyWords(bool right)
{
    return Hex32(right ? kLoginProof1 : 0x12345678) + "," + Hex32(kLoginProof2) + ",10,0";
}

// Hex text of 32-bit words with each word's bytes low byte first, the order they take on the wire;
// LeHex({12}) walks b = 0..3 and gives "0c000000".
std::string LeHex(std::initializer_list<uint32_t> words)
{
    std::string hex;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", (w >> (8 * b)) & 0xFF);
            hex += two;
        }
    return hex;
}

// Hex text of each byte in order, two lower-case digits per byte, so "AB" gives "4142"; the peer's
// reported bytes are compared in this form.
std::string TextHex(const std::string& text)
{
    std::string hex;
    for (unsigned char c : text) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// The runner's framed server against a Python client that logs in with the right reply and then
// sends messages, which the server must cut from the TCP stream whatever the write boundaries.
TEST_F(Framing, LoginThenMessagesCutFromTheStream)
{
    const int port = testsupport::FreePort();
    const int server = static_cast<int>(Call(F_NETWORK_Create_Server, {0, port, 2}));
    ASSERT_GE(server, 0);
    // Captured before the peer starts so that every message the server prints during the exchange
    // can be searched afterwards.
    testing::internal::CaptureStdout();
    Peer peer({"framed-client", std::to_string(port), LoginReplyWords(true)});
    std::vector<NetEvent> events;
    const bool ended = Pump(events, [&] { return CountType(events, eNetworkEvent_Disconnect) == 1; });
    peer.Finish();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << console;
    // The length 18 takes the literal's terminating zero byte along, so the greeting must end with
    // that byte.
    EXPECT_EQ(peer.Get("greeting"), TextHex(std::string("FK:Ggawzf-Mjzqxqw", 18)));
    // The confirmation is three little-endian words, the last one 12.
    EXPECT_EQ(peer.Get("confirmation"), LeHex({kConfirmProof1, kConfirmProof2, 12}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().Type(), eNetworkEvent_Connect);
    // Data events in arrival order: "split in three" is one message that came in pieces, and the
    // empty string shows that a zero-length message still raises a data event.
    EXPECT_EQ(DataOf(events), (std::vector<std::string>{"split in three", "first", "second", "", "after"}));
    size_t warnings = 0;
    // Counts each occurrence by searching again from one past the last hit. Exactly one bad frame
    // is skipped, and the messages after it still arrive on the same connection.
    for (size_t at = console.find("WARNING: Discarding malformed data"); at != std::string::npos;
         at = console.find("WARNING: Discarding malformed data", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << console;
    EXPECT_EQ(events.back().Type(), eNetworkEvent_Disconnect);
    // Connect and Disconnect must name the same socket.
    EXPECT_EQ(events.back().number.at("socket"), events.front().number.at("socket"));
}

// A login reply with a wrong first word: the server closes the client without raising any event
// and frees its slot.
TEST_F(Framing, WrongLoginIsDroppedWithoutAConnectEvent)
{
    const int port = testsupport::FreePort();
    ASSERT_GE(Call(F_NETWORK_Create_Server, {0, port, 2}), 0);
    testing::internal::CaptureStdout();
    Peer peer({"framed-client", std::to_string(port), LoginReplyWords(false)});
    std::vector<NetEvent> events;
    // Pumps until the peer exits, since no event marks the refusal.
    Pump(events, [&] { return peer.Done(); });
    peer.Finish();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("ERROR: login failed\n"), std::string::npos) << console;
    // The peer got no confirmation and saw its socket closed.
    EXPECT_EQ(peer.Get("confirmation"), "-");
    EXPECT_EQ(peer.Get("closed"), "1");
    EXPECT_TRUE(events.empty());
    // Every slot from index 1 up must be free again, so the refused client left nothing in the
    // socket table.
    for (int i = 1; i < kSocketSlots; ++i) EXPECT_FALSE(g_SocketPool[i].m_inUse) << i;
}

TEST_F(Framing, AnOversizedFrameClosesTheConnection)
{
    const int port = testsupport::FreePort();
    ASSERT_GE(Call(F_NETWORK_Create_Server, {0, port, 2}), 0);
    testing::internal::CaptureStdout();
    // With the extra "oversize" argument the peer follows a good login with a frame announcing a
    // length the server refuses. The connection closes before any data event.
    Peer peer({"framed-client", std::to_string(port), LoginReplyWords(true), "oversize"});
    std::vector<NetEvent> events;
    const bool ended = Pump(events, [&] { return CountType(events, eNetworkEvent_Disconnect) == 1; });
    peer.Finish();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << console;
    EXPECT_EQ(peer.Get("closed"), "1");
    EXPECT_TRUE(DataOf(events).empty());
    EXPECT_NE(console.find("message of 2147483632 bytes is over the limit, closing the connection"), std::string::npos)
        << console;
}

// With room for two clients, a third is sent the bye text instead of being accepted. Once the two
// holders disconnect, a fourth is accepted again, so closing frees the slots.
TEST_F(Framing, AFullServerRefusesWithBye)
{
    const int port = testsupport::FreePort();
    ASSERT_GE(Call(F_NETWORK_Create_Server_Raw, {0, port, 2}), 0);
    std::vector<NetEvent> events;
    Peer first({"hold", std::to_string(port), "1.5"});
    Peer second({"hold", std::to_string(port), "1.5"});
    // Both holders must be connected before the third starts, or the third could take a free slot.
    ASSERT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_Connect) == 2; }));
    Peer third({"hold", std::to_string(port), "0.5"});
    Pump(events, [&] { return third.Done(); });
    EXPECT_EQ(third.Get("got"), TextHex("QS:BYE"));
    // Waits for both holders to leave, which frees their slots for the fourth.
    Pump(events, [&] { return CountType(events, eNetworkEvent_Disconnect) == 2; });
    Peer fourth({"hold", std::to_string(port), "0.3"});
    EXPECT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_Connect) == 3; }));
}

// A raw server has no framing: each client write comes out as one data event, and every event
// carries exactly the listed keys, no more and no fewer.
TEST_F(Framing, RawServerDeliversEachWriteWhole)
{
    const int port = testsupport::FreePort();
    ASSERT_GE(Call(F_NETWORK_Create_Server_Raw, {0, port, 4}), 0);
    Peer peer({"raw-client", std::to_string(port)});
    std::vector<NetEvent> events;
    ASSERT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_Disconnect) == 1; }));
    EXPECT_EQ(events.front().Type(), eNetworkEvent_Connect);
    EXPECT_EQ(DataOf(events), (std::vector<std::string>{"one", "two two"}));
    for (const NetEvent& e : events) {
        // Data events and connect/disconnect events carry different key sets; comparing them as
        // sets ignores the map's iteration order.
        const std::vector<std::string> keys =
            e.Type() == eNetworkEvent_Data ? std::vector<std::string>{"type", "id", "buffer", "size", "ip", "port"}
                                           : std::vector<std::string>{"type", "id", "socket", "port", "other_port", "ip"};
        EXPECT_EQ(std::set<std::string>(e.keys.begin(), e.keys.end()), std::set<std::string>(keys.begin(), keys.end()));
    }
}

// A UDP socket (first argument 1) delivers a datagram whether or not it starts with the frame
// header, and the header is stripped from the second datagram.
TEST_F(Framing, DatagramsWithAndWithoutTheHeader)
{
    const int port = testsupport::FreePort();
    const int udp = static_cast<int>(Call(F_NETWORK_Create_Socket_Ext, {1, port}));
    ASSERT_GE(udp, 0);
    Peer peer({"udp-send", std::to_string(port)});
    std::vector<NetEvent> events;
    ASSERT_TRUE(Pump(events, [&] { return DataOf(events).size() == 2; }));
    EXPECT_EQ(DataOf(events), (std::vector<std::string>{"no header here", "with header"}));
    EXPECT_EQ(events[0].text.at("ip"), "127.0.0.1");
    // The first event, from the datagram without a header, has no message_type key.
    EXPECT_EQ(events[0].number.count("message_type"), 0u);
}

TEST_F(Framing, RunnerClientAndServerShakeHands)
{
    const int port = testsupport::FreePort();
    const int server = static_cast<int>(Call(F_NETWORK_Create_Server, {0, port, 4}));
    const int client = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    EXPECT_EQ(Call(F_NETWORK_Connect, {client, "127.0.0.1", port}), 0);
    const int buffer = TextBuffer("ping from client");
    // 28 bytes are written for 16 bytes of payload because each send adds a 12-byte header.
    EXPECT_EQ(Call(F_NETWORK_Send_Packet, {client, buffer, 16}), 28);
    std::vector<NetEvent> events;
    ASSERT_TRUE(Pump(events, [&] { return DataOf(events).size() == 1; }));
    EXPECT_EQ(CountType(events, eNetworkEvent_Connect), 1u);
    EXPECT_EQ(events.back().data, "ping from client");
    // The data event is raised for the accepted connection's socket, not for the listening one.
    EXPECT_NE(events.back().number.at("id"), server);
    FreeIBuffer(buffer);
}

// Connect_ASync returns the client's id at once. The handshake then advances inside the
// ProcessNetworking calls until a NonBlockingConnect event with succeeded 1 comes last.
TEST_F(Framing, AsynchronousConnectRunsTheHandshakeInTheSteps)
{
    const int port = testsupport::FreePort();
    const int server = static_cast<int>(Call(F_NETWORK_Create_Server, {0, port, 4}));
    const int client = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    EXPECT_EQ(Call(F_NETWORK_Connect_ASync, {client, "127.0.0.1", port}), client);
    // The call leaves the global async-connect setting as SetUp left it.
    EXPECT_FALSE(g_network_async_connect);
    std::vector<NetEvent> events;
    ASSERT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_NonBlockingConnect) == 1; }));
    EXPECT_EQ(CountType(events, eNetworkEvent_Connect), 1u);
    const NetEvent& done = events.back();
    EXPECT_EQ(done.Type(), eNetworkEvent_NonBlockingConnect);
    EXPECT_EQ(done.number.at("succeeded"), 1);
    EXPECT_EQ(done.number.at("port"), port);
    EXPECT_NE(done.number.at("socket"), server);
}

// The runner as client against a Python framed server, once with a good exchange and once with a
// greeting the client must refuse. The peer is given the confirmation words it sends.
TEST_F(Framing, RunnerClientAgainstPythonServer)
{
    struct Case {
        const char* mode;
        double result;
    };
    for (const Case c : {Case{"good", 0}, Case{"bad-greeting", -1}}) {
        const int port = testsupport::FreePort();
        Peer peer({"framed-server", std::to_string(port), c.mode, LeHex({kConfirmProof1, kConfirmProof2, 12})});
        // The client connects only after the peer prints "listening".
        ASSERT_TRUE(peer.WaitFor("listening"));
        const int client = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
        testing::internal::CaptureStdout();
        EXPECT_EQ(Call(F_NETWORK_Connect, {client, "127.0.0.1", port}), c.result) << c.mode;
        const std::string console = testing::internal::GetCapturedStdout();
        // On a refused greeting Connect returns -1 and the socket is destroyed before the next
        // case, which uses a new port.
        if (c.result < 0) {
            EXPECT_NE(console.find("Handshake step 1 failed (format mismatch)"), std::string::npos) << console;
            Call(F_NETWORK_Destroy_Socket, {client});
            continue;
        }
        EXPECT_NE(console.find("Handshake completed."), std::string::npos) << console;
        std::vector<NetEvent> events;
        ASSERT_TRUE(Pump(events, [&] { return DataOf(events).size() == 1; }));
        EXPECT_EQ(DataOf(events)[0], "from python");
        const int buffer = TextBuffer("from runner");
        Call(F_NETWORK_Send_Packet, {client, buffer, 11});
        // Finish waits for the peer to exit, so its login and message lines are all in before they
        // are read.
        peer.Finish();
        // The login the client sent: both proofs, then 16 and 0, each word low byte first.
        EXPECT_EQ(peer.Get("login"), LeHex({kLoginProof1, kLoginProof2, 16, 0}));
        EXPECT_EQ(peer.Get("message"), "from runner");
        FreeIBuffer(buffer);
        Call(F_NETWORK_Destroy_Socket, {client});
    }
}

// A framed client sends to a raw server with debug output on. The send is dumped with its header,
// and the raw server's receive dump begins with the same header bytes.
TEST_F(Framing, NetworkDebugDumpsWhatGoesBothWays)
{
    const int port = testsupport::FreePort();
    ASSERT_GE(Call(F_NETWORK_Create_Server_Raw, {0, port, 4}), 0);
    const int client = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    Call(F_NETWORK_Set_Config, {1, 0});
    ASSERT_EQ(Call(F_NETWORK_Connect_ex, {client, "127.0.0.1", port}), 0);
    // Turned on only after the connect, so the dump holds just this send; TearDown turns it off
    // again.
    g_DebugNetworkOutput = true;
    const int buffer = TextBuffer("0123456789abcdefXY");
    testing::internal::CaptureStdout();
    Call(F_NETWORK_Send_Packet, {client, buffer, 18});
    std::vector<NetEvent> events;
    Pump(events, [&] { return DataOf(events).size() == 1; });
    const std::string console = testing::internal::GetCapturedStdout();
    // Each dump row is an offset, up to 16 bytes in hex, a tab, then the bytes as characters with
    // non-printable ones shown as dots. The third header word, 0x12, is the 18-byte length.
    EXPECT_NE(console.find("WRI : \n00000000 ::  de c0 ad de 0c 00 00 00 12 00 00 00 30 31 32 33\t . . . . . . . . . . . . 0 1 2 3\n"
                           "00000010 ::  34 35 36 37 38 39 61 62 63 64 65 66 58 59\t 4 5 6 7 8 9 a b c d e f X Y\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("RCV : \n00000000 ::  de c0 ad de"), std::string::npos) << console;
    FreeIBuffer(buffer);
}

// For server kinds 0 and 6, a peer flooding junk must leave the server with no data events and
// with every client dropped.
TEST_F(Framing, GarbageFromPeersNeverBreaksTheServer)
{
    for (int kind : {0, 6}) {
        const int port = testsupport::FreePort();
        const int server = static_cast<int>(Call(F_NETWORK_Create_Server, {kind, port, 30}));
        testing::internal::CaptureStdout();
        Peer peer({"garbage", std::to_string(port), std::to_string(7 + kind)});
        std::vector<NetEvent> events;
        // Allows up to 20 s for the peer to finish, then 300 ms more of steps so the last closes
        // are processed.
        Pump(events, [&] { return peer.Done(); }, 20000ms);
        Pump(events, [] { return false; }, 300ms);
        // The captured output is discarded; capturing only keeps the flood's warnings off the
        // console.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(peer.Get("done"), "1");
        EXPECT_TRUE(DataOf(events).empty());
        // Every client was dropped; only the server holds a slot.
        for (int i = 0; i < kSocketSlots; ++i) EXPECT_EQ(g_SocketPool[i].m_inUse, i == server) << i;
        Call(F_NETWORK_Destroy_Socket, {server});
    }
}

}  // namespace
