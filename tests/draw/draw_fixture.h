// A 64 x 64 window target with room pixels, y down, cleared to transparent black, and the draw
// state back at opaque white without corner ids.
#pragma once

#include <gtest/gtest.h>

#include "draw/draw_color.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "support/gl_context.h"

class DrawTarget : public ::testing::Test {
public:
    // The window target in room pixels, cleared, with the draw state at opaque white.
    static void PrepareTarget()
    {
        g_RenderTargetActive = 1;
        g_CurrentFrameBufferWidth = g_DeviceWidth;
        g_CurrentFrameBufferHeight = g_DeviceHeight;
        Graphics::SetViewPort(0, 0, g_DeviceWidth, g_DeviceHeight);
        vxMatrix projection, identity;
        vxMatrix::OrthoLH(projection, 64, -64, 0, 1);
        projection.m[12] = -1, projection.m[13] = 1;
        identity.SetIdentity();
        Graphics::SetMatrices(identity.m, identity.m, projection.m);
        Graphics::Clear(0x00000000u, 1.0f, 0, eClear_Colour);
        Draw_Alpha = 255;
        Draw_Color = 0xFFFFFFFFu;
        g_MarkVerts = false;
    }

protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        PrepareTarget();
        // The batch array grows on demand, splitting batches while it is small; a test run first
        // in its process must count batches as later ones do, so it starts grown.
        Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 4096);
        Graphics::FreeVerts(4096);
        Graphics::Flush();
        g_States.Flush();
    }
    void TearDown() override
    {
        Graphics::Flush();
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrix(eMatrix_Projection, identity.m);
    }
    // Flushes, saves the target for a person to look at, and returns the pixel reader.
    static void Show(const char* png)
    {
        Graphics::Flush();
        testsupport::SavePNG(png, testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    }
    static uint32_t At(int x, int y) { return testsupport::PixelAt(x, y); }
};
