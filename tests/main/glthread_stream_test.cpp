// Batches handed to the driver's own GL thread through the mapped vertex stream: the game window's
// context, where draws are only queued when made and the stream is reused after each frame's finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "support/pixel_quads.h"

namespace {

// One-pixel quad q, coloured by its number.
void PixelQuad(int q, int w, int h)
{
    const auto [x0, y0, x1, y1] = testsupport::PixelQuadRect(q, w, h);
    const uint32_t c = testsupport::PixelQuadColour(q);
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
    testsupport::ExpectLastPixelQuadsShow(perFrame * frames, w, h);
    Graphics::ReleaseVertexStream();
    if (opened) SdlWindow::Close();
}
