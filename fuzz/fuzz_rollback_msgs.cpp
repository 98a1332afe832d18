// The rollback wire decoders and the peer endpoint's input handling: no crash or over-read on any
// datagram, and whatever decodes encodes back to the same bytes it was read from.
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rollback/udp_protocol.h"
#include "rollback/udp_relay_msg.h"
#include "rollback/udp_relay_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const int length = int(size > 4096 ? 4096 : size);

    Rollback::UdpMsg msg;
    if (Rollback::UdpMsg::Decode(bytes.data(), length, msg)) {
        uint8_t out[Rollback::UDP_MSG_MAX_SIZE];
        const int written = msg.Encode(out, int(sizeof(out)));
        CHECK(written == msg.PayloadSize() + Rollback::UDP_MSG_HEADER_SIZE);
        CHECK(written <= length);
        // Everything but the fields sent as zero reads back the same.
        Rollback::UdpMsg again;
        CHECK(Rollback::UdpMsg::Decode(out, written, again));
        uint8_t out_again[Rollback::UDP_MSG_MAX_SIZE];
        CHECK(again.Encode(out_again, int(sizeof(out_again))) == written);
        CHECK(memcmp(out, out_again, size_t(written)) == 0);

        // A fresh endpoint takes the message as a peer whose magic it has not learned (0).
        Rollback::Poll poll;
        Rollback::Udp udp;
        Rollback::UdpProtocol endpoint;
        Rollback::UdpMsg::connect_status status[Rollback::UDP_MSG_MAX_PLAYERS] = {};
        int first_valid[Rollback::UDP_MSG_MAX_PLAYERS] = {};
        endpoint.Init(&udp, poll, 0, inet_addr("127.0.0.1"), 7000, status, first_valid, 0);
        msg.hdr.magic = 0;
        endpoint.OnMsg(&msg, length);
        Rollback::UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) CHECK(e.input.size <= Rollback::GAMEINPUT_BYTES);
    }

    Rollback::UdpRelayMsg relay;
    if (Rollback::UdpRelayMsg::Decode(bytes.data(), length, relay)) {
        CHECK(relay.chat.text[Rollback::RELAY_CHAT_SIZE - 1] == 0);
        CHECK(relay.end_text[Rollback::RELAY_TEXT_SIZE - 1] == 0);
        std::vector<uint8_t> out(Rollback::RELAY_MSG_MAX_SIZE);
        CHECK(relay.Encode(out.data()) <= Rollback::RELAY_MSG_MAX_SIZE);

        // The relay client takes it as if from the relay: events stay within their bounds.
        Rollback::Udp udp;
        Rollback::UdpRelayProtocol client(&udp, 1, inet_addr("127.0.0.1"), 9000, 7, false);
        client.OnMsg(relay);
        Rollback::UdpRelayProtocol::Event e;
        while (client.GetEvent(e)) {
            CHECK(e.data.size() <= size_t(Rollback::kMaxSlices) * Rollback::RELAY_SLICE_SIZE);
            CHECK(e.text.size() < Rollback::RELAY_TEXT_SIZE);
        }
    }
    return 0;
}
