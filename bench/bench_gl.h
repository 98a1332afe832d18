// A real (offscreen, software) GL context for the drawing benchmarks, with y-down window pixels,
// and the timing split between the batch's CPU work and the driver's work inside glDrawArrays.
#pragma once

#include <SDL2/SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"

namespace benchgl {

constexpr int kWindow = 256;

inline bool OpenContext()
{
    static int state = 0;
    if (state != 0) return state > 0;
    state = -1;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWindow, kWindow, SDL_WINDOW_OPENGL);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) return false;
    if (!GL_LoadFunctions(&SDL_GL_GetProcAddress)) return false;
    Graphics::OpenWindow(window, kWindow, kWindow, 0);
    vxMatrix identity, projection;
    identity.SetIdentity();
    vxMatrix::OrthoLH(projection, kWindow, -kWindow, 0, 1);
    Graphics::SetMatrices(identity.m, identity.m, projection.m);
    state = 1;
    return true;
}

inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The software driver shades vertices on the calling thread inside glDrawArrays; that time is
// the driver's, so the draw entry is timed apart.
inline decltype(gl.DrawArrays) g_realDrawArrays = nullptr;
inline double g_driverSeconds = 0;

inline void APIENTRY TimedDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    const double start = ThreadSeconds();
    g_realDrawArrays(mode, first, count);
    g_driverSeconds += ThreadSeconds() - start;
}

// The frames of one benchmark: the draw is run once to warm the batch array, then once per
// iteration, each frame flushed and finished. Frame time is the thread's CPU time up to the
// flush; the driver's share is what glDrawArrays took of it.
struct FrameTimes {
    double frameSeconds = 0;
    double driverSeconds = 0;
    double drawsPerFrame = 0;
};

template <typename Draw>
FrameTimes TimeFrames(benchmark::State& state, Draw draw)
{
    g_realDrawArrays = gl.DrawArrays;
    gl.DrawArrays = &TimedDrawArrays;
    draw();
    Graphics::Flush();
    gl.Finish();
    FrameTimes times;
    g_driverSeconds = 0;
    int64_t draws = 0;
    for (auto _ : state) {
        const int batchesBefore = g_numVertexBatches;
        const double start = ThreadSeconds();
        draw();
        Graphics::Flush();
        times.frameSeconds += ThreadSeconds() - start;
        draws += g_numVertexBatches - batchesBefore;
        gl.Finish();  // the driver's rasterising is not the batch's cost
    }
    times.driverSeconds = g_driverSeconds;
    times.drawsPerFrame = static_cast<double>(draws) / static_cast<double>(state.iterations());
    gl.DrawArrays = g_realDrawArrays;
    return times;
}

}  // namespace benchgl
