// 64 image files of 512 x 512 pixels in 4 frames added with the background sprite adder while
// frames run: frames until every sprite is built, the main thread's time per frame (the adds in
// the first frame, then the load manager's step; mean and largest), and how many decodes and
// frame scans ran on the main thread (the target is none).
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "background_load.h"
#include "bench_gl.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "platform/job_manager.h"
#include "platform/save_paths.h"
#include "sprite/sprite.h"
#include "sprite/sprite_async.h"
#include "sprite/sprite_table.h"
#include "support/async_requests.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace {

constexpr int kFiles = 64;
constexpr int kSize = 512;

void Observe(const char* what)
{
    if (benchload::OnMainThread() && std::string(what) == "sprite scan") ++benchload::g_mainThreadWork;
}

struct Files : benchload::PatternFiles {
    Files() : PatternFiles("strip_", kFiles, kSize, 5, 11, 2, &Observe) {}
};

Files& TheFiles()
{
    static Files files;
    return files;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool AllBuilt()
{
    for (int i = 0; i < kFiles; ++i)
        if (Sprite_Data(i) == nullptr || Sprite_Data(i)->m_numb != 4) return false;
    return true;
}

void BM_SpriteAddExtWhileFramesRun(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TheFiles();
    double frames = 0, largest = 0, total = 0, idle = 0, adds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_pTexLoadMan->Reset();
        GR_Texture_Init();
        Sprite_Init();
        benchload::g_mainThreadWork = 0;
        const double i0 = Now();
        g_pTexLoadMan->Process();
        idle = std::max(idle, Now() - i0);
        state.ResumeTiming();
        const double a0 = Now();
        for (int f = 0; f < kFiles; ++f) Sprite_Add_Async(("strip_" + std::to_string(f) + ".png").c_str(), 4, 0, 0, true);
        adds = std::max(adds, Now() - a0);
        int n = 0;
        while (!AllBuilt() && n < 100000) {
            const double t0 = Now();
            g_pTexLoadMan->Process();
            const double spent = Now() - t0;
            largest = std::max(largest, spent);
            total += spent;
            ++n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));  // the rest of the frame
        }
        frames += n;
        state.PauseTiming();
        testsupport::FreeAsyncRequests();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / runs;
    state.counters["adds_ms"] = adds * 1e3;
    state.counters["largest_frame_ms"] = largest * 1e3;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames * 1e3 : 0;
    state.counters["idle_frame_ms"] = idle * 1e3;
    state.counters["main_thread_scans"] = benchload::g_mainThreadWork.load();
    g_pTexLoadMan->Reset();
    Sprite_Init();
    testsupport::FreeAsyncRequests();
}
BENCHMARK(BM_SpriteAddExtWhileFramesRun)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
