/*
 * Checks the textures' GPU-side rules against the GL calls and pixels that come out of them. Mip
 * chains are compared level by level with a CPU reference, Halve, on pictures uploaded through
 * CPUTexture. The stage mip setting decides whether a copy is made again at bind, binding the
 * current render target is refused, anisotropy and LOD limits are sent, and sampler changes reach
 * only what each stage records. The tests use TextureFixture helpers (Keep, ReadLevel, Gradient,
 * SetMipEnable), and each GLRecorder counts only the GL calls made while it exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gl_context.h"
#include "gfx/render_target.h"
#include "gfx/state_translate.h"
#include "support/gl_recorder.h"
#include "texture_fixture.h"

using namespace texturetest;

using TextureMips = TextureFixture;
using TextureStages = TextureFixture;

namespace {

// The CPU reference of one halving step.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& src, int w, int h)
{
    // Each side halves down to no less than 1, truncating, so a 3 x 3 level becomes 1 x 1 from its
    // top-left 2 x 2 block and the last row and column are dropped.
    const int dw = w > 1 ? w / 2 : 1, dh = h > 1 ? h / 2 : 1;
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
    const auto at = [&](int x, int y, int c) { return unsigned(src[(static_cast<size_t>(y) * w + x) * 4 + c]); };
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned v;
                // A 2 x 2 box average truncated by integer division; when one side is already 1,
                // pairs along the other side are averaged.
                if (w > 1 && h > 1) v = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) / 4;
                else if (h == 1) v = (at(2 * x, 0, c) + at(2 * x + 1, 0, c)) / 2;
                else v = (at(0, 2 * y, c) + at(0, 2 * y + 1, c)) / 2;
                out[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>(v);
            }
    return out;
}

Texture* CPUTexture(const std::vector<uint8_t>& rgba, int w, int h)
{
    Texture* texture = Graphics::CreateTexture(w, h, 0, 0, eTextureFormat_A8R8G8B8);
    // The copy is made before any stage binds the texture, so no chain exists yet.
    Graphics::CopySurface(texture, 0, w, h, rgba.data(), static_cast<int>(rgba.size()), eTextureFormat_A8R8G8B8);
    return texture;
}

}  // namespace

TEST_F(TextureMips, EveryLevelOfTheChainIsTheTruncatedAverageOfTheLevelAbove)
{
    struct Case {
        int w, h;
        int levels;  // below level 0
    };
    // Levels below 0 until 1 x 1: 256 x 1 gives 8, 3 x 3 gives 1, 8 x 2 gives 3 (4 x 1, 2 x 1, 1 x
    // 1), and 1 x 1 gives 0.
    for (const Case c : {Case{256, 1, 8}, Case{3, 3, 1}, Case{8, 2, 3}, Case{1, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint8_t> level(static_cast<size_t>(c.w) * c.h * 4);
        // Byte values that vary from pixel to pixel, wrapping at 256.
        for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<uint8_t>(i * 37 + i / 4);
        Texture* texture = Keep(CPUTexture(level, c.w, c.h));
        EXPECT_EQ(texture->flags & eTF_HasMips, 0u) << "made outside any stage: no chain";
        SetMipEnable(0, eMip_On);
        // Binding with the stage's mip setting on is what builds the chain.
        Graphics::SetTexture(0, texture);
        ASSERT_NE(texture->flags & eTF_HasMips, 0u);
        int w = c.w, h = c.h;
        for (int n = 1; n <= c.levels; ++n) {
            level = Halve(level, w, h);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            EXPECT_EQ(ReadLevel(texture, n), level) << "level " << n;
        }
        // Checks that the case's level count reaches exactly 1 x 1.
        EXPECT_EQ(w * h, 1);
    }
    // 3 x 3: the last row and column are left out of level 1.
    const std::vector<uint8_t> three = {0, 0, 0, 0, 4, 4, 4, 4, 200, 200, 200, 200, 8, 8, 8, 8, 12, 12, 12, 12,
                                        200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
    Texture* texture = Keep(CPUTexture(three, 3, 3));
    // Stage 0 is still set to eMip_On from the loop. The top-left block holds 0, 4, 8 and 12,
    // whose sum 24 divided by 4 gives 6 in every channel.
    Graphics::SetTexture(0, texture);
    EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint8_t>(4, 6));
}

TEST_F(TextureMips, TheStageMipSettingDecidesWhetherTheCopyIsMadeAgain)
{
    struct Case {
        const char* name;
        unsigned setting;
        bool wanted, hasMips, remade, mipsAfter;
    };
    // A copy is made again only when the chain's presence differs from the target: off wants none,
    // on wants one, and if-wanted follows eTF_WantMips.
    const Case cases[] = {
        {"off, chain present", eMip_Off, false, true, true, false},
        {"off, no chain", eMip_Off, true, false, false, false},
        {"on, no chain", eMip_On, false, false, true, true},
        {"on, chain present", eMip_On, false, true, false, true},
        {"if wanted, wanted and missing", eMip_IfWanted, true, false, true, true},
        {"if wanted, present but unwanted", eMip_IfWanted, false, true, true, false},
        {"if wanted, wanted and present", eMip_IfWanted, true, true, false, true},
        {"if wanted, neither", eMip_IfWanted, false, false, false, false},
    };
    Texture* other = Keep(CPUTexture(Gradient(2, 2), 2, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* texture = Keep(CPUTexture(Gradient(4, 4), 4, 4));
        if (c.wanted) texture->flags |= eTF_WantMips;
        // Flushing and making the copy again sets the chain state the case starts from.
        Graphics::FlushTexture(texture);
        _CreateTexture(texture, true, c.hasMips ? eMip_On : eMip_Off);
        ASSERT_EQ((texture->flags & eTF_HasMips) != 0, c.hasMips);
        SetMipEnable(0, c.setting);
        // Binding the other texture first makes the next bind a real change, and only that bind's
        // calls are recorded.
        Graphics::SetTexture(0, other);
        testsupport::GLRecorder rec;
        Graphics::SetTexture(0, texture);
        EXPECT_EQ(rec.Count(VXGL_GenTextures), c.remade ? 1 : 0);
        EXPECT_EQ((texture->flags & eTF_HasMips) != 0, c.mipsAfter);
        // The stage records the texture whether or not a copy was made.
        EXPECT_EQ(_pLastTexture[0], texture);
    }

    // A 4-4-4-4 page that wants a chain can never have one: it is not made again at every bind.
    Texture* page = FromFile(RawBytes(4, 4, 1, 32));
    page->flags |= eTF_WantMips;
    SetMipEnable(0, eMip_IfWanted);
    // The first bind under if-wanted has already settled what this page gets, so the recorded bind
    // below must generate no texture.
    Graphics::SetTexture(0, page);
    Graphics::SetTexture(0, other);
    testsupport::GLRecorder rec;
    Graphics::SetTexture(0, page);
    EXPECT_EQ(rec.Count(VXGL_GenTextures), 0);
}

TEST_F(TextureStages, BindingTheCurrentRenderTargetBailsAndKeepsTheStage)
{
    Texture* target = Keep(Graphics::CreateTexture(8, 8, 0, eTextureFlag_RenderTarget, eTextureFormat_A8R8G8B8));
    Texture* other = Keep(CPUTexture(Gradient(2, 2), 2, 2));
    Graphics::SetTexture(0, other);
    // SaveRenderTarget must come before the texture is made the target, so that
    // RestoreRenderTarget can return to the window.
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
    testing::internal::CaptureStdout();
    Graphics::SetTexture(0, target);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Trying to set texture that is also bound as surface - bailing...\n");
    // The refused bind leaves the stage with the texture it held before.
    EXPECT_EQ(_pLastTexture[0], other);
    ASSERT_TRUE(Graphics::RestoreRenderTarget());
    Graphics::SetTexture(0, target);
    EXPECT_EQ(_pLastTexture[0], target) << "once the window is the target again";
}

TEST_F(TextureStages, AnisotropyFollowsTheMipFilterAndLODLimitsAreSentWithAChain)
{
    // The device support globals are saved and restored at the end, since the test forces them on.
    const bool aniso = g_SupportAniso, lod = g_SupportMinMaxLOD, bias = g_SupportLODBias;
    const int maxAniso = g_MaxAniso;
    g_SupportAniso = g_SupportMinMaxLOD = g_SupportLODBias = true;
    g_MaxAniso = 4;
    SetMipEnable(0, eMip_On);
    // 16 is asked for but the device maximum is 4; the smaller value, 4, is sent.
    g_States.SetSamplerState(0, eSS_MaxAniso, 16);
    g_States.SetSamplerState(0, eSS_MipFilter, 2);
    g_States.Flush();
    Texture* texture = Keep(CPUTexture(Gradient(4, 4), 4, 4));
    testsupport::GLRecorder rec;
    Graphics::SetTexture(0, texture);
    // Returns the last float sent for the parameter, or -1 when none was sent.
    const auto lastFloat = [&](GLenum parameter) {
        for (auto it = rec.calls.rbegin(); it != rec.calls.rend(); ++it)
            if (it->function == VXGL_TexParameterf && it->args[1] == parameter) return it->args[2];
        return -1.0;
    };
    EXPECT_EQ(lastFloat(GL_TEXTURE_MAX_ANISOTROPY_EXT), 4.0) << "the device's maximum is the smaller";
    EXPECT_EQ(lastFloat(GL_TEXTURE_MIN_LOD), 0.0);
    EXPECT_EQ(lastFloat(GL_TEXTURE_MAX_LOD), 16.0);
    EXPECT_EQ(lastFloat(GL_TEXTURE_LOD_BIAS), 0.0);

    rec.Clear();
    // Mip filter 1 turns anisotropy down to 1 without resending the LOD limits: one float and one
    // integer, the minification filter.
    g_States.SetSamplerState(0, eSS_MipFilter, 1);
    g_States.Flush();
    EXPECT_EQ(lastFloat(GL_TEXTURE_MAX_ANISOTROPY_EXT), 1.0);
    EXPECT_EQ(rec.Count(VXGL_TexParameterf), 1) << "only what changed";
    EXPECT_EQ(rec.Count(VXGL_TexParameteri), 1) << "the minification filter";
    g_SupportAniso = aniso;
    g_SupportMinMaxLOD = lod;
    g_SupportLODBias = bias;
    g_MaxAniso = maxAniso;
}

TEST_F(TextureStages, AStageChangeMakesEveryTextureRecheckButOnlyThatStageSends)
{
    Texture* first = Keep(CPUTexture(Gradient(2, 2), 2, 2));
    Texture* second = Keep(CPUTexture(Gradient(2, 2), 2, 2));
    Graphics::SetTexture(0, first);
    Graphics::SetTexture(1, second);
    testsupport::GLRecorder rec;
    // Sending AddressU 0 on stage 1 appears as GL_REPEAT for WRAP_S, the one integer parameter
    // recorded.
    g_States.SetSamplerState(1, eSS_AddressU, 0);
    g_States.Flush();
    UpdateCurrentTextureSettings(0);
    ASSERT_EQ(rec.Count(VXGL_TexParameteri), 1);
    EXPECT_EQ(rec.Last(VXGL_TexParameteri)->args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}));
    // Stage 0's texture catches up to the current update id without sending anything.
    EXPECT_EQ(first->appliedUpdateID, g_TexParamUpdateID) << "checked, nothing to send";
}

TEST_F(TextureStages, ASamplerChangeWhileAUnitHoldsAnotherTextureWaitsForTheRecordedOne)
{
    Graphics::SetTexture(0, nullptr);
    // Making a GPU copy binds it on the unit while the stage still records the blank texture.
    Texture* made = Keep(CPUTexture(Gradient(2, 2), 2, 2));
    ASSERT_EQ(_pLastTexture[0], g_pBlankTexture);
    g_States.SetSamplerState(0, eSS_MagFilter, 0);
    g_States.Flush();
    // Magnification filter 0 is sent as GL_NEAREST to the recorded blank texture only.
    RebindDirtyTextureStage(0);
    const auto magOf = [](const Texture* texture) {
        GLint mag = 0;
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->textureName));
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        // The query bound a texture behind the stage's back, so the stage is marked dirty to be
        // bound again.
        SetLastTextureDirty();
        return mag;
    };
    EXPECT_EQ(magOf(g_pBlankTexture), GL_NEAREST);
    EXPECT_EQ(magOf(made), GL_LINEAR) << "untouched: nothing of the blank texture's settings went to it";
}
