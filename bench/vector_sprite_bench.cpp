// A vector sprite of about 10 000 triangles (a 5000-triangle shape of solid, gradient and bitmap
// fills, lines and fringes, drawn once inside a clip and once outside it) drawn 200 times a frame. ns_per_triangle is the main thread's time per triangle sent,
// drawing and batch flushes included, the driver's glDrawArrays left out; allocs_per_frame counts
// the heap allocations the runner's own code makes during a frame (the driver's are not counted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_gl.h"
#include "draw/draw_color.h"
#include "gfx/device_state.h"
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

// Appends a mesh's geometry to another, its indices moved past the vertices already there.
void Append(vxdf::VecMesh& to, const vxdf::VecMesh& from)
{
    const auto base = static_cast<uint32_t>(to.fillVerts.size() / 2);
    to.fillVerts.insert(to.fillVerts.end(), from.fillVerts.begin(), from.fillVerts.end());
    to.fillAAOffsets.insert(to.fillAAOffsets.end(), from.fillAAOffsets.begin(), from.fillAAOffsets.end());
    for (uint32_t i : from.fillTris) to.fillTris.push_back(base + i);
    for (uint32_t i : from.fillAAEdges) to.fillAAEdges.push_back(base + i);
}

// A converted shape holds one mesh per style: here 450 cells of 20 twips, each two fill triangles
// and eight fringe triangles, a third of them solid, a third gradient, a third bitmap; and a
// mesh of 250 line quads (500 triangles). 5000 triangles a shape.
vxdf::VectorBlock FiveThousandTriangles()
{
    vxdf::VecFill solid;
    solid.colour = 0xFF3080F0u;
    vxdf::VecFill gradient;
    gradient.type = 2;
    gradient.records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    gradient.matrix = {32768.0f / 600, 0, -16384, 0, 32768.0f / 600, -16384};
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
    vxdf::VecSubshape sub;
    sub.fills = {solid, gradient, bitmap};
    sub.lineColours = {0xFF000000u};
    sub.meshes.resize(4);
    for (int fill = 0; fill < 3; ++fill) sub.meshes[fill].fillStyle = fill;
    for (int cell = 0; cell < 450; ++cell) {
        const float x0 = static_cast<float>(cell % 30) * 20.0f, y0 = static_cast<float>(cell / 30) * 20.0f;
        Append(sub.meshes[cell / 150], vxdf::RectMesh(x0, y0, x0 + 18, y0 + 18));
    }
    vxdf::VecMesh& lines = sub.meshes[3];
    lines.fillStyle = -1;
    lines.lineStyle = 0;
    for (int q = 0; q < 250; ++q) {
        const float y = static_cast<float>(q) * 1.2f;
        const auto base = static_cast<uint32_t>(lines.lineVerts.size() / 2);
        lines.lineVerts.insert(lines.lineVerts.end(), {0, y, 600, y, 600, y + 0.5f, 0, y + 0.5f});
        lines.lineTris.insert(lines.lineTris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    vxdf::VecItem shape;
    shape.type = 1;
    shape.id = 1;
    shape.subshapes = {sub};
    vxdf::VecItem clip = vxdf::RectShape(2, solid, {{0, 0, 400, 400}});
    vxdf::VectorBlock b;
    b.version = 7;  // bitmaps with images of their own
    b.items = {image, shape, clip};
    vxdf::VecFrame frame;
    // The shape drawn once inside the clip and once after it.
    frame.objects = {vxdf::PlaceItem(2, 1, 2), vxdf::PlaceItem(1, 2), vxdf::PlaceItem(1, 3)};
    b.frames = {frame};
    b.bounds[1] = b.bounds[3] = 600;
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
    // Triangles a copy sends: the shape twice with fringes, the clip twice (drawn, taken back).
    vxMatrix identity;
    identity.SetIdentity();
    const int32_t inner[4] = {255, 255, 255, 255}, fringe[4] = {255, 255, 255, 0}, mul[4] = {256, 256, 256, 256},
                  add[4] = {};
    auto sent = [&](int item, bool aa) {
        return sprite.DrawDictionaryItem(sprite.m_ppSWFDictionary[item], identity, 1, aa, false, identity, inner,
                                         fringe, mul, add, add, nullptr, 0, 0);
    };
    const int perSprite = 2 * sent(1, true) + 2 * sent(2, false);
    Graphics::Flush();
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
