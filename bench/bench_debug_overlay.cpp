// The performance overlay's timing blocks (a Push and Pop pair: two clock reads, no allocation)
// and a whole overlay frame with the FPS and Log windows open, on the main thread.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_gl.h"
#include "debug/debug_overlay.h"
#include "debug/debug_windows.h"
#include "draw/graphics_perf.h"
#include "platform/console.h"

namespace {

void BM_GraphicsPerfPushPop(benchmark::State& state)
{
    GraphicsPerf::BeginFrame();
    int pairs = 0;
    for (auto _ : state) {
        GraphicsPerf::Push(0xFF00FF00u, "bench");
        GraphicsPerf::Pop();
        // Stay inside the frame's 1,024 blocks, so every pair is recorded, not dropped.
        if (++pairs == GraphicsPerf::kMaxBlocks - 8) {
            state.PauseTiming();
            GraphicsPerf::EndFrame();
            GraphicsPerf::BeginFrame();
            pairs = 0;
            state.ResumeTiming();
        }
    }
    GraphicsPerf::EndFrame();
}
BENCHMARK(BM_GraphicsPerfPushPop);

void BM_OverlayFrameFpsAndLog(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    DebugOverlay_InstallHooks();
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kDebugFlags;
    GraphicsPerf::Init();
    for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext)
        if (std::string(w->m_pName) == "Log" || std::string(w->m_pName) == "FPS") w->m_open = true;
    for (int i = 0; i < 200; ++i) dbg_csol->Output("a console line for the log window %d\n", i);
    for (auto _ : state) {
        const double before = benchgl::ThreadSeconds();
        GraphicsPerf::BeginFrame();
        for (int b = 0; b < 20; ++b) {
            GraphicsPerf::Push(0xFF0000FFu, "step");
            GraphicsPerf::Pop();
        }
        GraphicsPerf::EndFrame();
        state.SetIterationTime(benchgl::ThreadSeconds() - before);
    }
    GraphicsPerf::ms_DisplayFlags = 0;
}
BENCHMARK(BM_OverlayFrameFpsAndLog)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
