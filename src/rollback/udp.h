// The shared UDP transport of a networked session: sends datagrams and hands each received one,
// decoded, to the backend as a peer or a relay message.
#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>

#include "rollback/transport.h"
#include "rollback/udp_msg.h"
#include "rollback/udp_relay_msg.h"

namespace Rollback {

class Udp : public IPollSink {
public:
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        virtual void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) = 0;
        virtual void OnRelayMsg(sockaddr_in& from, UdpRelayMsg* msg, int length) = 0;
    };

    // False when the socket could not be bound.
    bool InitSocket(uint16_t port, Poll& poll, Callbacks* callbacks);
    void Init(Poll& poll, Callbacks* callbacks);
    // Replaces the socket (tests drive the transport through a backend of their own).
    void SetBackend(std::unique_ptr<UdpBackend> backend) { _socket = std::move(backend); }
    UdpBackend* Backend() const { return _socket.get(); }

    void SendTo(const char* data, int length, int flags, const sockaddr* to, int to_length);
    bool OnLoopPoll() override;

    uint32_t datagrams_sent = 0;
    uint32_t datagrams_received = 0;
    uint32_t bytes_sent = 0;
    uint32_t bytes_received = 0;

private:
    std::unique_ptr<UdpBackend> _socket;
    Callbacks* _callbacks = nullptr;
};

}  // namespace Rollback
