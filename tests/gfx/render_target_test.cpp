/*
 * Tests of drawing into textures: binding targets through the save, set and restore stack, the
 * depth/stencil buffer that is attached only at the first draw or partial clear that needs it,
 * identical pixels with and without a depth buffer, flushing and rebuilding a target's
 * framebuffer, the stack's size limit, extra colour attachments, a separate stencil buffer and an
 * incomplete framebuffer. Each test starts from an empty stack with identity matrices; TearDown
 * pops whatever a test left saved and resets the full-device viewport, so an assertion that stops
 * a test midway leaves no target bound for the next. Targets are made with Keep.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "gfx/gl_context.h"
#include "gfx/pixel_transfer.h"
#include "gfx/render_target.h"
#include "gfx/viewport.h"
#include "support/gl_recorder.h"
#include "texture_fixture.h"

using namespace texturetest;

namespace {

class RenderTarget : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // An empty stack here makes every depth checked in a test absolute.
        ASSERT_EQ(countRenderBufferStack(), 0);
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrices(identity.m, identity.m, identity.m);
    }
    void TearDown() override
    {
        while (countRenderBufferStack() > 0) Graphics::RestoreRenderTarget();
        Graphics::SetViewPort(0, 0, g_DeviceWidth, g_DeviceHeight);
        TextureFixture::TearDown();
    }
    Texture* Target(int w, int h, int flags = eTextureFlag_RenderTarget)
    {
        return Keep(Graphics::CreateTexture(w, h, 0, flags, eTextureFormat_A8R8G8B8));
    }
};

bool SameEntry(const RenderBufferEntry& a, const RenderBufferEntry& b)
{
    // Entries match only when every byte of the structure matches.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST_F(RenderTarget, DrawingIntoATextureAndReadingItBack)
{
    Texture* target = Target(16, 16, eTextureFlag_RenderTarget | eTextureFlag_Depth);
    EXPECT_NE(target->textureName, -1);
    EXPECT_GT(target->framebuffer, 0);
    // Flagged for depth, yet no depth buffer exists until a draw needs one.
    EXPECT_EQ(target->depthBuffer, -1) << "made at the first draw that tests depth or stencil";
    EXPECT_EQ(target->flags & (eTF_Depth | eTF_DepthStencil), unsigned(eTF_Depth | eTF_DepthStencil));
    EXPECT_EQ(target->pixels, nullptr);

    // The save comes first so the restore has a level to return to.
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    // -1 while a texture is bound as the target, 1 once the window is back.
    EXPECT_EQ(g_RenderTargetActive, -1);
    EXPECT_EQ(g_CurrentFrameBuffer, target->framebuffer);
    EXPECT_EQ((std::vector<int>{g_CurrentFrameBufferWidth, g_CurrentFrameBufferHeight}), (std::vector<int>{16, 16}));
    Graphics::SetViewPort(0, 0, 16, 16);
    // Clip x from -1 to 0, the target's columns 0 to 7.
    batchtest::Quad(nullptr, -1, -1, 0, 1, batchtest::kRed);  // the left half
    Graphics::Flush();
    EXPECT_EQ(target->depthBuffer, -1) << "nothing tested depth";
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(g_RenderTargetActive, 1);
    EXPECT_EQ(g_CurrentFrameBuffer, 0);

    auto* pixels = static_cast<uint8_t*>(Graphics::Texture_GrabRect(target, 0, 0, 16, 16));
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> rgba(pixels, pixels + 16 * 16 * 4);
    MemoryManager::Free(pixels);
    testsupport::SavePNG("/tmp/render_target_left_red.png", rgba, 16, 16);
    // Columns 7 and 8 sit on either side of the middle, in the top and bottom rows.
    for (int y : {0, 15})
        for (int x : {0, 7, 8, 15}) {
            const uint8_t* p = &rgba[(y * 16 + x) * 4];
            const uint32_t texel = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
            EXPECT_EQ(texel, x < 8 ? batchtest::kRed : 0u) << x << "," << y << ": the rest stays cleared";
        }
}

// The depth/stencil buffer of a target arrives late, at the first draw that tests depth or stencil,
// holding what it would have held from the start: depth 1 and the stencil of the last whole clear.
class LateDepthStencil : public RenderTarget {
protected:
    Texture* target = nullptr;
    void SetUp() override
    {
        RenderTarget::SetUp();
        target = Target(8, 8, eTextureFlag_RenderTarget | eTextureFlag_Depth);
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
        Graphics::SetViewPort(0, 0, 8, 8);
    }
    void TearDown() override
    {
        // States go back to their defaults before the target is restored.
        for (eRenderState s : {eRS_ZEnable, eRS_StencilEnable}) g_States.SetRenderState(s, 0);
        g_States.SetRenderState(eRS_ZFunc, eCmp_LessEqual);
        g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
        RenderTarget::TearDown();
    }
    // Red, then green over it: the pixel that comes out.
    uint32_t RedThenGreen()
    {
        batchtest::Quad(nullptr, -1, -1, 1, 1, batchtest::kRed);
        Graphics::Flush();
        // The first draw with depth or stencil testing on must have attached the buffer.
        EXPECT_NE(target->depthBuffer, -1);
        batchtest::Quad(nullptr, -1, -1, 1, 1, batchtest::kGreen);
        Graphics::Flush();
        uint32_t pixel = 0;
        // Reads from the target still bound, away from the quad's edges.
        gl.ReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }
};

TEST_F(LateDepthStencil, TheFirstDepthTestedDrawMeetsDepthOne)
{
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_DepthStencil);
    // A clear asking for depth and stencil does not attach the buffer; its values are kept for
    // when it arrives.
    EXPECT_EQ(target->depthBuffer, -1);
    g_States.SetRenderState(eRS_ZEnable, 1);
    // Red passes only if the new buffer really holds depth 1.
    g_States.SetRenderState(eRS_ZFunc, eCmp_Less);
    // Red passes against 1 and writes its depth; green at the same depth then fails.
    EXPECT_EQ(RedThenGreen(), batchtest::kRed);
}

TEST_F(LateDepthStencil, TheStencilHoldsTheValueOfTheLastWholeClear)
{
    Graphics::Clear(0, 1.0f, 3, eClear_Colour | eClear_DepthStencil);
    EXPECT_EQ(target->depthBuffer, -1);
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilRef, 3);
    // Passes only if the stencil holds 3, so the pixel turns red.
    batchtest::Quad(nullptr, -1, -1, 1, 1, batchtest::kRed);
    Graphics::Flush();
    // With reference 2, both quads in RedThenGreen fail, so red can only come from the draw above;
    // a stencil left at 0 would leave the clear colour instead.
    g_States.SetRenderState(eRS_StencilRef, 2);
    EXPECT_EQ(RedThenGreen(), batchtest::kRed);
}

TEST_F(LateDepthStencil, APartialClearToAnotherStencilAttachesTheBufferFirst)
{
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_DepthStencil);
    Graphics::SetViewPort(0, 0, 4, 8);  // the left half
    // A stencil clear over only part of the target cannot be deferred, so the buffer is attached
    // first: the left half gets 5, the right keeps the 0 of the earlier whole clear.
    Graphics::Clear(0, 1.0f, 5, eClear_DepthStencil);
    EXPECT_NE(target->depthBuffer, -1);
    Graphics::SetViewPort(0, 0, 8, 8);
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilRef, 5);
    batchtest::Quad(nullptr, -1, -1, 1, 1, batchtest::kRed);
    Graphics::Flush();
    uint32_t row[8] = {};
    gl.ReadPixels(0, 3, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    // Traced: stencil 5 passes for columns 0 to 3 only; columns 4 to 7 keep the cleared colour 0.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[x], x < 4 ? batchtest::kRed : 0u) << x;
}

// A target without depth lets the driver draw axis-aligned quads as rectangles; one whose depth test
// is on (always passing) draws them as triangles. Both give the same pixels, for quads at fractional
// positions, larger than the driver's 64-pixel tiles or a few pixels across, blended, nearest and
// linear filtered, in both corner orders the runner uses, textured or shaded.
TEST_F(RenderTarget, QuadsDrawTheSamePixelsWithAndWithoutADepthBuffer)
{
    Texture* checker = Keep(batchtest::MakeChecker());
    constexpr int kSide = 160;
    // Indexed by depthTested: the picture without depth at 0, with depth at 1.
    std::vector<uint8_t> pictures[2];
    // The driver makes its faster forms of a draw only after the draw's first use: both pictures are
    // drawn twice, and the second time with them.
    for (int run = 0; run < 4; ++run) {
        // Runs 0 and 2 draw without depth, 1 and 3 with; the second pair overwrites the first.
        const int depthTested = run % 2;
        Texture* target = Target(kSide, kSide, eTextureFlag_RenderTarget | eTextureFlag_Depth);
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
        Graphics::SetViewPort(0, 0, kSide, kSide);
        Graphics::Clear(0x40302010u, 1.0f, 0, eClear_Colour | eClear_DepthStencil);
        g_States.SetRenderState(eRS_ZEnable, depthTested);
        // Always passes, so depth never rejects a pixel and both pictures should agree.
        g_States.SetRenderState(eRS_ZFunc, eCmp_Always);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlend, eBlend_SrcAlpha);
        g_States.SetRenderState(eRS_DestBlend, eBlend_InvSrcAlpha);
        for (unsigned filter : {1u, 2u}) {
            g_States.SetSamplerState(0, eSS_MagFilter, filter);
            g_States.SetSamplerState(0, eSS_MinFilter, filter);
            for (int i = 0; i < 40; ++i) {
                // Every fifth quad is 0.9 wide, 72 pixels on the 160-pixel side (0.9 of the 2-unit
                // clip range), wider than a 64-pixel tile; the others are a few pixels across.
                const float x = -1.0f + 0.047f * static_cast<float>(i), y = -0.97f + 0.043f * static_cast<float>(i % 9);
                const float w = i % 5 == 0 ? 0.9f : 0.05f + 0.013f * static_cast<float>(i % 7);
                // The filter goes into the top bits, so the nearest and linear passes draw
                // different colours.
                const uint32_t colour = 0x60FFFFFFu + 0x21u * static_cast<uint32_t>(i) + (filter << 30);
                // Even quads take the whole checker; odd ones take a texture subrange from 0.1 to
                // 0.9 through DrawQuad.
                if (i % 2 == 0) batchtest::Quad(checker, x, y, x + w, y + w * 0.8f, colour);
                else Graphics::DrawQuad(checker, x, y, x + w, y + w, 0.1f, 0.2f, 0.9f, 0.7f, colour);
            }
            Graphics::Flush();
        }
        // Untextured quads shaded from left to right.
        for (int i = 0; i < 30; ++i) {
            const float x = -0.9f + 0.061f * static_cast<float>(i), y = -0.2f + 0.037f * static_cast<float>(i % 11);
            const float w = i % 6 == 0 ? 0.7f : 0.04f + 0.017f * static_cast<float>(i % 5);
            const uint32_t left = 0x30E08010u + 0x01030507u * static_cast<uint32_t>(i);
            const uint32_t right = 0xF0103070u - 0x02050301u * static_cast<uint32_t>(i);
            auto* v = static_cast<Vertex_PosColour*>(
                Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColour, 6));
            const Vertex_PosColour corners[4] = {
                {x, y, 0, left}, {x + w, y, 0, right}, {x + w, y + w, 0, right}, {x, y + w, 0, left}};
            const int order[6] = {0, 1, 2, 0, 2, 3};
            // Two triangles sharing corners 0 and 2 make each shaded quad, left colour on the left
            // edge, right colour on the right.
            for (int k = 0; k < 6; ++k) v[k] = corners[order[k]];
        }
        Graphics::Flush();
        // The depth buffer exists exactly on the runs that tested depth.
        EXPECT_EQ(target->depthBuffer != -1, depthTested == 1);
        pictures[depthTested].resize(kSide * kSide * 4);
        gl.ReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pictures[depthTested].data());
        for (eRenderState s : {eRS_ZEnable, eRS_AlphaBlendEnable}) g_States.SetRenderState(s, 0);
        g_States.SetRenderState(eRS_ZFunc, eCmp_LessEqual);
        ASSERT_TRUE(Graphics::RestoreRenderTarget());
    }
    testsupport::SavePNG("/tmp/render_target_quads.png", pictures[0], kSide, kSide);
    int differing = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4)
        differing += std::memcmp(&pictures[0][i], &pictures[1][i], 4) != 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderTarget, FlushingKeepsARenderTargetUnlessForcedAndItsFramebufferIsMadeAgain)
{
    Texture* target = Target(8, 8);
    const int name = target->textureName;
    // A plain flush keeps a render target's texture.
    Graphics::TextureFlush(true);
    EXPECT_EQ(target->textureName, name);
    g_bForceSurfaceFlush = true;
    // A forced flush frees both the texture name and the framebuffer.
    Graphics::FlushTexture(target);
    g_bForceSurfaceFlush = false;
    EXPECT_EQ((std::vector<int>{target->textureName, target->framebuffer}), (std::vector<int>{-1, -1}));
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    // Binding the flushed target makes its framebuffer again and marks the texture ready.
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    EXPECT_GT(target->framebuffer, 0);
    EXPECT_EQ(g_CurrentFrameBuffer, target->framebuffer);
    EXPECT_NE(target->flags & eTF_Ready, 0u);
}

TEST_F(RenderTarget, NinetyNineSavesFitAndTheHundredthIsRefusedWithAMessage)
{
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(pushRenderBufferStack()) << i;
    EXPECT_EQ(countRenderBufferStack(), 99);
    const RenderBufferEntry top = topRenderBufferStack();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pushRenderBufferStack());
    // The refusal leaves the count at 99 and the top entry untouched.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pushRenderBufferStack: the render target stack is full (100 entries)\n");
    EXPECT_EQ(countRenderBufferStack(), 99);
    EXPECT_TRUE(SameEntry(topRenderBufferStack(), top));
    // Each pop returns the depth it started from, 99 down to 1.
    for (int i = 99; i > 0; --i) ASSERT_EQ(popRenderBufferStack(), i);
    EXPECT_EQ(popRenderBufferStack(), 0) << "never below 0";
    EXPECT_EQ(countRenderBufferStack(), 0);
}

TEST_F(RenderTarget, AtDepthZeroRestoreFailsAndTheTopIsTheWindowDefault)
{
    testsupport::GLRecorder rec;
    // With nothing saved the restore fails without binding any framebuffer.
    EXPECT_FALSE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(rec.Count(VXGL_BindFramebuffer), 0);
    EXPECT_EQ(topRenderBufferStackFormat(), eTextureFormat_A8R8G8B8);
    const RenderBufferEntry window = topRenderBufferStack();
    // The entry for the window: framebuffer 0 with width and height -1.
    EXPECT_EQ((std::vector<int>{window.framebuffer, window.width, window.height}), (std::vector<int>{0, -1, -1}));
}

TEST_F(RenderTarget, ExtraColourTargetsAreAttachedAndDetachedBeforeTheSavedBindingReturns)
{
    Texture* target = Target(8, 8);
    Texture* extra = Target(8, 8);
    EXPECT_EQ(g_maxColAttachments, 4) << "the driver offers 8; at most 4 are used";
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    {
        testsupport::GLRecorder rec;
        // Accepted while the window is bound, but nothing is attached.
        EXPECT_TRUE(Graphics::SetRenderTarget(2, extra));
        EXPECT_EQ(rec.Count(VXGL_FramebufferTexture2D), 0) << "ignored while the window is bound";
    }
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    // Slots run from 0 to 3; -1 and 4 are refused.
    for (int bad : {-1, 4}) EXPECT_FALSE(Graphics::SetRenderTarget(bad, extra)) << bad;
    EXPECT_FALSE(Graphics::SetRenderTarget(1, nullptr));

    testsupport::GLRecorder rec;
    ASSERT_TRUE(Graphics::SetRenderTarget(2, extra));
    ASSERT_EQ(rec.Count(VXGL_FramebufferTexture2D), 1);
    EXPECT_EQ(rec.Last(VXGL_FramebufferTexture2D)->args,
              (std::vector<double>{GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, double(extra->textureName), 0}));
    // Two draw buffers are named, attachments 0 and 2, and 2 goes into draw buffer 1.
    EXPECT_EQ(rec.Last(VXGL_DrawBuffers)->args[0], 2) << "attachments 0 and 2";
    EXPECT_TRUE(isTextureBoundAsRenderTarget(extra));
    EXPECT_EQ(gfxtest::GetInt(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);

    rec.Clear();
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    std::vector<VXGLFunction> order;
    for (const testsupport::GLCall& call : rec.calls)
        if (call.function == VXGL_FramebufferTexture2D || call.function == VXGL_BindFramebuffer) order.push_back(call.function);
    // Extra attachments are detached before the saved framebuffer is bound again.
    EXPECT_EQ(order, (std::vector<VXGLFunction>{VXGL_FramebufferTexture2D, VXGL_BindFramebuffer}));
    // Detaching passes texture 0.
    EXPECT_EQ(rec.Last(VXGL_FramebufferTexture2D)->args[3], 0);
    EXPECT_FALSE(isTextureBoundAsRenderTarget(extra));
}

TEST_F(RenderTarget, WithoutPackedDepthStencilASeparateStencilBufferIsMadeAndNamed)
{
    const bool packed = g_SupportPackedDepthStencil, separate = g_SupportSeparate8bitStencil;
    g_SupportPackedDepthStencil = false;
    // Packed depth/stencil is turned off so a separate stencil buffer must be made; both flags are
    // put back before the checks.
    g_SupportSeparate8bitStencil = true;
    Texture* target = Target(8, 8, eTextureFlag_RenderTarget | eTextureFlag_Depth);
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    Graphics::SetViewPort(0, 0, 8, 8);
    // A depth-tested draw is what attaches the buffers.
    g_States.SetRenderState(eRS_ZEnable, 1);
    testing::internal::CaptureStdout();
    batchtest::Quad(nullptr, -1, -1, 1, 1, batchtest::kRed);
    Graphics::Flush();
    const std::string out = testing::internal::GetCapturedStdout();
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_SupportPackedDepthStencil = packed;
    g_SupportSeparate8bitStencil = separate;
    EXPECT_NE(target->depthBuffer, -1);
    ASSERT_NE(target->stencilBuffer, -1);
    EXPECT_NE(target->depthBuffer, target->stencilBuffer);
    // The made stencil buffer's id is printed.
    EXPECT_NE(out.find("StencilID: " + std::to_string(target->stencilBuffer) + "\n"), std::string::npos) << out;
}

TEST_F(RenderTarget, AnIncompleteFramebufferIsReportedAndTheTextureKept)
{
    // A depth-only colour format cannot be rendered into; 0x1902 is GL_DEPTH_COMPONENT.
    testing::internal::CaptureStdout();
    Texture* target = Target(8, 8);
    GLuint name = static_cast<GLuint>(target->textureName);
    // The output from creating the texture is thrown away.
    testing::internal::GetCapturedStdout();
    gl.BindTexture(GL_TEXTURE_2D, name);
    // The texture was bound behind the renderer, so its cached binding is marked stale.
    SetLastTextureDirty();
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 8, 8, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    const int oldFramebuffer = target->framebuffer;
    testing::internal::CaptureStdout();
    // Attaching a depth-format texture as colour leaves the framebuffer incomplete; the status is
    // printed and the texture kept.
    _SetupRenderTargetFBO(target, 8, 8);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CreateTexture(): Ooops frame buffer Kaput(1) 0x"), std::string::npos) << out;
    EXPECT_NE(target->textureName, -1);
    // The framebuffer recorded before the call is deleted here.
    const GLuint old = static_cast<GLuint>(oldFramebuffer);
    gl.DeleteFramebuffers(1, &old);
}
