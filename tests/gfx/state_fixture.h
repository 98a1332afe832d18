// A real context with the render-state cache and OpenGL both at the cache's defaults, restored
// after each test.
#pragma once

#include <gtest/gtest.h>

#include "gfx/render_state.h"
#include "gfx/viewport.h"
#include "support/gl_context.h"

namespace gfxtest {

// The cache at its defaults with an empty stack; nothing reaches OpenGL.
inline void ResetStatesWithoutGL()
{
    while (g_States.Depth() > 0) g_States.RestoreStates(false);
    g_RenderTargetActive = 1;
    g_States.Reset();
}

// The cache and OpenGL at the defaults.
inline void ResetStates()
{
    ResetStatesWithoutGL();
    g_States.Force();
}

class GLStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        ResetStates();
    }
    void TearDown() override { ResetStates(); }
};

inline GLint GetInt(GLenum query)
{
    GLint value = 0;
    gl.GetIntegerv(query, &value);
    return value;
}

}  // namespace gfxtest
