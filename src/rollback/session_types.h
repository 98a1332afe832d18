// What the rollback library and its host exchange: result codes, event records, players, the
// host interface (`SessionListener`) and the abstract play mode (`Backend`).
#pragma once

#include <cstdint>

namespace Rollback {

// Every Session call answers one of these codes. OK is zero, so success can be tested against
// zero.
enum ErrorCode : int32_t {
    OK = 0,
    NO_SESSION = 1,
    PLAYER_OUT_OF_RANGE = 3,
    PREDICTION_BARRIER = 4,
    UNSUPPORTED = 5,
    NOT_RUNNING = 6,
    IN_ROLLBACK = 7,
    PLAYER_DISCONNECTED = 9,
    TOO_MANY_SPECTATORS = 10,
    INVALID_REQUEST = 11,
    SYNC_NOT_READY = 12,
    INVALID_TOKEN = 13,
    PREFS_TOO_LARGE = 14,
};

// These sizes fix the arrays in Event's chat and player_prefs payloads, so a longer text or prefs
// blob cannot travel in one event.
constexpr int MAX_CHAT_BYTES = 128;
constexpr int MAX_PLAYER_PREFS = 800;

enum EventCode : int32_t {
    EVENT_CONNECTED = 1000,
    EVENT_SYNCHRONIZING = 1001,
    EVENT_SYNCHRONIZED = 1002,
    EVENT_RUNNING = 1003,
    EVENT_DISCONNECTED = 1004,
    EVENT_TIMESYNC = 1005,
    EVENT_CONNECTION_INTERRUPTED = 1006,
    EVENT_CONNECTION_RESUMED = 1007,
    EVENT_GAME_FULL = 1008,
    EVENT_PLAYER_ASSIGNED = 1009,
    EVENT_CLIENT_VERSION_UNSUPPORTED = 1010,
    EVENT_PROTOCOL_UNSUPPORTED = 1011,
    EVENT_GAME_ENDED = 1012,
    EVENT_CHAT = 1013,
    EVENT_PLAYER_PREFS = 1014,
    EVENT_LATENCY_TOO_HIGH = 1015,
    EVENT_PLAYER_JOINED = 1016,
};

// code says which union member holds the payload, e.g. EVENT_SYNCHRONIZING uses u.synchronizing.
// The `= {}` initialiser only initialises the union's first member; whoever raises an event writes
// the payload its code needs.
struct Event {
    int32_t code = 0;
    union {
        // These four codes share one layout, so writing u.connected.player also fills the player
        // of the other three. SpectatorBackend::RaisePlayer relies on this for every single-player
        // event it raises.
        struct { int32_t player; } connected, synchronized, disconnected, connection_resumed;
        struct { int32_t player, count, total; } synchronizing;
        struct { int32_t frames_ahead; } timesync;
        struct { int32_t player, disconnect_timeout; } connection_interrupted;
        struct { int32_t index, num_players, start_frame; } player_assigned;
        struct { int32_t reason; char text[256]; } protocol_unsupported;
        struct { char text[256]; } game_ended;
        struct { int32_t sender, receiver; char text[MAX_CHAT_BYTES]; } chat;
        // This is the largest member: 4 + 4 + 800 = 808 bytes. With the 4-byte code that gives the
        // 812 the static_assert checks, so widening any payload past 808 breaks the assertion.
        struct { int32_t player, length; char data[MAX_PLAYER_PREFS]; } player_prefs;
        struct { int32_t player, frame; } player_joined;
    } u = {};
};

// A participant handed to AddPlayer; type selects local, remote or spectator. The defaults
// describe a local player numbered 1.
struct Player {
    enum Type : int32_t { LOCAL = 0, REMOTE = 1, SPECTATOR = 2 };
    int32_t type = LOCAL;
    int32_t player_num = 1;
    uint32_t ip_address = 0;  // network byte order
    uint16_t port = 0;
};

struct NetworkStats {
    int32_t send_queue_len = 0;
    int32_t recv_queue_len = 0;
    int32_t ping = 0;
    int32_t kbps_sent = 0;
    int32_t local_frames_behind = 0;
    int32_t remote_frames_behind = 0;
};

// Session-wide statistics the networked backends refresh after every idle.
struct Stats {
    // Sixteen int32 values that this header leaves unnamed. Their meaning is set by whichever
    // backend fills them in UpdateStats.
    int32_t fields[16] = {};
};

class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The host saves the current frame into buffers from allocate_buffer; only the first is checksummed.
    virtual void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) = 0;
    virtual void compress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size) = 0;
    virtual void load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) = 0;
    virtual void decompress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size) = 0;
    virtual void log_game_state(const char* filename, unsigned char* state, int size) = 0;
    virtual void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) = 0;
    virtual unsigned char* allocate_buffer(unsigned int size) = 0;
    virtual void free_buffer(unsigned char* buffer) = 0;
    // Simulate one frame during a rollback: synchronize_input, then the session's advance_frame.
    virtual void advance_frame() = 0;
    virtual void on_event(const Event& event) = 0;
    virtual bool is_ready_to_start() = 0;
};

// DoPoll, AddLocalInput, SyncInput and IncrementFrame are pure virtual; every other operation has
// a default, so a mode overrides only what it supports. Most defaults answer UNSUPPORTED.
// DisconnectPlayer answers OK, GetLastConfirmedFrame answers -1, and UpdateStats does nothing.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int DoPoll() = 0;
    virtual int AddPlayer(Player&, int&) { return UNSUPPORTED; }
    virtual int AddLocalInput(int handle, void* bits, int size) = 0;
    // values receives the inputs for the current frame and disconnect_flags is an output;
    // SpectatorBackend sets it to 0 whenever it succeeds.
    virtual int SyncInput(void* values, int size, int& disconnect_flags) = 0;
    virtual int IncrementFrame() = 0;
    // This default reports success rather than UNSUPPORTED; SpectatorBackend overrides it back to
    // UNSUPPORTED.
    virtual int DisconnectPlayer(int) { return OK; }
    virtual int GetNetworkStats(NetworkStats&, int) { return UNSUPPORTED; }
    virtual int SetFrameDelay(int) { return UNSUPPORTED; }
    virtual int SetDisconnectTimeout(int) { return UNSUPPORTED; }
    virtual int SetDisconnectNotifyStart(int) { return UNSUPPORTED; }
    virtual int SetReportChecksum(bool) { return UNSUPPORTED; }
    virtual int UseRandomInput(bool) { return UNSUPPORTED; }
    virtual int SyncOnFrame(bool) { return UNSUPPORTED; }
    virtual int StartGame() { return UNSUPPORTED; }
    virtual int SendChatMsg(const char*, int) { return UNSUPPORTED; }
    virtual int SetPlayerPrefs(char*, unsigned) { return UNSUPPORTED; }
    virtual int SetPlayerPrefs(char*, unsigned, unsigned) { return UNSUPPORTED; }
    // Session::start_relay returns this result directly, so a backend that doesn't override it
    // makes start_relay answer UNSUPPORTED even though the backend is installed.
    virtual int SetPlayerToken(const char*) { return UNSUPPORTED; }
    virtual int SetExtraNetworkLatency(int) { return UNSUPPORTED; }
    virtual int GetLastConfirmedFrame() { return -1; }
    // Session::idle calls this after every DoPoll, passing the session's own Stats.
    virtual void UpdateStats(Stats&) {}
};

}  // namespace Rollback

// Peers and hosts expect the record's size: the code and the largest payload (preferences).
static_assert(sizeof(Rollback::Event) == 812, "Event record size");
