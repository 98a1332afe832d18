// Reliable UDP between two runner sockets through a seeded lossy proxy, and against a bare
// datagram socket that crafts packets and watches resends and acknowledgements.
#include <arpa/inet.h>

#include <random>
#include <set>

#include "net/net_support.h"
#include "value/crc32.h"

namespace {

using namespace nettest;

// A bare UDP socket on 127.0.0.1.
struct Udp {
    int fd = -1;
    int port = 0;
    // The constructor binds to port 0 so the kernel picks a free loopback port, then reads that
    // port back with getsockname. The socket is non-blocking, so Receive returns at once when
    // nothing is queued.
    Udp()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Udp() { ::close(fd); }
    void SendTo(int to, const std::string& bytes) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(to));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram and its sender's port; false when none waits.
    bool Receive(std::string& bytes, int& from) const
    {
        // 70000 bytes is more than the largest UDP payload over IPv4, so no datagram is cut short.
        char buffer[70000];
        sockaddr_in a{};
        socklen_t n = sizeof a;
        const ssize_t r = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &n);
        // On the non-blocking socket an empty queue makes recvfrom fail with EAGAIN, and that ends
        // the callers' drain loops.
        if (r < 0) return false;
        bytes.assign(buffer, static_cast<size_t>(r));
        from = ntohs(a.sin_port);
        return true;
    }
};

// Encodes v low byte first: Word(0x01020304) gives the bytes 04 03 02 01.
std::string Word(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Reverses Word, so the caller must leave at least four bytes from at onward. The loop starts at
// the highest byte so that each shift moves the bytes already read upward.
uint32_t WordAt(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

// The layout is crc, type, id, then payload, each word four bytes. For example, Packet(1, 77,
// "once") is 16 bytes with the id at offset 8 and the payload at offset 12, the offsets that
// WordAt and substr use below.
std::string Packet(uint32_t type, uint32_t id, const std::string& payload)
{
    // Unreliable packets carry no id.
    const std::string body = Word(type) + (type == 0 ? "" : Word(id)) + payload;
    // The CRC covers everything after it, so changing any later byte makes the receiver discard
    // the packet.
    return Word(CalcCRC(body.data(), static_cast<int>(body.size()))) + body;
}

class ReliableUdp : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // RelyReset runs after the base setup, so each test starts from the reliable-UDP state it
        // creates itself.
        RelyReset();
    }
    void TearDown() override
    {
        // These are the timings that the resend and acknowledgement tests rely on: resend after 3
        // s and acknowledge once a second. The lossy-proxy test shortens both, so they are
        // restored here.
        g_rely_resend_time = 3.0f;
        g_ack_send_time = 1.0f;
        NetTest::TearDown();
    }
    // A runner datagram socket on a free port in reliable mode.
    int ReliableSocket(int& port)
    {
        port = testsupport::FreePort();
        // The second argument is the local port, which is why a free port is chosen first.
        const int s = static_cast<int>(Call(F_NETWORK_Create_Socket_Ext, {1, port}));
        // Option 2 with a socket id turns on reliable delivery for that socket only.
        Call(F_NETWORK_Set_Config, {2, s});
        return s;
    }
};

TEST_F(ReliableUdp, EveryPayloadArrivesOnceThroughALossyProxy)
{
    // Short timings let loss recovery finish quickly: a resend after 0.15 s and acknowledgements
    // every 0.05 s.
    g_rely_resend_time = 0.15f;
    g_ack_send_time = 0.05f;
    int portA = 0, portB = 0;
    const int a = ReliableSocket(portA);
    // Only B's port is needed, as the proxy's other end.
    ReliableSocket(portB);
    Udp proxy;
    // The fixed seed makes the pattern of drops, repeats, damage and reordering the same on every
    // run.
    std::mt19937 random(1234);
    std::vector<std::pair<int, std::string>> held;  // reordered: sent a little later
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        const std::string text = "payload " + std::to_string(i);
        const int buffer = TextBuffer(text);
        // A sends to the proxy, not to B. The proxy forwards by sender port, so B's
        // acknowledgements come back to A the same way.
        EXPECT_EQ(Call(F_NETWORK_Send_UDP, {a, "127.0.0.1", proxy.port, buffer, int(text.size())}), int(text.size()));
        FreeIBuffer(buffer);
    }
    testing::internal::CaptureStdout();
    std::vector<NetEvent> events;
    const bool done = Pump(events, [&] {
        std::string bytes;
        int from = 0;
        while (proxy.Receive(bytes, from)) {
            // Anything not from A, meaning B's traffic, goes to A.
            const int to = from == portA ? portB : portA;
            // roll is 0 to 9. 0 drops the packet, 1 sends an extra copy and then falls through to
            // the normal send, 2 damages it and forwards it, 3 holds it, and 4 to 9 forward it
            // unchanged.
            const int roll = static_cast<int>(random() % 10);
            if (roll == 0) continue;                                  // dropped
            if (roll == 1) proxy.SendTo(to, bytes);                   // repeated
            // Flipping a bit in the last byte breaks the CRC. The packet still reaches the send
            // below, so the receiver reports the mismatch.
            if (roll == 2) bytes[bytes.size() - 1] ^= 0x20;           // a byte changed
            if (roll == 3) {
                held.emplace_back(to, bytes);                         // reordered
                continue;
            }
            proxy.SendTo(to, bytes);
        }
        // Once three packets are held, they go out in reverse order. This puts them after newer
        // packets and out of order among themselves.
        if (held.size() > 2) {
            for (auto it = held.rbegin(); it != held.rend(); ++it) proxy.SendTo(it->first, it->second);
            held.clear();
        }
        // The pump stops once 40 or more payloads have arrived and at most two packets still wait
        // for acknowledgement.
        return DataOf(events).size() >= size_t(count) && RelyPendingCount() <= 2;
    }, 30000ms);
    // The extra 300 ms lets late repeats and resends land, so a payload delivered twice would show
    // up in the count below.
    Pump(events, [] { return false; }, 300ms);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    std::multiset<std::string> got;
    for (const std::string& d : DataOf(events)) got.insert(d);
    // A multiset keeps duplicates, so a size of 40 plus a count of 1 for each text proves that
    // each payload arrived exactly once.
    EXPECT_EQ(got.size(), size_t(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(got.count("payload " + std::to_string(i)), 1u) << i;
    // Damaged packets reach the runner from the proxy, so the message names the proxy's port.
    EXPECT_NE(console.find("RELY: crc on incoming packet from 127.0.0.1:" + std::to_string(proxy.port) + " does not match, discarding!\n"),
              std::string::npos);
    EXPECT_NE(console.find("Already received packet "), std::string::npos);
}

TEST_F(ReliableUdp, DuplicatesAndDamageAreDroppedWithTheirMessages)
{
    int port = 0;
    ReliableSocket(port);
    Udp peer;
    testing::internal::CaptureStdout();
    // The same id sent twice must produce one data event and a repeat message.
    peer.SendTo(port, Packet(1, 77, "once"));
    peer.SendTo(port, Packet(1, 77, "once"));
    std::string damaged = Packet(1, 78, "damaged");
    // Byte 14 lies inside the payload, which starts at 12, so only the CRC check can catch the
    // change.
    damaged[14] ^= 1;
    peer.SendTo(port, damaged);
    // Type 9 is neither 0, 1 nor 2, which gives the unknown-type message.
    peer.SendTo(port, Packet(9, 79, "odd type"));
    // Type 0 has no id and no acknowledgement, and is delivered as data.
    peer.SendTo(port, Packet(0, 0, "unreliable"));
    peer.SendTo(port, Packet(2, 80, ""));  // an acknowledgement without ids: only recorded
    std::vector<NetEvent> events;
    // The test waits for two payloads, then pumps 200 ms more to show nothing else turns up.
    Pump(events, [&] { return DataOf(events).size() == 2; }, 3000ms);
    Pump(events, [] { return false; }, 200ms);
    const std::string console = testing::internal::GetCapturedStdout();
    // The order matters: the duplicate, the damaged packet, the odd type and the acknowledgement
    // add no data between or after the two.
    EXPECT_EQ(DataOf(events), (std::vector<std::string>{"once", "unreliable"}));
    const std::string from = "127.0.0.1:" + std::to_string(peer.port);
    for (const std::string& line : {"Already received packet 77 from " + from + "\n",
                                    "RELY: crc on incoming packet from " + from + " does not match, discarding!\n",
                                    "RELY: malformed packet from " + from + " (unknown type).  discarding!\n"})
        EXPECT_NE(console.find(line), std::string::npos) << line << console;
}

TEST_F(ReliableUdp, UnansweredPacketsAreResentOnePerStepOldestFirst)
{
    int port = 0;
    const int s = ReliableSocket(port);
    Udp silent;
    // The silent socket never acknowledges, so all ten packets stay pending.
    for (int i = 0; i < 10; ++i) {
        const int buffer = TextBuffer("p" + std::to_string(i));
        Call(F_NETWORK_Send_UDP, {s, "127.0.0.1", silent.port, buffer, 2});
        FreeIBuffer(buffer);
    }
    std::string bytes;
    int from = 0;
    std::vector<uint32_t> first;
    while (silent.Receive(bytes, from)) first.push_back(WordAt(bytes, 8));
    // Each first transmission leaves at send time, not at a later step. The id is at offset 8,
    // after the crc and type.
    ASSERT_EQ(first.size(), 10u);
    const auto sent = std::chrono::steady_clock::now();
    // A step right after sending must not resend anything.
    ProcessNetworking();
    EXPECT_FALSE(silent.Receive(bytes, from));
    // At 2.8 s the 3 s resend time set in TearDown has not yet passed.
    std::this_thread::sleep_for(2800ms);
    ProcessNetworking();
    EXPECT_FALSE(silent.Receive(bytes, from)) << "resent before 3 s";
    // The sleep runs until 3.1 s after the sends, just past the resend time.
    std::this_thread::sleep_for(sent + 3100ms - std::chrono::steady_clock::now());
    // Each step must resend exactly one packet, in the original send order: step i carries
    // first[i] and the payload "p" + i.
    for (int step = 0; step < 10; ++step) {
        ProcessNetworking();
        std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(silent.Receive(bytes, from)) << step;
        EXPECT_EQ(WordAt(bytes, 8), first[size_t(step)]);
        EXPECT_EQ(bytes.substr(12), "p" + std::to_string(step));
        // A second datagram in the same step would mean more than one resend per step.
        EXPECT_FALSE(silent.Receive(bytes, from)) << "two in one step";
    }
}

TEST_F(ReliableUdp, AcknowledgementsGoOutAtMostOnceASecond)
{
    int port = 0;
    ReliableSocket(port);
    Udp peer;
    std::vector<NetEvent> events;
    std::vector<std::vector<uint32_t>> acks;
    // Over 2.5 s one id is sent about every 100 ms, so about 25 ids arrive across two one-second
    // acknowledgement periods.
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    for (uint32_t id = 1; std::chrono::steady_clock::now() < until; ++id) {
        peer.SendTo(port, Packet(1, id, "x"));
        // A predicate that is already true makes this pump handle just the arriving packet.
        Pump(events, [] { return true; });
        std::string bytes;
        int from = 0;
        while (peer.Receive(bytes, from)) {
            // The word at offset 4 is the type, so every reply must be an acknowledgement.
            ASSERT_EQ(WordAt(bytes, 4), 2u);
            std::vector<uint32_t> ids;
            // The acknowledged ids are read from offset 12 to the end of the datagram, four bytes
            // each.
            for (size_t at = 12; at + 4 <= bytes.size(); at += 4) ids.push_back(WordAt(bytes, at));
            acks.push_back(ids);
        }
        std::this_thread::sleep_for(100ms);
    }
    // Over 2.5 s: two acknowledgements, each naming every id received since the one before.
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].front(), 1u);
    // The second acknowledgement must pick up right after the last id of the first, so no id is
    // skipped or repeated.
    EXPECT_EQ(acks[1].front(), acks[0].back() + 1);
    // With about one id per 100 ms, a one-second acknowledgement period names at least 8.
    EXPECT_GE(acks[0].size(), 8u);
}

}  // namespace
