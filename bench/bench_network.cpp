// Networking: framed messages from a runner socket to a server of the same runner, delivered as
// events, against a plain loopback TCP pair doing the same writes and reads; WebSocket frame
// unpacking; and the per-step pass over 64 idle sockets.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "net/async_request.h"
#include "net/network_builtins.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "net/websocket.h"
#include "support/script_error.h"

namespace {

// Messages sent per iteration before waiting for all of them to arrive; items processed counts
// these.
constexpr int kBatch = 100;

// Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back and
// ntohs turns into host order.
int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Each argument becomes a real RValue, and the builtin is called with null self and other. The
// result is read back as a real, starting from real 0.
double CallNative(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<double> args)
{
    std::vector<RValue> values;
    for (double d : args) values.push_back(testsupport::RawReal(d));
    RValue result = testsupport::RawReal(0);
    f(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    return REAL_RValue(&result);
}

// The host slot is created as a real and then replaced by a string, which is freed after the call.
// The caller treats a result of 0 as success.
double Connect(int socket, int port)
{
    RValue args[3] = {testsupport::RawReal(socket), testsupport::RawReal(0), testsupport::RawReal(port)};
    VXCreateString(&args[1], "127.0.0.1");
    RValue result = testsupport::RawReal(0);
    F_NETWORK_Connect(result, nullptr, nullptr, 3, args);
    FREE_RValue(&args[1]);
    return REAL_RValue(&result);
}

// Takes the delivered networking events out of the queue, as the frame's drain would; their count.
int DrainEvents()
{
    int n = 0;
    HttpLock lock;
    HTTP_REQ_CONTEXT** at = &g_pHttpHead;
    while (HTTP_REQ_CONTEXT* r = *at) {
        if (r->m_pProcess == PB_DSMap && r->m_State == HTTP_STATE_COMPLETE) {
            *at = r->m_pNext;
            r->m_pCleanup(r);
            delete r;
            ++n;
        } else {
            at = &r->m_pNext;
        }
    }
    return n;
}

void BM_FramedMessagesToOwnServer(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    ResetSocketTable();
    const int port = FreePort();
    CallNative(F_NETWORK_Create_Server, {0, double(port), 4});
    const int client = static_cast<int>(CallNative(F_NETWORK_Create_Socket, {0}));
    if (Connect(client, port) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    // One pass after connecting, then a drain, clears whatever the connection delivered, so the
    // timed loop counts only message events.
    ProcessNetworking();
    DrainEvents();
    const int buffer = CreateBuffer(size, eBuffer_Format_Fixed, 1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) CallNative(F_NETWORK_Send_Packet, {double(client), double(buffer), double(size)});
        // Networking passes repeat until all 100 sends have been drained as events, however many
        // passes that takes.
        for (int got = 0; got < kBatch;) {
            ProcessNetworking();
            got += DrainEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    FreeIBuffer(buffer);
    QuitNetworkingFunctions();
}
// Real time, because much of the work is waiting on the kernel's loopback.
BENCHMARK(BM_FramedMessagesToOwnServer)->Arg(64)->Arg(1024)->UseRealTime();

// The same writes and reads on a bare loopback TCP pair: header and payload in one write, the
// reader cutting messages from what it reads.
void BM_PlainSocketPair(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int reader = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Payload plus a 12-byte header, all bytes set to 7. For size 64, each message is 76 bytes and
    // a batch is 7600.
    std::vector<uint8_t> message(size + 12, 7);
    // A 1 MiB read buffer; a full batch of 1036-byte messages is 103600 bytes and fits.
    std::vector<uint8_t> in(1 << 20);
    for (auto _ : state) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        for (int i = 0; i < kBatch; ++i) ::send(writer, message.data(), message.size(), MSG_NOSIGNAL);
        size_t have = 0;
        for (int got = 0; got < kBatch;) {
            const ssize_t r = ::recv(reader, in.data() + have, in.size() - have, 0);
            // On error or a closed connection the read loop ends with fewer than kBatch messages.
            if (r <= 0) break;
            have += static_cast<size_t>(r);
            while (have >= message.size()) {
                benchmark::DoNotOptimize(in.data());
                // Whole messages are cut from the front, and a partial one moves down to be
                // completed by the next recv. With have = 200 and 76-byte messages, two are cut
                // and 48 bytes remain.
                std::memmove(in.data(), in.data() + message.size(), have - message.size());
                have -= message.size();
                ++got;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    ::close(reader);
    ::close(writer);
    ::close(listener);
}
BENCHMARK(BM_PlainSocketPair)->Arg(64)->Arg(1024)->UseRealTime();

void BM_WebSocketUnpack64K(benchmark::State& state)
{
    const size_t size = 64 * 1024;
    std::vector<uint8_t> payload(size, 'q');
    std::vector<uint8_t> frame(WebSocketUtil::EncodedSize(size, true));
    size_t length = frame.size();
    // The frame is encoded once, outside the timing; each iteration unpacks it from its first
    // byte.
    WebSocketUtil::EncodeWSPacket(frame.data(), &length, payload.data(), size, true, false);
    vxSocket socket(eSocketType_ws);
    // The state is set directly; no connection exists behind this socket.
    socket.m_State = eSocketState_Connected;
    for (auto _ : state) {
        const uint8_t* cursor = frame.data();
        const uint8_t* message = nullptr;
        int got = 0;
        bool text = false;
        socket.UnpackWS(cursor, frame.data() + frame.size(), message, got, text);
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WebSocketUnpack64K);

// 64 slots in use and nothing arriving: a raw server, 31 clients, the 31 sockets it accepted and
// one datagram socket.
void BM_ProcessNetworkingIdle64(benchmark::State& state)
{
    ResetSocketTable();
    const int port = FreePort();
    CallNative(F_NETWORK_Create_Server_Raw, {0, double(port), 40});
    // 1 server, 31 clients, 31 accepted sockets and 1 datagram socket make 64 slots. A pass after
    // each connect lets the server accept before the next client.
    for (int i = 0; i < 31; ++i) {
        const int s = static_cast<int>(CallNative(F_NETWORK_Create_Socket, {0}));
        RValue args[3] = {testsupport::RawReal(s), testsupport::RawReal(0), testsupport::RawReal(port)};
        VXCreateString(&args[1], "127.0.0.1");
        RValue result = testsupport::RawReal(0);
        F_NETWORK_Connect_ex(result, nullptr, nullptr, 3, args);
        FREE_RValue(&args[1]);
        ProcessNetworking();
    }
    CallNative(F_NETWORK_Create_Socket_Ext, {1, double(FreePort())});
    ProcessNetworking();
    DrainEvents();
    int used = 0;
    // The counter reports the slots actually in use, so a short count shows in the results.
    for (const SocketPoolEntry& e : g_SocketPool) used += e.m_inUse;
    state.counters["slots"] = used;
    // Only the idle passes are timed.
    for (auto _ : state) ProcessNetworking();
    QuitNetworkingFunctions();
    DrainEvents();
}
BENCHMARK(BM_ProcessNetworkingIdle64);

}  // namespace
