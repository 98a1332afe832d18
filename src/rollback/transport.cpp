/*
 * Wraps a non-blocking IPv4 UDP socket and the helpers around it. Poll::Pump drives every
 * registered IPollSink once per call. CreateSocket always hands back an object whose descriptor is
 * -1 on failure, so callers must check Descriptor(). Send and Receive record failing errno values
 * for GetSocketError, and an empty receive queue does not count as an error. ParseAddress splits
 * "host:port" text and resolves the host through GetAddress, and Buffer copies byte runs in and
 * out of a caller-owned array under a bounds check.
 */
#include "rollback/transport.h"

#include "rollback/rollback_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace Rollback {

bool Poll::Pump() {
    bool anyFalse = false;
    // No short-circuit: a sink that answers false does not stop the later sinks from being polled.
    for (IPollSink* sink : _sinks)
        if (!sink->OnLoopPoll()) anyFalse = true;
    return anyFalse;
}

UdpSocket* UdpSocket::CreateSocket(uint16_t port) {
    auto* s = new UdpSocket;
    s->_fd = socket(AF_INET, SOCK_DGRAM, 0);
    // socket() failed, but the object is still returned with a negative _fd, so the caller sees
    // the failure only through Descriptor().
    if (s->_fd < 0) return s;
    int on = 1;
    setsockopt(s->_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    linger off{};
    setsockopt(s->_fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    // In non-blocking mode recvfrom fails with EAGAIN when nothing is waiting. Receive turns that
    // into -1, which ends the drain loop of its caller.
    fcntl(s->_fd, F_SETFL, fcntl(s->_fd, F_GETFL) | O_NONBLOCK);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(s->_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(s->_fd);
        s->_fd = -1;
        Log("UDP could not bind to port %d.\n", port);
        return s;
    }
    socklen_t len = sizeof local;
    // Needed when `port` is 0: the kernel then picks a free port, and only getsockname reveals
    // which one, so BoundPort reports the real number.
    if (getsockname(s->_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        ::close(s->_fd);
        s->_fd = -1;
        Log("UDP failed to get sockname\n");
        return s;
    }
    s->_port = ntohs(local.sin_port);
    Log("UDP bound to port %d.\n", s->_port);
    return s;
}

UdpSocket::~UdpSocket() {
    if (_fd >= 0) ::close(_fd);
}

int UdpSocket::GetSocketError() {
    int e = _last_error;
    _last_error = 0;
    return e;
}

int UdpSocket::Send(const char* data, int length, int flags, const sockaddr* to, int to_length) {
    ssize_t ret = sendto(_fd, data, size_t(length), flags, to, socklen_t(to_length));
    if (ret < 0) {
        // The error number is kept until GetSocketError reads and clears it; the negative result
        // is still logged and returned.
        _last_error = errno;
        Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", errno, errno);
    }
    // Reads `to` as an IPv4 sockaddr_in for the log line, so callers pass AF_INET destinations.
    const auto* in = reinterpret_cast<const sockaddr_in*>(to);
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, host, ntohs(in->sin_port), int(ret));
    return int(ret);
}

int UdpSocket::Receive(unsigned char* buffer, sockaddr_in& from, int size) {
    socklen_t len = sizeof from;
    ssize_t got = recvfrom(_fd, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (got < 0) {
        // An empty queue on the non-blocking socket is not an error and leaves _last_error
        // untouched.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            _last_error = errno;
            Log("recvfrom WSAGetLastError returned %d (%x).\n", errno, errno);
        }
        return -1;
    }
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    Log("recvfrom returned (len:%d  from:%s:%d).\n", int(got), host, ntohs(from.sin_port));
    return int(got);
}

bool GetAddress(const char* host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &result);
    if (rc != 0 || !result) {
        Log("Failed getting address info for: %s. Error code: %d\n", host, rc);
        address = 0;
        return false;
    }
    // Only the first IPv4 result is used, and s_addr is already in network byte order.
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

bool ParseAddress(const char* text, uint32_t& address, uint16_t& port) {
    // Matches either a dotted quad or any colon-free name, then ':' and digits. For example,
    // "localhost:7000" gives host "localhost" and port text "7000". Octet ranges are not checked
    // here; resolution decides them.
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|[^:]+):(\d+)$)");
    std::cmatch m;
    if (!text || !std::regex_match(text, m, pattern)) {
        Log("Error parsing address: %s\n", text ? text : "");
        return false;
    }
    if (!GetAddress(m[1].str().c_str(), address)) return false;
    unsigned long p = strtoul(m[2].str().c_str(), nullptr, 10);
    // strtoul yields ULONG_MAX on overflow, so an over-long digit string also fails this check.
    if (p > 65535) return false;
    port = uint16_t(p);
    Log("ParseAddress r - addr: %d, port: %d\n", int(address), int(port));
    return true;
}

bool ParseAddress(const char* text, uint32_t& address) {
    // The `.+` alternative accepts any non-empty text, so only null or empty input fails the match
    // and resolution decides the rest.
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|.+)$)");
    std::cmatch m;
    if (!text || !std::regex_match(text, m, pattern)) {
        Log("Error parsing address: %s\n", text ? text : "");
        return false;
    }
    if (!GetAddress(m[1].str().c_str(), address)) return false;
    Log("ParseAddress r - addr: %d, port: %d\n", int(address), -1);
    return true;
}

void Buffer::WriteByteArray(int length, const uint8_t* bytes) {
    // Out-of-range requests are dropped silently. With size 16 and position 10, a length of 8
    // would end at 18, so nothing is copied and callers must compare Position() to notice.
    if (length < 0 || _position + length > _size) return;
    memcpy(_data + _position, bytes, size_t(length));
    _position += length;
}

void Buffer::ReadByteArray(int length, uint8_t* bytes) {
    // Mirrors WriteByteArray: a short buffer leaves `bytes` untouched and the position unchanged.
    if (length < 0 || _position + length > _size) return;
    memcpy(bytes, _data + _position, size_t(length));
    _position += length;
}

}  // namespace Rollback
