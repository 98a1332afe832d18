// A 48 x 48 sprite with borders of 16, its edges and centre in repeat mode, drawn 1000 times a
// frame at one size (100 x 80) at scattered places: after the first draw every draw is a cache
// hit. main_ns_per_draw is the main thread's time per draw with the batch's flushes, less what the
// driver's glDrawArrays took; with_driver_ns_per_draw is the draws' loop with the driver's share
// of the batches that filled up during it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_gl.h"
#include "draw/draw_color.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "value/gc_collect.h"

namespace {

using namespace benchgl;

constexpr int kDraws = 1000;

void BM_NineSliceRepeatCacheHits(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const bool collecting = g_fGarbageCollection;
    g_fGarbageCollection = false;
    std::vector<uint32_t> texels(48 * 48, 0xFF80C0FFu);
    const int texture = GR_Texture_Create_And_Fill(48, 48, texels.data(), 48 * 48 * 4, 6);
    VXTPageEntry entry = {0, 0, 48, 48, 0, 0, 48, 48, 48, 48, static_cast<int16_t>(texture)};
    VXTPageEntry* frames[] = {&entry};
    CSprite sprite;
    sprite.m_numb = 1;
    sprite.m_width = sprite.m_height = 48;
    sprite.m_ppTPE = frames;
    auto* slice = new CNineSliceData();
    slice->m_left = slice->m_top = slice->m_right = slice->m_bottom = 16;
    slice->m_enabled = true;
    for (int32_t& mode : slice->m_tileMode) mode = NINESLICE_REPEAT;
    Sprite_SetNineSliceData(&sprite, slice);

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> at(0, kWindow - 100);
    std::vector<std::pair<float, float>> places;
    for (int i = 0; i < kDraws; ++i) places.emplace_back(at(random), at(random));
    // The batch array starts grown; a frame's 210 000 vertices still fill it several times.
    const int frameVertices = kDraws * 210;
    Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, frameVertices);
    Graphics::FreeVerts(frameVertices);
    double drawSeconds = 0;
    bool warm = false;
    const FrameTimes t = TimeFrames(state, [&] {
        const double start = ThreadSeconds();
        for (const auto& [x, y] : places) sprite.DrawStretched(0, x, y, 100, 80, 0xFFFFFF, 1.0f);
        if (warm) drawSeconds += ThreadSeconds() - start;
        warm = true;
    });
    const double draws = static_cast<double>(state.iterations()) * kDraws;
    state.counters["with_driver_ns_per_draw"] = drawSeconds * 1e9 / draws;
    state.counters["main_ns_per_draw"] = (t.frameSeconds - t.driverSeconds) * 1e9 / draws;
    state.counters["vertices_per_draw"] = slice->m_cache.m_count;

    sprite.m_ppTPE = nullptr;
    GR_Texture_Free(texture);
    g_fGarbageCollection = collecting;
}
BENCHMARK(BM_NineSliceRepeatCacheHits)->Unit(benchmark::kMillisecond);

}  // namespace
