// One frame of a running game with 10 000 or 100 000 instances, of which some have a step event:
// the stages visit only the instances whose objects have the event, so the frame's cost per
// stepping instance stays the same when both counts grow tenfold.
#include <benchmark/benchmark.h>

#include "buffer/buffer_manager.h"
#include "datafile_writer.h"
#include "instance/event.h"
#include "objt_writer.h"
#include "room/room.h"
#include "room_writer.h"
#include "runner/data_load.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/compiled.h"
#include "script/globals.h"
#include "value/gc_thread.h"

namespace {

constexpr int kObjectStepping = 0;
constexpr int kObjectPlain = 1;
int64_t g_steps = 0;

void qsl_Object_oStep_Step_0(CInstance*, CInstance*)
{
    ++g_steps;
}

SCompiledFunction g_functions[] = {{"qsl_Object_oStep_Step_0", {.event = qsl_Object_oStep_Step_0}, nullptr}};
SLLVMVars g_vars;
std::vector<uint8_t> g_image;

}  // namespace

// The benchmark's game is this program's compiled code.
void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCodeEntries = 1;
    vars->pFunctions = g_functions;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

namespace {

// The game is loaded and its empty room started once for the whole run.
bool StartGameOnce()
{
    static const bool started = [] {
        InitLLVM(&g_vars);
        g_pLLVMVars = &g_vars;
        g_nVXCode = 1;
        g_ppVXStackTrace = g_vars.ppStackTraceTop;
        vxdf::Writer w;
        vxdf::Header header;
        header.roomOrder = {0};
        vxdf::WriteHeader(w, header);
        vxdf::WriteOptions(w, vxdf::Options());
        vxdf::WriteCode(w, {{"qsl_Object_oStep_Step_0"}});
        vxdf::ObjectRecord stepping;
        stepping.name = "oStep";
        stepping.events = {{EVENT_STEP, {{0, 0}}}};
        vxdf::ObjectRecord plain;
        plain.name = "oPlain";
        vxdf::WriteObjects(w, {stepping, plain});
        vxdf::WriteRooms(w, {vxdf::Room()});
        g_image = w.Finish();
        const auto length = static_cast<uint32_t>(g_image.size());
        if (!GetResolution(g_image.data(), length) || !LoadGameData(g_image.data(), length)) return false;
        Variable_Global_Init();
        if (!PrepareGame()) return false;
        Buffer_CreateMutexes();
        Run_Start();
        // Frames run back to back: the cost of the frame, not its pacing, is measured.
        g_bRoomSpeedSync = false;
        return Run_Room != nullptr;
    }();
    return started;
}

void BM_FrameWithSteppingInstances(benchmark::State& state)
{
    if (!StartGameOnce()) {
        state.SkipWithError("the game did not start");
        return;
    }
    const int stepping = static_cast<int>(state.range(0));
    const int instances = static_cast<int>(state.range(1));
    for (int i = 0; i < instances; ++i)
        Run_Room->AddInstance(static_cast<float>(i % 100), static_cast<float>(i / 100), i < stepping ? kObjectStepping : kObjectPlain);
    g_steps = 0;
    for (auto _ : state) MainLoop_Process();
    state.counters["steps/frame"] = static_cast<double>(g_steps) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The frame's time shared out over its stepping instances.
    state.counters["per_stepping"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * stepping, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Run_Room->ClearInstances();
    DoFullGC();
}
// Pairs of (stepping, instances): 1 % and all stepping at each size.
BENCHMARK(BM_FrameWithSteppingInstances)
    ->ArgNames({"stepping", "instances"})
    ->Args({100, 10000})
    ->Args({10000, 10000})
    ->Args({1000, 100000})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
