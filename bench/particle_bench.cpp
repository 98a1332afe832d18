// Particles: the update alone per particle at a steady count, and whole frames (update, draw and
// the driver's work) of one streaming emitter at the counts around a 60 fps frame.
#include <benchmark/benchmark.h>

#include "bench_gl.h"
#include "datafile/header.h"
#include "draw/surface.h"
#include "particle/particle_draw.h"
#include "particle/particle_layers.h"
#include "particle/particle_system.h"
#include "particle/particle_update.h"
#include "platform/random_generator.h"
#include "runner/rom_disk.h"

namespace {

// A 4 x 4 square that moves, falls, grows and changes colour over its life.
int MovingType(int life)
{
    const int t = ParticleType_Create();
    ParticleType_Shape(t, 2);
    ParticleType_Size(t, 0.0625f, 0.0625f, 0.0005f, 0);
    ParticleType_Speed(t, 1, 3, -0.01f, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Gravity(t, 0.05f, 270);
    ParticleType_Color2(t, 0x00FFFF, 0xFF0000);
    ParticleType_Alpha2(t, 1, 0.2f);
    ParticleType_Life(t, life, life);
    return t;
}

void Reset()
{
    g_isOstrel = true;
    INITIALIZE_Particle_Main();
    InitRandom(1);
}

void BM_ParticleUpdate(benchmark::State& state)
{
    Reset();
    const int n = static_cast<int>(state.range(0));
    const int ps = ParticleSystem_Create(-1, false);
    const int e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, e, 0, 800, 0, 600, 0, 0);
    ParticleSystem_Emitter_Burst(ps, e, MovingType(1 << 30), n);
    for (auto _ : state) ParticleSystem_Update(ps);
    // items_per_second: 1e9 over it is the time per particle in ns.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    Reset();
}
BENCHMARK(BM_ParticleUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One emitter streaming count / 60 particles a step of life 60: after a minute of steps the live
// count stands at the argument. Each iteration is one frame into an 800 x 600 surface, the size
// of the other engine's window in the comparison: the clear, the update, the draw, and the flush
// to the driver with its finish.
void BM_ParticleFrame(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Reset();
    RomDisk::Init(RomDisk::BuiltinTable());
    if (g_ParticleTextures[2] == nullptr) Part_CreateTextures();
    const int live = static_cast<int>(state.range(0));
    const int ps = ParticleSystem_Create(-1, false);
    const int e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, e, 100, 150, 100, 150, 0, 0);
    ParticleSystem_Emitter_Stream(ps, e, MovingType(60), live / 60);
    for (int step = 0; step < 61; ++step) ParticleSystem_Update(ps);
    const int target = GR_Surface_Create(800, 600, -1, 0);
    if (target < 0 || !VXQSL_surface_set_target(target)) {
        state.SkipWithError("no 800 x 600 surface");
        return;
    }
    for (auto _ : state) {
        gl.Clear(GL_COLOR_BUFFER_BIT);
        ParticleSystem_Update(ps);
        ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
        Graphics::Flush();
        gl.Finish();
    }
    VXQSL_surface_reset_target();
    GR_Surface_Free(target, true);
    state.counters["live"] = ParticleSystem_Particles_Count(ps);
    Reset();
}
BENCHMARK(BM_ParticleFrame)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(30000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
