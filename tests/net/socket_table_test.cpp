// The socket table and the network built-ins' checks: slots are reused, servers free their
// clients, events carry their keys, and refused arguments raise the documented errors.
#include "net/net_support.h"

namespace {

using namespace nettest;

using SocketTable = NetTest;

TEST_F(SocketTable, SixtyFourSocketsThenErrorAndSlotsAreReused)
{
    // On a fresh table, slots are handed out in order from 0.
    for (int i = 0; i < kSocketSlots; ++i) EXPECT_EQ(Call(F_NETWORK_Create_Socket, {0}), i);
    // With every slot taken, creating one more raises an error instead of returning an id.
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_NETWORK_Create_Socket, {0}); }), "Cannot allocate any more sockets");
    Call(F_NETWORK_Destroy_Socket, {10});
    // Slot 10 is the only free one, so the next socket, even of another type, reuses it.
    EXPECT_EQ(Call(F_NETWORK_Create_Socket, {1}), 10);
}

TEST_F(SocketTable, DestroyingAServerFreesItsClients)
{
    const int port = testsupport::FreePort();
    // The server is the first socket in a fresh table, so it takes slot 0. It allows at most 4
    // clients.
    const int server = static_cast<int>(Call(F_NETWORK_Create_Server_Raw, {0, port, 4}));
    ASSERT_EQ(server, 0);
    std::vector<int> clients;
    for (int i = 0; i < 2; ++i) {
        // The script's client sockets take slots 1 and 2. The server's accepted sockets take the
        // slots after those.
        const int c = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
        ASSERT_EQ(Call(F_NETWORK_Connect_ex, {c, "127.0.0.1", port}), 0);
        clients.push_back(c);
    }
    std::vector<NetEvent> events;
    // One connect event arrives for each accepted client.
    ASSERT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_Connect) == 2; }));
    std::vector<int> accepted;
    for (const NetEvent& e : events) {
        // Each connect event holds these six keys, each exactly once.
        EXPECT_EQ(e.keys.size(), 6u);
        for (const char* key : {"type", "id", "socket", "port", "other_port", "ip"})
            EXPECT_EQ(std::count(e.keys.begin(), e.keys.end(), key), 1) << key;
        // id is the server and socket is the newly accepted slot, which the checks below use.
        EXPECT_EQ(e.number.at("id"), server);
        EXPECT_EQ(e.number.at("port"), port);
        EXPECT_EQ(e.text.at("ip"), "127.0.0.1");
        accepted.push_back(static_cast<int>(e.number.at("socket")));
        // The accepted slots are marked as server clients. These are the ones that destroying the
        // server frees.
        EXPECT_TRUE(g_SocketPool[accepted.back()].m_serverClient);
    }
    // A script may destroy an accepted client; its server carries on without it.
    Call(F_NETWORK_Destroy_Socket, {accepted[0]});
    // Destroying one accepted client frees its slot at once.
    EXPECT_FALSE(g_SocketPool[accepted[0]].m_inUse);
    // The pump shows that the server keeps running without that client.
    Pump(events, [] { return false; }, 100ms);
    Call(F_NETWORK_Destroy_Socket, {server});
    // Destroying the server frees every remaining accepted client.
    for (int id : accepted) EXPECT_FALSE(g_SocketPool[id].m_inUse) << id;
    // Slot 0 is the lowest free slot again, although the script's client sockets still hold slots
    // 1 and 2.
    EXPECT_EQ(Call(F_NETWORK_Create_Socket, {0}), server);
}

TEST_F(SocketTable, RefusedArgumentsRaiseTheirErrors)
{
    struct Case {
        std::function<void()> call;
        const char* error;
    };
    // A type 0 socket is the non-WebSocket socket that the Send_Raw cases need.
    const int tcp = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    const int buffer = TextBuffer("abc");
    // Each case must raise exactly its text. Slot 40 is inside the table but never created, so it
    // counts as illegal just like -1 and 64. The client limit allows 1 to 1014.
    const Case cases[] = {
        {[] { Call(F_NETWORK_Create_Socket, {2}); }, "Error: Bluetooth not yet implemented"},
        {[] { Call(F_NETWORK_Create_Server, {7, 1, 4}); }, "Error: WSS not yet implemented"},
        {[] { Call(F_NETWORK_Create_Server, {0, 1, 1015}); },
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {[] { Call(F_NETWORK_Create_Server, {0, 1, 0}); }, "Maximum number of clients for server cannot be less than 1"},
        {[&] { Call(F_NETWORK_Send_Raw, {tcp, buffer, 3, 3}); },
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {[&] { Call(F_NETWORK_Send_Raw, {tcp, buffer, 3, 4}); }, "network_send_raw() - Invalid 'options' parameter"},
        {[&] { Call(F_NETWORK_Send_Raw, {tcp, buffer, 3, 1}); },
         "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {[] { Call(F_NETWORK_Connect, {-1, "127.0.0.1", 1}); }, "Illegal socket index"},
        {[] { Call(F_NETWORK_Connect, {64, "127.0.0.1", 1}); }, "Illegal socket index"},
        {[] { Call(F_NETWORK_Connect, {40, "127.0.0.1", 1}); }, "Illegal socket index"},
        {[] { Call(F_NETWORK_Send_Broadcast, {0, 1, 999}); }, "Illegal Buffer ID"},
        {[] { Call(F_NETWORK_Set_Config, {99}); }, "network_set_config : unknown parameter"},
    };
    for (const Case& c : cases) EXPECT_EQ(testsupport::ErrorOf(c.call), c.error);
    // Sends to ids outside the table, free slots and servers give -1.
    const int server = static_cast<int>(Call(F_NETWORK_Create_Server, {0, testsupport::FreePort(), 2}));
    // Send_Packet does not raise here. It returns -1 for ids outside the table, for the free slot
    // 50 and for a server.
    for (int id : {-1, 64, 1000, 50, server}) EXPECT_EQ(Call(F_NETWORK_Send_Packet, {id, buffer, 3}), -1) << id;
    // Servers are refused wherever a connecting socket is needed.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_NETWORK_Connect, {server, "127.0.0.1", 1}); }), "Illegal socket index");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_NETWORK_Set_Config, {2, server}); }),
              "unable to enable reliable UDP on a server it must be a socket");
    // The result 2 follows tcp and server, so none of the refused calls above left a slot taken.
    // It also shows that 1014 is the highest accepted client limit.
    EXPECT_EQ(Call(F_NETWORK_Create_Server, {0, testsupport::FreePort(), 1014}), 2);
    FreeIBuffer(buffer);
}

TEST_F(SocketTable, ResolveGivesDottedTextOrNothing)
{
    // A name resolves to dotted text and a dotted address passes through unchanged. The reserved
    // .invalid domain never resolves and gives an empty string.
    for (const auto& [host, dotted] : std::vector<std::pair<std::string, std::string>>{
             {"localhost", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"}, {"no-such-host.invalid", ""}}) {
        RValue r = CallValue(F_NETWORK_Resolve, {host});
        EXPECT_EQ(StringText(&r), dotted) << host;
        // CallValue returns an RValue that the caller must free.
        FREE_RValue(&r);
    }
}

TEST_F(SocketTable, ConnectFailuresAndTimeouts)
{
    // Nothing listens: -1, no handle left.
    const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    // Nothing listens on a fresh free port, so the blocking connect fails with -1.
    EXPECT_EQ(Call(F_NETWORK_Connect_ex, {s, "127.0.0.1", testsupport::FreePort()}), -1);
    // After the failure no handle remains open on the slot.
    EXPECT_LT(SocketOfSlot(s)->m_Socket, 0);

    // An asynchronous connect to a closed port: the id at once, then type 4 with succeeded 0.
    const int a = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    // The asynchronous connect returns the slot id at once. The result comes later as an event.
    EXPECT_EQ(Call(F_NETWORK_Connect_ASync_ex, {a, "127.0.0.1", testsupport::FreePort()}), a);
    std::vector<NetEvent> events;
    // One event arrives, with succeeded 0, and id and socket both naming the slot.
    ASSERT_TRUE(Pump(events, [&] { return CountType(events, eNetworkEvent_NonBlockingConnect) == 1; }));
    EXPECT_EQ(events[0].number.at("succeeded"), 0);
    EXPECT_EQ(events[0].number.at("socket"), a);
    EXPECT_EQ(events[0].number.at("id"), a);
    EXPECT_EQ(events[0].keys.size(), 6u);

    // A listener whose backlog is full never answers: the connect gives up after the time-out.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(f);
    }
    // This pause gives the filler connections time to occupy the queue before the timed connect.
    std::this_thread::sleep_for(100ms);
    // Option 0 sets the connect time-out in milliseconds. The bounds below check the 2000 used
    // here.
    Call(F_NETWORK_Set_Config, {0, 2000});
    const int t = static_cast<int>(Call(F_NETWORK_Create_Socket, {0}));
    const auto start = std::chrono::steady_clock::now();
    // A connect that runs out of time returns -5, which is different from the -1 of a refused
    // connection.
    EXPECT_EQ(Call(F_NETWORK_Connect, {t, "127.0.0.1", port}), -5);
    const auto took = std::chrono::steady_clock::now() - start;
    // The time limits allow for scheduling: not much under 2 s, and well under twice that.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 4000ms);
    for (int f : fillers) ::close(f);
    ::close(listener);
}

}  // namespace
