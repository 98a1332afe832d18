// The rollback library's own share of a frame: the Fletcher-32 of a saved state, and a worst-case
// rollback (load, re-simulated frames with their saves, one new frame) over a host whose state
// is a byte block of the size a room of managed instances makes (about 440 bytes an instance of
// 10 variables). The host's serialisation and game logic are not part of these figures; the
// runner's own save and load of a room of managed instances, and the same worst case over them
// (with a game step that moves every instance), are measured after them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/objt_image.h"
#include "instance/event.h"
#include "platform/random_generator.h"
#include "rollback/input_definition.h"
#include "rollback/save_state.h"
#include "rollback/sync.h"
#include "room/room.h"
#include "room/room_lifecycle.h"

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

// The oldest predicted remote input proves wrong every frame: the state is loaded, the frames
// since re-simulated with their saves, then one new frame. With 8 prediction frames the barrier
// keeps a steady rollback to 7 frames (8 only at the start); the rate counter gives the per-frame
// cost.
template <class Host> void RunWorstCase(benchmark::State& state, Host& host)
{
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
        remote(++remoteValue);
        sync.CheckSimulation();
        local();
        host.Step();
    }
    state.counters["resimulated_fps"] =
        benchmark::Counter(double(sync.TotalRollbackFrames()), benchmark::Counter::kIsRate);
}

void BM_RollbackWorstCase(benchmark::State& state)
{
    BlockHost host(size_t(state.range(0)) * kBytesPerInstance);
    RunWorstCase(state, host);
}
BENCHMARK(BM_RollbackWorstCase)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A room of n managed instances with 10 real variables each, the runner's own save state over it.
class ManagedRoom {
public:
    explicit ManagedRoom(int n)
    {
        vxdf::ObjectRecord object = insttest::Obj("oManaged");
        object.managed = true;
        m_image = std::make_unique<insttest::ObjtImage>(std::vector<std::optional<vxdf::ObjectRecord>>{object});
        Object_Init();
        Object_LoadChunk(m_image->Chunk(), m_image->ChunkSize(), m_image->Base(), m_image->Size(), m_image->Version());
        Run_Room = &m_room;
        New_Room = -1;
        ClearInputDefinition();
        MakeDefaultInputDefinition();
        InitInputBuffers(2);
        static const char* const names[10] = {"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"};
        for (int k = 0; k < n; ++k) {
            CInstance* i = m_room.AddInstance(float(k % 100) * 10, float(k / 100) * 10, 0);
            for (int v = 0; v < 10; ++v) i->Add(names[v], double(k * 10 + v));
            m_instances.push_back(i);
        }
    }
    ~ManagedRoom()
    {
        for (CInstance* i : m_instances) {
            m_room.DeleteInstance(i, true);
            delete i;
        }
        m_room.Clear();
        Run_Room = nullptr;
        ClearInputDefinition();
        ResetInputBuffers();
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
    }
    // One frame of game logic: every instance moves by the input and a random step.
    void Step(const uint8_t* input)
    {
        for (CInstance* i : m_instances) {
            i->i_x += float(input[0] & 3) + float(fVXRandom(1.0));
            RValue* v = i->FindValue("v0");
            v->val += 1;
        }
    }

    std::vector<CInstance*> m_instances;

private:
    CRoom m_room;
    std::unique_ptr<insttest::ObjtImage> m_image;
};

void BM_RollbackStateSave(benchmark::State& state)
{
    ManagedRoom room(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        unsigned char *buf = nullptr, *ids = nullptr;
        int size = 0, idsSize = 0;
        SaveGameState(buf, size, ids, idsSize);
        benchmark::DoNotOptimize(fletcher32_checksum(buf, size_t(size)));
        bytes = size_t(size);
        delete[] buf;
        delete[] ids;
    }
    state.counters["state_bytes"] = double(bytes);
}
BENCHMARK(BM_RollbackStateSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RollbackStateLoad(benchmark::State& state)
{
    ManagedRoom room(int(state.range(0)));
    unsigned char *buf = nullptr, *ids = nullptr;
    int size = 0, idsSize = 0;
    SaveGameState(buf, size, ids, idsSize);
    for (auto _ : state) benchmark::DoNotOptimize(LoadGameState(buf, size, ids, idsSize));
    delete[] buf;
    delete[] ids;
}
BENCHMARK(BM_RollbackStateLoad)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The library over the runner's real save states of the managed room.
class RoomHost : public BlockHost {
public:
    explicit RoomHost(ManagedRoom& room) : BlockHost(0), room(room) {}
    ManagedRoom& room;
    void save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extraSize) override
    {
        SaveGameState(buf, size, extra, extraSize);
    }
    void load_game_state(unsigned char* buf, int size, unsigned char* extra, int extraSize) override
    {
        LoadGameState(buf, size, extra, extraSize);
    }
    void advance_frame() override { Step(); }
    void Step()
    {
        unsigned char in[2];
        sync->SynchronizeInputs(in, 2);
        room.Step(in);
        sync->IncrementFrame();
    }
};

void BM_RollbackStateWorstCase(benchmark::State& state)
{
    ManagedRoom room(int(state.range(0)));
    RoomHost host(room);
    RunWorstCase(state, host);
}
BENCHMARK(BM_RollbackStateWorstCase)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
