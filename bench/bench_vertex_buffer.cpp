// Script vertex buffers: writing 100 000 vertices of the 24-byte format through the compiled-code
// entries (per value) and through the checked built-ins (per vertex), and submitting a buffer
// through the batch against submitting it frozen, on the offscreen driver.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_gl.h"
#include "gfx/vertex_buffers.h"
#include "script/arg_getters.h"
#include "value/rvalue.h"

namespace {

using namespace benchgl;

constexpr int kVertices = 100000;

// The result of the end call carries the format's id as a real.
int Format24()
{
    RValue result;
    SetUndefined(&result);
    F_VertexFormatBegin(result, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddPosition3D(result, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddColour(result, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddTextcoord(result, nullptr, nullptr, 0, nullptr);
    F_VertexFormatEnd(result, nullptr, nullptr, 0, nullptr);
    return static_cast<int>(result.val);
}

int TheFormat()
{
    // Built on first use and reused by every benchmark in the process.
    static const int format = Format24();
    return format;
}

// Vertex i sits at (i % 256, i / 256 % 256, 0); vertex 70000 is at (112, 17). Every vertex is
// white with alpha 1 and texcoord (0, 0).
void FillDirect(int vb, int vertices)
{
    VXQSL_vertex_begin(vb, TheFormat());
    for (int i = 0; i < vertices; ++i) {
        const float x = static_cast<float>(i % 256), y = static_cast<float>(i / 256 % 256);
        VXQSL_vertex_position_3d(vb, x, y, 0);
        VXQSL_vertex_colour(vb, 0xFFFFFF, 1);
        VXQSL_vertex_texcoord(vb, 0, 0);
    }
    VXQSL_vertex_end(vb);
}

void BM_VertexWriteDirect(benchmark::State& state)
{
    // One buffer serves all iterations; each fill starts again with begin.
    const int vb = AllocBufferVertex(32768);
    for (auto _ : state) FillDirect(vb, kVertices);
    // Three values per vertex: position, colour and texcoord.
    const double values = static_cast<double>(state.iterations()) * kVertices * 3;
    // A rate of values times 1e-9, inverted, reports nanoseconds per value.
    state.counters["ns_per_value"] = benchmark::Counter(values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FreeBufferVertex(vb);
}
BENCHMARK(BM_VertexWriteDirect)->Unit(benchmark::kMillisecond);

RValue Real(double d)
{
    RValue v;
    SetUndefined(&v);
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

void BM_VertexWriteDebug(benchmark::State& state)
{
    const int vb = AllocBufferVertex(32768);
    RValue result;
    SetUndefined(&result);
    for (auto _ : state) {
        VXQSL_vertex_begin(vb, TheFormat());
        for (int i = 0; i < kVertices; ++i) {
            // Each built-in takes the buffer id first; the argument arrays are rebuilt every
            // vertex, so building them is timed too.
            RValue position[4] = {Real(vb), Real(i % 256), Real(i / 256 % 256), Real(0)};
            RValue colour[3] = {Real(vb), Real(0xFFFFFF), Real(1)};
            RValue uv[3] = {Real(vb), Real(0), Real(0)};
            F_VertexPosition3D(result, nullptr, nullptr, 4, position);
            F_VertexColour(result, nullptr, nullptr, 3, colour);
            F_VertexTexcoord(result, nullptr, nullptr, 3, uv);
        }
        VXQSL_vertex_end(vb);
    }
    const double vertices = static_cast<double>(state.iterations()) * kVertices;
    state.counters["ns_per_vertex"] = benchmark::Counter(vertices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FreeBufferVertex(vb);
}
BENCHMARK(BM_VertexWriteDebug)->Unit(benchmark::kMillisecond);

// One submit a frame of a buffer of range(0) vertices, dynamic (range(1) 0) or frozen (1): the
// main thread's CPU per submit, the driver's draw time apart.
void BM_VertexSubmit(benchmark::State& state)
{
    // With no context the benchmark reports an error and does not run.
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int vertices = static_cast<int>(state.range(0));
    const int vb = AllocBufferVertex(32768);
    FillDirect(vb, vertices);
    // Freezing is tried only for the frozen variant; a nonzero result from _FreezeBuffer skips the
    // run.
    if (state.range(1) != 0 && _FreezeBuffer(GetBufferVertex(vb)) != 0) {
        state.SkipWithError("no device buffer");
        return;
    }
    RValue args[3] = {Real(vb), Real(4), Real(-1)};
    RValue result;
    SetUndefined(&result);
    const FrameTimes t = TimeFrames(state, [&] { F_VertexSubmit(result, nullptr, nullptr, 3, args); });
    // The main thread's share is the frame time minus the driver's, in microseconds per iteration.
    state.counters["cpu_us_per_submit"] = (t.frameSeconds - t.driverSeconds) * 1e6 / static_cast<double>(state.iterations());
    state.counters["driver_us_per_submit"] = t.driverSeconds * 1e6 / static_cast<double>(state.iterations());
    FreeBufferVertex(vb);
}
// Three vertex counts by two modes give six runs, each with a fixed 1000 iterations.
BENCHMARK(BM_VertexSubmit)
    ->ArgsProduct({{1000, 10000, 30000}, {0, 1}})
    ->ArgNames({"vertices", "frozen"})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
