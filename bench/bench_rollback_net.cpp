// The peer endpoint's receive path: datagrams of compressed inputs (each carrying the last eight
// frames, as an unacknowledged window does) decoded, checked and turned into input events.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <vector>

#include "rollback/udp_protocol.h"

using namespace Rollback;

namespace {

constexpr int kWindow = 8;
constexpr int kMessages = 4096;

std::vector<std::vector<uint8_t>> MakeDatagrams(int input_size) {
    std::vector<std::vector<uint8_t>> datagrams;
    for (int start = 0; start < kMessages; ++start) {
        UdpMsg msg(UdpMsg::Input);
        msg.u.input.start_frame = uint32_t(start);
        msg.u.input.input_size = uint8_t(input_size);
        msg.u.input.ack_frame = -1;
        GameInput previous;
        previous.init(nullptr, input_size);
        BitVectorWriter writer(msg.u.input.bits, UDP_MSG_MAX_INPUT_BITS);
        for (int frame = start; frame < start + kWindow; ++frame) {
            GameInput input;
            uint8_t bits[GAMEINPUT_BYTES] = {};
            bits[0] = uint8_t(frame / 3);
            bits[input_size - 1] ^= uint8_t(frame % 5 == 0);
            input.init(bits, input_size);
            GameInputCompressor::EncodeGameInput(input, previous, writer);
            previous = input;
        }
        msg.u.input.num_bits = uint16_t(writer.Offset());
        std::vector<uint8_t> bytes(UDP_MSG_MAX_SIZE);
        bytes.resize(size_t(msg.Encode(bytes.data(), int(bytes.size()))));
        datagrams.push_back(std::move(bytes));
    }
    return datagrams;
}

void BM_PeerEndpointDecodesInputMessages(benchmark::State& state) {
    const int input_size = int(state.range(0));
    const auto datagrams = MakeDatagrams(input_size);
    int64_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Poll poll;
        Udp udp;
        UdpProtocol endpoint;
        UdpMsg::connect_status status[UDP_MSG_MAX_PLAYERS] = {};
        int first_valid[UDP_MSG_MAX_PLAYERS] = {};
        endpoint.Init(&udp, poll, 0, inet_addr("127.0.0.1"), 7000, status, first_valid, 0);
        endpoint.SetExpectedInputSize(input_size);
        state.ResumeTiming();
        UdpProtocol::Event e;
        for (const auto& d : datagrams) {
            UdpMsg msg;
            if (UdpMsg::Decode(d.data(), int(d.size()), msg)) endpoint.OnMsg(&msg, int(d.size()));
            while (endpoint.GetEvent(e)) benchmark::DoNotOptimize(e.input.bits[0]);
        }
        messages += kMessages;
    }
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_PeerEndpointDecodesInputMessages)->Arg(2)->Arg(10);

}  // namespace
