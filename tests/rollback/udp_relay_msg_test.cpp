// The relay protocol's wire message: layout byte for byte, checked against an independent Python
// codec; truncated datagrams read as far as they go; texts and lengths kept within their bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rollback/udp_relay_msg.h"
#include "wire_codec.h"

using namespace Rollback;
using rollbacktest::Hex;

namespace {

// Sets only the type and id; every other field keeps the default of a fresh UdpRelayMsg.
UdpRelayMsg Make(UdpRelayMsg::MsgType type, uint32_t id) {
    UdpRelayMsg msg;
    msg.type = type;
    msg.message_id = id;
    return msg;
}

// One message of each known type, plus an unknown type 42, in the order of expected_sizes below.
// Values sit at edges: a time near the top of uint32, negative player, frame and checksum values,
// and a full-length state slice.
std::vector<UdpRelayMsg> Samples() {
    std::vector<UdpRelayMsg> all;
    auto info = Make(UdpRelayMsg::RequestInfo, 0);
    info.request_info.session = 0xCAFEBABEu;
    info.request_info.user = 0x0102030405060708ull;
    for (int i = 0; i < 16; ++i) info.request_info.token[i] = uint8_t(0xF0 + i);
    info.request_info.uses_player_prefs = 1;
    info.request_info.average_ping = 37;
    all.push_back(info);
    auto rejected = Make(UdpRelayMsg::ConnectionRejected, 1);
    rejected.connection_rejected.reason = 6;
    strcpy(rejected.connection_rejected.text, "too slow");
    all.push_back(rejected);
    auto response = Make(UdpRelayMsg::ResponseInfo, 2);
    // The fields in Fields' order: room_size 3, player_index 1, start_frame -1, players_playing 5.
    response.response_info = {3, 1, -1, 0x5};
    all.push_back(response);
    auto ping = Make(UdpRelayMsg::Ping, 3);
    ping.time = 0xFFFFFFF0u;
    all.push_back(ping);
    auto pong = Make(UdpRelayMsg::Pong, 4);
    pong.time = 123;
    all.push_back(pong);
    auto ack = Make(UdpRelayMsg::MsgAck, 5);
    ack.acked_id = 77;
    all.push_back(ack);
    auto request = Make(UdpRelayMsg::StartGameRequest, 6);
    request.start_game = {0x3, 2};
    all.push_back(request);
    auto start = Make(UdpRelayMsg::StartGame, 7);
    start.start_game = {0x7, 9};
    all.push_back(start);
    auto end = Make(UdpRelayMsg::EndGame, 8);
    strcpy(end.end_text, "bye");
    all.push_back(end);
    auto checksum = Make(UdpRelayMsg::ChecksumReport, 9);
    checksum.checksum_report = {120, -559038737};
    all.push_back(checksum);
    auto chat = Make(UdpRelayMsg::ChatMsg, 10);
    chat.chat.source = -1;
    chat.chat.destination = 2;
    chat.chat.sequence = 4;
    strcpy(chat.chat.text, "hello");
    all.push_back(chat);
    auto prefs = Make(UdpRelayMsg::PlayerPrefs, 11);
    prefs.player_prefs.player = -1;
    prefs.player_prefs.sequence = 1;
    prefs.player_prefs.length = 5;
    memcpy(prefs.player_prefs.data, "\x01\x02\x03\x04\x05", 5);
    all.push_back(prefs);
    auto drop = Make(UdpRelayMsg::DropPlayer, 12);
    drop.player = 2;
    all.push_back(drop);
    auto dropped = Make(UdpRelayMsg::PlayerDropped, 13);
    dropped.player = 1;
    all.push_back(dropped);
    auto join = Make(UdpRelayMsg::JoinPlayer, 14);
    join.join_player = {2, 600};
    all.push_back(join);
    auto report = Make(UdpRelayMsg::FrameReport, 15);
    report.frame = 999;
    all.push_back(report);
    auto requested = Make(UdpRelayMsg::StateRequested, 16);
    requested.frame = -1;
    all.push_back(requested);
    auto state = Make(UdpRelayMsg::StateResponse, 17);
    state.state.compressed = 1;
    state.state.num_slices = 3;
    state.state.slice_index = 2;
    state.state.length = RELAY_SLICE_SIZE;
    state.state.frame = 300;
    state.state.generation = 2;
    for (int i = 0; i < RELAY_SLICE_SIZE; ++i) state.state.data[i] = uint8_t(i * 7);
    all.push_back(state);
    all.push_back(Make(UdpRelayMsg::MsgType(42), 18));  // unknown: header only
    return all;
}

// Renders type, id and the fields the type uses as one text line, the same form the Python codec
// is checked against. Texts are shown as their full fixed-size bytes, so anything after the
// terminator counts. Prefs and state data are shown only up to their stated length.
std::string Fields(const UdpRelayMsg& m) {
    std::string s = std::to_string(m.type) + " " + std::to_string(m.message_id);
    auto add = [&s](long long v) { s += " " + std::to_string(v); };
    auto bytes = [&s](const void* p, int n) { s += " " + Hex(static_cast<const uint8_t*>(p), n); };
    switch (m.type) {
    case UdpRelayMsg::RequestInfo:
        add(m.request_info.session);
        add((long long)m.request_info.user);
        bytes(m.request_info.token, 16);
        add(m.request_info.uses_player_prefs);
        add(m.request_info.average_ping);
        break;
    case UdpRelayMsg::ConnectionRejected:
        add(m.connection_rejected.reason);
        bytes(m.connection_rejected.text, RELAY_TEXT_SIZE);
        break;
    case UdpRelayMsg::ResponseInfo:
        add(m.response_info.room_size);
        add(m.response_info.player_index);
        add(m.response_info.start_frame);
        add(m.response_info.players_playing);
        break;
    case UdpRelayMsg::Ping:
    case UdpRelayMsg::Pong: add((long long)m.time); break;
    case UdpRelayMsg::MsgAck: add(m.acked_id); break;
    case UdpRelayMsg::StartGameRequest:
    case UdpRelayMsg::StartGame:
        add(m.start_game.peers);
        add(m.start_game.sequence);
        break;
    case UdpRelayMsg::EndGame: bytes(m.end_text, RELAY_TEXT_SIZE); break;
    case UdpRelayMsg::ChecksumReport:
        add(m.checksum_report.frame);
        add(m.checksum_report.checksum);
        break;
    case UdpRelayMsg::ChatMsg:
        add(m.chat.source);
        add(m.chat.destination);
        add(m.chat.sequence);
        bytes(m.chat.text, RELAY_CHAT_SIZE);
        break;
    case UdpRelayMsg::PlayerPrefs:
        add(m.player_prefs.player);
        add(m.player_prefs.sequence);
        add(m.player_prefs.length);
        bytes(m.player_prefs.data, int(m.player_prefs.length));
        break;
    case UdpRelayMsg::DropPlayer:
    case UdpRelayMsg::PlayerDropped: add(m.player); break;
    case UdpRelayMsg::JoinPlayer:
        add(m.join_player.player);
        add(m.join_player.frame);
        break;
    case UdpRelayMsg::FrameReport:
    case UdpRelayMsg::StateRequested: add(m.frame); break;
    case UdpRelayMsg::StateResponse:
        add(m.state.compressed);
        add(m.state.num_slices);
        add(m.state.slice_index);
        add(m.state.length);
        add(m.state.frame);
        add(m.state.generation);
        bytes(m.state.data, int(m.state.length));
        break;
    default: break;
    }
    return s;
}

// Encodes into a buffer of the largest message size, then shrinks it to the length Encode returns.
std::vector<uint8_t> Encoded(const UdpRelayMsg& msg) {
    std::vector<uint8_t> bytes(RELAY_MSG_MAX_SIZE);
    bytes.resize(size_t(msg.Encode(bytes.data())));
    return bytes;
}

TEST(RollbackUdpRelayMsg, LayoutSizesAndHeaderBytes)
{
    // Every message begins with the same 16-byte header, which the unknown type 42 shows on its
    // own.
    const int expected_sizes[] = {49, 273, 26, 24, 24, 20, 24, 24, 272, 24, 156, 33, 20, 20, 21, 20, 20, 1031, 16};
    const auto samples = Samples();
    ASSERT_EQ(samples.size(), std::size(expected_sizes));
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto bytes = Encoded(samples[i]);
        EXPECT_EQ(int(bytes.size()), expected_sizes[i]);
        // The header is an 8-byte tag, then the bytes 1, 8 and 0, the type at byte 11 and the id
        // from byte 12. The ids here all fit in byte 12, so bytes 13 to 15 stay zero.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "nblrelay");
        EXPECT_EQ(bytes[8], 1);
        EXPECT_EQ(bytes[9], 8);
        EXPECT_EQ(bytes[10], 0);
        EXPECT_EQ(bytes[11], samples[i].type);
        EXPECT_EQ(bytes[12], samples[i].message_id);
        EXPECT_EQ(bytes[13] | bytes[14] | bytes[15], 0);
    }
    // A small buffer drops the field that does not fit and everything after it.
    uint8_t small[30] = {};
    // 16 header bytes, 4 for session and 8 for user make 28. The 16-byte token would need 44, so
    // it is left out.
    EXPECT_EQ(samples[0].Encode(small, 30), 28);  // header, session, user; not the token
}

TEST(RollbackUdpRelayMsg, AgreesWithAnIndependentCodec)
{
    // Python decodes our bytes to our fields and encodes those fields to our bytes; we decode
    // our bytes to the same fields.
    std::vector<std::string> encoded, fields;
    for (const auto& msg : Samples()) {
        const auto bytes = Encoded(msg);
        encoded.push_back(rollbacktest::Hex(bytes.data(), int(bytes.size())));
        fields.push_back(Fields(msg));
        UdpRelayMsg back;
        // A round trip through our own decoder must give back exactly the same field line.
        ASSERT_TRUE(UdpRelayMsg::Decode(bytes.data(), int(bytes.size()), back));
        EXPECT_EQ(Fields(back), fields.back());
    }
    rollbacktest::ExpectPythonAgrees("relay", encoded, fields);
}

TEST(RollbackUdpRelayMsg, TruncatedAndOversizedFieldsStayInBounds)
{
    UdpRelayMsg out;
    // Sample 2 is the ResponseInfo message, 26 bytes long.
    const auto response = Encoded(Samples()[2]);
    // Seven bytes cannot hold the 8-byte tag, so decoding fails; a changed tag byte fails too.
    EXPECT_FALSE(UdpRelayMsg::Decode(response.data(), 7, out));
    auto wrong = response;
    wrong[0] = 'N';
    EXPECT_FALSE(UdpRelayMsg::Decode(wrong.data(), int(wrong.size()), out));
    // Every cut from 8 bytes on reads; what the bytes do not reach is zero.
    for (size_t cut = 8; cut <= response.size(); ++cut)
        EXPECT_TRUE(UdpRelayMsg::Decode(response.data(), int(cut), out)) << cut;
    // One body byte is enough for room_size to read 3; the fields it does not reach read 0.
    ASSERT_TRUE(UdpRelayMsg::Decode(response.data(), 17, out));
    EXPECT_EQ(out.type, UdpRelayMsg::ResponseInfo);
    EXPECT_EQ(out.response_info.room_size, 3);
    EXPECT_EQ(out.response_info.player_index, 0);
    EXPECT_EQ(out.response_info.start_frame, 0);
    // With the tag alone, even the type is unread and comes out 0.
    ASSERT_TRUE(UdpRelayMsg::Decode(response.data(), 8, out));
    EXPECT_EQ(out.type, 0);

    // A chat text without its terminator is cut within its 128 bytes.
    auto chat = Encoded(Samples()[10]);
    // The chat text starts at byte 28, after the header and 12 bytes of source, destination and
    // sequence. All 128 bytes are overwritten so no terminator remains.
    memset(chat.data() + 28, 'x', RELAY_CHAT_SIZE);
    ASSERT_TRUE(UdpRelayMsg::Decode(chat.data(), int(chat.size()), out));
    // The decoder keeps 127 characters and ends the text itself.
    EXPECT_EQ(strlen(out.chat.text), size_t(RELAY_CHAT_SIZE - 1));

    // Lengths past their limit take no more bytes than the limit and the datagram hold.
    auto prefs = Samples()[11];
    // A length of 5000 is past RELAY_PREFS_MAX, yet Encode writes only RELAY_PREFS_MAX data bytes
    // after the 28-byte head.
    prefs.player_prefs.length = 5000;
    memset(prefs.player_prefs.data, 0xAB, RELAY_PREFS_MAX);
    auto bytes = Encoded(prefs);
    EXPECT_EQ(int(bytes.size()), 28 + RELAY_PREFS_MAX);
    // Cut to 100 bytes, only 72 data bytes remain. data[71] is the last copied 0xAB, data[72]
    // stays zero, and the length is kept as read.
    bytes.resize(100);
    ASSERT_TRUE(UdpRelayMsg::Decode(bytes.data(), int(bytes.size()), out));
    EXPECT_EQ(out.player_prefs.length, 5000u);
    EXPECT_EQ(out.player_prefs.data[71], 0xAB);
    EXPECT_EQ(out.player_prefs.data[72], 0);
    auto slice = Encoded(Samples()[17]);
    const uint32_t huge = 70000;
    // Byte 19 is the state length, after the header and the compressed, num_slices and slice_index
    // bytes. The value is written in the machine's own byte order.
    memcpy(slice.data() + 19, &huge, 4);
    ASSERT_TRUE(UdpRelayMsg::Decode(slice.data(), int(slice.size()), out));
    EXPECT_EQ(out.state.length, huge);
    // Despite the 70000 length, only the slice bytes present are read, so the last one still holds
    // its encoded value.
    EXPECT_EQ(out.state.data[RELAY_SLICE_SIZE - 1], uint8_t((RELAY_SLICE_SIZE - 1) * 7));
}

}  // namespace
