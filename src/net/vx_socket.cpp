/*
 * Wraps one IPv4 TCP, UDP or WebSocket descriptor with non-blocking reads, framed and unframed
 * sends, client connects, and the client side of the login handshake. A connect either completes
 * inside ConnectWrap or runs in the background: repeated ProcessWrap calls advance
 * m_bSocketConnecting, then m_bWSConnecting, then m_bHandshakeRunning, and the last stage ends
 * with RaiseNonBlockingConnectEvent. Incoming stream bytes pass from ReadWaiting into m_Receive,
 * then through UnpackQSS into the m_Framing queue, which cuts out whole messages. DispatchOrEvent
 * then hands each message to the owning vxServer or to RaiseDataEvent. Handshake steps 1 and 3
 * read the server's greeting, send the login reply, and check the confirmation that
 * vxServer::ProcessDataPacket writes.
 */
#include "net/vx_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/reliable_udp.h"
#include "net/socket_table.h"
#include "net/websocket.h"
#include "platform/console.h"
#include "platform/timing.h"

// When set, every sent and received buffer is hex-dumped to the console.
bool g_DebugNetworkOutput = false;
// Shared by all sockets. Resolve stores the last getaddrinfo error here, or -1 when getaddrinfo
// found no address, and Connect and SendTo return it negated.
int vxSocket::m_LastError = 0;

namespace {

// Writes the product header as three little-endian words at offsets 0, 4 and 8: kind, header size
// and payload length. UnpackQSS and vxServer::ProcessDataPacket parse the same layout.
void PutHeader(uint8_t* at, int payload)
{
    WriteLE32(at, kProductMessageKind);
    WriteLE32(at + 4, kProductHeaderSize);
    WriteLE32(at + 8, static_cast<uint32_t>(payload));
}

// The start time is in microseconds, so the elapsed difference is divided by 1000 to give
// milliseconds.
int64_t MillisSince(int64_t startMicros)
{
    return (Timing_Time() - startMicros) / 1000;
}

// True once more than g_network_connect_timeout milliseconds have passed. Connects, WebSocket
// upgrades and each handshake step all use this same limit.
bool TimedOut(int64_t startMicros)
{
    return MillisSince(startMicros) > g_network_connect_timeout;
}

// A zero or negative ms gives a zero timeval, which for SO_RCVTIMEO and SO_SNDTIMEO means no
// timeout. For example, 2500 ms becomes 2 s and 500000 us.
timeval ToTimeval(int ms)
{
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return tv;
}

}  // namespace

// Erases the bytes already consumed before appending. This keeps unread data contiguous from index
// 0, but it moves that data, so pointers taken from the queue earlier become invalid.
void ByteQueue::Append(const uint8_t* data, size_t length)
{
    if (start > 0) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
        start = 0;
    }
    bytes.insert(bytes.end(), data, data + length);
}

// Advances past at most Size() bytes, so over-consuming is clamped. Once everything has been
// consumed, the queue is cleared so start goes back to 0.
void ByteQueue::Consume(size_t length)
{
    start += std::min(length, Size());
    if (start == bytes.size()) Clear();
}

// Prints data 16 bytes per row: the row offset in hex, the byte values, then the printable ASCII
// characters with dots for the rest.
void debug_display_buffer(const uint8_t* data, int length)
{
    for (int row = 0; row < length; row += 16) {
        char line[128];
        int at = std::snprintf(line, sizeof line, "%08x :: ", row);
        const int end = std::min(length, row + 16);
        for (int i = row; i < end; ++i) at += std::snprintf(line + at, sizeof line - at, " %02x", data[i]);
        at += std::snprintf(line + at, sizeof line - at, "\t");
        for (int i = row; i < end; ++i)
            at += std::snprintf(line + at, sizeof line - at, " %c", data[i] >= 0x20 && data[i] < 0x7F ? data[i] : '.');
        dbg_csol->Output("%s\n", line);
    }
}

vxSocket::vxSocket(eSocketType type) : m_Type(type) {}

// Wraps an already accepted descriptor. withBuffer gives it a 4096-byte receive buffer, which it
// needs because ReadWaiting reads nothing into an empty buffer.
vxSocket::vxSocket(int handle, eSocketType type, bool withBuffer) : m_Socket(handle), m_Type(type)
{
    if (withBuffer) AllocateBuffer(4096);
}

// Also closes the broadcast descriptor if Broadcast ever opened one.
vxSocket::~vxSocket()
{
    delete m_wsClient;
    delete m_wsURL;
    Close();
    if (m_BroadcastSocket >= 0) ::close(m_BroadcastSocket);
}

void vxSocket::AllocateBuffer(int size)
{
    m_Receive.assign(static_cast<size_t>(size), 0);
}

// Keeps an existing descriptor. Otherwise the udp kind gets a datagram socket and every other kind
// a TCP stream. FD_CLOEXEC stops the descriptor from being inherited across exec.
int vxSocket::CreateSocket()
{
    if (m_Socket < 0)
        m_Socket = m_Type == eSocketType_udp ? ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
                                             : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_Socket < 0) {
        dbg_csol->Output("Error: Can't create socket\n");
        return -1;
    }
    ::fcntl(m_Socket, F_SETFD, FD_CLOEXEC);
    return 0;
}

int vxSocket::Create()
{
    // Only tcp, udp and ws can be created here; every other kind returns -1.
    if (m_Type != eSocketType_tcp && m_Type != eSocketType_udp && m_Type != eSocketType_ws) return -1;
    if (CreateSocket() < 0) return -1;
    if (m_Type != eSocketType_udp) {
        // Broken pipes are reported by every send's MSG_NOSIGNAL instead of a socket option.
        const int on = 1;
        // TCP_NODELAY disables Nagle's algorithm, so small framed messages and handshake replies
        // go out without delay.
        int r = ::setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (r != 0) return r;
        // Debugger links turn lingering on with a zero time, so close resets the connection at
        // once. Other stream sockets turn lingering off.
        const linger l{m_bDebuggerLink ? 1 : 0, 0};
        r = ::setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        if (r != 0) return r;
    }
    // Applies the stored timeouts, so a SetTimeout call made before Create still takes effect.
    return SetTimeout(m_ReadTimeout, m_WriteTimeout);
}

// SO_REUSEADDR lets a restarted server bind again to a port left in TIME_WAIT. A failure to set it
// is ignored.
int vxSocket::Bind(const sockaddr* address, socklen_t length)
{
    const int on = 1;
    ::setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int r = ::bind(m_Socket, address, length);
    if (r != 0) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        dbg_csol->Output("Error: Socket %d Can't bind port %d -- %d\n", m_Socket, int(ntohs(in->sin_port)), errno);
    }
    return r;
}

int vxSocket::Listen(int backlog)
{
    const int r = ::listen(m_Socket, backlog);
    if (r != 0) dbg_csol->Output("Error: Can't listen to socket\n");
    return r;
}

// The peer address is discarded here; ResolveIP fetches it later with getpeername.
int vxSocket::Accept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    return ::accept4(m_Socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
}

// MSG_DONTWAIT makes every read non-blocking whatever the descriptor's mode. Because recv's result
// is returned as is, -1 also covers "would block".
int vxSocket::Read(void* buffer, int size, int flags)
{
    const ssize_t r = ::recv(m_Socket, buffer, static_cast<size_t>(size), flags | m_IOFlags | MSG_DONTWAIT);
    return static_cast<int>(r);
}

// address must hold at least 64 bytes. It and port are filled only when a datagram was actually
// received.
int vxSocket::ReadFrom(void* buffer, int size, int flags, char* address, int* port)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t r = ::recvfrom(m_Socket, buffer, static_cast<size_t>(size), flags | m_IOFlags | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (r >= 0) {
        ::inet_ntop(AF_INET, &from.sin_addr, address, 64);
        *port = ntohs(from.sin_port);
    }
    return static_cast<int>(r);
}

// Returns the byte count FIONREAD reports, 0 for a closed socket, and -1 when ioctl fails.
int vxSocket::Peek()
{
    if (m_Socket < 0) return 0;
    int waiting = 0;
    if (::ioctl(m_Socket, FIONREAD, &waiting) != 0) return -1;
    return waiting;
}

// Returns send's count. Callers compare it with length to detect failed or short writes.
int vxSocket::Write(const void* data, int length)
{
    return static_cast<int>(::send(m_Socket, data, static_cast<size_t>(length), m_IOFlags | MSG_NOSIGNAL));
}

// Shutdown before close ends both directions for the peer. Setting m_Socket to -1 makes any later
// call return at once.
void vxSocket::Close()
{
    if (m_Socket < 0) return;
    ::shutdown(m_Socket, SHUT_RDWR);
    ::close(m_Socket);
    m_Socket = -1;
}

// The values are stored even without a descriptor and are applied when one is created.
int vxSocket::SetTimeout(int readMs, int writeMs)
{
    m_ReadTimeout = readMs;
    m_WriteTimeout = writeMs;
    if (m_Socket < 0) return 0;
    const timeval r = ToTimeval(readMs), w = ToTimeval(writeMs);
    if (int e = ::setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r); e != 0) return e;
    return ::setsockopt(m_Socket, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

int vxSocket::AvoidTimeWait()
{
    const linger l{0, 0};
    return ::setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// First tries a dotted IPv4 literal, with "localhost" mapped to 127.0.0.1. Otherwise it asks
// getaddrinfo for IPv4 and takes the first result.
bool vxSocket::Resolve(const char* host, in_addr* out)
{
    if (host == nullptr) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    if (::inet_pton(AF_INET, host, out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host, nullptr, &hints, &found);
    if (r != 0 || found == nullptr) {
        dbg_csol->Output("getaddrinfo(%s) (ipv4) - failed with error %d\n", host, r);
        m_LastError = r != 0 ? r : -1;
        return false;
    }
    *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// Returns an empty string when the host can't be resolved.
std::string vxSocket::ResolveToString(const char* host)
{
    in_addr a{};
    if (!Resolve(host, &a)) return {};
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Leaves m_Address and m_OtherPort unchanged when getpeername fails.
void vxSocket::ResolveIP()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(m_Socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    ::inet_ntop(AF_INET, &peer.sin_addr, m_Address, sizeof m_Address);
    m_OtherPort = ntohs(peer.sin_port);
}

// Returns 0 once connected, or once started in async mode. Failures return the negated resolve
// error or -1, -5 on timeout, -6 on a poll error, and -1 otherwise. Every failure after the
// descriptor exists closes it.
int vxSocket::Connect(const char* host, int port)
{
    in_addr address{};
    if (!Resolve(host, &address)) return m_LastError != 0 ? -std::abs(m_LastError) : -1;
    m_Port = port;
    ::inet_ntop(AF_INET, &address, m_Address, sizeof m_Address);
    if (m_Socket < 0) {
        m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (m_Socket < 0) {
            dbg_csol->Output("Error: Can't create socket\n");
            return -1;
        }
        SetTimeout(m_ReadTimeout, m_WriteTimeout);
    }
    // Non-blocking mode makes connect return at once with EINPROGRESS. The original flags are
    // restored only after a synchronous connect succeeds, so an async connect leaves the
    // descriptor non-blocking.
    const int flags = ::fcntl(m_Socket, F_GETFL);
    ::fcntl(m_Socket, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    const int r = ::connect(m_Socket, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r != 0 && errno != EINPROGRESS) {
        dbg_csol->Output("socket error connecting %d\n", errno);
        Close();
        return -1;
    }
    // In async mode, ProcessWrap finishes the connect on later calls.
    if (g_network_async_connect) {
        m_bSocketConnecting = true;
        m_ConnectStart = Timing_Time();
        return 0;
    }
    // poll, not select: descriptors may lie above 1023.
    pollfd p{m_Socket, POLLOUT, 0};
    // A negative timeout is clamped to 0, which gives a single immediate check. Becoming writable
    // only means the connect finished; SO_ERROR then tells whether it succeeded.
    const int ready = ::poll(&p, 1, std::max(0, int(g_network_connect_timeout)));
    if (ready == 0) {
        dbg_csol->Output("Socket timeout connecting\n");
        Close();
        return -5;
    }
    if (ready < 0) {
        dbg_csol->Output("Socket error selecting %d\n", errno);
        Close();
        return -6;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        dbg_csol->Output("Socket error connecting %d\n", error);
        Close();
        return -1;
    }
    ::fcntl(m_Socket, F_SETFL, flags);
    return 0;
}

// Returns 0 while still connecting, 1 when connected, and -1 on error or when there is no socket.
int vxSocket::ProcessBackgroundConnect()
{
    if (m_Socket < 0) return -1;
    pollfd p{m_Socket, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0) return 0;
    if (ready < 0) return -1;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0 ? 1 : -1;
}

// For WebSocket kinds the URL is parsed first, and its host and port replace the arguments. In
// async mode the call returns as soon as Connect has started. Otherwise it completes the WebSocket
// upgrade and the requested handshake here, calling PollServersOnly between steps while it blocks.
int vxSocket::ConnectWrap(const char* hostOrUrl, int port, bool handshake)
{
    std::string host = hostOrUrl != nullptr ? hostOrUrl : "";
    const bool websocket = m_Type == eSocketType_ws || m_Type == eSocketType_wss;
    if (websocket) {
        if (!PrepareWebSocketURL(this, hostOrUrl, port)) {
            dbg_csol->Output("Unable to parse WebSocket URL '%s'\n", hostOrUrl != nullptr ? hostOrUrl : "");
            return -1;
        }
        host = m_wsURL->host;
        port = m_wsURL->port;
    }
    // m_bHandshakeWanted lets step 0 of ProcessQSSHandshake go ahead. m_bHandshakeAfterConnect
    // tells ProcessWrap to start the handshake once an async connect is done.
    m_bHandshakeAfterConnect = m_bHandshakeWanted = handshake;
    m_ConnectStart = Timing_Time();
    const int r = Connect(host.c_str(), port);
    if (r != 0) {
        const int code = r < 0 ? r : -1;
        dbg_csol->Output("Socket ConnectWrap failed error:%d\n", code);
        return code;
    }
    if (g_network_async_connect) {
        dbg_csol->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                         int(handshake), m_ID);
        return 0;
    }
    if (websocket) {
        StartWSConnection();
        dbg_csol->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_ID, host.c_str());
        // The step comes before the time check, so a TLS stream can report its own expiry.
        int state = 0;
        do {
            state = WebSocketClientStep(this, 50);
            PollServersOnly();
        } while (state == 0 && !TimedOut(m_ConnectStart));
        m_bWSConnecting = false;
        // WebSocketClientStep returns 1 on success. A 0 left after the loop means the upgrade
        // timed out; that, or any other failure value, tears down the client and socket.
        if (state != 1) {
            DeleteWebSocketClient(this);
            Close();
            return -1;
        }
    }
    // ProcessQSSHandshake returns 1 while pending, 2 on success and 0 on failure or timeout, so
    // this loop ends on 0 or 2.
    if (handshake) {
        m_HandshakeStep = 0;
        int state = 1;
        while (state == 1) {
            state = ProcessQSSHandshake();
            if (state == 1) {
                PollServersOnly();
                Timing_Sleep(1000, false);
            }
        }
        if (state == 0) {
            DeleteWebSocketClient(this);
            m_bWSConnecting = false;
            Close();
            return -1;
        }
    }
    dbg_csol->Output("Socket(%d): Synchronous connection completed\n", m_Socket);
    return 0;
}

// Closes the socket and reports the async connect as failed, using the stored address and port.
void vxSocket::FailConnect()
{
    Close();
    RaiseNonBlockingConnectEvent(m_ID, false, m_Address, m_Port);
}

// Advances an async connect by at most one stage per call: TCP connect, then the WebSocket upgrade
// for WebSocket kinds, then the handshake when one was requested. The last stage to succeed raises
// a successful connect event; a failure at any stage raises a failed one.
void vxSocket::ProcessWrap()
{
    if (m_bSocketConnecting) {
        const int r = ProcessBackgroundConnect();
        if (r == 0) {
            // Still connecting within the timeout, so the next call checks again.
            if (!TimedOut(m_ConnectStart)) return;
            dbg_csol->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_ID,
                             static_cast<long long>(m_ConnectStart), static_cast<long long>(Timing_Time()));
            m_bSocketConnecting = false;
            FailConnect();
            return;
        }
        m_bSocketConnecting = false;
        if (r < 0) {
            FailConnect();
            return;
        }
        if (m_Type == eSocketType_ws || m_Type == eSocketType_wss) {
            StartWSConnection();
        } else if (m_bHandshakeAfterConnect) {
            m_HandshakeStep = 0;
            m_bHandshakeRunning = true;
        } else {
            RaiseNonBlockingConnectEvent(m_ID, true, m_Address, m_Port);
        }
        return;
    }
    if (m_bWSConnecting) {
        const int r = WebSocketClientStep(this, 0);
        // A step result of 0 means still pending; it only counts as failure once the connect
        // timeout has passed.
        if (r == 0 && !TimedOut(m_ConnectStart)) return;
        if (r == 0)
            dbg_csol->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_ID,
                             static_cast<long long>(m_ConnectStart), static_cast<long long>(Timing_Time()));
        m_bWSConnecting = false;
        if (r != 1) {
            DeleteWebSocketClient(this);
            FailConnect();
        } else if (m_bHandshakeAfterConnect) {
            m_HandshakeStep = 0;
            m_bHandshakeRunning = true;
        } else {
            RaiseNonBlockingConnectEvent(m_ID, true, m_Address, m_Port);
        }
        return;
    }
    if (m_bHandshakeRunning) {
        const int r = ProcessQSSHandshake();
        // A result of 1 leaves the handshake running for the next call.
        if (r == 1) return;
        m_bHandshakeRunning = false;
        if (r == 2) {
            RaiseNonBlockingConnectEvent(m_ID, true, m_Address, m_Port);
        } else {
            DeleteWebSocketClient(this);
            FailConnect();
        }
    }
}

// Returns 0 when the whole datagram went out, -2 on a send error, -3 on a short send, or the
// negated resolve failure.
int vxSocket::SendTo(const char* host, int port, const void* data, int length)
{
    in_addr address{};
    if (!Resolve(host, &address)) return m_LastError != 0 ? -std::abs(m_LastError) : -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    const ssize_t r = ::sendto(m_Socket, data, static_cast<size_t>(length), m_IOFlags | MSG_NOSIGNAL,
                               reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r < 0) return -2;
    return r < length ? -3 : 0;
}

// Builds the datagram in m_Send, with the product header in front when framed is set. Returns the
// total bytes sent, header included, or SendTo's negative code. For example, 20 framed payload
// bytes send 20 + kProductHeaderSize.
int vxSocket::SendUDPPacket(const char* host, int port, const void* data, int length, bool framed)
{
    const int header = framed ? kProductHeaderSize : 0;
    m_Send.resize(static_cast<size_t>(length) + header);
    if (framed) PutHeader(m_Send.data(), length);
    if (length > 0) std::memcpy(m_Send.data() + header, data, static_cast<size_t>(length));
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("WRI : \n");
        debug_display_buffer(m_Send.data(), length + header);
    }
    const int r = SendTo(host, port, m_Send.data(), length + header);
    return r < 0 ? r : length + header;
}

// Uses a separate datagram socket created on first use and kept until destruction. It sends to
// INADDR_BROADCAST on port. A failure to set SO_BROADCAST is only logged.
int vxSocket::Broadcast(int port, const void* data, int length)
{
    if (m_BroadcastSocket < 0) {
        m_BroadcastSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (m_BroadcastSocket < 0) return -1;
        const int on = 1;
        if (::setsockopt(m_BroadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            dbg_csol->Output("Error setting SO_BROADCAST\n");
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t r = ::sendto(m_BroadcastSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                               reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r < 0) return -2;
    return r < length ? -3 : 0;
}

// Sends header and payload in one Write and returns Write's count, which includes the header.
int vxSocket::SendPacket(const void* data, int length)
{
    m_Send.resize(static_cast<size_t>(length) + kProductHeaderSize);
    PutHeader(m_Send.data(), length);
    if (length > 0) std::memcpy(m_Send.data() + kProductHeaderSize, data, static_cast<size_t>(length));
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("WRI : \n");
        debug_display_buffer(m_Send.data(), length + kProductHeaderSize);
    }
    return Write(m_Send.data(), length + kProductHeaderSize);
}

void vxSocket::SendDataToEvent(const uint8_t* data, int length, int messageType)
{
    RaiseDataEvent(m_ID, data, length, m_Address, m_Port, messageType);
}

// Messages on a server-owned socket go through the server's state machine; client sockets raise
// data events directly.
void vxSocket::DispatchOrEvent(vxServer* server, const uint8_t* data, int length, int messageType)
{
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("RCV : \n");
        debug_display_buffer(data, length);
    }
    if (server != nullptr) server->ProcessDataPacket(this, data, length, messageType);
    else SendDataToEvent(data, length, messageType);
}

// Cuts one message from the input and returns true with message and length set. False means
// nothing is complete yet, or the input was discarded. Stream kinds first append all input to
// m_Framing, so partial messages carry over between reads and cursor always ends at end. For
// streams, message points into m_Framing and must be used before the next Append. Datagrams are
// parsed in place, one message each.
bool vxSocket::UnpackQSS(const uint8_t*& cursor, const uint8_t* end, const uint8_t*& message, int& length)
{
    const bool datagram = IsDatagramKind(m_Type);
    const uint8_t* p = cursor;
    size_t n = static_cast<size_t>(end - cursor);
    if (!datagram) {
        if (n > 0) m_Framing.Append(cursor, n);
        cursor = end;
        p = m_Framing.Data();
        n = m_Framing.Size();
    }
    // Takes count bytes at from as the message, moving past used bytes.
    auto take = [&](const uint8_t* from, size_t count, size_t used) {
        message = from;
        length = static_cast<int>(count);
        if (datagram) cursor = end;
        else m_Framing.Consume(used);
        return true;
    };
    auto overflow = [&](uint32_t size) {
        dbg_csol->Output("Socket(%d): message of %u bytes is over the limit, closing the connection\n", m_ID, size);
        m_Framing.Clear();
        m_bPeerOverflow = true;
        cursor = end;
        return false;
    };
    // A server-side client awaiting login takes exactly kLoginReplySize bytes, whatever their
    // header; ProcessDataPacket then checks them.
    if (m_pServer != nullptr && m_State == eSocketState_LoginPending) {
        if (n >= kLoginReplySize) return take(p, kLoginReplySize, kLoginReplySize);
        return false;
    }
    // Raw streams deliver all buffered bytes as one message, with no framing.
    if (m_bRaw && !datagram) {
        if (n == 0) return false;
        return take(p, n, n);
    }
    if (n >= kProductHeaderSize) {
        const uint32_t kind = ReadLE32(p), header = ReadLE32(p + 4), size = ReadLE32(p + 8);
        if (kind == kProductMessageKind && header == kProductHeaderSize) {
            // A size above kMaxPeerMessage clears the queue and sets m_bPeerOverflow. That stops
            // the read loops, and vxServer::ServeReady then disconnects the client.
            if (size > kMaxPeerMessage) return overflow(size);
            // Product messages are returned without their header. Debugger messages below keep
            // theirs, because their size word counts the whole message.
            if (n >= kProductHeaderSize + size) return take(p + kProductHeaderSize, size, kProductHeaderSize + size);
        } else if (kind == kDebuggerMessageKind && header == kDebuggerHeaderSize) {
            if (size > kMaxPeerMessage) return overflow(size);
            if (size >= kProductHeaderSize && n >= size) return take(p, size, size);
            // On streams, a debugger size smaller than a product header could never complete, so
            // it is handled as an overflow.
            if (size < kProductHeaderSize && !datagram) return overflow(size);
        } else if (!datagram) {
            // Unrecognised headers flush the whole queue on kinds up to 7. On other kinds the
            // bytes stay buffered.
            if (m_Type <= 7) {
                dbg_csol->Output(
                    "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n",
                    m_ID);
                m_Framing.Clear();
                return false;
            }
        }
    }
    // Any datagram that gets this far is delivered whole, header included.
    if (datagram) return take(p, n, n);
    return false;
}

// Reads everything FIONREAD reports into m_Receive from offset 0 and records the count in
// m_ReceiveUsed. The loop ends after a read of the first reported count, a failed or empty read,
// or when nothing more is waiting. Example: 5000 bytes waiting in a 4096-byte buffer grows it to
// 5000 + 16384 = 21384. Growth past kMaxPeerMessage + 65536 sets m_bPeerOverflow and returns
// false.
bool vxSocket::ReadWaiting()
{
    int waiting = Peek();
    if (waiting <= 0 || m_Receive.empty()) return false;
    size_t used = 0;
    const int wanted = waiting;
    while (waiting > 0) {
        if (static_cast<size_t>(waiting) > m_Receive.size() - used) {
            const size_t grown = used + static_cast<size_t>(waiting) + 16384;
            if (grown > static_cast<size_t>(kMaxPeerMessage) + 65536) {
                dbg_csol->Output("Socket(%d): receive buffer would grow past the limit, closing the connection\n",
                                 m_ID);
                m_bPeerOverflow = true;
                return false;
            }
            m_Receive.resize(grown);
        }
        const int r = Read(m_Receive.data() + used, std::min(wanted, int(m_Receive.size() - used)), 0);
        if (r <= 0) break;
        used += static_cast<size_t>(r);
        if (r == wanted) break;
        waiting = Peek();
    }
    m_ReceiveUsed = used;
    return used > 0;
}

// Returns false only when nothing could be read, and true even when the bytes read completed no
// message. WebSocket client sockets with no server hand the read to ReadWebSocketClientMessages.
bool vxSocket::ReadAndProcessDataStream(vxServer* server)
{
    const bool websocket = m_Type == eSocketType_ws || m_Type == eSocketType_wss;
    if (websocket && server == nullptr) return ReadWebSocketClientMessages(this);
    if (!ReadWaiting()) return false;
    const uint8_t* cursor = m_Receive.data();
    const uint8_t* end = cursor + m_ReceiveUsed;
    const uint8_t* message = nullptr;
    int length = 0;
    if (websocket && server != nullptr) {
        bool text = false;
        // Before the upgrade completes, each WebSocket frame goes straight to ProcessDataPacket,
        // which handles the upgrade. After that, each frame's payload is framed by UnpackQSS and
        // dispatched with message type 2 for text frames and 1 for all others.
        while (!m_bDrop && !m_bPeerOverflow && UnpackWS(cursor, end, message, length, text)) {
            if (m_State == eSocketState_UpgradePending) {
                server->ProcessDataPacket(this, message, length, 0);
                continue;
            }
            // The WebSocket message is fed to the framing, which may cut several messages out of it.
            const uint8_t* inner = message;
            const uint8_t* innerEnd = message + length;
            const uint8_t* framed = nullptr;
            int framedLength = 0;
            std::vector<uint8_t> copy(inner, innerEnd);
            inner = copy.data();
            innerEnd = inner + copy.size();
            while (!m_bDrop && !m_bPeerOverflow && UnpackQSS(inner, innerEnd, framed, framedLength))
                DispatchOrEvent(server, framed, framedLength, text ? 2 : 1);
        }
        return true;
    }
    // The loop stops as soon as a dispatched message marks the socket for dropping or overflow.
    while (!m_bDrop && !m_bPeerOverflow && UnpackQSS(cursor, end, message, length))
        DispatchOrEvent(server, message, length, 0);
    return true;
}

// Drains every waiting datagram on a client UDP socket, allocating a 65536-byte buffer on first
// use. With m_bReliable set, RelyFilterIncomingPacket may swallow a datagram by returning null, or
// point past the bytes it handled.
void vxSocket::ProcessUDP()
{
    for (;;) {
        const int waiting = Peek();
        if (waiting < 0) break;
        // An empty datagram is waiting too when FIONREAD reports 0: only a readable socket tells.
        pollfd p{m_Socket, POLLIN, 0};
        if (waiting == 0 && ::poll(&p, 1, 0) <= 0) break;
        if (m_Receive.empty()) AllocateBuffer(65536);
        if (static_cast<size_t>(waiting) > m_Receive.size()) m_Receive.resize(m_Receive.size() + 32768);
        char from[64] = {};
        int fromPort = 0;
        const int r = ReadFrom(m_Receive.data(), static_cast<int>(m_Receive.size()), 0, from, &fromPort);
        if (r < 0) break;
        // The sender is recorded so the raised data event carries its address and port.
        std::memcpy(m_Address, from, sizeof m_Address);
        m_Port = fromPort;
        uint8_t* data = m_Receive.data();
        int length = r;
        if (m_bReliable) {
            uint8_t* payload = RelyFilterIncomingPacket(m_ID, data, length, from, fromPort);
            if (payload == nullptr) continue;
            length -= static_cast<int>(payload - data);
            data = payload;
        }
        const uint8_t* cursor = data;
        const uint8_t* message = nullptr;
        int messageLength = 0;
        // Each datagram is treated as exactly one message.
        if (UnpackQSS(cursor, data + length, message, messageLength))
            DispatchOrEvent(nullptr, message, messageLength, 0);
        else
            dbg_csol->Output("Got a UDP packet, but UnpackQSS() didn't like it, dropping!\n");
    }
}

// Returns 1 while pending, 2 when done and 0 on failure or timeout. Step 0 only records the start
// time. Step 1 waits for the greeting and sends the login reply. Step 3 waits for the
// confirmation. Each step gets its own g_network_connect_timeout budget, because m_HandshakeStart
// is reset when step 1 completes.
int vxSocket::ProcessQSSHandshake()
{
    switch (m_HandshakeStep) {
    case 0:
        m_HandshakeStart = Timing_Time();
        // When no handshake was requested, it reports success at once.
        if (!m_bHandshakeWanted) {
            dbg_csol->Output("ProcessQSSHandshake shouldn't happen %d\n", m_ID);
            return 2;
        }
        dbg_csol->Output("Starting QSS handshake for socket(%d) at t=%lld\n", m_ID,
                         static_cast<long long>(m_HandshakeStart));
        m_HandshakeStep = 1;
        return 1;
    case 1: {
        const int r = ProcessQSSHandshakeData1();
        if (r == 0) {
            dbg_csol->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_ID);
            return 0;
        }
        if (r == 2) {
            dbg_csol->Output("Socket(%d): Handshake step 1 completed.\n", m_ID);
            m_HandshakeStart = Timing_Time();
            m_HandshakeStep = 3;
        }
        // This check also runs right after step 1 completes, but the start was just reset, so it
        // cannot fire then.
        if (TimedOut(m_HandshakeStart)) {
            dbg_csol->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", m_ID,
                             static_cast<long long>(m_HandshakeStart), static_cast<long long>(Timing_Time()));
            return 0;
        }
        return 1;
    }
    case 3: {
        const int r = ProcessQSSHandshakeData2();
        if (r == 2) {
            dbg_csol->Output("ProcessQSSHandshakeData2 returning true %d\n", m_ID);
            dbg_csol->Output("Socket(%d): Handshake completed.\n", m_ID);
            return 2;
        }
        if (r == 0) {
            dbg_csol->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_ID);
            return 0;
        }
        if (TimedOut(m_HandshakeStart)) {
            dbg_csol->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", m_ID,
                             static_cast<long long>(m_HandshakeStart), static_cast<long long>(Timing_Time()));
            return 0;
        }
        return 1;
    }
    default:
        return 1;
    }
}

namespace {

// Exactly size bytes of the handshake: one WebSocket message, or size bytes once they all wait.
// 1 not yet, 0 wrong size, 2 read.
int TakeHandshakeBytes(vxSocket* s, uint8_t* out, int size)
{
    // A WebSocket message must have exactly size bytes. Stream bytes are left unread until all
    // size bytes are waiting, so a partial greeting is never consumed.
    if (s->m_Type == eSocketType_ws || s->m_Type == eSocketType_wss) {
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        if (!WebSocketClientReceive(s, message, length, text)) return 1;
        if (length != size) return 0;
        std::memcpy(out, message, static_cast<size_t>(size));
        return 2;
    }
    if (s->Peek() < size) return 1;
    return s->Read(out, size, 0) == size ? 2 : 0;
}

}  // namespace

// Checks the server's greeting against kGreeting and answers with kLoginProof1, kLoginProof2,
// kLoginReplySize and a zero word. vxServer::ProcessDataPacket checks the first three of these
// words.
int vxSocket::ProcessQSSHandshakeData1()
{
    uint8_t greeting[kGreetingSize];
    const int r = TakeHandshakeBytes(this, greeting, kGreetingSize);
    if (r != 2) return r;
    if (std::memcmp(greeting, kGreeting, kGreetingSize) != 0) return 0;
    uint8_t reply[kLoginReplySize];
    WriteLE32(reply, kLoginProof1);
    WriteLE32(reply + 4, kLoginProof2);
    WriteLE32(reply + 8, kLoginReplySize);
    WriteLE32(reply + 12, 0);
    if (m_Type == eSocketType_ws || m_Type == eSocketType_wss) SendWSPacket(reply, kLoginReplySize, false, false);
    else Write(reply, kLoginReplySize);
    return 2;
}

// Accepts the confirmation only when all three words match what vxServer::ProcessDataPacket sends.
// Otherwise it logs the words it received.
int vxSocket::ProcessQSSHandshakeData2()
{
    uint8_t confirmation[kConfirmationSize];
    const int r = TakeHandshakeBytes(this, confirmation, kConfirmationSize);
    if (r != 2) return r;
    const uint32_t a = ReadLE32(confirmation), b = ReadLE32(confirmation + 4), c = ReadLE32(confirmation + 8);
    if (a == kConfirmProof1 && b == kConfirmProof2 && c == kConfirmationSize) return 2;
    dbg_csol->Output("ProcessQSSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(a), int(b), int(c));
    return 0;
}
