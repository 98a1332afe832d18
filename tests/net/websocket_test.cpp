// WebSocket servers against a Python client written from the protocol's standard, WebSocket
// clients against a Python server, plain and over TLS with certificates made by the openssl tool.
#include <cstdlib>
#include <filesystem>

#include "net/net_support.h"
#include "net/websocket.h"
#include "support/temp_dirs.h"

namespace {

using namespace nettest;

using WebSocket = NetTest;

// The hex form of four words, each low byte first. The Python client sends these bytes as its
// answer to the server's greeting.
std::string LoginReplyHex()
{
    std::string hex;
    for (uint32_t w : {kLoginProof1, kLoginProof2, uint32_t(16), uint32_t(0)})
        for (int b = 0; b < 4; ++b) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", (w >> (8 * b)) & 0xFF);
            hex += two;
        }
    return hex;
}

// Returns the accepted socket from the first connect event, or -1 when there is none.
int AcceptedSocket(const std::vector<NetEvent>& events)
{
    for (const NetEvent& e : events)
        if (e.Type() == eNetworkEvent_Connect) return static_cast<int>(e.number.at("socket"));
    return -1;
}

TEST_F(WebSocket, ServerRunsTheLoginAndUnpacksEveryFrameForm)
{
    const int port = testsupport::FreePort();
    // Type 6 creates a WebSocket server that allows 4 clients.
    ASSERT_GE(Call(F_NETWORK_Create_Server, {6, port, 4}), 0);
    // Standard output is captured so that the close message can be checked after the client
    // leaves.
    testing::internal::CaptureStdout();
    Peer peer({"ws-client", std::to_string(port), "framed", LoginReplyHex()});
    std::vector<NetEvent> events;
    // The client in framed mode sends seven payloads in different frame forms. The pump waits
    // until all of them arrive.
    const bool all = Pump(events, [&] { return DataOf(events).size() == 7; });
    int client = AcceptedSocket(events);
    // The guard lets the test reach the console output even when no client connected.
    if (client >= 0) {
        const int buffer = TextBuffer("server says hi");
        EXPECT_EQ(Call(F_NETWORK_Send_Packet, {client, buffer, 14}), 14);
        FreeIBuffer(buffer);
    }
    // After the reply, the test waits for the peer to finish, then pumps 200 ms more so the close
    // is reported.
    Pump(events, [&] { return peer.Done(); });
    Pump(events, [] { return false; }, 200ms);
    peer.Finish();
    const std::string console = testing::internal::GetCapturedStdout();
    // The assertion waits until standard output is restored, so a failure can print what the
    // runner wrote.
    ASSERT_TRUE(all) << console;
    EXPECT_EQ(peer.Get("upgrade"), "1");
    // The peer reports a frame as its first byte in hex, then 0 or 1, then the payload. Server
    // frames show 0 and client frames show 1, matching the unmasked and masked frames the standard
    // requires.
    std::string greeting = "82 0 ";
    for (int i = 0; i < kGreetingSize; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(kGreeting[i]));
        greeting += two;
    }
    EXPECT_EQ(peer.Get("greeting"), greeting);
    EXPECT_EQ(peer.Get("confirmation"), "82 0 12");
    EXPECT_EQ(peer.Get("pong"), "8a 0 ping!");
    EXPECT_EQ(peer.Get("reply"), "82 0 server says hi");
    struct Expect {
        std::string data;
        int type;
    };
    // message_type is 2 for text and 1 for binary. The three-part message arrives as one event.
    // The last payload is over 65535 bytes, so it needs the standard's longest length field.
    const std::vector<Expect> expected = {{"hello text", 2},
                                          {"hello binary", 1},
                                          {"in three parts", 2},
                                          {"after ping", 1},
                                          {std::string(113, 'x'), 1},
                                          {std::string(114, 'x'), 1},
                                          {std::string(69988, 'x'), 1}};
    std::vector<const NetEvent*> data;
    for (const NetEvent& e : events)
        if (e.Type() == eNetworkEvent_Data) data.push_back(&e);
    ASSERT_EQ(data.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(data[i]->data, expected[i].data) << i;
        EXPECT_EQ(data[i]->number.at("message_type"), expected[i].type) << i;
    }
    // The close code the peer sends is printed with the accepted socket's slot.
    EXPECT_NE(console.find("Socket(" + std::to_string(client) + "): Connection closed, error code 1001.\n"),
              std::string::npos)
        << console;
}

TEST_F(WebSocket, RawServerConnectsAtTheUpgrade)
{
    const int port = testsupport::FreePort();
    // The raw server reports the connection at the upgrade and passes frame payloads straight
    // through as data.
    ASSERT_GE(Call(F_NETWORK_Create_Server_Raw, {6, port, 4}), 0);
    Peer peer({"ws-client", std::to_string(port), "raw"});
    std::vector<NetEvent> events;
    ASSERT_TRUE(Pump(events, [&] { return DataOf(events).size() == 2; }));
    // The connect event comes before any data.
    EXPECT_EQ(events.front().Type(), eNetworkEvent_Connect);
    EXPECT_EQ(DataOf(events), (std::vector<std::string>{"raw binary", "raw text"}));
    const int buffer = TextBuffer("to python");
    // Option 2 sends a text frame, which the peer reports with first byte 81. Send_Packet above
    // produced binary 82.
    EXPECT_EQ(Call(F_NETWORK_Send_Raw, {AcceptedSocket(events), buffer, 9, 2}), 9);
    Pump(events, [&] { return peer.Done(); });
    peer.Finish();
    EXPECT_EQ(peer.Get("reply"), "81 0 to python");
    FreeIBuffer(buffer);
}

TEST_F(WebSocket, UrlTable)
{
    struct Case {
        const char* text;
        WebSocketURL::Protocol fallback;
        bool valid;
        WebSocketURL::Protocol protocol;
        int port;
        const char* path;
    };
    // Without a path the URL gets "/". Without a port it gets 80 for ws and 443 for wss. Without a
    // scheme the fallback protocol applies. A port over 65535, an empty port, another scheme, an
    // empty host and text after the port are all refused.
    const Case cases[] = {
        {"ws://example.org", WebSocketURL::ws, true, WebSocketURL::ws, 80, "/"},
        {"wss://example.org:8443/a/b", WebSocketURL::ws, true, WebSocketURL::wss, 8443, "/a/b"},
        {"example.org/x", WebSocketURL::wss, true, WebSocketURL::wss, 443, "/x"},
        {"ws://example.org:65536/", WebSocketURL::ws, false, WebSocketURL::ws, 0, ""},
        {"ws://example.org:/", WebSocketURL::ws, false, WebSocketURL::ws, 0, ""},
        {"http://example.org/", WebSocketURL::ws, false, WebSocketURL::ws, 0, ""},
        {"ws://:80/", WebSocketURL::ws, false, WebSocketURL::ws, 0, ""},
        {"ws://example.org:80x", WebSocketURL::ws, false, WebSocketURL::ws, 0, ""},
    };
    for (const Case& c : cases) {
        try {
            const WebSocketURL url(c.text, c.fallback);
            EXPECT_TRUE(c.valid) << c.text;
            EXPECT_EQ(url.protocol, c.protocol) << c.text;
            EXPECT_EQ(url.port, c.port) << c.text;
            EXPECT_EQ(url.path, c.path) << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.valid) << c.text;
            // A refused URL throws runtime_error quoting the whole text.
            EXPECT_EQ(e.what(), "Invalid WebSocket URL '" + std::string(c.text) + "'");
        }
    }
    // to_string drops a port that equals the default for the protocol.
    EXPECT_EQ(WebSocketURL("wss://h:443/p", WebSocketURL::ws).to_string(), "wss://h/p");
    // A port other than the default is kept, and the empty path becomes "/".
    EXPECT_EQ(WebSocketURL("ws://h:81", WebSocketURL::ws).to_string(), "ws://h:81/");
}

TEST_F(WebSocket, ClientRequestsFramesAndSubprotocol)
{
    // The test runs once with a subprotocol and once without, to show the header is sent only when
    // one is set.
    for (const char* protocol : {"chat", ""}) {
        const int port = testsupport::FreePort();
        Peer peer({"ws-server", std::to_string(port), "ok"});
        ASSERT_TRUE(peer.WaitFor("listening"));
        const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {6}));
        // Option 5 sets the requested subprotocol on a socket. With no subprotocol the peer
        // reports "-".
        if (*protocol != 0) Call(F_NETWORK_Set_Config, {5, s, protocol});
        // The port argument is 0 because host, port and path all come from the URL.
        ASSERT_EQ(Call(F_NETWORK_Connect_ex, {s, "ws://127.0.0.1:" + std::to_string(port) + "/a/b", 0}), 0);
        std::vector<NetEvent> events;
        ASSERT_TRUE(Pump(events, [&] { return DataOf(events).size() == 1; }));
        EXPECT_EQ(DataOf(events)[0], "hello");
        EXPECT_EQ(events.back().number.at("message_type"), 2);
        const int buffer = TextBuffer("from runner");
        // With no options argument, Send_Raw sends a binary frame, masked as a client frame must
        // be.
        EXPECT_EQ(Call(F_NETWORK_Send_Raw, {s, buffer, 11}), 11);
        peer.Finish();
        // The request line carries the path from the URL.
        EXPECT_EQ(peer.Get("request"), "GET /a/b HTTP/1.1");
        EXPECT_EQ(peer.Get("host"), "127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(peer.Get("protocol"), *protocol != 0 ? protocol : "-");
        EXPECT_EQ(peer.Get("client-frame"), "82 1 from runner");
        FreeIBuffer(buffer);
        Call(F_NETWORK_Destroy_Socket, {s});
    }
}

TEST_F(WebSocket, ClientRefusesBadAnswers)
{
    struct Case {
        const char* mode;
        std::vector<std::string> lines;
    };
    // In the wrong-accept case the server answers with a bad Sec-WebSocket-Accept. In the status
    // case it answers 404, and the runner prints each line it received after "): ".
    const Case cases[] = {
        {"wrong-accept", {"WebSocket handshake failed (wrong Sec-WebSocket-Accept)"}},
        {"status", {"): HTTP/1.1 404 Not Found\n", "): 0123456789abcdefghij\n"}},
    };
    for (const Case& c : cases) {
        const int port = testsupport::FreePort();
        Peer peer({"ws-server", std::to_string(port), c.mode});
        ASSERT_TRUE(peer.WaitFor("listening"));
        const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {6}));
        testing::internal::CaptureStdout();
        // Both bad answers make the blocking connect return -1.
        EXPECT_EQ(Call(F_NETWORK_Connect_ex, {s, "ws://127.0.0.1:" + std::to_string(port), 0}), -1) << c.mode;
        const std::string console = testing::internal::GetCapturedStdout();
        for (const std::string& line : c.lines) EXPECT_NE(console.find(line), std::string::npos) << console;
        peer.Finish();
        Call(F_NETWORK_Destroy_Socket, {s});
    }
}

TEST_F(WebSocket, SecureSocketUpgradesAnInsecureUrl)
{
    // Type 7 is the secure WebSocket socket.
    const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {7}));
    // The short time-out keeps this test quick, because only the URL rewrite is checked and not
    // whether the connect succeeds.
    Call(F_NETWORK_Set_Config, {0, 500});
    testing::internal::CaptureStdout();
    // The return value is not checked. Only the message and the stored URL matter.
    Call(F_NETWORK_Connect_ex, {s, "ws://127.0.0.1:80/x", 0});
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Socket type is eSocketType_wss, but URL (ws://127.0.0.1:80/x) is insecure - upgrading to wss://\n"),
              std::string::npos)
        << console;
    ASSERT_NE(SocketOfSlot(s)->m_wsURL, nullptr);
    // The upgrade replaces the explicit port 80 with 443, not only the scheme.
    EXPECT_EQ(SocketOfSlot(s)->m_wsURL->port, 443);
    EXPECT_EQ(SocketOfSlot(s)->m_wsURL->protocol, WebSocketURL::wss);
}

// A self-signed certificate for localhost (and not for 127.0.0.1).
std::string MakeCertificate(const std::filesystem::path& dir, const char* name)
{
    // key and cert are written by openssl. The pem file is the certificate followed by the key,
    // which is what the peer server loads. The certificate alone is returned for use as a trust
    // store.
    const std::string key = (dir / (std::string(name) + ".key")).string();
    const std::string cert = (dir / (std::string(name) + ".crt")).string();
    const std::string pem = (dir / (std::string(name) + ".pem")).string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                                "-addext subjectAltName=DNS:localhost -keyout " +
                                key + " -out " + cert + " 2>/dev/null && cat " + cert + " " + key + " > " + pem;
    // A failed openssl or cat command fails the test here rather than later, at the handshake.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return cert;
}

TEST_F(WebSocket, SecureClientTrustsOnlyItsStoreAndTheRightName)
{
    testsupport::TempDir dir;
    const std::string trusted = MakeCertificate(dir.Path(), "server");
    const std::string other = MakeCertificate(dir.Path(), "other");
    // The peer always serves the certificate for "server", whatever the client trusts.
    const std::string pem = (std::filesystem::path(dir.Path()) / "server.pem").string();
    struct Case {
        const char* store;
        const char* host;
        bool ok;
    };
    const Case cases[] = {{trusted.c_str(), "localhost", true},
                          {other.c_str(), "localhost", false},
                          {trusted.c_str(), "127.0.0.1", false}};
    for (const Case& c : cases) {
        ::setenv("SSL_CERT_FILE", c.store, 1);
        // Each case sets SSL_CERT_FILE, the OpenSSL variable that names a default trust file,
        // before connecting. This is how each case picks which certificate the client trusts.
        const int port = testsupport::FreePort();
        Peer peer({"ws-server", std::to_string(port), "ok", pem});
        ASSERT_TRUE(peer.WaitFor("listening"));
        const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {7}));
        testing::internal::CaptureStdout();
        // The blocking connect returns 0 only after both the TLS and WebSocket handshakes succeed.
        const double r = Call(F_NETWORK_Connect_ex, {s, std::string("wss://") + c.host + ":" + std::to_string(port), 0});
        const std::string console = testing::internal::GetCapturedStdout();
        if (c.ok) {
            EXPECT_EQ(r, 0) << console;
            std::vector<NetEvent> events;
            EXPECT_TRUE(Pump(events, [&] { return DataOf(events).size() == 1; }));
            const int buffer = TextBuffer("over tls");
            Call(F_NETWORK_Send_Raw, {s, buffer, 8});
            FreeIBuffer(buffer);
            peer.Finish();
            EXPECT_EQ(peer.Get("client-frame"), "82 1 over tls");
        } else {
            // A failed verification gives -1, and the console shows both the runner's message and
            // the library's reason.
            EXPECT_EQ(r, -1);
            EXPECT_NE(console.find("Socket(" + std::to_string(s) + "): SSL handshake failed.\n"), std::string::npos)
                << console;
            EXPECT_NE(console.find("certificate verify failed"), std::string::npos) << console;
        }
        Call(F_NETWORK_Destroy_Socket, {s});
        // SSL_CERT_FILE is cleared after the loop so later tests use the normal trust store.
        peer.Finish();
    }
    ::unsetenv("SSL_CERT_FILE");
}

TEST_F(WebSocket, SecureHandshakeExpiresAfterTheConnectTimeout)
{
    const int port = testsupport::FreePort();
    // Without a pem argument the peer speaks plain WebSocket, so the TLS handshake never
    // completes.
    Peer peer({"ws-server", std::to_string(port), "ok"});  // never answers a TLS hello
    ASSERT_TRUE(peer.WaitFor("listening"));
    // The 1000 ms connect time-out also limits the TLS handshake.
    Call(F_NETWORK_Set_Config, {0, 1000});
    const int s = static_cast<int>(Call(F_NETWORK_Create_Socket, {7}));
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    // An expired handshake returns -1, the same as a failed one. Only the message tells them
    // apart.
    EXPECT_EQ(Call(F_NETWORK_Connect_ex, {s, "wss://localhost:" + std::to_string(port), 0}), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("SSL handshake expired"), std::string::npos) << console;
    // The elapsed time must be close to the one-second time-out: not much under it, and under
    // three times it.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3000ms);
    Call(F_NETWORK_Destroy_Socket, {s});
}

}  // namespace
