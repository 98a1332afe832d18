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
    g_realDrawArrays = gl.DrawArrays;
    gl.DrawArrays = &TimedDrawArrays;
    DrawRectangles(outline);  // warm: the batch array has its size
    Graphics::Flush();
    gl.Finish();
    double frameSeconds = 0;
    g_driverSeconds = 0;
    int64_t draws = 0;
    for (auto _ : state) {
        const int batchesBefore = g_numVertexBatches;
        const double start = ThreadSeconds();
        DrawRectangles(outline);
        Graphics::Flush();
        frameSeconds += ThreadSeconds() - start;
        draws += g_numVertexBatches - batchesBefore;
        gl.Finish();
    }
    const double rectangles = static_cast<double>(state.iterations()) * kRectangles;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["ns_per_rectangle"] = frameSeconds * 1e9 / rectangles;
    state.counters["cpu_ns_per_rectangle"] = (frameSeconds - g_driverSeconds) * 1e9 / rectangles;
    gl.DrawArrays = g_realDrawArrays;
}

}  // namespace

BENCHMARK(BM_DrawRectangle)->ArgName("outline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
