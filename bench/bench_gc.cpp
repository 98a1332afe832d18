// Collector pause per frame for live heaps of 10 000 to 1 000 000 structs under steady churn,
// with the same heap and churn run in lua5.4 in the same benchmark for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <ctime>
#include <unistd.h>
#include <vector>
#include "platform/memory_manager.h"
#include "runner/run_state.h"
#include "platform/timing.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/slot_table.h"

namespace {

constexpr int kBlock = 1000;        // structs per block array
constexpr int kChurn = 1000;        // structs replaced per frame
constexpr int kWarmupFrames = 100;

const char* const kLuaScript = R"(
local N, C, F, W = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
local B = 1000
local blocks = {}
for b = 1, N // B do
  local t = {}
  for i = 1, B do t[i] = {v = i} end
  blocks[b] = t
end
local nb = #blocks
local seed = 12345
local function rnd(n)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed % n + 1
end
for f = 1, F + W do
  local t0 = os.clock()
  for c = 1, C do blocks[rnd(nb)][rnd(B)] = {v = c} end
  local t1 = os.clock()
  if f > W then io.write(string.format("%.9f\n", t1 - t0)) end
end
)";

struct Stats {
    double median = 0, p99 = 0, max = 0;
};

Stats Summarise(std::vector<double> v)
{
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

// Per-frame times of the same heap and churn in lua5.4, microseconds; empty when it cannot run.
std::vector<double> LuaFrames(int n, int frames)
{
    std::vector<double> out;
    char path[] = "/tmp/vxbench_gc_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return out;
    const std::string script(kLuaScript);
    const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    if (written) {
        const std::string cmd = "lua5.4 " + std::string(path) + " " + std::to_string(n) + " " +
                                std::to_string(kChurn) + " " + std::to_string(frames) + " " +
                                std::to_string(kWarmupFrames);
        if (FILE* p = popen(cmd.c_str(), "r")) {
            double seconds = 0;
            while (std::fscanf(p, "%lf", &seconds) == 1) out.push_back(seconds * 1e6);
            pclose(p);
        }
    }
    unlink(path);
    return out;
}

// CPU time of the process (the collector thread's included), microseconds: what lua's os.clock
// measures. On a shared machine the wall-clock worst frames include time spent descheduled, which
// this leaves out.
double ProcessCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// A loaded game's roots and a heap of n structs in blocks of kBlock under one root struct.
struct Heap {
    std::vector<RefDynamicArrayOfRValue*> blocks;
    int valueId = -1;
    std::mt19937 rng{12345};

    explicit Heap(int n)
    {
        // The runner's first step: the memory manager's pools serve every small block from here on.
        MemoryManager::Init();
        Run_Running = true;
        g_NewObjGCgen = 4;
        g_pGlobal = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        g_GCGens[4].AddRoot(g_pGlobal);
        g_pGCObjectContainer = new GCObjectContainer();
        g_pGlobal->Add("ObjectContainer", static_cast<VXObjectBase*>(g_pGCObjectContainer));
        g_NewObjGCgen = 0;
        valueId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "v");
        const int blocksId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "blocks");
        VXObjectBase* root = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        AddGlobalObject(root);
        RefDynamicArrayOfRValue* top = ARRAY_RefAlloc();
        Set(root, ObjectVarCell(root, blocksId), Array(top));
        Array_DecRef(top);
        for (int b = 0; b < n / kBlock; ++b) {
            RefDynamicArrayOfRValue* block = ARRAY_RefAlloc();
            Array_SetLength(block, kBlock);
            for (int i = 0; i < kBlock; ++i) Set(block, &block->m_Array[i], NewStruct(i));
            Array_SetLength(top, b + 1);
            Set(top, &top->m_Array[b], Array(block));
            Array_DecRef(block);
            blocks.push_back(block);
        }
        StartGCThread();
        // Settle the heap into the older generations, as a long-running game's would be.
        for (int i = 0; i < 3; ++i) DoFullGC();
    }

    ~Heap()
    {
        FreeAllObjects();
        DoFullGC();
        EndGCThread();
        ResetGC();
        VXObjectBase::FreeAll();
        Run_Running = false;
    }

    static RValue Array(RefDynamicArrayOfRValue* a)
    {
        RValue v;
        v.pArray = a;
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        return v;
    }

    static void Set(VXObjectBase* parent, RValue* cell, const RValue& v)
    {
        PushContextStack(parent);
        COPY_RValue(cell, &v);
        PopContextStack(1);
    }

    RValue NewStruct(int i) const
    {
        VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        RValue* cell = ObjectVarCell(s, valueId);
        cell->val = i;
        cell->kind = VALUE_REAL;
        RValue v;
        v.pObj = s;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }

    void Churn()
    {
        for (int c = 0; c < kChurn; ++c) {
            RefDynamicArrayOfRValue* block = blocks[rng() % blocks.size()];
            Set(block, &block->m_Array[rng() % kBlock], NewStruct(c));
        }
    }
};

void BM_GCPausePerFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.max_iterations);
    g_GameTimer.SetFrameRate(60);
    std::vector<double> pauses, whole, pausesCpu, wholeCpu;
    {
        Heap heap(n);
        for (int f = 0; f < kWarmupFrames; ++f) {
            heap.Churn();
            DoGenerationalGC(-1);
        }
        for (auto _ : state) {
            const double c0 = ProcessCpuMicros();
            const int64_t t0 = Timing_Time();
            heap.Churn();
            const int64_t t1 = Timing_Time();
            const double c1 = ProcessCpuMicros();
            DoGenerationalGC(-1);
            const int64_t t2 = Timing_Time();
            const double c2 = ProcessCpuMicros();
            pauses.push_back(static_cast<double>(t2 - t1));
            whole.push_back(static_cast<double>(t2 - t0));
            pausesCpu.push_back(c2 - c1);
            wholeCpu.push_back(c2 - c0);
        }
    }
    g_GameTimer.SetFrameRate(0);
    const auto report = [&state](const char* name, const Stats& s) {
        const std::string prefix(name);
        state.counters[prefix + "_median_us"] = s.median;
        state.counters[prefix + "_p99_us"] = s.p99;
        state.counters[prefix + "_max_us"] = s.max;
    };
    report("pause", Summarise(pauses));
    report("frame", Summarise(whole));
    report("pause_cpu", Summarise(pausesCpu));
    const Stats frameCpu = Summarise(wholeCpu);
    report("frame_cpu", frameCpu);
    const Stats lua = Summarise(LuaFrames(n, frames));
    report("lua_frame", lua);
    // Our frame (churn and collector step) over the interpreter's frame (churn with its
    // incremental collector running inside the allocations), both in CPU time as os.clock gives it.
    state.counters["frame_ratio_vs_lua"] = lua.median > 0 ? frameCpu.median / lua.median : 0.0;
    state.counters["worst_ratio_vs_lua"] = lua.max > 0 ? frameCpu.max / lua.max : 0.0;
}

BENCHMARK(BM_GCPausePerFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
