/*
 * Turns UdpRelayMsg values into relay datagrams and back through wire::Writer and wire::Reader.
 * Both directions use one layout: the 8 magic bytes, 3 version bytes, a type byte and a 32-bit
 * message id (16 bytes in all), then the fields of the type. Those fields come in the same order
 * on each side, so a change to one switch must be mirrored in the other. Decode checks only the
 * magic and reads past the version without comparing it. Texts travel at their full fixed width
 * and come back null-terminated, and Log prints one line per message type.
 */
#include "rollback/udp_relay_msg.h"

#include <algorithm>
#include <cstring>

#include "rollback/rollback_log.h"
#include "rollback/wire.h"

namespace Rollback {

namespace {

// Received texts end within their buffer whatever the sender put there.
void Terminate(char* text, int size) { text[size - 1] = '\0'; }

// Writes all size bytes, the terminator and whatever follows it, so a text field is always the
// same width on the wire: 128 bytes for any chat, however short its text.
void WriteText(wire::Writer& w, const char* text, int size) { w.Bytes(reinterpret_cast<const uint8_t*>(text), size); }

// Reads the full fixed width, then forces the last byte to zero, so a 256-byte field holds at most
// 255 characters of text after decoding.
void ReadText(wire::Reader& r, char* text, int size) {
    r.Bytes(reinterpret_cast<uint8_t*>(text), size);
    Terminate(text, size);
}

}  // namespace

// Null data or fewer than 8 bytes is not a relay message. Only the 8 magic characters are
// compared, never the version bytes that follow them.
bool UdpRelayMsg::IsRelayMsg(const uint8_t* data, int length) {
    return data && length >= RELAY_MAGIC_SIZE && memcmp(data, RELAY_MAGIC, RELAY_MAGIC_SIZE) == 0;
}

// Returns the Writer's position, which is the number of bytes produced. Sizes by type: a full
// state slice is 16 + 3 + 12 + 1000 = 1031 bytes, player preferences at most 16 + 12 + 800 = 828
// and a chat 16 + 12 + 128 = 156, all under 1200.
int UdpRelayMsg::Encode(uint8_t* out, int capacity) const {
    wire::Writer w(out, capacity);
    w.Bytes(reinterpret_cast<const uint8_t*>(RELAY_MAGIC), RELAY_MAGIC_SIZE);
    w.Bytes(RELAY_VERSION, 3);
    w.U8(type);
    w.U32(message_id);
    switch (type) {
    case RequestInfo:
        w.U32(request_info.session);
        w.U64(request_info.user);
        w.Bytes(request_info.token, 16);
        w.U8(request_info.uses_player_prefs);
        // The signed ping goes out as its bit pattern. Decode reads it back with I32, so a value
        // of -1 survives the round trip.
        w.U32(uint32_t(request_info.average_ping));
        break;
    case ConnectionRejected:
        w.U8(connection_rejected.reason);
        WriteText(w, connection_rejected.text, RELAY_TEXT_SIZE);
        break;
    case ResponseInfo:
        w.U8(response_info.room_size);
        w.U8(response_info.player_index);
        w.U32(uint32_t(response_info.start_frame));
        w.U32(response_info.players_playing);
        break;
    case Ping:
    case Pong: w.U64(time); break;
    case MsgAck: w.U32(acked_id); break;
    case StartGameRequest:
    case StartGame:
        w.U32(start_game.peers);
        w.U32(start_game.sequence);
        break;
    case EndGame: WriteText(w, end_text, RELAY_TEXT_SIZE); break;
    case ChecksumReport:
        w.U32(uint32_t(checksum_report.frame));
        w.U32(uint32_t(checksum_report.checksum));
        break;
    case ChatMsg:
        w.U32(uint32_t(chat.source));
        w.U32(uint32_t(chat.destination));
        w.U32(chat.sequence);
        WriteText(w, chat.text, RELAY_CHAT_SIZE);
        break;
    case PlayerPrefs:
        w.U32(uint32_t(player_prefs.player));
        w.U32(player_prefs.sequence);
        w.U32(player_prefs.length);
        // The length field is written as given, but at most 800 bytes follow it. A length of 1000
        // still sends only 800 data bytes, so a receiver has to clamp the length again.
        w.Bytes(player_prefs.data, int(std::min<uint32_t>(player_prefs.length, RELAY_PREFS_MAX)));
        break;
    case DropPlayer:
    case PlayerDropped: w.U32(uint32_t(player)); break;
    case JoinPlayer:
        w.U8(join_player.player);
        w.U32(uint32_t(join_player.frame));
        break;
    case FrameReport:
    case StateRequested: w.U32(uint32_t(frame)); break;
    case StateResponse:
        w.U8(state.compressed);
        w.U8(state.num_slices);
        w.U8(state.slice_index);
        w.U32(state.length);
        w.U32(uint32_t(state.frame));
        w.U32(uint32_t(state.generation));
        // Same rule for slices: the stated length is sent unchanged and the data is capped at 1000
        // bytes.
        w.Bytes(state.data, int(std::min<uint32_t>(state.length, RELAY_SLICE_SIZE)));
        break;
    // Types without a case, and any unknown type value, encode as the 16-byte header alone.
    default: break;
    }
    return w.Position();
}

bool UdpRelayMsg::Decode(const uint8_t* data, int length, UdpRelayMsg& msg) {
    if (!IsRelayMsg(data, length)) return false;
    // Resetting first makes every field the datagram does not supply come out zero, instead of
    // keeping a value from the caller's previous message.
    msg = UdpRelayMsg();
    wire::Reader r(data, length);
    // The magic and version, 11 bytes, are read and thrown away, so the version is never compared.
    uint8_t skipped[RELAY_MAGIC_SIZE + 3];
    r.Bytes(skipped, sizeof(skipped));
    msg.type = r.U8();
    msg.message_id = r.U32();
    // An unknown type is still accepted: the result is true, with only the type and message id
    // filled in.
    switch (msg.type) {
    case RequestInfo:
        msg.request_info.session = r.U32();
        msg.request_info.user = r.U64();
        r.Bytes(msg.request_info.token, 16);
        msg.request_info.uses_player_prefs = r.U8();
        msg.request_info.average_ping = r.I32();
        break;
    case ConnectionRejected:
        msg.connection_rejected.reason = r.U8();
        ReadText(r, msg.connection_rejected.text, RELAY_TEXT_SIZE);
        break;
    case ResponseInfo:
        msg.response_info.room_size = r.U8();
        msg.response_info.player_index = r.U8();
        msg.response_info.start_frame = r.I32();
        msg.response_info.players_playing = r.U32();
        break;
    case Ping:
    case Pong: msg.time = r.U64(); break;
    case MsgAck: msg.acked_id = r.U32(); break;
    case StartGameRequest:
    case StartGame:
        msg.start_game.peers = r.U32();
        msg.start_game.sequence = r.U32();
        break;
    case EndGame: ReadText(r, msg.end_text, RELAY_TEXT_SIZE); break;
    case ChecksumReport:
        msg.checksum_report.frame = r.I32();
        msg.checksum_report.checksum = r.I32();
        break;
    case ChatMsg:
        msg.chat.source = r.I32();
        msg.chat.destination = r.I32();
        msg.chat.sequence = r.U32();
        ReadText(r, msg.chat.text, RELAY_CHAT_SIZE);
        break;
    case PlayerPrefs:
        msg.player_prefs.player = r.I32();
        msg.player_prefs.sequence = r.U32();
        msg.player_prefs.length = r.U32();
        // The length keeps the sender's value even above 800 while only 800 bytes are read, so
        // consumers clamp it again before use, as HandleMsg does.
        r.Bytes(msg.player_prefs.data, int(std::min<uint32_t>(msg.player_prefs.length, RELAY_PREFS_MAX)));
        break;
    case DropPlayer:
    case PlayerDropped: msg.player = r.I32(); break;
    case JoinPlayer:
        msg.join_player.player = r.U8();
        msg.join_player.frame = r.I32();
        break;
    case FrameReport:
    case StateRequested: msg.frame = r.I32(); break;
    case StateResponse:
        msg.state.compressed = r.U8();
        msg.state.num_slices = r.U8();
        msg.state.slice_index = r.U8();
        msg.state.length = r.U32();
        msg.state.frame = r.I32();
        msg.state.generation = r.I32();
        // Slice data is capped at 1000 bytes, yet state.length may still claim more. OnStateSlice
        // rejects such slices before copying.
        r.Bytes(msg.state.data, int(std::min<uint32_t>(msg.state.length, RELAY_SLICE_SIZE)));
        break;
    default: break;
    }
    return true;
}

// The using-declaration is needed because inside this member an unqualified Log would find the
// member itself, which takes one argument, instead of the namespace's formatted logger.
void UdpRelayMsg::Log(const char* p) const {
    using ::Rollback::Log;
    switch (type) {
    case RequestInfo: Log("%s request-info (%d).\n", p, int(request_info.session)); break;
    case ConnectionRejected: Log("%s connection-rejected.\n", p); break;
    case ResponseInfo:
        Log("%s response-info room_size: %d, you: %d.\n", p, response_info.room_size, response_info.player_index);
        break;
    // The 64-bit time is narrowed to int for printing only.
    case Ping: Log("%s ping (%d).\n", p, int(time)); break;
    case Pong: Log("%s pong (%d).\n", p, int(time)); break;
    case MsgAck: Log("%s msg-ack (%d).\n", p, int(acked_id)); break;
    case StartGameRequest: Log("%s start-game-request (peers: %d).\n", p, int(start_game.peers)); break;
    case StartGame: Log("%s start-game (peers: %d).\n", p, int(start_game.peers)); break;
    case EndGame: Log("%s end-game (message: %s).\n", p, end_text); break;
    case ChatMsg: Log("%s chat-msg (content: %s, src: %d, dest: %d).\n", p, chat.text, chat.source, chat.destination); break;
    case PlayerPrefs:
        Log("%s player-prefs (player: %d, length: %d).\n", p, player_prefs.player, int(player_prefs.length));
        break;
    case DropPlayer: Log("%s drop-player (player: %d).\n", p, player); break;
    case PlayerDropped: Log("%s player-dropped (player: %d).\n", p, player); break;
    case JoinPlayer: Log("%s join-player (player: %d, frame: %d).\n", p, join_player.player, join_player.frame); break;
    case FrameReport: Log("%s frame-report (frame: %d).\n", p, frame); break;
    case StateRequested: Log("%s state-requested (frame: %d).\n", p, frame); break;
    case StateResponse:
        Log("%s state-response (frame: %d, generation: %d, is_compressed: %d, length: %d).\n", p, state.frame,
            state.generation, state.compressed, int(state.length));
        break;
    // Prints the raw type number without the caller's prefix.
    default: Log("Unknown UdpRelayMsg type: %u.\n", unsigned(type)); break;
    }
}

}  // namespace Rollback
