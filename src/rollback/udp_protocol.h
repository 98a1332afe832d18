// One endpoint of the peer protocol: the link to one remote player or spectator. Handshake,
// input exchange with acknowledgements, quality reports, keep-alives and disconnect detection.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <random>

#include "rollback/game_input.h"
#include "rollback/session_types.h"
#include "rollback/time_sync.h"
#include "rollback/udp.h"
#include "rollback/udp_msg.h"

namespace Rollback {

// Each instance holds a single peer address and a Udp pointer. As an IPollSink, its OnLoopPoll
// override is what the poll calls, and the events it produces are read back through GetEvent.
class UdpProtocol : public IPollSink {
public:
    static constexpr int NUM_SYNC_PACKETS = 5;
    static constexpr uint32_t SYNC_RETRY_INTERVAL = 2000;
    static constexpr uint32_t RUNNING_RETRY_INTERVAL = 200;
    static constexpr uint32_t KEEP_ALIVE_INTERVAL = 200;
    static constexpr uint32_t QUALITY_REPORT_INTERVAL = 1000;
    static constexpr uint32_t NETWORK_STATS_INTERVAL = 1000;
    static constexpr uint32_t SHUTDOWN_TIMER = 5000;

    struct Event {
        enum Type {
            Unknown = -1,
            Connected = 0,
            Synchronizing = 1,
            Synchronized = 2,
            Input = 3,
            Disconnected = 4,
            NetworkInterrupted = 5,
            NetworkResumed = 6,
        };
        // Starts as Unknown. The nested counters below default to zero, so a reader sees zeros
        // wherever they are not set.
        Type type = Unknown;
        GameInput input;
        struct {
            int total = 0;
            int count = 0;
        } synchronizing;
        struct {
            int disconnect_timeout = 0;
        } network_interrupted;
        // Explicit, so a bare Type never converts to an Event without being written out. With no
        // argument the type is Unknown (-1).
        explicit Event(Type t = Unknown) : type(t) {}
    };

    // Numbered 0 to 3, and _current_state starts in Syncing.
    enum State { Syncing = 0, Synchronized = 1, Running = 2, Disconnected = 3 };

    UdpProtocol();
    ~UdpProtocol() override;

    void Init(Udp* udp, Poll& poll, int queue, unsigned int ip, unsigned short port,
              UdpMsg::connect_status* status, int* first_valid_frames, unsigned int relay_session);
    void Synchronize();
    void SetStartState(int frame);
    void SendInput(GameInput& input);
    void SendInputAck();
    bool GetEvent(Event& e);
    bool OnLoopPoll() override;
    bool HandlesMsg(const sockaddr_in& from, const UdpMsg* msg) const;
    // `length` is the datagram's; the message has been decoded and size-checked by the transport.
    void OnMsg(const UdpMsg* msg, int length);
    void Disconnect();
    bool GetPeerConnectStatus(int player, int* frame) const;
    void ResetPeerConnectStatus(int player);
    void GetNetworkStats(NetworkStats& stats) const;
    void SetLocalFrameDelay(int local_frame, int local_frame_delay);
    // Asks the TimeSync member on every call; nothing is cached here.
    int RecommendFrameDelay() { return _timesync.recommend_frame_wait_duration(false); }
    void OnNewGeneration(int generation);
    // Stored as unsigned, so a negative value becomes a very large timeout.
    void SetDisconnectTimeout(int ms) { _disconnect_timeout = uint32_t(ms); }
    void SetDisconnectNotifyStart(int ms) { _disconnect_notify_start = uint32_t(ms); }

    void SetIsLocal(bool local) { _is_local = local; }
    bool IsLocal() const { return _is_local; }
    // Tells only whether a transport pointer is held; it does not look at the handshake state.
    bool IsInitialized() const { return _udp != nullptr; }
    // True in Running only, not in the Synchronized state, so it always gives the same answer as
    // IsRunning.
    bool IsSynchronized() const { return _current_state == Running; }
    bool IsRunning() const { return _current_state == Running; }
    State CurrentState() const { return _current_state; }
    int Queue() const { return _queue; }
    // The receiver's expected input size (the session's, or players × size on a spectator host).
    void SetExpectedInputSize(int size) { _expected_input_size = size; }
    void SetLocalFrameRate(int rate) { _local_frame_rate = rate; }
    // Number of inputs currently held in _pending_output, converted to int.
    int PendingOutputSize() const { return int(_pending_output.size()); }
    int RoundTripTime() const { return _round_trip_time; }
    int PeerFrameRate() const { return _peer_frame_rate; }
    int PeerFrameDelay() const { return _peer_frame_delay; }
    int LocalFrameAdvantage() const { return _local_frame_advantage; }
    void SetSimulatedLatency(int ms) { _send_latency = ms; }

    // Test support: the clock every timer reads.
    void SetClockForTesting(std::function<uint32_t()> clock) { _clock = std::move(clock); }

private:
    // Holds a whole UdpMsg by value, together with its destination and queue time, so an entry
    // does not depend on the caller's message staying alive.
    struct QueueEntry {
        uint32_t queue_time = 0;
        sockaddr_in dest{};
        UdpMsg msg;
    };

    // Reads _clock on each call. No time is cached, so a clock replaced mid-run takes effect at
    // once for every timer.
    uint32_t Now() const { return _clock(); }
    void SendMsg(UdpMsg& msg);
    void SendPendingOutput();
    void SendSyncRequest();
    void PumpSendQueue();
    void PumpReceiveQueue();
    void SendDatagram(QueueEntry& entry);
    void HandleMsg(const UdpMsg& msg);
    void QueueEvent(const Event& e);
    void ClearAcked(int ack_generation, int ack_frame);
    uint32_t SimulatedDelay();

    bool OnSyncRequest(const UdpMsg& msg);
    bool OnSyncReply(const UdpMsg& msg);
    bool OnInput(const UdpMsg& msg);
    bool OnQualityReport(const UdpMsg& msg);
    bool OnQualityReply(const UdpMsg& msg);
    bool OnInputAck(const UdpMsg& msg);

    Udp* _udp = nullptr;
    sockaddr_in _peer_addr{};
    int _queue = -1;
    uint32_t _relay_session = 0;
    uint16_t _magic_number = 0;
    uint16_t _remote_magic_number = 0;
    bool _is_local = false;
    bool _connected = false;
    int _start_frame = -1;
    int _expected_input_size = 0;

    State _current_state = Syncing;
    struct {
        int roundtrips_remaining = 0;
        uint32_t random = 0;
        uint32_t last_request_time = 0;
        bool received_request = false;
    } _sync;
    struct {
        uint32_t last_quality_report_time = 0;
        uint32_t last_network_stats_interval = 0;
        uint32_t last_input_packet_recv_time = 0;
    } _running;

    UdpMsg::connect_status* _local_connect_status = nullptr;
    // One status per player slot, sized by UDP_MSG_MAX_PLAYERS and zero-initialised.
    UdpMsg::connect_status _peer_connect_status[UDP_MSG_MAX_PLAYERS] = {};
    int* _first_valid_frames = nullptr;

    int _packets_sent = 0;
    int _bytes_sent = 0;
    int _kbps_sent = 0;
    uint32_t _stats_start_time = 0;
    int _round_trip_time = 0;

    int _local_frame_advantage = 0;
    int _local_frame_rate = 60;
    int _peer_frame_rate = 60;
    int _peer_frame_delay = 0;
    int _local_frame_delay = 0;

    // Its size is what PendingOutputSize reports.
    std::deque<GameInput> _pending_output;
    GameInput _last_received_input;
    GameInput _last_sent_input;
    GameInput _last_acked_input;

    uint32_t _last_send_time = 0;
    uint32_t _last_recv_time = 0;
    uint32_t _shutdown_timeout = 0;
    uint32_t _disconnect_timeout = 0;
    uint32_t _disconnect_notify_start = 0;
    bool _disconnect_notify_sent = false;
    bool _disconnect_event_sent = false;

    // Sixteen-bit counters, so they wrap from 65535 back to 0.
    uint16_t _next_send_seq = 0;
    uint16_t _next_recv_seq = 0;

    std::deque<QueueEntry> _send_queue;
    std::deque<QueueEntry> _receive_queue;
    // Only one such packet can be held at a time, since there is a single slot and a single flag.
    QueueEntry _oo_packet;
    bool _oo_packet_held = false;
    uint32_t _oo_send_time = 0;
    int _send_latency = 0;
    int _oop_percent = 0;
    // Fixed seed, so every instance draws the same sequence of numbers on every run.
    std::mt19937 _simulation_random{20260101u};

    TimeSync _timesync;
    std::deque<Event> _event_queue;
    std::function<uint32_t()> _clock;
};

// A random number from the system's random source.
uint32_t SystemRandom32();

}  // namespace Rollback
