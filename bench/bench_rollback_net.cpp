// The peer endpoint's receive path: datagrams of compressed inputs (each carrying the last eight
// frames, as an unacknowledged window does) decoded, checked and turned into input events.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <vector>

#include "rollback/udp_protocol.h"

using namespace Rollback;

namespace {

// Each datagram carries eight consecutive frames, so consecutive datagrams overlap in seven of
// them, as a window of unacknowledged inputs resent every send does.
constexpr int kWindow = 8;
constexpr int kMessages = 4096;

// One encoded Input message per start frame from 0 to kMessages - 1, each frame's input
// delta-encoded against the frame before it within the same message.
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
            // Byte 0 changes every third frame, and the last byte's low bit flips on multiples of
            // five: frame 10 gives byte 0 = 3 and flips the last byte's low bit. input_size must
            // be between 1 and GAMEINPUT_BYTES.
            bits[0] = uint8_t(frame / 3);
            bits[input_size - 1] ^= uint8_t(frame % 5 == 0);
            input.init(bits, input_size);
            GameInputCompressor::EncodeGameInput(input, previous, writer);
            // Has to follow the encode, so the next frame is written as a change from this one.
            previous = input;
        }
        // Tells the decoder how many of the bits in the buffer are meaningful.
        msg.u.input.num_bits = uint16_t(writer.Offset());
        std::vector<uint8_t> bytes(UDP_MSG_MAX_SIZE);
        // The buffer is sized to the largest message, then shrunk to the length Encode returns.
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
        // A fresh endpoint each pass starts with no frames received; building it is kept out of
        // the timing.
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
            // Datagrams that fail to decode are skipped, but they still count toward the processed
            // messages.
            if (UdpMsg::Decode(d.data(), int(d.size()), msg)) endpoint.OnMsg(&msg, int(d.size()));
            while (endpoint.GetEvent(e)) benchmark::DoNotOptimize(e.input.bits[0]);
        }
        // Counts every datagram offered in the pass, whether or not it decoded.
        messages += kMessages;
    }
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_PeerEndpointDecodesInputMessages)->Arg(2)->Arg(10);

}  // namespace

// Two players through the Python relay on loopback with 80 ms simulated latency, 20 % reordering
// and 5 % of datagrams dropped by the relay: bytes per second each way and frames re-simulated
// per rollback. One run of 600 frames.
#include <algorithm>
#include <chrono>

#include "rollback/net_harness.h"

namespace {

void BM_TwoPlayersThroughRelayAt80ms(benchmark::State& state) {
    for (auto _ : state) {
        // Set before the relay and players are built, and removed once the measured run ends.
        setenv("rollback_network_delay", "80", 1);
        setenv("rollback_oop_percent", "20", 1);
        rollbacktest::Relay relay("--room-size 2 --drop 5");
        rollbacktest::NetPlayer a(relay.port()), b(relay.port());
        int rollbacks = 0, largest = 0, last_total = 0;
        size_t last_loads = 0;
        // Called during the run: new loads since the last call count as rollbacks, and the largest
        // average of new rollback frames per new load is kept; 2 new loads with 14 new frames give
        // 7.
        auto track = [&] {
            const int total = a.backend().Core().TotalRollbackFrames();
            const size_t loads = a.game.loads.size();
            if (loads > last_loads) {
                rollbacks += int(loads - last_loads);
                largest = std::max(largest, (total - last_total) / int(loads - last_loads));
            }
            last_total = total;
            last_loads = loads;
        };
        // First waits until player a is running, so connection setup stays out of the measured
        // rates.
        rollbacktest::RunUntil({&a, &b}, [&] { return a.running; }, 30);
        const auto start = std::chrono::steady_clock::now();
        // Baselines taken after startup, so the per-second rates cover only the run to frame 600.
        const uint32_t sent0 = a.backend().Transport().bytes_sent, received0 = a.backend().Transport().bytes_received;
        const int frame0 = a.Frame();
        rollbacktest::RunUntil({&a, &b}, [&] { return a.Frame() >= 600 && b.Frame() >= 600; }, 120, track);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        unsetenv("rollback_network_delay");
        unsetenv("rollback_oop_percent");
        state.counters["bytes_sent_per_s"] = double(a.backend().Transport().bytes_sent - sent0) / seconds;
        state.counters["bytes_received_per_s"] = double(a.backend().Transport().bytes_received - received0) / seconds;
        state.counters["frames_per_s"] = double(a.Frame() - frame0) / seconds;
        state.counters["rollbacks"] = rollbacks;
        state.counters["resimulated_per_rollback_mean"] =
            rollbacks ? double(a.backend().Core().TotalRollbackFrames()) / rollbacks : 0.0;
        state.counters["resimulated_per_rollback_max"] = largest;
    }
}
// One iteration timed by wall clock, since most of the run is spent waiting on the network.
BENCHMARK(BM_TwoPlayersThroughRelayAt80ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
