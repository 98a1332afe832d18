/*
 * Serializes UdpMsg to and from its little-endian wire form through wire::Writer and wire::Reader.
 * FixedPayloadSize gives each type's payload length after the 12-byte header. Decode checks that
 * length against the datagram before reading, so every fixed field lies in range. Only Input has a
 * variable tail, whose byte count comes from num_bits. Bit fields are packed into whole 32-bit
 * words, and Log prints one line per message.
 */
#include "rollback/udp_msg.h"

#include <cstring>

#include "rollback/game_input.h"
#include "rollback/rollback_log.h"
#include "rollback/wire.h"

namespace Rollback {

namespace {

// Four connect statuses of two 32-bit words each (32 bytes), four 32-bit fields (16), num_bits (2)
// and input_size (1) add up to 51.
constexpr int kInputFixedPayload = 51;

int FixedPayloadSize(uint8_t type) {
    switch (type) {
    // A 32-bit random value plus three zero padding bytes.
    case UdpMsg::SyncRequest: return 7;
    case UdpMsg::SyncReply: return 4;
    case UdpMsg::Input: return kInputFixedPayload;
    case UdpMsg::QualityReport: return 6;
    case UdpMsg::QualityReply: return 4;
    case UdpMsg::KeepAlive: return 0;
    case UdpMsg::InputAck: return 8;
    // Unknown types give -1, which makes Encode write nothing and Decode reject the datagram.
    default: return -1;
    }
}

}  // namespace

UdpMsg::UdpMsg(MsgType type) {
    // Zeroing the whole union first means any field a type never sets starts as 0.
    memset(&u, 0, sizeof(u));
    hdr.type = type;
}

int UdpMsg::PayloadSize() const {
    int size = FixedPayloadSize(hdr.type);
    if (size < 0) return 0;
    // Compressed bits round up to whole bytes. For example, 13 bits take 2 bytes, giving an Input
    // payload of 53.
    if (hdr.type == Input) size += (u.input.num_bits + 7) / 8;
    return size;
}

int UdpMsg::Encode(uint8_t* out, int capacity) const {
    if (FixedPayloadSize(hdr.type) < 0) return 0;
    // At 4096 bits or more, Decode would reject the message on arrival.
    if (hdr.type == Input && u.input.num_bits >= UDP_MSG_MAX_INPUT_BITS) return 0;
    wire::Writer w(out, capacity);
    w.U32(hdr.relay_session);
    w.U8(hdr.queue);
    w.U16(hdr.magic);
    w.U16(hdr.sequence_number);
    // Header layout: session at bytes 0-3, queue 4, magic 5-6, sequence 7-8, type 9, then two
    // bytes (1 and 0) ending at 12. Decode reads the type straight from offset 9.
    w.U8(hdr.type);
    w.U8(1);
    w.U8(0);
    switch (hdr.type) {
    case SyncRequest:
        w.U32(u.sync_request.random_request);
        for (int i = 0; i < 3; ++i) w.U8(0);
        break;
    case SyncReply: w.U32(u.sync_reply.random_reply); break;
    case Input:
        for (const auto& status : u.input.peer_connect_status) {
            // Bit 0 holds the disconnected flag and the generation sits above it; Decode splits
            // the word again with & 1 and >> 1.
            w.U32(status.disconnected | (uint32_t(status.generation) << 1));
            w.U32(uint32_t(status.last_frame));
        }
        w.U32(uint32_t(u.input.generation));
        w.U32(u.input.start_frame);
        w.U32(uint32_t(u.input.ack_generation));
        // Puts the flag in bit 0 and ack_frame above it. An ack_frame of 5 without disconnect
        // gives 10, and -1 gives 0xFFFFFFFE, which Decode's signed shift turns back into -1.
        w.U32(u.input.disconnect_requested | (uint32_t(u.input.ack_frame) << 1));
        w.U16(u.input.num_bits);
        w.U8(u.input.input_size);
        w.Bytes(u.input.bits, (u.input.num_bits + 7) / 8);
        break;
    case QualityReport:
        w.U8(uint8_t(u.quality_report.frame_rate));
        w.U8(u.quality_report.frame_delay);
        w.U32(u.quality_report.ping);
        break;
    case QualityReply: w.U32(u.quality_reply.pong); break;
    case InputAck:
        w.U32(uint32_t(u.input_ack.ack_generation));
        // Only the 31 bits the field holds are sent; the reader passes them to wire::FromLow31.
        w.U32(uint32_t(u.input_ack.ack_frame) & 0x7FFFFFFFu);
        break;
    default: break;
    }
    // Any write past `capacity` turns the whole result into 0 rather than a partial message.
    return w.Overflow() ? 0 : w.Position();
}

bool UdpMsg::Decode(const uint8_t* data, int length, UdpMsg& msg) {
    if (!data || length < UDP_MSG_HEADER_SIZE) return false;
    const int fixed = FixedPayloadSize(data[9]);
    // This runs before any field is read, so all fixed fields below lie inside `length`.
    if (fixed < 0 || length < UDP_MSG_HEADER_SIZE + fixed) return false;
    msg = UdpMsg(MsgType(data[9]));
    wire::Reader r(data, length);
    msg.hdr.relay_session = r.U32();
    msg.hdr.queue = r.U8();
    msg.hdr.magic = r.U16();
    msg.hdr.sequence_number = r.U16();
    r.U8();  // type, taken above
    // The two trailing header bytes are skipped without being checked.
    r.U8();
    r.U8();
    switch (msg.hdr.type) {
    case SyncRequest: msg.u.sync_request.random_request = r.U32(); break;
    case SyncReply: msg.u.sync_reply.random_reply = r.U32(); break;
    case Input: {
        auto& in = msg.u.input;
        for (auto& status : in.peer_connect_status) {
            uint32_t word = r.U32();
            status.disconnected = word & 1u;
            status.generation = word >> 1;
            status.last_frame = r.I32();
        }
        in.generation = r.I32();
        in.start_frame = r.U32();
        in.ack_generation = r.I32();
        uint32_t ack = r.U32();
        in.disconnect_requested = ack & 1u;
        in.ack_frame = int32_t(ack) >> 1;
        in.num_bits = r.U16();
        in.input_size = r.U8();
        if (in.num_bits >= UDP_MSG_MAX_INPUT_BITS) return false;
        // Zero-size inputs cannot carry bits, and sizes above GAMEINPUT_BYTES would not fit a
        // GameInput.
        if (in.input_size > GAMEINPUT_BYTES || (in.num_bits > 0 && in.input_size == 0)) return false;
        const int bytes = (in.num_bits + 7) / 8;
        // The variable tail is copied only after its declared length is known to be present.
        if (r.Remaining() < bytes) return false;
        r.Bytes(in.bits, bytes);
        break;
    }
    case QualityReport:
        msg.u.quality_report.frame_rate = int8_t(r.U8());
        msg.u.quality_report.frame_delay = r.U8();
        msg.u.quality_report.ping = r.U32();
        break;
    case QualityReply: msg.u.quality_reply.pong = r.U32(); break;
    case InputAck:
        msg.u.input_ack.ack_generation = r.I32();
        msg.u.input_ack.ack_frame = wire::FromLow31(r.U32());
        break;
    default: break;
    }
    return true;
}

void UdpMsg::Log(const char* prefix) const {
    switch (hdr.type) {
    case SyncRequest: ::Rollback::Log("%s sync-request (%d).\n", prefix, int(u.sync_request.random_request)); break;
    case SyncReply: ::Rollback::Log("%s sync-reply (%d).\n", prefix, int(u.sync_reply.random_reply)); break;
    case Input:
        ::Rollback::Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, u.input.generation,
                        int(u.input.start_frame), int(u.input.num_bits));
        break;
    case QualityReport: ::Rollback::Log("%s quality report.\n", prefix); break;
    case QualityReply: ::Rollback::Log("%s quality reply.\n", prefix); break;
    case KeepAlive: ::Rollback::Log("%s keep alive.\n", prefix); break;
    case InputAck: ::Rollback::Log("%s input ack.\n", prefix); break;
    default: break;
    }
}

}  // namespace Rollback
