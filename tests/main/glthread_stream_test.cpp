// Batches handed to the driver's own GL thread through the mapped vertex stream: the game window's
// context, where draws are only queued when made and the stream is reused after each frame's finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "platform/sdl_window.h"

namespace {

uint32_t ColourOf(int quad)
{
    const uint32_t h = static_cast<uint32_t>(quad) * 2654435761u;
    return 0xFF000000u | (h >> 8);
}

// One-pixel quad q at pixel q % (w * h), rows counted from the bottom as clip space runs.
void PixelQuad(int q, int w, int h)
{
    const int p = q % (w * h);
    const float sx = 2.0f / static_cast<float>(w), sy = 2.0f / static_cast<float>(h);
    const float x0 = -1.0f + sx * static_cast<float>(p % w), y0 = -1.0f + sy * static_cast<float>(p / w);
    const float x1 = x0 + sx, y1 = y0 + sy;
    const uint32_t c = ColourOf(q);
    auto* v = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColour, 6));
    const Vertex_PosColour quad[6] = {{x0, y1, 0, c}, {x1, y1, 0, c}, {x1, y0, 0, c},
                                      {x1, y0, 0, c}, {x0, y0, 0, c}, {x0, y1, 0, c}};
    for (int i = 0; i < 6; ++i) v[i] = quad[i];
}

}  // namespace

TEST(GLThreadStream, FramesDrawnThroughTheDriversThreadShowTheLastQuadOnEveryPixel)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const bool opened = !SdlWindow::IsOpen();  // closed again at the end, so later tests open their own
    if (opened) {
        ASSERT_TRUE(SdlWindow::Open("Stream test", 160, 100)) << SdlWindow::Error();
        ASSERT_TRUE(GL_LoadFunctions(&SdlWindow::GetProcAddress));
    }
    int w = 0, h = 0;
    SdlWindow::GetDrawableSize(&w, &h);
    ASSERT_GT(w * h, 0);
    g_DeviceWidth = w;
    g_DeviceHeight = h;
    ASSERT_TRUE(Graphics::OpenWindow(nullptr, w, h, 0));
    ASSERT_TRUE(g_DriverGLThread) << "the window asks for the driver's GL thread";
    ASSERT_TRUE(g_SupportBufferStorage);
    gl.Viewport(0, 0, w, h);
    gl.Scissor(0, 0, w, h);
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrices(identity.m, identity.m, identity.m);

    // Frames of 4.3 MB each: the first fills the first stream mid-frame, and every frame's finish
    // lets the next one write over what the driver has read.
    const int perFrame = 30000, frames = 4;
    for (int frame = 0; frame < frames; ++frame) {
        for (int q = 0; q < perFrame; ++q) PixelQuad(frame * perFrame + q, w, h);
        Graphics::EndFrameDrawing();
        gl.Finish();
        Graphics::VertexStreamDrained();
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const int n = perFrame * frames, pixels = w * h;
    int wrong = 0;
    for (int p = 0; p < pixels && p < n; ++p) {
        const int last = n - 1 - ((n - 1 - p) % pixels);
        const uint8_t* got = &rgba[static_cast<size_t>(p) * 4];  // read-back rows run from the bottom too
        const uint32_t have = got[0] | (got[1] << 8) | (got[2] << 16) | (static_cast<uint32_t>(got[3]) << 24);
        if (have != ColourOf(last) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << p << ": " << std::hex << have << " not " << ColourOf(last);
    }
    EXPECT_EQ(wrong, 0);
    Graphics::ReleaseVertexStream();
    if (opened) SdlWindow::Close();
}
