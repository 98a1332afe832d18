// The relay protocol's wire message: magic, version, type, message id and the payload of the
// type, little-endian, in datagrams of at most 1,200 bytes.
#pragma once

#include <cstdint>

namespace Rollback {

constexpr int RELAY_MSG_MAX_SIZE = 1200;
constexpr int RELAY_MSG_HEADER_SIZE = 16;
constexpr int RELAY_MAGIC_SIZE = 8;
constexpr char RELAY_MAGIC[] = "nblrelay";
constexpr uint8_t RELAY_VERSION[3] = {1, 8, 0};
constexpr int RELAY_TEXT_SIZE = 256;
constexpr int RELAY_CHAT_SIZE = 128;
constexpr int RELAY_PREFS_MAX = 800;
constexpr int RELAY_SLICE_SIZE = 1000;
constexpr int kMaxSlices = 256;

struct UdpRelayMsg {
    enum MsgType : uint8_t {
        RequestInfo = 1,
        ConnectionRejected = 2,
        ResponseInfo = 3,
        Ping = 4,
        Pong = 5,
        MsgAck = 6,
        StartGameRequest = 7,
        StartGame = 8,
        EndGame = 9,
        ChecksumReport = 10,
        ChatMsg = 11,
        PlayerPrefs = 12,
        DropPlayer = 13,
        PlayerDropped = 14,
        JoinPlayer = 15,
        FrameReport = 16,
        StateRequested = 17,
        StateResponse = 18,
    };

    uint8_t type = 0;
    uint32_t message_id = 0;

    struct {
        uint32_t session = 0;
        uint64_t user = 0;
        uint8_t token[16] = {};
        uint8_t uses_player_prefs = 0;
        int32_t average_ping = 0;
    } request_info;
    struct {
        uint8_t reason = 0;
        char text[RELAY_TEXT_SIZE] = {};
    } connection_rejected;
    struct {
        uint8_t room_size = 0;
        uint8_t player_index = 0;
        int32_t start_frame = 0;
        uint32_t players_playing = 0;
    } response_info;
    uint64_t time = 0;          // ping and pong
    uint32_t acked_id = 0;      // msg-ack
    struct {
        uint32_t peers = 0;
        uint32_t sequence = 0;
    } start_game;               // start-game and start-game-request
    char end_text[RELAY_TEXT_SIZE] = {};
    struct {
        int32_t frame = 0;
        int32_t checksum = 0;
    } checksum_report;
    struct {
        int32_t source = 0;
        int32_t destination = 0;
        uint32_t sequence = 0;
        char text[RELAY_CHAT_SIZE] = {};
    } chat;
    struct {
        int32_t player = 0;
        uint32_t sequence = 0;
        uint32_t length = 0;    // as received; the data holds at most 800 bytes of it
        uint8_t data[RELAY_PREFS_MAX] = {};
    } player_prefs;
    int32_t player = 0;         // drop-player and player-dropped
    struct {
        uint8_t player = 0;
        int32_t frame = 0;
    } join_player;
    int32_t frame = 0;          // frame-report and state-requested
    struct {
        uint8_t compressed = 0;
        uint8_t num_slices = 0;
        uint8_t slice_index = 0;
        uint32_t length = 0;    // as received; the data holds at most 1,000 bytes of it
        int32_t frame = 0;
        int32_t generation = 0;
        uint8_t data[RELAY_SLICE_SIZE] = {};
    } state;

    // Serialises into at most `capacity` bytes (normally 1,200), leaving out a field that would
    // not fit and all after it; the length written.
    int Encode(uint8_t* out, int capacity = RELAY_MSG_MAX_SIZE) const;
    // False unless the datagram is at least 8 bytes and starts with the magic. Fields read as far
    // as the bytes go (the rest zero); texts always end within their size, and at most 800
    // preference bytes and 1,000 slice bytes are taken.
    static bool Decode(const uint8_t* data, int length, UdpRelayMsg& msg);
    static bool IsRelayMsg(const uint8_t* data, int length);
    void Log(const char* prefix) const;
};

}  // namespace Rollback
