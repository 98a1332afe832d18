/*
 * Checks CopySurface input checks and padding, plus the stage binding rules seen through the batch
 * fixture. Repeat binds cost nothing until a stage is invalidated or marked dirty, only changed
 * sampler parameters are sent, a flushed texture is made again at its next bind, and freeing a
 * texture the open batch uses drops it as the last texture. A GLRecorder counts only the GL calls
 * made during its life.
 */
#include <gtest/gtest.h>

#include <vector>

#include "batch_fixture.h"
#include "gfx/state_translate.h"
#include "support/gl_recorder.h"

using namespace batchtest;

TEST(TextureTest, CopySurfaceRefusesMismatchesAndZeroesWhatASmallSourceLeaves)
{
    // A texture with width 0 has no pixels, and a copy into it reports success even with a null
    // source.
    Texture* empty = Graphics::CreateTexture(0, 4, 0, 0, eTextureFormat_A8R8G8B8);
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_TRUE(Graphics::CopySurface(empty, 0, 4, 4, nullptr, 0, eTextureFormat_A8R8G8B8));
    Graphics::FreeTexture(empty);

    // R8 at 4 x 2 gives 8 bytes, one per pixel.
    Texture* texture = Graphics::CreateTexture(4, 2, 0, 0, eTextureFormat_R8);
    const uint8_t source[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        int width, height, size, format;
        bool result;
        const char* message;
    };
    // The first source is in a different format; the second has 5 bytes where 3 x 2 needs 6; the
    // third fits.
    const Case cases[] = {
        {2, 2, 4, eTextureFormat_A8R8G8B8, false,
         "Graphics::CopySurface - source buffer does not match format of destination texture\n"},
        {3, 2, 5, eTextureFormat_R8, false,
         "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n"},
        {3, 2, 6, eTextureFormat_R8, true, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Graphics::CopySurface(texture, 0, c.width, c.height, source, c.size, c.format), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // Each 4-byte row takes the source's 3 bytes, and the fourth column is left 0.
    EXPECT_EQ(std::vector<uint8_t>(texture->pixels, texture->pixels + 8), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    Graphics::FreeTexture(texture);
}

TEST_F(BatchTest, BindingWhatAStageHoldsCostsNothingUntilTheStageIsInvalidated)
{
    Graphics::SetTexture(0, m_texture);
    testsupport::GLRecorder rec;
    // Binding what the stage already holds sends nothing; the two null binds together bind the
    // blank texture only once.
    Graphics::SetTexture(0, m_texture);
    Graphics::SetTexture(0, nullptr);
    Graphics::SetTexture(0, nullptr);
    EXPECT_EQ(rec.Count(VXGL_BindTexture), 1) << "the blank texture, once";
    InvalidateTextureBindings();
    Graphics::SetTexture(0, nullptr);
    EXPECT_EQ(rec.Count(VXGL_BindTexture), 2);
    // After invalidation the blank texture is bound again and the unit is selected once more.
    EXPECT_EQ(rec.Count(VXGL_ActiveTexture), 1) << "the unit is set again after invalidation";
}

TEST_F(BatchTest, AStageMarkedDirtyIsBoundAgainBeforeTheNextDraw)
{
    Quad(m_texture, -1, -1, 0, 0);
    Graphics::Flush();
    testsupport::GLRecorder rec;
    Quad(m_texture, -1, -1, 0, 0);
    Graphics::Flush();
    EXPECT_EQ(rec.Count(VXGL_BindTexture), 0);
    // Marking stage 0 dirty forces exactly one bind, of m_texture's name, at the next draw.
    SetLastTextureDirty(0);
    Quad(m_texture, -1, -1, 0, 0);
    Graphics::Flush();
    EXPECT_EQ(rec.Count(VXGL_BindTexture, GL_TEXTURE_2D), 1);
    EXPECT_EQ(rec.Last(VXGL_BindTexture)->args[1], m_texture->textureName);
}

TEST_F(BatchTest, OnlyChangedSamplerParametersAreSent)
{
    Graphics::SetTexture(1, m_texture);
    testsupport::GLRecorder rec;
    const unsigned saved = g_TextureFilterMag[1];
    // Flips the stage 1 magnification filter and bumps the update id; the second update sees that
    // id already applied and sends nothing.
    g_TextureFilterMag[1] = saved == 1 ? 0 : 1;
    ++g_TexParamUpdateID;
    UpdateCurrentTextureSettings(1);
    UpdateCurrentTextureSettings(1);
    ASSERT_EQ(rec.Count(VXGL_TexParameteri), 1);
    EXPECT_EQ(rec.Last(VXGL_TexParameteri)->args,
              (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, double(saved == 1 ? GL_NEAREST : GL_LINEAR)}));
    // Puts the old filter back and sends it, so later tests see the setting they started with.
    g_TextureFilterMag[1] = saved;
    ++g_TexParamUpdateID;
    UpdateCurrentTextureSettings(1);
}

TEST_F(BatchTest, AFlushedTextureIsMadeAgainAtItsNextBindAndAFreedOneIsForgotten)
{
    Graphics::SetTexture(0, m_texture);
    const int name = m_texture->textureName;
    ASSERT_NE(name, -1);
    // Flushing drops the GPU name to -1, and drawing makes the copy again.
    Graphics::TextureFlush(true);
    EXPECT_EQ(m_texture->textureName, -1);
    testsupport::GLRecorder rec;
    Quad(m_texture, -1, -1, 0, 0);
    Graphics::Flush();
    EXPECT_NE(m_texture->textureName, -1);
    EXPECT_EQ(rec.Count(VXGL_TexImage2D), 2) << "it and the blank texture, flushed too";

    Texture* doomed = MakeChecker();
    Quad(doomed, -1, -1, 0, 0);
    Graphics::FreeTexture(doomed);
    // Freeing a texture that the open batch is using clears the last texture.
    EXPECT_EQ(g_pLastTexture, nullptr) << "the open batch draws with the blank texture instead";
}
