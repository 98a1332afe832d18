// A vector sprite of about 5000 triangles (solid, gradient and bitmap fills, lines, fringes on, one
// clip) drawn 200 times a frame. ns_per_triangle is the main thread's time per triangle sent,
// drawing and batch flushes included, the driver's glDrawArrays left out; allocs_per_frame counts
// the heap allocations the runner's own code makes during a frame (the driver's are not counted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_gl.h"
#include "draw/draw_color.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "sprite/render_switches.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"
#include "vector_writer.h"

// Allocation counting: every heap allocation of the process passes here; only those whose caller
// lies in this executable (the runner, not the GL driver's libraries) are counted, and only while
// counting is on.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" char __ehdr_start;
extern "C" char etext;

namespace {
bool g_countAllocs = false;
int64_t g_allocs = 0;

inline void CountFrom(const void* caller)
{
    if (g_countAllocs && caller >= &__ehdr_start && caller < &etext) ++g_allocs;
}
}  // namespace

extern "C" void* malloc(size_t size)
{
    CountFrom(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    CountFrom(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    CountFrom(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

namespace {

using namespace benchgl;

constexpr int kCopies = 200;

// A grid of cells, each a square of two triangles with fringes on its four edges, cycling
// through a solid, a gradient and a bitmap fill, and a line along its top edge.
vxdf::VectorBlock FiveThousandTriangles()
{
    vxdf::VecFill solid;
    solid.colour = 0xFF3080F0u;
    vxdf::VecFill gradient;
    gradient.type = 2;
    gradient.records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    gradient.matrix = {32768.0f / 400, 0, -16384, 0, 32768.0f / 400, -16384};
    vxdf::VecFill bitmap;
    bitmap.type = 3;
    bitmap.bitmapId = 7;
    bitmap.matrix = {1.0f / 40, 0, 0, 0, 1.0f / 40, 0};
    vxdf::VecItem image;
    image.type = 2;
    image.id = 7;
    image.format = 7;
    image.width = image.height = 2;
    image.image = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    vxdf::VecItem shape;
    shape.type = 1;
    shape.id = 1;
    vxdf::VecSubshape sub;
    sub.fills = {solid, gradient, bitmap};
    sub.lineColours = {0xFF000000u};
    // 20 x 20 cells of 20 twips: per cell 2 fill, 8 fringe and 2 line triangles (12), 4800 in all.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const float x0 = x * 20.0f, y0 = y * 20.0f;
            vxdf::VecMesh m = vxdf::RectMesh(x0, y0, x0 + 18, y0 + 18, (x + y) % 3);
            m.lineStyle = 0;
            m.lineVerts = {x0, y0, x0 + 18, y0, x0 + 18, y0 + 1, x0, y0 + 1};
            m.lineTris = {0, 1, 2, 0, 2, 3};
            sub.meshes.push_back(m);
        }
    shape.subshapes = {sub};
    vxdf::VecItem clip = vxdf::RectShape(2, solid, {{0, 0, 300, 300}});
    vxdf::VectorBlock b;
    b.items = {image, shape, clip};
    vxdf::VecFrame frame;
    frame.objects = {vxdf::PlaceItem(2, 1, 2), vxdf::PlaceItem(1, 2), vxdf::PlaceItem(1, 3)};
    b.frames = {frame};
    b.bounds[1] = b.bounds[3] = 400;
    return b;
}

void BM_VectorSpriteFrame(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const auto bytes = vxdf::WriteVectorBlock(FiveThousandTriangles());
    CSprite sprite;
    if (!sprite.BuildSWFData(bytes.data(), bytes.size(), 0, 0)) {
        state.SkipWithError(SWF_LastError());
        return;
    }
    sprite.m_kind = SPRITE_KIND_VECTOR;
    g_SWF_AA = 1;
    g_ViewPortW = g_ViewPortH = kWindow;
    Draw_Alpha = 255;
    const int before = g_TrianglesDrawn;
    sprite.DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    Graphics::Flush();
    const int perSprite = g_TrianglesDrawn - before;
    int64_t frames = 0;
    const FrameTimes t = TimeFrames(state, [&] {
        g_countAllocs = true;
        for (int i = 0; i < kCopies; ++i)
            sprite.DrawSWF(0, 0, 0, static_cast<float>(i % 20) * 2, static_cast<float>(i / 20) * 2, 1, 1,
                           static_cast<float>(i), 0xFFFFFF, 1);
        g_countAllocs = false;
        ++frames;
    });
    const double triangles = static_cast<double>(state.iterations()) * kCopies * perSprite;
    state.counters["triangles_per_sprite"] = perSprite;
    state.counters["ns_per_triangle"] = (t.frameSeconds - t.driverSeconds) * 1e9 / triangles;
    // The untimed warm-up frame is counted too.
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocs) / static_cast<double>(frames);
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    g_allocs = 0;
    g_SWF_AA = 0;
}
BENCHMARK(BM_VectorSpriteFrame)->Unit(benchmark::kMillisecond);

}  // namespace
