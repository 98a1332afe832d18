// The peer protocol's wire message: layout byte for byte, checked against an independent Python
// codec, and refusal of every datagram too short or out of range for its type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rollback/udp_msg.h"
#include "wire_codec.h"

using namespace Rollback;

namespace {

// Encodes every peer message type and checks the bytes: fixed sizes, a little-endian header,
// packed ack words, and agreement with a Python codec from the wire_codec helper. Samples builds
// one message per type through Header, which fills the same header fields each time, plus two
// Input messages, one carrying 19 bits and one empty. Fields prints a message in the codec's field
// order so both sides compare as text. Encoded trims the encode buffer to the length Encode
// returns. The last test cuts and damages these encodings to check what Decode refuses.
UdpMsg Header(UdpMsg::MsgType type, uint16_t seq) {
    UdpMsg msg(type);
    msg.hdr.relay_session = 0xA1B2C3D4u;
    msg.hdr.queue = 2;
    msg.hdr.magic = 0xBEEF;
    msg.hdr.sequence_number = seq;
    return msg;
}

std::vector<UdpMsg> Samples() {
    std::vector<UdpMsg> all;
    auto request = Header(UdpMsg::SyncRequest, 0);
    request.u.sync_request.random_request = 0xDEADBEEFu;
    all.push_back(request);
    auto reply = Header(UdpMsg::SyncReply, 1);
    reply.u.sync_reply.random_reply = 12345;
    all.push_back(reply);
    auto report = Header(UdpMsg::QualityReport, 2);
    report.u.quality_report.frame_rate = -3;
    report.u.quality_report.frame_delay = 7;
    report.u.quality_report.ping = 99999;
    all.push_back(report);
    // 65535 is the largest sequence number a uint16_t holds.
    auto quality = Header(UdpMsg::QualityReply, 65535);
    quality.u.quality_reply.pong = 4242;
    all.push_back(quality);
    all.push_back(Header(UdpMsg::KeepAlive, 3));
    auto ack = Header(UdpMsg::InputAck, 4);
    ack.u.input_ack.ack_generation = 5;
    // -1 exercises the ack frame's 31-bit packing.
    ack.u.input_ack.ack_frame = -1;
    all.push_back(ack);
    auto input = Header(UdpMsg::Input, 5);
    auto& in = input.u.input;
    for (int p = 0; p < UDP_MSG_MAX_PLAYERS; ++p) {
        in.peer_connect_status[p].disconnected = p == 1;
        in.peer_connect_status[p].generation = uint32_t(p * 3);
        // Player 3's last frame of -1 tests a negative frame in the status.
        in.peer_connect_status[p].last_frame = p == 3 ? -1 : 100 + p;
    }
    in.generation = 3;
    in.start_frame = 77;
    in.ack_generation = 2;
    in.disconnect_requested = 1;
    in.ack_frame = 1000000;
    // 19 bits fill three bytes, (19 + 7) / 8 = 3, so bits[0] to bits[2] are set.
    in.num_bits = 19;
    in.input_size = 4;
    in.bits[0] = 0xA5;
    in.bits[1] = 0x3C;
    in.bits[2] = 0x05;
    all.push_back(input);
    auto empty_input = Header(UdpMsg::Input, 6);
    // An empty input with a negative generation and ack frame encodes to the header and fixed part
    // only.
    empty_input.u.input.ack_frame = -1;
    empty_input.u.input.generation = -1;
    all.push_back(empty_input);
    return all;
}

// The fields in the order the Python codec prints them.
std::string Fields(const UdpMsg& m) {
    std::string s = std::to_string(m.hdr.relay_session) + " " + std::to_string(m.hdr.queue) + " " +
                    std::to_string(m.hdr.magic) + " " + std::to_string(m.hdr.sequence_number) + " " +
                    std::to_string(m.hdr.type);
    auto add = [&s](long long v) { s += " " + std::to_string(v); };
    switch (m.hdr.type) {
    case UdpMsg::SyncRequest: add(m.u.sync_request.random_request); break;
    case UdpMsg::SyncReply: add(m.u.sync_reply.random_reply); break;
    case UdpMsg::QualityReport:
        add(m.u.quality_report.frame_rate);
        add(m.u.quality_report.frame_delay);
        add(m.u.quality_report.ping);
        break;
    case UdpMsg::QualityReply: add(m.u.quality_reply.pong); break;
    case UdpMsg::InputAck:
        add(m.u.input_ack.ack_generation);
        add(m.u.input_ack.ack_frame);
        break;
    case UdpMsg::Input: {
        const auto& in = m.u.input;
        for (const auto& status : in.peer_connect_status) {
            add(status.disconnected);
            add(status.generation);
            add(status.last_frame);
        }
        add(in.generation);
        add(in.start_frame);
        add(in.ack_generation);
        add(in.disconnect_requested);
        add(in.ack_frame);
        add(in.num_bits);
        add(in.input_size);
        // Prints only the bytes the bits fill.
        s += " " + rollbacktest::Hex(in.bits, (in.num_bits + 7) / 8);
        break;
    }
    default: break;
    }
    return s;
}

std::vector<uint8_t> Encoded(const UdpMsg& msg) {
    std::vector<uint8_t> bytes(UDP_MSG_MAX_SIZE);
    // Encode returns the count of bytes written, or 0 when the buffer is too small.
    bytes.resize(size_t(msg.Encode(bytes.data(), int(bytes.size()))));
    return bytes;
}

TEST(RollbackUdpMsg, LayoutSizesAndHeaderBytes)
{
    const auto samples = Samples();
    // Input messages take 12 header bytes and 51 fixed bytes plus their bit bytes: 3 for 19 bits,
    // none for the empty input.
    const int expected_sizes[] = {19, 16, 18, 16, 12, 20, 12 + 51 + 3, 12 + 51};
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto bytes = Encoded(samples[i]);
        SCOPED_TRACE(i);
        ASSERT_EQ(int(bytes.size()), expected_sizes[i]);
        EXPECT_EQ(int(bytes.size()), samples[i].PayloadSize() + UDP_MSG_HEADER_SIZE);
        // Bytes 0 to 6 are the relay session little-endian, the queue, then the magic
        // little-endian; bytes 7 and 8 differ per sample and are not checked.
        const uint8_t header[] = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0xEF, 0xBE};
        EXPECT_EQ(memcmp(bytes.data(), header, sizeof(header)), 0);
        EXPECT_EQ(bytes[9], samples[i].hdr.type);
        EXPECT_EQ(bytes[10], 1);
        EXPECT_EQ(bytes[11], 0);
    }
    // The input ack word holds the frame in its low 31 bits; -1 travels as 0x7FFFFFFF.
    const auto ack = Encoded(samples[5]);
    // Bytes 16 to 19 hold the ack word in little-endian order.
    EXPECT_EQ(rollbacktest::Hex(ack.data() + 16, 4), "ffffff7f");
    // The input's ack word: bit 0 the disconnect request, the frame above it.
    const auto input = Encoded(samples[6]);
    uint32_t word = 0;
    // The input's ack word sits at offset 56.
    memcpy(&word, input.data() + 56, 4);
    EXPECT_EQ(word, (1000000u << 1) | 1u);
    std::vector<uint8_t> too_small(10);
    EXPECT_EQ(samples[0].Encode(too_small.data(), 10), 0);
}

TEST(RollbackUdpMsg, AgreesWithAnIndependentCodec)
{
    // Python decodes our bytes to our fields and encodes those fields to our bytes; we decode
    // our bytes to the same fields.
    std::vector<std::string> encoded, fields;
    for (const auto& msg : Samples()) {
        const auto bytes = Encoded(msg);
        encoded.push_back(rollbacktest::Hex(bytes.data(), int(bytes.size())));
        fields.push_back(Fields(msg));
        UdpMsg back;
        ASSERT_TRUE(UdpMsg::Decode(bytes.data(), int(bytes.size()), back));
        EXPECT_EQ(Fields(back), fields.back());
    }
    rollbacktest::ExpectPythonAgrees("peer", encoded, fields);
}

TEST(RollbackUdpMsg, RefusesShortAndOutOfRangeDatagrams)
{
    for (const auto& msg : Samples()) {
        auto bytes = Encoded(msg);
        UdpMsg out;
        // Every length short of the full encoding, zero included, is refused.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(UdpMsg::Decode(bytes.data(), int(cut), out)) << int(msg.hdr.type) << " cut " << cut;
        // Trailing bytes beyond the type's size are ignored.
        bytes.push_back(0xFF);
        EXPECT_TRUE(UdpMsg::Decode(bytes.data(), int(bytes.size()), out));
    }
    const auto input = Encoded(Samples()[6]);
    struct Damage {
        const char* what;
        int offset;
        std::vector<uint8_t> bytes;
    };
    // Offsets in the encoded input: 9 is the type, 60 the 16-bit bit count, 62 the input size. The
    // last case asks for 40 bits, five bytes, where the datagram carries three.
    const Damage cases[] = {
        {"type 0", 9, {0}},
        {"type 8", 9, {8}},
        {"type 255", 9, {255}},
        {"4096 bits", 60, {0x00, 0x10}},
        {"65535 bits", 60, {0xFF, 0xFF}},
        {"input size 31", 62, {31}},
        {"bits without an input size", 62, {0}},
        {"more bits than the datagram holds", 60, {40, 0}},
    };
    for (const auto& c : cases) {
        auto bytes = input;
        memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
        UdpMsg out;
        EXPECT_FALSE(UdpMsg::Decode(bytes.data(), int(bytes.size()), out)) << c.what;
    }
    UdpMsg out;
    // A null buffer of length zero is refused.
    EXPECT_FALSE(UdpMsg::Decode(nullptr, 0, out));
}

}  // namespace
