// Follows a game as a spectator: connects straight to one player that serves spectators and
// hands its host every player's confirmed inputs, frame by frame, in order. Never predicts.
#pragma once

#include <cstdint>

#include "rollback/game_input.h"
#include "rollback/session_types.h"
#include "rollback/transport.h"
#include "rollback/udp.h"
#include "rollback/udp_protocol.h"

namespace Rollback {

class SpectatorBackend : public Backend, public Udp::Callbacks {
public:
    static constexpr int RING_SIZE = 64;

    SpectatorBackend(SessionListener* listener, uint16_t local_port, int num_players, int input_size,
                     const char* host_address, uint16_t host_port);

    int DoPoll() override;
    int AddLocalInput(int, void*, int) override { return OK; }
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int) override { return UNSUPPORTED; }

    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override;
    void OnRelayMsg(sockaddr_in&, UdpRelayMsg*, int) override {}

    // Test support.
    uint16_t LocalPort() const;
    int NextFrame() const { return _next_frame; }

private:
    void PollEndpoint();
    void RaisePlayer(int32_t code);

    SessionListener* _listener;
    Poll _poll;
    Udp _udp;
    UdpProtocol _host;
    bool _synchronizing = true;
    int _input_size;
    int _num_players;
    int _next_frame = 0;
    GameInput _inputs[RING_SIZE];
};

}  // namespace Rollback
