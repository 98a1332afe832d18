// View port, scissor, the five matrices and clearing.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "support/gl_context.h"

namespace {

// Four GLint in the order glGetIntegerv fills them for GL_VIEWPORT and GL_SCISSOR_BOX (x, y,
// width, height); the defaulted == lets EXPECT_EQ compare whole rectangles.
struct Rect {
    GLint x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Reads a four-integer GL rectangle in GL's bottom-left coordinates; the zeroed array gives {0, 0,
// 0, 0} if the query writes nothing.
Rect GLRect(GLenum which)
{
    GLint r[4] = {};
    gl.GetIntegerv(which, r);
    return {r[0], r[1], r[2], r[3]};
}

// Puts the shared globals back to a render target the size of the device with a port over all of
// it, so a test that moves the port leaves a known state behind.
void WholeTarget()
{
    g_RenderTargetActive = 1;
    g_CurrentFrameBufferWidth = g_DeviceWidth;
    g_CurrentFrameBufferHeight = g_DeviceHeight;
    Graphics::SetViewPort(0, 0, g_DeviceWidth, g_DeviceHeight);
}

TEST(ViewPort, TheWindowFlipsToTheBottomLeftOriginASurfaceDoesNot)
{
    VX_REQUIRE_GL();
    // Every expected rectangle below is derived from a device 64 pixels high.
    ASSERT_EQ(g_DeviceHeight, 64);
    Graphics::SetViewPort(0, 0, 32, 16);
    // Flipped to GL's bottom-left origin: y = 64 - 0 - 16 = 48, and the scissor box follows the
    // port.
    EXPECT_EQ(GLRect(GL_VIEWPORT), (Rect{0, 48, 32, 16}));
    EXPECT_EQ(GLRect(GL_SCISSOR_BOX), (Rect{0, 48, 32, 16}));
    EXPECT_TRUE(gl.IsEnabled(GL_SCISSOR_TEST));
    // The old_view_port_* globals keep the port as it was passed, before the flip.
    EXPECT_EQ(old_view_port_y, 0);
    EXPECT_EQ(old_view_port_h, 16);

    Graphics::ScissorRect(4, 8, 10, 12);
    // A scissor rect flips on its own, 64 - 8 - 12 = 44, without moving the port.
    EXPECT_EQ(GLRect(GL_SCISSOR_BOX), (Rect{4, 64 - 8 - 12, 10, 12}));
    EXPECT_EQ(GLRect(GL_VIEWPORT), (Rect{0, 48, 32, 16}));

    // With g_RenderTargetActive at -1 the port reaches GL exactly as given.
    g_RenderTargetActive = -1;
    Graphics::SetViewPort(2, 3, 20, 10);
    EXPECT_EQ(GLRect(GL_VIEWPORT), (Rect{2, 3, 20, 10}));
    WholeTarget();
}

// Row-major, with the diagonal at elements 0, 5 and 10.
vxMatrix Scale(float x, float y, float z)
{
    vxMatrix m;
    m.SetIdentity();
    m.m[0] = x, m.m[5] = y, m.m[10] = z;
    return m;
}

// Offsets go in elements 12 to 14, the last row, as the row-vector products below need.
vxMatrix Translate(float x, float y, float z)
{
    vxMatrix m;
    m.SetIdentity();
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

// Reads a slot back and checks each of its 16 elements, naming slot and element on failure.
void ExpectMatrix(eMatrix slot, const vxMatrix& expected)
{
    float got[16];
    Graphics::GetMatrix(slot, got);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], expected.m[i]) << "slot " << slot << " element " << i;
}

TEST(Matrices, ProductsFollowEveryChange)
{
    VX_REQUIRE_GL();
    const vxMatrix world = Translate(5, 6, 7), view = Scale(2, 3, 4), projection = Translate(-1, 1, 0);
    const int id = g_MatrixSetID;
    // Cleared so the next two checks show which setter raises it: the world matrix does not, the
    // view does.
    Graphics::m_ViewFrustumDirty = false;
    Graphics::SetMatrix(eMatrix_World, world.m);
    EXPECT_FALSE(Graphics::m_ViewFrustumDirty);
    Graphics::SetMatrix(eMatrix_View, view.m);
    EXPECT_TRUE(Graphics::m_ViewFrustumDirty);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
    // Each SetMatrix call adds one to g_MatrixSetID.
    EXPECT_EQ(g_MatrixSetID, id + 3);

    // The expected products, composed world then view then projection.
    vxMatrix wv, wvp;
    vxMatrix::Multiply(wv, world, view);
    vxMatrix::Multiply(wvp, wv, projection);
    ExpectMatrix(eMatrix_World, world);
    ExpectMatrix(eMatrix_View, view);
    ExpectMatrix(eMatrix_Projection, projection);
    ExpectMatrix(eMatrix_WorldView, wv);
    ExpectMatrix(eMatrix_WorldViewProjection, wvp);
    // Row vectors: the world translation is scaled by the view, then moved by the projection.
    EXPECT_FLOAT_EQ(wvp.m[12], 5 * 2 - 1);
    EXPECT_FLOAT_EQ(wvp.m[13], 6 * 3 + 1);

    // Null keeps a matrix; the products are recomputed from what stands.
    const vxMatrix view2 = Scale(1, 1, 1);
    // One SetMatrices call adds one to the ID however many matrices it replaces.
    Graphics::SetMatrices(nullptr, view2.m, nullptr);
    vxMatrix::Multiply(wv, world, view2);
    vxMatrix::Multiply(wvp, wv, projection);
    ExpectMatrix(eMatrix_WorldViewProjection, wvp);
    EXPECT_EQ(g_MatrixSetID, id + 4);

    vxMatrix identity;
    identity.SetIdentity();
    // All three set to identity give an identity product, leaving neutral slots for later tests.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    ExpectMatrix(eMatrix_WorldViewProjection, identity);
}

TEST(Matrices, OrthoAndLookAtMapTheViewArea)
{
    // No GL is needed here: only the matrix builders are checked.
    vxMatrix ortho;
    vxMatrix::OrthoLH(ortho, 200, 100, 0, 10);
    // A point at the right edge, top edge and far plane maps to (1, 1, 1).
    const float p[4] = {100, 50, 10, 1};
    float out[4] = {};
    // Row vector times matrix, out[c] = sum of p[r] * m[r][c]: width 200 maps x = 100 to 1, height
    // 100 maps y = 50 to 1, and depth 0..10 maps z = 10 to 1.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c] += p[r] * ortho.m[r * 4 + c];
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 1);
    EXPECT_FLOAT_EQ(out[2], 1);
    // A zero width gives back an exact identity, compared bit for bit.
    vxMatrix::OrthoLH(ortho, 0, 100, 0, 10);
    vxMatrix identity;
    identity.SetIdentity();
    EXPECT_EQ(std::memcmp(ortho.m, identity.m, sizeof(ortho.m)), 0);

    const vxVector3 eye = {0, 0, -10}, at = {0, 0, 0}, up = {0, 1, 0};
    vxMatrix look;
    vxMatrix::LookAtLH(look, eye, at, up);
    // The origin lies 10 in front of the eye.
    EXPECT_FLOAT_EQ(look.m[14], 10);
    // The eye looks along +z, so the x axis stays (1, 0, 0).
    EXPECT_FLOAT_EQ(look.m[0], 1);
}

TEST(Clear, ColourDepthAndStencilByFlags)
{
    VX_REQUIRE_GL();
    WholeTarget();
    Graphics::Clear(0xFF0000FFu, 0.5f, 7, eClear_Colour | eClear_DepthStencil);
    EXPECT_EQ(testsupport::PixelAt(10, 10), 0xFF0000FFu);
    EXPECT_EQ(g_LastColour, 0xFF0000FFu);
    float depth = 0;
    GLint stencil = 0;
    gl.ReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    gl.ReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_FLOAT_EQ(depth, 1.0f);  // the depth argument is not used
    EXPECT_EQ(stencil, 7);

    // Snapshot of the clear counter, so the next two calls are checked by difference.
    const int clears = g_col;
    Graphics::Clear(0xFF00FF00u, 1.0f, 0, eClear_Stencil);  // stencil alone clears nothing
    EXPECT_EQ(testsupport::PixelAt(10, 10), 0xFF0000FFu);
    gl.ReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 7);
    EXPECT_EQ(g_col, clears + 1);
    Graphics::Clear(0xFF00FF00u, 1.0f, 0, 0);  // no flags: not even counted
    EXPECT_EQ(g_col, clears + 1);
}

TEST(Clear, ASmallerPortLeavesThePixelsOutsideIt)
{
    VX_REQUIRE_GL();
    WholeTarget();
    Graphics::Clear(0xFFFF0000u, 1.0f, 0, eClear_Colour);
    // The port also sets and enables the scissor, so the next clear reaches only these 16 x 16
    // pixels.
    Graphics::SetViewPort(0, 0, 16, 16);
    Graphics::Clear(0xFF00FF00u, 1.0f, 0, eClear_Colour);
    const std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, 64, 64);
    // The PNG is written for inspection only; nothing reads it back.
    testsupport::SavePNG("/tmp/vx_clear_port.png", pixels, 64, 64);
    EXPECT_EQ(testsupport::PixelAt(4, 4), 0xFF00FF00u);
    EXPECT_EQ(testsupport::PixelAt(15, 15), 0xFF00FF00u);
    // Column 16 and row 16 are the first ones outside the port.
    EXPECT_EQ(testsupport::PixelAt(16, 4), 0xFFFF0000u);
    EXPECT_EQ(testsupport::PixelAt(4, 16), 0xFFFF0000u);
    EXPECT_EQ(testsupport::PixelAt(40, 40), 0xFFFF0000u);
    // Restores the full port for later tests.
    WholeTarget();
}

}  // namespace

namespace {

TEST(Clear, TheManualPathDrawsTheClearAndRestoresWhatItChanged)
{
    VX_REQUIRE_GL();
    WholeTarget();
    Graphics::Clear(0xFF000000u, 1.0f, 0, eClear_Colour);
    vxMatrix world;
    world.SetIdentity();
    // A world offset of 3 that the manual clear must neither use nor lose.
    world.m[12] = 3;
    Graphics::SetMatrix(eMatrix_World, world.m);
    // Blending is on, so a clear drawn with it would mix with the black beneath.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_bManualClear = true;
    Graphics::Clear(0xFF00FFFFu, 1.0f, 0, eClear_Colour);
    g_bManualClear = false;
    // The manual clear is drawn through the batch and reaches the pixels only after Flush.
    Graphics::Flush();
    EXPECT_EQ(testsupport::PixelAt(1, 1), 0xFF00FFFFu);
    // Opposite corners carry the full colour, so the drawn clear covered the whole target
    // unshifted and unblended.
    EXPECT_EQ(testsupport::PixelAt(62, 62), 0xFF00FFFFu);
    float got[16];
    Graphics::GetMatrix(eMatrix_World, got);
    // The world matrix and blend state the clear changed for itself are back as the test set them.
    EXPECT_FLOAT_EQ(got[12], 3);
    EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);
    world.SetIdentity();
    Graphics::SetMatrix(eMatrix_World, world.m);
}

TEST(Clear, StatesRequestedBeforeAClearReachTheDeviceDuringItAndItsOwnAreRequestedBack)
{
    VX_REQUIRE_GL();
    WholeTarget();
    // Flushed first so the device mask starts with all four channels on.
    g_States.SetRenderState(eRS_ColorWriteEnable, 15);
    Graphics::Flush();
    // Both requests are still pending, not flushed, when Clear runs.
    g_States.SetRenderState(eRS_ZFunc, eCmp_Greater);
    g_States.SetRenderState(eRS_ColorWriteEnable, 1);
    Graphics::Clear(0xFF123456u, 1.0f, 0, eClear_Colour);
    GLint func = 0;
    gl.GetIntegerv(GL_DEPTH_FUNC, &func);
    // The pending depth function reached GL during the clear.
    EXPECT_EQ(func, GL_GREATER);
    EXPECT_EQ(testsupport::PixelAt(3, 3), 0xFF123456u) << "the clear writes every channel";
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 1u);
    EXPECT_NE(g_States.Pending(), 0u) << "the mask is requested back for the next flush";
    Graphics::Flush();
    GLboolean mask[4] = {};
    gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
    // After the flush only the first channel is written, the value 1 requested before the clear.
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[1]);
    // All channels and less-equal again for later tests.
    g_States.SetRenderState(eRS_ColorWriteEnable, 15);
    g_States.SetRenderState(eRS_ZFunc, eCmp_LessEqual);
    Graphics::Flush();
}

TEST(DrawQuad, ATexturedRectangleOfTwoTriangles)
{
    VX_REQUIRE_GL();
    WholeTarget();
    vxMatrix projection;
    // The negative height flips y, and the translation below moves the origin to the top-left
    // corner: x' = x / 32 - 1 and y' = 1 - y / 32.
    vxMatrix::OrthoLH(projection, 64, -64, 0, 1);  // room pixels, y down
    projection.m[12] = -1, projection.m[13] = 1;
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrices(identity.m, identity.m, projection.m);
    Graphics::Clear(0xFF000000u, 1.0f, 0, eClear_Colour);
    // No texture, corners (8, 8) and (24, 40), texture coordinates 0..1, green: (23, 39) lies
    // inside, (25, 20) right of it and (12, 41) below it.
    Graphics::DrawQuad(nullptr, 8, 8, 24, 40, 0, 0, 1, 1, 0xFF00FF00u);
    // Two triangles of three vertices wait in the batch until Flush.
    EXPECT_EQ(g_CurrentVertexCount, 6);
    Graphics::Flush();
    testsupport::SavePNG("/tmp/vx_drawquad.png", testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    EXPECT_EQ(testsupport::PixelAt(9, 9), 0xFF00FF00u);
    EXPECT_EQ(testsupport::PixelAt(23, 39), 0xFF00FF00u);
    EXPECT_EQ(testsupport::PixelAt(25, 20), 0xFF000000u);
    EXPECT_EQ(testsupport::PixelAt(12, 41), 0xFF000000u);
    // Identity projection for later tests.
    Graphics::SetMatrix(eMatrix_Projection, identity.m);
}

}  // namespace
