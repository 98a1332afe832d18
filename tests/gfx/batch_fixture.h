// A batch test starts with the real context, an empty batch, identity matrices (vertices are in
// clip space) and a 2 x 2 texture whose texels are red, green, blue and white.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/gl_api.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "support/gl_context.h"

namespace batchtest {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

inline Texture* MakeChecker()
{
    Texture* texture = Graphics::CreateTexture(2, 2, 0, 0, eTextureFormat_A8R8G8B8);
    const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
    Graphics::CopySurface(texture, 0, 2, 2, texels, sizeof texels, eTextureFormat_A8R8G8B8);
    return texture;
}

// Flushes, then clears the window to opaque black.
inline void ClearBlack()
{
    Graphics::Flush();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

// Two triangles covering x0..x1, y0..y1 (clip space), with the texture's full square.
inline void Quad(Texture* texture, float x0, float y0, float x1, float y1, uint32_t colour = kWhite)
{
    auto* v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourUV, 6));
    const Vertex_PosColourUV corners[4] = {{x0, y1, 0, colour, 0, 0}, {x1, y1, 0, colour, 1, 0},
                                           {x1, y0, 0, colour, 1, 1}, {x0, y0, 0, colour, 0, 1}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
}

class BatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        Graphics::Flush();
        Graphics::ResetVBuffers();
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrices(identity.m, identity.m, identity.m);
        m_texture = MakeChecker();
        // A warm array: a cold one grows, and flushes, while the first vertices arrive.
        Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosNormalColourUV, 1000);
        Graphics::FreeVerts(1000);
        Graphics::Flush();
    }
    void TearDown() override
    {
        Graphics::Flush();
        Graphics::FreeTexture(m_texture);
        FINALIZE_VertexFormats();  // the formats a test made
    }

    Texture* m_texture = nullptr;
};

}  // namespace batchtest
