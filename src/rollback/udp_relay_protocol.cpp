/*
 * Runs the client side of the relay connection over a Udp socket it is given. OnLoopPoll first
 * delivers received messages whose simulated delay has passed, then sends whatever in _send_map is
 * due, then steps the handshake. The handshake sends pings one at a time, each waiting for its
 * pong, until HANDSHAKE_PINGS have gone out, then a room-info request, and once connected a ping
 * every PING_INTERVAL. Reliable messages stay in _send_map under their message id and go out again
 * on every walk until a MsgAck for that id erases them. Incoming messages other than ping, pong
 * and ack are acknowledged and turned into Events, with sequenced events released in order and
 * state slices assembled into one event.
 */
#include "rollback/udp_relay_protocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

namespace Rollback {

// Indexes the name table by event type, so the table must list the names in the enum's order up to
// kGameState. Anything outside 0 to kGameState gets the fixed fallback text.
const char* UdpRelayProtocol::Event::Name(int type) {
    static const char* const names[] = {"kConnected", "kConnectionRejected", "kGameFull", "kStartGame",
                                         "kEndGame", "kNotSupportedProtocolVersion", "kChatMsg", "kPlayerPrefs",
                                         "kHighLatency", "kDropPlayer", "kJoinPlayer", "kStateRequest", "kGameState"};
    return type >= 0 && type <= kGameState ? names[type] : "unknown event";
}

// The relay address is stored as given, so relay_ip must already be in network byte order, while
// the port is converted with htons. The clock defaults to the platform's millisecond time, and the
// stats window starts now.
UdpRelayProtocol::UdpRelayProtocol(Udp* udp, uint32_t session, uint32_t relay_ip, uint16_t relay_port, uint64_t user,
                                   bool uses_player_prefs)
    : _udp(udp), _session(session), _user(user), _uses_player_prefs(uses_player_prefs),
      _clock(&RollbackPlatform::GetCurrentTimeMS) {
    _relay.sin_family = AF_INET;
    _relay.sin_addr.s_addr = relay_ip;
    _relay.sin_port = htons(relay_port);
    _stats_start_time = Now();
}

// When the text does not parse, returns INVALID_PLAYER_TOKEN and leaves the stored token
// untouched. Otherwise it copies the whole token size into _token.
int UdpRelayProtocol::SetPlayerToken(const char* text) {
    const auto bytes = string_to_uuid_bytes(text);
    if (!bytes) return INVALID_PLAYER_TOKEN;
    memcpy(_token, bytes->data(), sizeof(_token));
    return 0;
}

// Picks a delay from two thirds of the configured latency up to just under four thirds of it. With
// _extra_latency 90, the random remainder 0 to 89 gives (90 + 0) * 2 / 3 = 60 up to (90 + 89) * 2
// / 3 = 119. Every caller checks that _extra_latency > 0 first, because a zero latency would
// divide by zero in the modulo.
uint32_t UdpRelayProtocol::Delay() {
    const uint32_t latency = uint32_t(_extra_latency);
    return (latency + _latency_random() % latency) * 2 / 3;
}

bool UdpRelayProtocol::OnLoopPoll() {
    if (!_udp) return true;
    // Entries leave in arrival order: the loop stops at the first one not yet due, so a later
    // message with a shorter delay waits behind it. The message is copied out before pop_front
    // destroys it.
    while (!_receive_queue.empty() && _receive_queue.front().send_time <= Now()) {
        const UdpRelayMsg msg = _receive_queue.front().msg;
        _receive_queue.pop_front();
        HandleMsg(msg);
    }
    // Runs on every poll, and that is what resends reliable messages still waiting for their ack.
    WalkSendMap();
    const uint32_t now = Now();
    switch (_state) {
    // A fresh handshake: both counters are reset, the first ping goes out and the state then waits
    // for its pong.
    case Start:
        _pings_sent = _pongs_received = 0;
        _state = Pinging;
        SendPing();
        _state = WaitingForPong;
        break;
    case Pinging:
        // Each pong returns the state here. After HANDSHAKE_PINGS pings the room-info request is
        // queued once, and WalkSendMap resends it until it is acknowledged.
        if (_pings_sent < HANDSHAKE_PINGS) {
            SendPing();
            _state = WaitingForPong;
        } else {
            SendRoomInfoRequest();
            _state = WaitingForRoomInfo;
        }
        break;
    case WaitingForPong:
        // If no pong comes within PONG_TIMEOUT, the handshake restarts from zero pings through
        // Start.
        if (_last_ping_time + PONG_TIMEOUT < now) _state = Start;
        break;
    // Nothing to do here: HandleMsg moves the state on when room info or a rejection arrives.
    case WaitingForRoomInfo: break;
    case Connected:
        // Keeps the link alive and the average ping fresh while connected.
        if (_last_ping_time + PING_INTERVAL < now) SendPing();
        break;
    }
    return true;
}

// Matches only datagrams from the relay's exact address and port, both compared in network byte
// order. Always false while no socket is set.
bool UdpRelayProtocol::HandlesMsg(const sockaddr_in& from) const {
    return _udp && from.sin_addr.s_addr == _relay.sin_addr.s_addr && from.sin_port == _relay.sin_port;
}

// Encodes into a stack buffer sized for the largest relay message. With no socket the encoded
// bytes are simply dropped.
void UdpRelayProtocol::SendNow(const UdpRelayMsg& msg) {
    uint8_t buffer[RELAY_MSG_MAX_SIZE];
    const int length = msg.Encode(buffer);
    if (_udp)
        _udp->SendTo(reinterpret_cast<const char*>(buffer), length, 0, reinterpret_cast<const sockaddr*>(&_relay),
                     sizeof(_relay));
}

// Counts a fixed 1032 bytes per message, not the encoded length. The id comes from a running
// counter and doubles as the send-map key, so a MsgAck carrying that id removes exactly this
// entry. With simulated latency the first send is postponed.
void UdpRelayProtocol::SendReliable(UdpRelayMsg& msg) {
    msg.Log("relay-send");
    ++_messages_sent;
    _bytes_sent += 1032;
    msg.message_id = _next_message_id++;
    const uint32_t when = _extra_latency > 0 ? Now() + Delay() : Now();
    _send_map[msg.message_id] = Pending{when, msg};
    WalkSendMap();
}

// Unreliable messages take keys with the top bit set, so _unreliable_key 5 becomes 0x80000005,
// which keeps them apart from reliable ids while those stay below 2^31. Here they are only pings,
// frame reports and acks, which are exactly the types WalkSendMap erases after one send.
void UdpRelayProtocol::SendUnreliable(UdpRelayMsg& msg) {
    if (msg.type == UdpRelayMsg::MsgAck) msg.Log("relay-send-msg-ack");
    msg.Log("relay-send-unreliable-msg");
    ++_messages_sent;
    _bytes_sent += 1032;
    if (_extra_latency > 0) {
        // Held like a reliable message so that it leaves late; removed after its one send.
        _send_map[0x80000000u | (_unreliable_key++ & 0x7FFFFFFFu)] = Pending{Now() + Delay(), msg};
        return;
    }
    SendNow(msg);
}

// Sends every entry whose time has come. Chats are throttled as a group: after the first chat,
// another goes out only once CHAT_INTERVAL has passed since the last one, and a held or resent
// chat keeps its place in the map.
void UdpRelayProtocol::WalkSendMap() {
    const uint32_t now = Now();
    for (auto it = _send_map.begin(); it != _send_map.end();) {
        Pending& pending = it->second;
        if (pending.send_time > now) {
            ++it;
            continue;
        }
        if (pending.msg.type == UdpRelayMsg::ChatMsg) {
            if (_chat_sent && now - _last_chat_time < CHAT_INTERVAL) {
                ++it;
                continue;
            }
            _chat_sent = true;
            _last_chat_time = now;
        }
        SendNow(pending.msg);
        const uint8_t type = pending.msg.type;
        // Only these types are dropped after sending. Everything else stays until its ack arrives,
        // so it is resent on each walk.
        if (type == UdpRelayMsg::Ping || type == UdpRelayMsg::Pong || type == UdpRelayMsg::MsgAck ||
            type == UdpRelayMsg::FrameReport)
            it = _send_map.erase(it);
        else
            ++it;
    }
}

// The echoed time is a 32-bit clock value in a 64-bit field, which is why a pong with the upper
// half set is rejected. _last_ping_time drives both the pong timeout and the keep-alive interval.
void UdpRelayProtocol::SendPing() {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::Ping;
    msg.time = Now();
    _last_ping_time = Now();
    ++_pings_sent;
    SendUnreliable(msg);
}

// Carries the average ping built from the handshake pongs, so it reflects the samples taken before
// this request.
void UdpRelayProtocol::SendRoomInfoRequest() {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::RequestInfo;
    msg.request_info.session = _session;
    msg.request_info.user = _user;
    memcpy(msg.request_info.token, _token, sizeof(_token));
    msg.request_info.uses_player_prefs = _uses_player_prefs;
    msg.request_info.average_ping = int32_t(_average_ping);
    SendReliable(msg);
}

void UdpRelayProtocol::SendStartGameRequest(uint32_t peers) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::StartGameRequest;
    msg.start_game.peers = peers;
    // Start-game requests draw from the same counter as player preferences. This matches Raise,
    // which orders start-game and preference events against one expected number.
    msg.start_game.sequence = _next_prefs_sequence++;
    SendReliable(msg);
}

void UdpRelayProtocol::SendChecksumReport(int frame, int checksum) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::ChecksumReport;
    msg.checksum_report.frame = frame;
    msg.checksum_report.checksum = checksum;
    SendReliable(msg);
}

void UdpRelayProtocol::SendPlayerDropped(int player) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::PlayerDropped;
    msg.player = player;
    SendReliable(msg);
}

void UdpRelayProtocol::SendFrameReport(int frame) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::FrameReport;
    msg.frame = frame;
    SendUnreliable(msg);
}

// Splits the state into length / 1000 slices, rounded up: 2500 bytes become 3 slices of 1000, 1000
// and 500. At most 255 slices are allowed, so the count fits its byte. A negative length returns
// false, and a zero length sends nothing but still returns true.
bool UdpRelayProtocol::SendGameState(int frame, int generation, const uint8_t* data, int length, bool compressed) {
    const int slices = (length + RELAY_SLICE_SIZE - 1) / RELAY_SLICE_SIZE;
    if (length < 0 || slices >= kMaxSlices) return false;
    for (int i = 0; i < slices; ++i) {
        UdpRelayMsg msg;
        msg.type = UdpRelayMsg::StateResponse;
        msg.state.compressed = compressed;
        msg.state.num_slices = uint8_t(slices);
        msg.state.slice_index = uint8_t(i);
        msg.state.length = uint32_t(std::min(RELAY_SLICE_SIZE, length - i * RELAY_SLICE_SIZE));
        msg.state.frame = frame;
        msg.state.generation = generation;
        memcpy(msg.state.data, data + i * RELAY_SLICE_SIZE, msg.state.length);
        SendReliable(msg);
    }
    return true;
}

void UdpRelayProtocol::SendChatMsg(const char* text, int destination) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::ChatMsg;
    msg.chat.source = -1;
    msg.chat.destination = destination;
    msg.chat.sequence = _next_chat_sequence++;
    // Copies at most 127 characters into the zeroed 128-byte field, so the last byte stays a
    // terminator. A null text sends an empty chat.
    strncpy(msg.chat.text, text ? text : "", RELAY_CHAT_SIZE - 1);
    SendReliable(msg);
}

void UdpRelayProtocol::SetPlayerPrefs(const uint8_t* data, int length) {
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::PlayerPrefs;
    msg.player_prefs.player = -1;
    msg.player_prefs.sequence = _next_prefs_sequence++;
    // Preferences longer than 800 bytes are cut to 800, and a negative length becomes 0. With null
    // data, the zeroed buffer is sent with that length.
    msg.player_prefs.length = uint32_t(std::clamp(length, 0, RELAY_PREFS_MAX));
    if (data) memcpy(msg.player_prefs.data, data, msg.player_prefs.length);
    SendReliable(msg);
}

// Logs on arrival. With simulated latency the message waits in _receive_queue for OnLoopPoll
// instead of being handled now.
void UdpRelayProtocol::OnMsg(const UdpRelayMsg& msg) {
    msg.Log("relay-recv");
    if (_extra_latency > 0) {
        _receive_queue.push_back(Pending{Now() + Delay(), msg});
        return;
    }
    HandleMsg(msg);
}

// Pings are ignored here, and acks remove the matching reliable entry. A pong adds a round-trip
// sample to a ring of PING_SAMPLES slots: the slot's old value is subtracted from the running sum
// before the new one replaces it, and the average divides by the slots filled so far. Samples 40
// and 60 give 100 / 2 = 50 when there are at least two slots. A pong advances the handshake only
// while the state is waiting for one.
void UdpRelayProtocol::HandleMsg(const UdpRelayMsg& msg) {
    switch (msg.type) {
    case UdpRelayMsg::Ping: return;
    case UdpRelayMsg::MsgAck: _send_map.erase(msg.acked_id); return;
    case UdpRelayMsg::Pong: {
        // A pong echoing a time we cannot have sent (the future, or the upper half set) is not a sample.
        const uint32_t elapsed = Now() - uint32_t(msg.time);
        if ((msg.time >> 32) != 0 || elapsed > MAX_ROUND_TRIP) return;
        const int sample = int(elapsed);
        const int slot = _samples_taken % PING_SAMPLES;
        _sample_sum += sample - _samples[slot];
        _samples[slot] = sample;
        ++_samples_taken;
        _average_ping = float(_sample_sum) / float(std::min(_samples_taken, PING_SAMPLES));
        if (_state == WaitingForPong) {
            ++_pongs_received;
            _state = Pinging;
        }
        return;
    }
    default: break;
    }
    // Every remaining message is acknowledged before any check, including unknown types and those
    // ignored below, so the relay stops resending them either way.
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.acked_id = msg.message_id;
    SendUnreliable(ack);
    Event e;
    switch (msg.type) {
    case UdpRelayMsg::ConnectionRejected:
        // A rejection counts only while waiting for room info, and it still moves the state to
        // Connected, so pings continue. Reason 4 carries its code and text, 6 maps to high
        // latency, 2, 3 and 5 map to a rejection, and any other value, 0 and 1 included, maps to a
        // full game.
        if (_state != WaitingForRoomInfo) return;
        _state = Connected;
        switch (msg.connection_rejected.reason) {
        case 4:
            e.type = Event::kNotSupportedProtocolVersion;
            e.reason = msg.connection_rejected.reason;
            e.text = msg.connection_rejected.text;
            break;
        case 6: e.type = Event::kHighLatency; break;
        case 2:
        case 3:
        case 5: e.type = Event::kConnectionRejected; break;
        default: e.type = Event::kGameFull; break;
        }
        break;
    case UdpRelayMsg::ResponseInfo:
        if (_state != WaitingForRoomInfo) return;
        // Room sizes 1 to 4 with a player index inside the room are accepted. Room size 2 with
        // index 2 is logged and dropped, which leaves the state in WaitingForRoomInfo.
        if (msg.response_info.room_size < 1 || msg.response_info.room_size > 4 ||
            msg.response_info.player_index >= msg.response_info.room_size) {
            Log("Ignoring room info with room size %d and player %d.\n", msg.response_info.room_size,
                msg.response_info.player_index);
            return;
        }
        _state = Connected;
        e.type = Event::kConnected;
        e.room_size = msg.response_info.room_size;
        e.player_index = msg.response_info.player_index;
        e.start_frame = msg.response_info.start_frame;
        e.players_playing = msg.response_info.players_playing;
        break;
    case UdpRelayMsg::StartGame:
        e.type = Event::kStartGame;
        e.peers = msg.start_game.peers;
        e.sequence = msg.start_game.sequence;
        break;
    case UdpRelayMsg::EndGame:
        e.type = Event::kEndGame;
        e.text = msg.end_text;
        break;
    case UdpRelayMsg::ChatMsg:
        e.type = Event::kChatMsg;
        e.source = msg.chat.source;
        e.destination = msg.chat.destination;
        e.sequence = msg.chat.sequence;
        e.text = msg.chat.text;
        break;
    case UdpRelayMsg::PlayerPrefs:
        e.type = Event::kPlayerPrefs;
        e.player = msg.player_prefs.player;
        e.sequence = msg.player_prefs.sequence;
        e.data.assign(msg.player_prefs.data,
                      msg.player_prefs.data + std::min<uint32_t>(msg.player_prefs.length, RELAY_PREFS_MAX));
        break;
    case UdpRelayMsg::DropPlayer:
        e.type = Event::kDropPlayer;
        e.player = msg.player;
        break;
    case UdpRelayMsg::JoinPlayer:
        e.type = Event::kJoinPlayer;
        e.player = msg.join_player.player;
        e.frame = msg.join_player.frame;
        break;
    case UdpRelayMsg::StateRequested:
        e.type = Event::kStateRequest;
        e.frame = msg.frame;
        break;
    // Slices bypass Raise here; OnStateSlice raises the single event once every slice is in.
    case UdpRelayMsg::StateResponse: OnStateSlice(msg); return;
    default: return;
    }
    Raise(std::move(e));
}

// Accepts one transfer per object: once _state_done is set, every later slice is ignored. The
// first valid slice, arriving while no frame or slice count is set, fixes both and sizes a zeroed
// buffer of count × 1000 bytes. Slices for another frame or count, out of range, already seen, or
// short but not last are dropped. With 3 slices and a 500-byte last slice, the length becomes 2 ×
// 1000 + 500 = 2500.
void UdpRelayProtocol::OnStateSlice(const UdpRelayMsg& msg) {
    const auto& s = msg.state;
    if (_state_done || s.num_slices == 0 || s.length > uint32_t(RELAY_SLICE_SIZE)) return;
    if (_state_frame < 0 && _state_slices == 0) {
        _state_frame = s.frame;
        _state_slices = s.num_slices;
        _slice_missing.assign(size_t(s.num_slices), true);
        _state_data.assign(size_t(s.num_slices) * RELAY_SLICE_SIZE, 0);
        _state_length = 0;
    }
    if (s.frame != _state_frame || s.num_slices != _state_slices || s.slice_index >= _state_slices) return;
    if (!_slice_missing[s.slice_index]) return;
    // Only the last slice may be short.
    if (s.slice_index + 1 < _state_slices && s.length != uint32_t(RELAY_SLICE_SIZE)) return;
    _slice_missing[s.slice_index] = false;
    ++_slices_received;
    memcpy(_state_data.data() + size_t(s.slice_index) * RELAY_SLICE_SIZE, s.data, s.length);
    if (s.slice_index + 1 == _state_slices) _state_length = (_state_slices - 1) * RELAY_SLICE_SIZE + int(s.length);
    if (_slices_received < _state_slices) return;
    Event e;
    e.type = Event::kGameState;
    e.compressed = s.compressed;
    e.frame = _state_frame;
    // The generation is taken from whichever slice completed the set.
    e.generation = s.generation;
    e.data.assign(_state_data.begin(), _state_data.begin() + _state_length);
    _state_done = true;
    Raise(std::move(e));
}

// Start-game, chat and preference events go through sequence ordering, and all other events are
// queued at once. The unsigned difference also drops stale numbers. With 10 expected, 9 wraps to
// 0xFFFFFFFF and is discarded, and 10 is released at once. After that, 12 is held until 11
// arrives, provided it lies within MAX_SEQUENCE_GAP.
void UdpRelayProtocol::Raise(Event e) {
    Log("%s (event: %s).\n", "relay-event", Event::Name(e.type));
    if (e.type == Event::kStartGame || e.type == Event::kChatMsg || e.type == Event::kPlayerPrefs) {
        // A sequence number far beyond the next expected one cannot be a gap that fills: not kept.
        const uint32_t expected = e.type == Event::kChatMsg ? _expected_chat : _expected_prefs;
        if (e.sequence - expected > MAX_SEQUENCE_GAP) return;
        _ordering.push_back(std::move(e));
        ReleaseOrdered();
        return;
    }
    _events.push_back(std::move(e));
}

// Scans until a full pass changes nothing, restarting after each erase because erasing invalidates
// the iterator. Chat keeps its own counter, while start-game and preference events share
// _expected_prefs. Entries already behind their counter are discarded, and releasing one lets a
// held successor go on the next pass.
void UdpRelayProtocol::ReleaseOrdered() {
    for (bool released = true; released;) {
        released = false;
        for (auto it = _ordering.begin(); it != _ordering.end(); ++it) {
            uint32_t& expected = it->type == Event::kChatMsg ? _expected_chat : _expected_prefs;
            if (it->sequence < expected) {
                _ordering.erase(it);
                released = true;
                break;
            }
            if (it->sequence == expected) {
                ++expected;
                _events.push_back(std::move(*it));
                _ordering.erase(it);
                released = true;
                break;
            }
        }
    }
}

// Hands out events first in, first out. Returns false and leaves e untouched when none is waiting.
bool UdpRelayProtocol::GetEvent(Event& e) {
    if (_events.empty()) return false;
    e = std::move(_events.front());
    _events.pop_front();
    return true;
}

// Ping and frames-behind are always -1 here. The queue length counts every held entry, including
// unreliable ones waiting out a simulated delay.
void UdpRelayProtocol::GetNetworkStats(NetworkStats& stats) const {
    stats.send_queue_len = int32_t(_send_map.size());
    stats.ping = -1;
    stats.local_frames_behind = -1;
    stats.kbps_sent = _kbps_sent;
}

}  // namespace Rollback
