// The peer protocol's wire message: a 12-byte header and the payload of its type, little-endian.
#pragma once

#include <cstdint>

#include "rollback/sync.h"

namespace Rollback {

constexpr int UDP_MSG_MAX_PLAYERS = 4;
// Compressed inputs stay below this many bits.
constexpr int UDP_MSG_MAX_INPUT_BITS = 4096;
constexpr int UDP_MSG_MAX_INPUT_BYTES = UDP_MSG_MAX_INPUT_BITS / 8;
constexpr int UDP_MSG_HEADER_SIZE = 12;

struct UdpMsg {
    using connect_status = ConnectStatus;

    enum MsgType : uint8_t {
        Invalid = 0,
        SyncRequest = 1,
        SyncReply = 2,
        Input = 3,
        QualityReport = 4,
        QualityReply = 5,
        KeepAlive = 6,
        InputAck = 7,
    };

    struct {
        uint32_t relay_session = 0;
        uint8_t queue = 0;
        uint16_t magic = 0;
        uint16_t sequence_number = 0;
        uint8_t type = Invalid;
    } hdr;

    union {
        struct {
            uint32_t random_request;
        } sync_request;
        struct {
            uint32_t random_reply;
        } sync_reply;
        struct {
            int8_t frame_rate;
            uint8_t frame_delay;
            uint32_t ping;
        } quality_report;
        struct {
            uint32_t pong;
        } quality_reply;
        struct {
            connect_status peer_connect_status[UDP_MSG_MAX_PLAYERS];
            int32_t generation;
            uint32_t start_frame;
            int32_t ack_generation;
            uint32_t disconnect_requested : 1;
            int32_t ack_frame : 31;
            uint16_t num_bits;
            uint8_t input_size;
            uint8_t bits[UDP_MSG_MAX_INPUT_BYTES];
        } input;
        struct {
            int32_t ack_generation;
            int32_t ack_frame : 31;
        } input_ack;
    } u;

    explicit UdpMsg(MsgType type = Invalid);

    // Payload bytes after the header for this type (inputs: 51 + the bytes their bits take).
    int PayloadSize() const;
    // Writes header and payload; the length written, or 0 when `capacity` is too small.
    int Encode(uint8_t* out, int capacity) const;
    // Fills `msg` from a datagram; false (and `msg` unusable) when the datagram is shorter than its
    // type needs, the type is unknown or the input fields are out of range.
    static bool Decode(const uint8_t* data, int length, UdpMsg& msg);
    // The "%s ...\n" log line of this message with the prefix.
    void Log(const char* prefix) const;
};

// Largest encoded message: header, input fields and the largest compressed input.
constexpr int UDP_MSG_MAX_SIZE = UDP_MSG_HEADER_SIZE + 51 + UDP_MSG_MAX_INPUT_BYTES;

}  // namespace Rollback
