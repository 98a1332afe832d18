// The transport pieces: address parsing, the bounded buffer and the non-blocking UDP socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "rollback/transport.h"

using namespace Rollback;

namespace {

// Tests the transport helpers one at a time: ParseAddress turning "host:port" or host text into a
// network-order address, Buffer's bounds-checked byte copies, two loopback UdpSockets exchanging a
// datagram without blocking, and Poll pumping its registered sinks.
TEST(RollbackTransport, ParsesAddresses)
{
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(ParseAddress("127.0.0.1:7000", addr, port));
    // The address comes back in network byte order, as inet_addr gives it.
    EXPECT_EQ(addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(port, 7000);
    ASSERT_TRUE(ParseAddress("localhost:80", addr, port));
    EXPECT_EQ(addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(port, 80);
    EXPECT_FALSE(ParseAddress("127.0.0.1", addr, port));  // no port
    // A port above 65535 is refused.
    EXPECT_FALSE(ParseAddress("127.0.0.1:99999", addr, port));
    EXPECT_FALSE(ParseAddress("no-such-host.invalid:5", addr, port));
    // The host-only form needs no port and must overwrite addr.
    addr = 1;
    ASSERT_TRUE(ParseAddress("127.0.0.1", addr));
    EXPECT_EQ(addr, inet_addr("127.0.0.1"));
    EXPECT_FALSE(ParseAddress("", addr));
}

TEST(RollbackTransport, BufferCopiesOnlyWhatFits)
{
    uint8_t data[4] = {};
    Buffer b(data, 4);
    const uint8_t three[3] = {1, 2, 3};
    b.WriteByteArray(3, three);
    EXPECT_EQ(b.Position(), 3);
    b.WriteByteArray(3, three);  // would pass the end: nothing happens
    EXPECT_EQ(b.Position(), 3);
    EXPECT_EQ(data[3], 0);
    Buffer r(data, 4);
    uint8_t out[4] = {9, 9, 9, 9};
    // A read past the end copies nothing and leaves out as it was.
    r.ReadByteArray(5, out);
    EXPECT_EQ(out[0], 9);
    r.ReadByteArray(2, out);
    // The two-byte read gets the 1 and 2 written above.
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(r.Position(), 2);
}

TEST(RollbackTransport, UdpSocketsExchangeDatagramsWithoutBlocking)
{
    // Port 0 lets the system choose a free port, which BoundPort reports.
    std::unique_ptr<UdpSocket> a(UdpSocket::CreateSocket(0)), b(UdpSocket::CreateSocket(0));
    ASSERT_GE(a->Descriptor(), 0);
    ASSERT_GE(b->Descriptor(), 0);
    ASSERT_NE(b->BoundPort(), 0);
    unsigned char buf[1200];
    sockaddr_in from{};
    EXPECT_EQ(b->Receive(buf, from, sizeof buf), -1);  // nothing waiting: no block
    EXPECT_EQ(b->GetSocketError(), 0);                  // would-block is not an error

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(b->BoundPort());
    const char msg[] = "datagram";
    ASSERT_EQ(a->Send(msg, 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 8);
    int got = -1;
    // Loopback delivery is not instant, so receiving is retried about 200 times, 1 ms apart.
    for (int tries = 0; tries < 200 && got < 0; ++tries) {
        got = b->Receive(buf, from, sizeof buf);
        if (got < 0) usleep(1000);
    }
    ASSERT_EQ(got, 8);
    EXPECT_EQ(std::memcmp(buf, msg, 8), 0);
    // The sender's address carries a's bound port.
    EXPECT_EQ(ntohs(from.sin_port), a->BoundPort());

}

TEST(RollbackTransport, PollReportsASinkThatAnsweredFalse)
{
    struct Sink : IPollSink {
        bool answer;
        int calls = 0;
        explicit Sink(bool a) : answer(a) {}
        bool OnLoopPoll() override { ++calls; return answer; }
    } yes(true), no(false);
    Poll p;
    p.RegisterLoop(&yes);
    // Pump returns false while every sink answered true, and true once one answered false.
    EXPECT_FALSE(p.Pump());
    p.RegisterLoop(&no);
    EXPECT_TRUE(p.Pump());
    // Both pumps called yes; no was registered only before the second.
    EXPECT_EQ(yes.calls, 2);
    EXPECT_EQ(no.calls, 1);
}

}  // namespace
