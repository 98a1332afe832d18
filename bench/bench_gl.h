// A real (offscreen, software) GL context for the drawing benchmarks, with y-down window pixels,
// and the timing split between the batch's CPU work and the driver's work inside glDrawArrays.
#pragma once

#include <SDL2/SDL.h>

#include <ctime>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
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

}  // namespace benchgl
