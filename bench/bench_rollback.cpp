// The rollback library's own share of a frame: the Fletcher-32 of a saved state, and a worst-case
// rollback (load, re-simulated frames with their saves, one new frame) over a host whose state
// is a byte block of the size a room of managed instances makes (about 440 bytes an instance of
// 10 variables). The host's serialisation and game logic are not part of these figures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "rollback/sync.h"

using namespace Rollback;

namespace {

constexpr size_t kBytesPerInstance = 440;

class BlockHost : public SessionListener {
public:
    explicit BlockHost(size_t size) : state(size, 0x5a) {}
    std::vector<unsigned char> state;
    Sync* sync = nullptr;
    void save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extraSize) override
    {
        size = int(state.size());
        buf = allocate_buffer(unsigned(size));
        std::memcpy(buf, state.data(), state.size());
        extra = nullptr;
        extraSize = 0;
    }
    void load_game_state(unsigned char* buf, int size, unsigned char*, int) override { std::memcpy(state.data(), buf, size_t(size)); }
    void compress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override {}
    void decompress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override {}
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    unsigned char* allocate_buffer(unsigned size) override { return new unsigned char[size]; }
    void free_buffer(unsigned char* buf) override { delete[] buf; }
    void advance_frame() override { Step(); }
    void on_event(const Event&) override {}
    bool is_ready_to_start() override { return true; }
    void Step()
    {
        unsigned char in[2];
        sync->SynchronizeInputs(in, 2);
        state[0] = static_cast<unsigned char>(state[0] + in[0] + in[1]);
        sync->IncrementFrame();
    }
};

void BM_RollbackChecksum(benchmark::State& state)
{
    std::vector<uint8_t> bytes(size_t(state.range(0)) * kBytesPerInstance);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131);
    for (auto _ : state) benchmark::DoNotOptimize(fletcher32_checksum(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RollbackChecksum)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RollbackWorstCase(benchmark::State& state)
{
    BlockHost host(size_t(state.range(0)) * kBytesPerInstance);
    ConnectStatus status[2] = {};
    Sync sync(status);
    host.sync = &sync;
    Sync::Config config;
    config.listener = &host;
    config.num_prediction_frames = 8;
    config.num_players = 2;
    config.input_size = 1;
    sync.Init(config);
    const std::vector<bool> active{true, true};
    int remoteFrame = 0;
    uint8_t remoteValue = 0;
    auto local = [&] {
        GameInput in;
        uint8_t v = 1;
        in.init(&v, 1);
        sync.AddLocalInput(0, in, active);
    };
    auto remote = [&](uint8_t v) {
        GameInput in;
        in.init(&v, 1);
        in.generation = 0;
        in.frame = remoteFrame++;
        sync.AddRemoteInput(1, in);
    };
    remote(0);
    for (int f = 0; f < 8; ++f) {
        local();
        host.Step();
    }
    for (auto _ : state) {
        // The oldest predicted remote input proves wrong. With 8 prediction frames the barrier keeps
        // a steady rollback to 7 frames (8 only at the start); the rate counter gives the per-frame
        // cost.
        remote(++remoteValue);
        sync.CheckSimulation();
        local();
        host.Step();
    }
    state.counters["resimulated_fps"] =
        benchmark::Counter(double(sync.TotalRollbackFrames()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RollbackWorstCase)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
