/*
 * Owns the session's UDP backend and, as a poll sink, drains every waiting datagram on each poll.
 * Each datagram is counted and routed to the Callbacks as either a relay message or a decoded peer
 * message. InitSocket or Init must run first to register with the Poll, and SetBackend can swap in
 * another UdpBackend.
 */
#include "rollback/udp.h"

#include "rollback/rollback_log.h"

namespace Rollback {

bool Udp::InitSocket(uint16_t port, Poll& poll, Callbacks* callbacks) {
    std::unique_ptr<UdpSocket> socket(UdpSocket::CreateSocket(port));
    // The socket is stored and the sink registered even when unbound, so the return value is the
    // only sign of failure.
    const bool bound = socket && socket->Descriptor() >= 0;
    _socket = std::move(socket);
    Init(poll, callbacks);
    return bound;
}

void Udp::Init(Poll& poll, Callbacks* callbacks) {
    _callbacks = callbacks;
    poll.RegisterLoop(this);
}

void Udp::SendTo(const char* data, int length, int flags, const sockaddr* to, int to_length) {
    ++datagrams_sent;
    bytes_sent += uint32_t(length);
    // The counters rise even with no backend, so they count send attempts.
    if (_socket) _socket->Send(data, length, flags, to, to_length);
}

bool Udp::OnLoopPoll() {
    if (!_socket) return true;
    uint8_t buffer[RELAY_MSG_MAX_SIZE];
    for (;;) {
        sockaddr_in from{};
        const int length = _socket->Receive(buffer, from, int(sizeof(buffer)));
        // -1 means nothing more is waiting; reading until then lets one poll handle a whole burst.
        if (length < 0) break;
        ++datagrams_received;
        bytes_received += uint32_t(length);
        if (!_callbacks) continue;
        // Relay framing is tested first, and only the rest is parsed as a peer UdpMsg.
        if (UdpRelayMsg::IsRelayMsg(buffer, length)) {
            auto msg = std::make_unique<UdpRelayMsg>();
            UdpRelayMsg::Decode(buffer, length, *msg);
            _callbacks->OnRelayMsg(from, msg.get(), length);
            continue;
        }
        UdpMsg msg;
        if (!UdpMsg::Decode(buffer, length, msg)) {
            Log("Dropping malformed peer datagram (len: %d).\n", length);
            continue;
        }
        _callbacks->OnMsg(from, &msg, length);
    }
    return true;
}

}  // namespace Rollback
