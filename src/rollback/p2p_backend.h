// Networked play through the relay: room admission, one peer endpoint per player, the rollback
// core, adaptive frame delay, checksum reports, spectators, players dropping out and joining late.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "rollback/session_types.h"
#include "rollback/sync.h"
#include "rollback/transport.h"
#include "rollback/udp.h"
#include "rollback/udp_protocol.h"
#include "rollback/udp_relay_protocol.h"

namespace Rollback {

// Where `Stats::fields` keeps each figure the networked backend refreshes.
enum StatField {
    // Enumerators run in order from 0, so each one is its own index into Stats::fields; inserting
    // a new one anywhere but the end shifts every later slot.
    STAT_KBPS_SENT = 0,
    STAT_KBPS_RECEIVED,
    STAT_PPS_SENT,
    STAT_PPS_RECEIVED,
    STAT_FRAME_RATE,
    STAT_FRAMES_RESIMULATED,
    STAT_LOCAL_FRAME_DELAY,
    STAT_FRAMES_WAITED,
    STAT_INPUTS_REFUSED,
    STAT_RELAY_PING,
    STAT_LOCAL_HANDLE,
    STAT_NUM_PEERS,
    STAT_SAVED_STATE_BYTES,
    STAT_SAVED_STATE_INSTANCES,
};

// Serves the Backend interface for a networked session and, as Udp::Callbacks, receives every peer
// and relay datagram through OnMsg and OnRelayMsg.
class Peer2PeerBackend : public Backend, public Udp::Callbacks {
public:
    // Sizes the fixed _spectators array, so no more than this many spectator endpoints can be
    // held; _num_spectators counts the slots in use.
    static constexpr int MAX_SPECTATORS = 32;
    static constexpr int PREDICTION_FRAMES = 8;
    static constexpr int MAX_STATE_BYTES = 256000;
    static constexpr int NO_LIMIT_FRAME = 0xeffffff;
    // A state asked for further ahead than this is taken as a damaged request.
    static constexpr int MAX_REQUEST_AHEAD = 3600;

    Peer2PeerBackend(SessionListener* listener, int input_size, uint32_t session, const char* relay_address,
                     uint16_t relay_port, uint64_t user, bool manual_start, bool use_prefs);
    ~Peer2PeerBackend() override;

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* bits, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int handle) override;
    int GetNetworkStats(NetworkStats& stats, int handle) override;
    int SetFrameDelay(int frames) override;
    int SetDisconnectTimeout(int ms) override;
    int SetDisconnectNotifyStart(int ms) override;
    // Only stores the flag and always returns OK; nothing is sent until later frames read
    // _report_checksum.
    int SetReportChecksum(bool on) override { _report_checksum = on; return OK; }
    int SyncOnFrame(bool new_generation) override;
    int StartGame() override;
    int SendChatMsg(const char* text, int to) override;
    int SetPlayerPrefs(char* data, unsigned len) override;
    // Forwards straight to the relay protocol, so _relay must already exist when this is called.
    int SetPlayerToken(const char* text) override { return _relay->SetPlayerToken(text); }
    int SetExtraNetworkLatency(int ms) override;
    // Delegates to the rollback core, which owns frame confirmation.
    int GetLastConfirmedFrame() override { return _sync.GetLastConfirmedFrame(); }
    void UpdateStats(Stats& stats) override;

    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override;
    void OnRelayMsg(sockaddr_in& from, UdpRelayMsg* msg, int length) override;

    // Test support.
    uint16_t LocalPort() const;
    int NumPlayers() const { return _num_players; }
    int LocalHandle() const { return _local_handle; }
    int FrameCount() const { return _sync.GetFrameCount(); }
    int LocalFrameDelay() const;
    bool Synchronizing() const { return _synchronizing; }
    const UdpProtocol* Endpoint(int player) const;
    const UdpRelayProtocol& Relay() const { return *_relay; }
    const Sync& Core() const { return _sync; }
    const Udp& Transport() const { return _udp; }
    // No bounds check: player must be below UDP_MSG_MAX_PLAYERS.
    const ConnectStatus& Status(int player) const { return _local_connect_status[player]; }

private:
    // Polls every endpoint; endpoints are replaced when a player drops or joins.
    struct EndpointPump : IPollSink {
        // Back pointer to the backend whose endpoints are polled; it starts null and must be set
        // before the pump runs.
        Peer2PeerBackend* owner = nullptr;
        bool OnLoopPoll() override;
    };

    std::unique_ptr<UdpProtocol> MakeEndpoint(int queue, uint32_t ip, uint16_t port, uint32_t session, int input_size);
    // Passes events unfiltered to the listener, so _listener must be non-null for the backend's
    // whole life.
    void Raise(const Event& e) { _listener->on_event(e); }
    void RaisePlayer(int32_t code, int player);
    void OnRelayEvent(UdpRelayProtocol::Event& e);
    void OnRoomKnown(const UdpRelayProtocol::Event& e);
    void OnGameState(UdpRelayProtocol::Event& e);
    void OnEndpointEvent(UdpProtocol::Event& e, int player, bool spectator);
    void OnRemoteInput(int player, GameInput& input);
    void CheckInitialSync();
    void DisconnectEndpoint(int player);
    void DisconnectPlayerQueue(int player, int frame);
    void ResetPlayer(int player);
    uint32_t ConnectedPeers() const;
    std::vector<bool> ActivePlayers(int frame) const;
    bool EndpointRunning(int player) const;
    void AdaptFrameDelay();
    void SendRequestedStates();
    void SampleFrameRate();
    int TotalConfirmedFrame();
    void ReportChecksums(int confirmed);
    void PushToSpectators(int confirmed);
    void CheckTimeSync();

    SessionListener* _listener;
    Poll _poll;
    Poll _unpumped;  // endpoints register here; EndpointPump polls the live ones
    EndpointPump _endpoint_pump;
    Udp _udp;
    // Declared before _sync on purpose: members initialise in declaration order, so the array
    // exists and is zeroed before _sync is built over it.
    ConnectStatus _local_connect_status[UDP_MSG_MAX_PLAYERS] = {};
    // The core shares _local_connect_status with the backend rather than keeping its own copy, so
    // connection changes made here are seen by the core directly.
    Sync _sync{_local_connect_status};
    std::unique_ptr<UdpRelayProtocol> _relay;
    // Indexed by player, in parallel with _endpoint_start; an entry is replaced whole when a
    // player drops or joins.
    std::vector<std::unique_ptr<UdpProtocol>> _endpoints;
    std::vector<int> _endpoint_start;  // start frame given to each player endpoint (-1 none)
    std::unique_ptr<UdpProtocol> _spectators[MAX_SPECTATORS];
    int _num_spectators = 0;

    int _input_size;
    int _num_players = 0;
    int _local_handle = -1;
    bool _synchronizing = true;
    bool _initialised = false;
    bool _running_sent = false;
    bool _start_requested = false;
    bool _manual_start;
    bool _use_prefs;
    bool _game_started = false;
    bool _has_game_state = true;
    bool _adaptive_delay = false;
    int _fixed_delay = -1;
    int _first_valid[UDP_MSG_MAX_PLAYERS] = {};
    // Ordered sets keep frames ascending with no duplicates, so the earliest pending join or state
    // request comes first.
    std::set<int> _join_frames;
    std::set<int> _state_requests;
    int _next_spectator_frame = 0;
    int _next_checksum_frame = 0;
    bool _report_checksum = false;
    // Milliseconds; changed through SetDisconnectTimeout.
    int _disconnect_timeout = 5000;
    // Milliseconds; changed through SetDisconnectNotifyStart.
    int _disconnect_notify_start = 750;
    int _extra_latency = 0;
    uint32_t _session;
    uint32_t _relay_ip = 0;
    uint16_t _relay_port;
    int _last_delay_frame = -1;

    int _rate_last_frame = -1;
    uint32_t _rate_last_time = 0;
    int _rate_samples_taken = 0;
    // Ten samples pre-filled with 60, matching _frame_rate's initial value, so an average over
    // them is 60 before any real sample is taken.
    int _rate_samples[10] = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
    int _frame_rate = 60;

    int _next_timesync_frame = 0;
    int _frames_waited = 0;

    uint32_t _stats_time = 0;
    // Running packet and byte totals used to compute rates between UpdateStats calls.
    uint32_t _stats_packets_sent = 0, _stats_packets_received = 0;
    uint32_t _stats_bytes_sent = 0, _stats_bytes_received = 0;
};

}  // namespace Rollback
