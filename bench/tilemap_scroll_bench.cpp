// A 512 x 512-cell tilemap of 16 x 16 tiles seen through a 1280 x 720 view that scrolls one cell a
// frame: the vertices each frame submits (only the cells the view can see) and the main thread's
// time per frame, with the driver's share inside glDrawArrays apart.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_gl.h"
#include "gfx/device_state.h"
#include "gfx/texture_table.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/tilemap.h"
#include "sprite/background.h"

namespace {

using namespace benchgl;

constexpr int kCells = 512, kTile = 16, kViewW = 1280, kViewH = 720;
constexpr int kTilesInSet = 64;

struct TilemapScene {
    int textureId = -1;
    int tileSet = -1;
    std::vector<uint32_t> frames;
    std::vector<uint32_t> cells;
    CLayerTilemapElement map;
};

// A 128 x 128 tile set of 64 tiles; every cell holds a tile, some mirrored, flipped or turned.
TilemapScene& Scene()
{
    static TilemapScene scene = [] {
        TilemapScene s;
        std::vector<uint32_t> texels(128 * 128);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
        s.textureId = GR_Texture_Create_And_Fill(128, 128, texels.data(), 128 * 128 * 4, 6);
        s.tileSet = Background_AddEmpty();
        CBackground* set = Background_Data(s.tileSet);
        set->m_TextureId = s.textureId;
        set->m_Width = set->m_Height = 128;
        set->m_TileWidth = set->m_TileHeight = kTile;
        set->m_TileColumns = 128 / kTile;
        set->m_TileCount = kTilesInSet;
        set->m_FramesPerTile = 1;
        for (int t = 0; t < kTilesInSet; ++t) s.frames.push_back(static_cast<uint32_t>(t));
        set->m_pTileIds = s.frames.data();
        s.cells.resize(static_cast<size_t>(kCells) * kCells);
        for (size_t i = 0; i < s.cells.size(); ++i)
            s.cells[i] = static_cast<uint32_t>(1 + i % (kTilesInSet - 1)) | (static_cast<uint32_t>(i % 8) << 28);
        s.map.m_backgroundIndex = s.tileSet;
        s.map.m_mapWidth = s.map.m_mapHeight = kCells;
        s.map.m_pTiles = s.cells.data();
        return s;
    }();
    return scene;
}

void BM_TilemapScroll(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TilemapScene& s = Scene();
    int frame = 0;
    const int64_t vertsBefore = g_TrianglesDrawn;
    const FrameTimes t = TimeFrames(state, [&] {
        const float x = static_cast<float>((frame++ * kTile) % (kCells * kTile - kViewW));
        GR_D3D_Set_View_Area(x, 0, kViewW, kViewH, 0);
        const tagVXRECT view = {x, 0, x + kViewW, kViewH};
        DrawLayerTilemapElement(&view, nullptr, &s.map, 0, 0, 0);
    });
    const double frames = static_cast<double>(state.iterations());
    // The warm-up frame counts too.
    state.counters["vertices_per_frame"] = static_cast<double>(g_TrianglesDrawn - vertsBefore) / (frames + 1);
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    state.counters["main_us_per_frame"] = t.frameSeconds * 1e6 / frames;
    state.counters["cpu_us_per_frame"] = (t.frameSeconds - t.driverSeconds) * 1e6 / frames;
}

}  // namespace

BENCHMARK(BM_TilemapScroll)->Unit(benchmark::kMicrosecond);
