// 100 000 filled rectangles a frame through the routine that compiled games call for
// draw_rectangle: the CPU cost per rectangle and how many draw calls a frame takes (each filled
// rectangle is a triangle fan, which the batch cannot join).
#include <benchmark/benchmark.h>

#include "bench_gl.h"
#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "gfx/device_state.h"
#include "gfx/gl_api.h"
#include "gfx/vertex_batch.h"

namespace {

using namespace benchgl;

constexpr int kRectangles = 100000;

void DrawRectangles(bool outline)
{
    const float half = kWindow * 0.5f;
    for (int r = 0; r < kRectangles; ++r) {
        const float x = static_cast<float>(r % 200) - half, y = static_cast<float>((r / 200) % 200) - half;
        VXQSL_draw_rectangle(x, y, x + 4.0f, y + 4.0f, outline);
    }
}

void BM_DrawRectangle(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    _CreateBlankTexture();
    const bool outline = state.range(0) != 0;
    Draw_Color = 0xFFFFFFFFu;
    Draw_Alpha = 255;
    const FrameTimes t = TimeFrames(state, [outline] { DrawRectangles(outline); });
    const double rectangles = static_cast<double>(state.iterations()) * kRectangles;
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    state.counters["ns_per_rectangle"] = t.frameSeconds * 1e9 / rectangles;
    state.counters["cpu_ns_per_rectangle"] = (t.frameSeconds - t.driverSeconds) * 1e9 / rectangles;
}

}  // namespace

BENCHMARK(BM_DrawRectangle)->ArgName("outline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
