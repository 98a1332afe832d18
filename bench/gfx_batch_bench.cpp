// 100 000 textured quads a frame through the vertex batch on a real (offscreen, software) GL
// context: the batch's CPU cost per quad and how many draw calls a frame takes.
#include <benchmark/benchmark.h>

#include "bench_gl.h"
#include "gfx/gl_api.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"

namespace {

using namespace benchgl;

constexpr int kQuads = 100000;

// One frame: every quad as sprite code writes it, 6 vertices of format 24, one texture.
void SubmitQuads(Texture* texture, float size)
{
    const float half = benchgl::kWindow * 0.5f;
    for (int q = 0; q < kQuads; ++q) {
        const float x = static_cast<float>(q % 200) - half, y = static_cast<float>((q / 200) % 200) - half;
        auto* v = static_cast<Vertex_PosColourUV*>(
            Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourUV, 6));
        const float x1 = x + size, y1 = y + size;
        v[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
        v[1] = {x1, y, 0, 0xFFFFFFFF, 1, 0};
        v[2] = {x1, y1, 0, 0xFFFFFFFF, 1, 1};
        v[3] = v[0];
        v[4] = v[2];
        v[5] = {x, y1, 0, 0xFFFFFFFF, 0, 1};
    }
}

void BM_BatchQuads(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const float size = static_cast<float>(state.range(0));
    Texture* texture = Graphics::CreateTexture(32, 32, 0, 0, eTextureFormat_A8R8G8B8);
    static uint32_t texels[32 * 32];
    for (uint32_t& t : texels) t = 0xFF80C0FF;
    Graphics::CopySurface(texture, 0, 32, 32, texels, sizeof texels, eTextureFormat_A8R8G8B8);
    const FrameTimes t = TimeFrames(state, [texture, size] { SubmitQuads(texture, size); });
    const double quads = static_cast<double>(state.iterations()) * kQuads;
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    state.counters["cpu_ns_per_quad"] = (t.frameSeconds - t.driverSeconds) * 1e9 / quads;
    state.counters["driver_draw_ns_per_quad"] = t.driverSeconds * 1e9 / quads;
    Graphics::FreeTexture(texture);
}

}  // namespace

BENCHMARK(BM_BatchQuads)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond);
