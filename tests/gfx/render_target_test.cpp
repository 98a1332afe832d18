#include <gtest/gtest.h>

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
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST_F(RenderTarget, DrawingIntoATextureAndReadingItBack)
{
    Texture* target = Target(16, 16, eTextureFlag_RenderTarget | eTextureFlag_Depth);
    EXPECT_NE(target->textureName, -1);
    EXPECT_GT(target->framebuffer, 0);
    EXPECT_NE(target->depthBuffer, -1);
    EXPECT_EQ(target->flags & (eTF_Depth | eTF_DepthStencil), unsigned(eTF_Depth | eTF_DepthStencil));
    EXPECT_EQ(target->pixels, nullptr);

    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    EXPECT_EQ(g_RenderTargetActive, -1);
    EXPECT_EQ(g_CurrentFrameBuffer, target->framebuffer);
    EXPECT_EQ((std::vector<int>{g_CurrentFrameBufferWidth, g_CurrentFrameBufferHeight}), (std::vector<int>{16, 16}));
    Graphics::SetViewPort(0, 0, 16, 16);
    batchtest::Quad(nullptr, -1, -1, 0, 1, batchtest::kRed);  // the left half
    Graphics::Flush();
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(g_RenderTargetActive, 1);
    EXPECT_EQ(g_CurrentFrameBuffer, 0);

    auto* pixels = static_cast<uint8_t*>(Graphics::Texture_GrabRect(target, 0, 0, 16, 16));
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> rgba(pixels, pixels + 16 * 16 * 4);
    MemoryManager::Free(pixels);
    testsupport::SavePNG("/tmp/render_target_left_red.png", rgba, 16, 16);
    for (int y : {0, 15})
        for (int x : {0, 7, 8, 15}) {
            const uint8_t* p = &rgba[(y * 16 + x) * 4];
            const uint32_t texel = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
            EXPECT_EQ(texel, x < 8 ? batchtest::kRed : 0u) << x << "," << y << ": the rest stays cleared";
        }
}

TEST_F(RenderTarget, FlushingKeepsARenderTargetUnlessForcedAndItsFramebufferIsMadeAgain)
{
    Texture* target = Target(8, 8);
    const int name = target->textureName;
    Graphics::TextureFlush(true);
    EXPECT_EQ(target->textureName, name);
    g_bForceSurfaceFlush = true;
    Graphics::FlushTexture(target);
    g_bForceSurfaceFlush = false;
    EXPECT_EQ((std::vector<int>{target->textureName, target->framebuffer}), (std::vector<int>{-1, -1}));
    ASSERT_TRUE(Graphics::SaveRenderTarget());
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
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pushRenderBufferStack: the render target stack is full (100 entries)\n");
    EXPECT_EQ(countRenderBufferStack(), 99);
    EXPECT_TRUE(SameEntry(topRenderBufferStack(), top));
    for (int i = 99; i > 0; --i) ASSERT_EQ(popRenderBufferStack(), i);
    EXPECT_EQ(popRenderBufferStack(), 0) << "never below 0";
    EXPECT_EQ(countRenderBufferStack(), 0);
}

TEST_F(RenderTarget, AtDepthZeroRestoreFailsAndTheTopIsTheWindowDefault)
{
    testsupport::GLRecorder rec;
    EXPECT_FALSE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(rec.Count(VXGL_BindFramebuffer), 0);
    EXPECT_EQ(topRenderBufferStackFormat(), eTextureFormat_A8R8G8B8);
    const RenderBufferEntry window = topRenderBufferStack();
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
        EXPECT_TRUE(Graphics::SetRenderTarget(2, extra));
        EXPECT_EQ(rec.Count(VXGL_FramebufferTexture2D), 0) << "ignored while the window is bound";
    }
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    for (int bad : {-1, 4}) EXPECT_FALSE(Graphics::SetRenderTarget(bad, extra)) << bad;
    EXPECT_FALSE(Graphics::SetRenderTarget(1, nullptr));

    testsupport::GLRecorder rec;
    ASSERT_TRUE(Graphics::SetRenderTarget(2, extra));
    ASSERT_EQ(rec.Count(VXGL_FramebufferTexture2D), 1);
    EXPECT_EQ(rec.Last(VXGL_FramebufferTexture2D)->args,
              (std::vector<double>{GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, double(extra->textureName), 0}));
    EXPECT_EQ(rec.Last(VXGL_DrawBuffers)->args[0], 2) << "attachments 0 and 2";
    EXPECT_TRUE(isTextureBoundAsRenderTarget(extra));
    EXPECT_EQ(gfxtest::GetInt(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);

    rec.Clear();
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    std::vector<VXGLFunction> order;
    for (const testsupport::GLCall& call : rec.calls)
        if (call.function == VXGL_FramebufferTexture2D || call.function == VXGL_BindFramebuffer) order.push_back(call.function);
    EXPECT_EQ(order, (std::vector<VXGLFunction>{VXGL_FramebufferTexture2D, VXGL_BindFramebuffer}));
    EXPECT_EQ(rec.Last(VXGL_FramebufferTexture2D)->args[3], 0);
    EXPECT_FALSE(isTextureBoundAsRenderTarget(extra));
}

TEST_F(RenderTarget, WithoutPackedDepthStencilASeparateStencilBufferIsMadeAndNamed)
{
    const bool packed = g_SupportPackedDepthStencil, separate = g_SupportSeparate8bitStencil;
    g_SupportPackedDepthStencil = false;
    g_SupportSeparate8bitStencil = true;
    testing::internal::CaptureStdout();
    Texture* target = Target(8, 8, eTextureFlag_RenderTarget | eTextureFlag_Depth);
    const std::string out = testing::internal::GetCapturedStdout();
    g_SupportPackedDepthStencil = packed;
    g_SupportSeparate8bitStencil = separate;
    EXPECT_NE(target->depthBuffer, -1);
    ASSERT_NE(target->stencilBuffer, -1);
    EXPECT_NE(target->depthBuffer, target->stencilBuffer);
    EXPECT_NE(out.find("StencilID: " + std::to_string(target->stencilBuffer) + "\n"), std::string::npos) << out;
}

TEST_F(RenderTarget, AnIncompleteFramebufferIsReportedAndTheTextureKept)
{
    // A depth-only colour format cannot be rendered into; 0x1902 is GL_DEPTH_COMPONENT.
    testing::internal::CaptureStdout();
    Texture* target = Target(8, 8);
    GLuint name = static_cast<GLuint>(target->textureName);
    testing::internal::GetCapturedStdout();
    gl.BindTexture(GL_TEXTURE_2D, name);
    SetLastTextureDirty();
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 8, 8, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    const int oldFramebuffer = target->framebuffer;
    testing::internal::CaptureStdout();
    _SetupRenderTargetFBO(target, 8, 8);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CreateTexture(): Ooops frame buffer Kaput(1) 0x"), std::string::npos) << out;
    EXPECT_NE(target->textureName, -1);
    const GLuint old = static_cast<GLuint>(oldFramebuffer);
    gl.DeleteFramebuffers(1, &old);
}
