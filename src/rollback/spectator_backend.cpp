/*
 * Follows a game by receiving every player's confirmed inputs from a single host endpoint over
 * UDP. The socket is registered with _poll and this object as its callbacks, and OnMsg passes
 * matching datagrams to the protocol. PollEndpoint turns the protocol's events into listener
 * Events and stores input messages in a 64-slot ring indexed by frame. SyncInput reads the slot
 * for _next_frame and advances only when that exact frame is present; until the first Synchronized
 * event it answers NOT_RUNNING.
 */
#include "rollback/spectator_backend.h"

#include <cstring>

#include "rollback/rollback_log.h"

namespace Rollback {

SpectatorBackend::SpectatorBackend(SessionListener* listener, uint16_t local_port, int num_players, int input_size,
                                   const char* host_address, uint16_t host_port)
    : _listener(listener), _input_size(input_size), _num_players(num_players) {
    _udp.InitSocket(local_port, _poll, this);
    uint32_t host = 0;
    // On a null or unparsable address the endpoint is still initialised, with host 0, because the
    // constructor has no way to report failure.
    if (!host_address || !ParseAddress(host_address, host)) {
        Log("Failed to parse host address %s\n", host_address ? host_address : "");
        host = 0;
    }
    _host.Init(&_udp, _poll, 0, host, host_port, nullptr, nullptr, 0);
    // The host sends all players' inputs for a frame as one block, so the expected size is their
    // product, e.g. 2 players × 4 bytes = 8.
    _host.SetExpectedInputSize(num_players * input_size);
    _host.Synchronize();
}

uint16_t SpectatorBackend::LocalPort() const {
    // The cast yields null when the transport isn't a UdpSocket, and the port is then reported as
    // 0.
    auto* socket = dynamic_cast<UdpSocket*>(_udp.Backend());
    return socket ? socket->BoundPort() : 0;
}

void SpectatorBackend::RaisePlayer(int32_t code) {
    Event e;
    e.code = code;
    // The player is always 0 because the spectator sees only its host.
    e.u.connected.player = 0;
    _listener->on_event(e);
}

int SpectatorBackend::DoPoll() {
    _poll.Pump();
    PollEndpoint();
    return OK;
}

void SpectatorBackend::PollEndpoint() {
    UdpProtocol::Event e;
    while (_host.GetEvent(e)) {
        Event out;
        switch (e.type) {
        case UdpProtocol::Event::Connected: RaisePlayer(EVENT_CONNECTED); break;
        case UdpProtocol::Event::Synchronizing:
            out.code = EVENT_SYNCHRONIZING;
            out.u.synchronizing.player = 0;
            out.u.synchronizing.count = e.synchronizing.count;
            out.u.synchronizing.total = e.synchronizing.total;
            _listener->on_event(out);
            break;
        case UdpProtocol::Event::Synchronized:
            // The flag makes SYNCHRONIZED and RUNNING fire once, even if the protocol reports
            // Synchronized again later.
            if (!_synchronizing) break;
            RaisePlayer(EVENT_SYNCHRONIZED);
            RaisePlayer(EVENT_RUNNING);
            _synchronizing = false;
            break;
        case UdpProtocol::Event::Disconnected: RaisePlayer(EVENT_DISCONNECTED); break;
        case UdpProtocol::Event::NetworkInterrupted:
            out.code = EVENT_CONNECTION_INTERRUPTED;
            out.u.connection_interrupted.player = 0;
            out.u.connection_interrupted.disconnect_timeout = e.network_interrupted.disconnect_timeout;
            _listener->on_event(out);
            break;
        case UdpProtocol::Event::NetworkResumed: RaisePlayer(EVENT_CONNECTION_RESUMED); break;
        case UdpProtocol::Event::Input:
            _host.SendInputAck();
            // Inputs go into the slot for their frame modulo 64, e.g. frame 70 into slot 6,
            // replacing frame 6. Negative frames are dropped.
            if (e.input.frame >= 0) _inputs[e.input.frame % RING_SIZE] = e.input;
            break;
        default: break;
        }
    }
}

int SpectatorBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (_synchronizing) return NOT_RUNNING;
    const GameInput& input = _inputs[_next_frame % RING_SIZE];
    // An older frame in the slot means the wanted frame hasn't arrived yet, e.g. slot 6 still
    // holds frame 6 while frame 70 is wanted.
    if (input.frame < _next_frame) return PREDICTION_BARRIER;
    // A newer frame means the slot was already overwritten by a frame at least 64 ahead, e.g.
    // frame 134 when 70 is wanted.
    if (input.frame > _next_frame) return -1;
    const int needed = _num_players * _input_size;
    // The caller's buffer must hold all needed bytes, and needed must fit in GameInput's bits.
    if (size < needed || needed > GAMEINPUT_BYTES) return INVALID_REQUEST;
    memcpy(values, input.bits, size_t(needed));
    disconnect_flags = 0;
    // The frame advances only on success, so a failed call can be retried for the same frame.
    ++_next_frame;
    return OK;
}

int SpectatorBackend::IncrementFrame() {
    Log("End of frame (%d)...\n", _next_frame - 1);
    // Polling at the end of each frame gathers inputs for the next one before the next SyncInput.
    DoPoll();
    PollEndpoint();
    return OK;
}

void SpectatorBackend::OnMsg(sockaddr_in& from, UdpMsg* msg, int length) {
    // Datagrams that the host endpoint doesn't claim are ignored.
    if (!_host.HandlesMsg(from, msg)) return;
    _host.OnMsg(msg, length);
    // A repeated input message brings no new frame but still needs an answer, or the host keeps
    // re-sending what it believes lost.
    if (msg->hdr.type == UdpMsg::Input && _host.IsRunning()) _host.SendInputAck();
}

}  // namespace Rollback
