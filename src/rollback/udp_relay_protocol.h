// The client side of the relay conversation: ping handshake and room-info request, reliable
// messages repeated until acknowledged, ordered release of sequenced events, game-state slicing
// and reassembly, and the round-trip time to the relay.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <random>
#include <string>
#include <vector>

#include "rollback/session_types.h"
#include "rollback/udp.h"
#include "rollback/udp_relay_msg.h"

namespace Rollback {

// A poll sink: OnLoopPoll overrides IPollSink. The connection, retry, ordering, reassembly and
// statistics state all live in the fields below, so one instance serves the single session, relay
// and user given to its constructor.
class UdpRelayProtocol : public IPollSink {
public:
    // PING_SAMPLES sets the length of _samples, so changing it resizes that array.
    static constexpr int PING_SAMPLES = 10;
    static constexpr int HANDSHAKE_PINGS = 3;
    static constexpr uint32_t PONG_TIMEOUT = 2000;
    static constexpr uint32_t PING_INTERVAL = 1000;
    static constexpr uint32_t CHAT_INTERVAL = 100;
    static constexpr uint32_t MAX_ROUND_TRIP = 60000;
    static constexpr uint32_t MAX_SEQUENCE_GAP = 1024;
    static constexpr int INVALID_PLAYER_TOKEN = 13;

    struct Event {
        enum Type {
            // kConnected is 0 and is also the default of type, so a default-constructed Event
            // reads as a connection notice.
            kConnected = 0,
            kConnectionRejected,
            kGameFull,
            kStartGame,
            kEndGame,
            kNotSupportedProtocolVersion,
            kChatMsg,
            kPlayerPrefs,
            kHighLatency,
            kDropPlayer,
            kJoinPlayer,
            kStateRequest,
            kGameState,
        };
        // type selects which of the grouped fields below carry meaning; the others keep their
        // defaults from construction.
        Type type = kConnected;
        // kConnected
        int room_size = 0, player_index = 0, start_frame = 0;
        uint32_t players_playing = 0;
        // kStartGame
        uint32_t peers = 0;
        // sequenced events
        uint32_t sequence = 0;
        // kEndGame, kNotSupportedProtocolVersion, kChatMsg
        uint8_t reason = 0;
        std::string text;
        int source = 0, destination = 0;
        // kPlayerPrefs, kDropPlayer, kJoinPlayer, kStateRequest, kGameState
        int player = 0, frame = 0, generation = 0;
        bool compressed = false;
        std::vector<uint8_t> data;
        // Takes a plain int rather than Type, so it accepts any integer, including values outside
        // the enum.
        static const char* Name(int type);
    };

    enum State { Start = 0, Pinging = 1, WaitingForPong = 2, WaitingForRoomInfo = 3, Connected = 4 };

    UdpRelayProtocol(Udp* udp, uint32_t session, uint32_t relay_ip, uint16_t relay_port, uint64_t user,
                     bool uses_player_prefs);
    int SetPlayerToken(const char* text);
    bool OnLoopPoll() override;
    bool HandlesMsg(const sockaddr_in& from) const;
    void OnMsg(const UdpRelayMsg& msg);
    bool GetEvent(Event& e);
    void GetNetworkStats(NetworkStats& stats) const;

    void SendStartGameRequest(uint32_t peers);
    void SendChecksumReport(int frame, int checksum);
    void SendPlayerDropped(int player);
    void SendFrameReport(int frame);
    // False when the data needs 256 slices or more.
    bool SendGameState(int frame, int generation, const uint8_t* data, int length, bool compressed);
    void SendChatMsg(const char* text, int destination);
    void SetPlayerPrefs(const uint8_t* data, int length);
    void SendRoomInfoRequest();
    void SendPing();

    State CurrentState() const { return _state; }
    float AveragePing() const { return _average_ping; }
    void SetExtraLatency(int ms) { _extra_latency = ms; }
    // Now() reads time only through _clock, so a clock set here governs every time reading taken
    // through Now().
    void SetClockForTesting(std::function<uint32_t()> clock) { _clock = std::move(clock); }

private:
    // Holds a message together with a send_time; the same record type fills both _send_map and
    // _receive_queue.
    struct Pending {
        uint32_t send_time = 0;
        UdpRelayMsg msg;
    };
    uint32_t Now() const { return _clock(); }
    void SendReliable(UdpRelayMsg& msg);
    void SendUnreliable(UdpRelayMsg& msg);
    void SendNow(const UdpRelayMsg& msg);
    void WalkSendMap();
    void HandleMsg(const UdpRelayMsg& msg);
    void Raise(Event e);
    void ReleaseOrdered();
    void OnStateSlice(const UdpRelayMsg& msg);
    uint32_t Delay();

    Udp* _udp;
    sockaddr_in _relay{};
    uint32_t _session;
    uint64_t _user;
    bool _uses_player_prefs;
    // A fixed 16-byte buffer, zeroed at construction, so a token kept here is at most 16 bytes.
    uint8_t _token[16] = {};

    State _state = Start;
    int _pings_sent = 0;
    int _pongs_received = 0;
    uint32_t _last_ping_time = 0;
    int _samples[PING_SAMPLES] = {};
    long _sample_sum = 0;
    int _samples_taken = 0;
    float _average_ping = 0;

    uint32_t _next_message_id = 0;
    uint32_t _unreliable_key = 0;  // keys above the reliable ids for delayed unreliable sends
    // std::map keeps pending sends ordered by key, so a walk in map order visits the reliable ids
    // before the higher unreliable keys.
    std::map<uint32_t, Pending> _send_map;
    std::deque<Pending> _receive_queue;
    uint32_t _next_chat_sequence = 0;
    uint32_t _next_prefs_sequence = 0;
    uint32_t _expected_chat = 0;
    uint32_t _expected_prefs = 0;
    std::vector<Event> _ordering;
    std::deque<Event> _events;

    int _state_frame = -1;
    int _state_slices = 0;
    std::vector<bool> _slice_missing;
    int _slices_received = 0;
    std::vector<uint8_t> _state_data;
    int _state_length = 0;
    bool _state_done = false;

    int _messages_sent = 0;
    int _bytes_sent = 0;
    int _kbps_sent = 0;
    uint32_t _stats_start_time = 0;
    int _extra_latency = 0;
    uint32_t _last_chat_time = 0;
    bool _chat_sent = false;
    // The fixed seed makes the pseudo-random sequence the same on every run.
    std::mt19937 _latency_random{20260102u};
    std::function<uint32_t()> _clock;
};

}  // namespace Rollback
