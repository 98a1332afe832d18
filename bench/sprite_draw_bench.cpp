// The runner's per-sprite draw path on its own: 24 000 instances a frame (or 1000, whose fields stay
// in the caches), each drawing its 4 x 4 sprite as the layer walk's default draw does (culling, the
// page quad, the batch), without the step or the events. draw_path_ns_per_sprite is the sprites'
// loop; runner_ns_per_sprite adds the batch's flush less the driver's glDrawArrays. simple 0 is the
// transformed form every fresh instance takes, 1 the untransformed one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_gl.h"
#include "draw/draw_color.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "instance/instance.h"
#include "sprite/sprite.h"

namespace {

using namespace benchgl;

constexpr int kSize = 4;
double g_drawSeconds = 0;

void BM_SpriteDrawPath(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint32_t> texels(kSize * kSize, 0xFF80C0FFu);
    const int texture = GR_Texture_Create_And_Fill(kSize, kSize, texels.data(), kSize * kSize * 4, 6);
    VXTPageEntry entry = {0, 0, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, static_cast<int16_t>(texture)};
    VXTPageEntry* frames[] = {&entry};
    CSprite sprite;
    sprite.m_numb = 1;
    sprite.m_width = sprite.m_height = kSize;
    sprite.m_ppTPE = frames;
    sprite.ComputeCullRadius();

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> at(0, kWindow - kSize);
    const int count = static_cast<int>(state.range(1));
    std::vector<CInstance*> instances;
    for (int i = 0; i < count; ++i) instances.push_back(new CInstance(at(random), at(random), 200000 + i, 0, false));
    const bool simple = state.range(0) != 0;
    Draw_Alpha = 255;
    const auto drawAll = [&] {
        for (CInstance* inst : instances) {
            if (simple) sprite.DrawSimple(inst);
            else sprite.Draw(inst);
        }
    };
    // The batch array starts grown to the frame's vertices, so the sprites' loop never flushes:
    // its time is the draw path's alone, and the flush after it the batch's and the driver's.
    Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, count * 6);
    Graphics::FreeVerts(count * 6);
    bool warm = false;  // TimeFrames draws once untimed first
    const FrameTimes t = TimeFrames(state, [&] {
        const double start = ThreadSeconds();
        drawAll();
        if (warm) g_drawSeconds += ThreadSeconds() - start;
        warm = true;
    });
    const double sprites = static_cast<double>(state.iterations()) * count;
    state.counters["draw_path_ns_per_sprite"] = g_drawSeconds * 1e9 / sprites;
    state.counters["runner_ns_per_sprite"] = (t.frameSeconds - t.driverSeconds) * 1e9 / sprites;
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    g_drawSeconds = 0;

    for (CInstance* inst : instances) delete inst;
    sprite.m_ppTPE = nullptr;
    GR_Texture_Free(texture);
}
BENCHMARK(BM_SpriteDrawPath)
    ->ArgNames({"simple", "sprites"})
    ->ArgsProduct({{0, 1}, {24000, 1000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
