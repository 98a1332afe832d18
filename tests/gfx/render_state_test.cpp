// The render-state cache: what reaches OpenGL at a flush, the state stack and the debugger block.
#include <bit>
#include <cstring>
#include <string>

#include "buffer/buffer.h"
#include "gfx/state_fixture.h"
#include "gfx/state_translate.h"
#include "gfx/texture.h"
#include "support/gl_recorder.h"

using gfxtest::GLStates;

namespace {

using RenderState = GLStates;

TEST_F(RenderState, AStateSetAndSetBackBeforeAFlushNeverReachesGL)
{
    testsupport::GLRecorder rec;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    // A value differing from the one last applied to OpenGL counts as pending.
    EXPECT_NE(g_States.Pending(), 0u);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_States.SetSamplerState(5, eSS_MagFilter, 0);
    g_States.SetSamplerState(5, eSS_MagFilter, 1);
    // Pending compares requested values with applied ones, so setting a state back to its applied
    // value cancels it, for sampler states as for render states.
    EXPECT_EQ(g_States.Pending(), 0u);
    g_States.Flush();
    // Calls that only query errors are left out of the count.
    EXPECT_EQ(rec.CountExceptErrors(), 0);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
}

TEST_F(RenderState, AStateSetTwiceReachesGLOnceAndOnlyAtTheFlush)
{
    testsupport::GLRecorder rec;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ZFunc, eCmp_Less);
    // The later value wins; only one depth-function call goes out.
    g_States.SetRenderState(eRS_ZFunc, eCmp_Greater);
    EXPECT_EQ(rec.CountExceptErrors(), 0);
    g_States.Flush();
    EXPECT_EQ(rec.Count(VXGL_Disable, GL_BLEND), 1);
    EXPECT_EQ(rec.Count(VXGL_DepthFunc), 1);
    EXPECT_EQ(rec.CountExceptErrors(), 2);
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    EXPECT_EQ(gfxtest::GetInt(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(g_States.Pending(), 0u);

    // A second flush with nothing changed sends nothing.
    rec.Clear();
    g_States.Flush();
    EXPECT_EQ(rec.CountExceptErrors(), 0);
}

TEST_F(RenderState, ForceSendsEveryStateAgain)
{
    // Something behind the cache's back changed OpenGL; a forced flush puts it right.
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_NEVER);
    testsupport::GLRecorder rec;
    // Every state is sent whatever the cache believes, so the defaults replace the changes above.
    g_States.Force();
    EXPECT_EQ(rec.Count(VXGL_DepthFunc), 1);
    EXPECT_EQ(rec.Count(VXGL_ColorMask), 1);
    EXPECT_EQ(rec.Count(VXGL_BlendFuncSeparate), 4);
    EXPECT_FALSE(gl.IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(gfxtest::GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(RenderState, EverySamplerSlotIsAppliedAtTheNextFlush)
{
    // Indexed by sampler state number, so its order must follow the eSamplerState values from 0 up
    // to eSS_MipFilter.
    unsigned* const mirrors[] = {g_TextureFilterMag, g_TextureFilterMin, g_TextureWrapModeU,
                                 g_TextureWrapModeV, g_TextureFilterMip};
    for (int stage = 0; stage < kTextureStages; ++stage) {
        for (int state = 0; state < eSS_MAX; ++state) {
            const auto s = static_cast<eSamplerState>(state);
            // Distinct per slot, and for the float states a real float.
            const unsigned value = state >= eSS_MinMip && state <= eSS_MipBias
                                       ? std::bit_cast<unsigned>(0.25f * (stage * eSS_MAX + state))
                                       : 100u + stage * eSS_MAX + state;
            const int updates = g_TexParamUpdateID;
            g_States.SetSamplerState(stage, s, value);
            EXPECT_EQ(g_States.GetSamplerState(stage, s), value);
            // The requested value differs from the applied one until the flush.
            EXPECT_NE(g_States.GetCurrentSamplerState(stage, s), value);
            g_States.Flush();
            // Each flush that changes a sampler slot bumps the texture-parameter update id by
            // exactly one.
            EXPECT_EQ(g_TexParamUpdateID, updates + 1) << stage << "/" << state;
            EXPECT_EQ(g_States.GetCurrentSamplerState(stage, s), value);
            if (state <= eSS_MipFilter) EXPECT_EQ(mirrors[state][stage], value) << stage << "/" << state;
            if (state == eSS_MinMip) EXPECT_EQ(g_TextureMinMip[stage], std::bit_cast<float>(value));
            if (state == eSS_MaxMip) EXPECT_EQ(g_TextureMaxMip[stage], std::bit_cast<float>(value));
            if (state == eSS_MipBias) EXPECT_EQ(g_TextureMipBias[stage], std::bit_cast<float>(value));
            if (state == eSS_MaxAniso) EXPECT_EQ(g_TextureMaxAniso[stage], value);
        }
    }
}

TEST_F(RenderState, OutOfRangeStagesAndStatesAreIgnoredAndReadAsZero)
{
    // Stages 8 and -1 and sampler state 10 lie outside the tables, as does render state 36, one
    // past the 35 written to the debugger block below.
    g_States.SetSamplerState(8, eSS_MagFilter, 7);
    g_States.SetSamplerState(-1, eSS_MagFilter, 7);
    g_States.SetSamplerState(0, static_cast<eSamplerState>(10), 7);
    g_States.SetRenderState(static_cast<eRenderState>(36), 7);
    // Any non-null pointer serves; an out-of-range stage must drop it.
    g_States.SetTexture(8, &g_States);
    EXPECT_EQ(g_States.Pending(), 0u);
    EXPECT_EQ(g_States.GetSamplerState(8, eSS_MagFilter), 0u);
    EXPECT_EQ(g_States.GetCurrentSamplerState(0, static_cast<eSamplerState>(10)), 0u);
    EXPECT_EQ(g_States.GetRenderState(static_cast<eRenderState>(36)), 0u);
    EXPECT_EQ(g_States.GetTexture(8), nullptr);
}

TEST_F(RenderState, TheStackHoldsThirtyOneLevelsAndReportsOverAndUnderflow)
{
    testing::internal::CaptureStdout();
    g_States.PeekPrevState(eRS_AlphaRef);
    g_States.PeekPrevSamplerState(0, eSS_MagFilter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"
              "RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");

    // The save at i 31 is the thirty-second and the one that finds the stack full, so 31 levels
    // are held.
    for (unsigned i = 0; i < 32; ++i) {
        g_States.SetRenderState(eRS_AlphaRef, i);
        g_States.SetSamplerState(7, eSS_MaxAniso, i);
        testing::internal::CaptureStdout();
        g_States.SaveStates();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), i == 31 ? "GPU state stack has run out of space\n" : "") << i;
    }
    EXPECT_EQ(g_States.Depth(), 31);
    // The top saved level is the one from i 30.
    EXPECT_EQ(g_States.PeekPrevState(eRS_AlphaRef), 30u);
    EXPECT_EQ(g_States.PeekPrevSamplerState(7, eSS_MaxAniso), 30u);

    testing::internal::CaptureStdout();
    // Counts 30 down to 0; after 0 the unsigned counter wraps to its largest value, whose
    // successor is 0, which ends the loop.
    for (unsigned expected = 30; expected + 1 > 0; --expected) {
        g_States.RestoreStates(false);
        EXPECT_EQ(g_States.GetRenderState(eRS_AlphaRef), expected);
        EXPECT_EQ(g_States.GetSamplerState(7, eSS_MaxAniso), expected);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // An unmatched pop leaves the states as they are.
    g_States.SetRenderState(eRS_AlphaRef, 99);
    testing::internal::CaptureStdout();
    g_States.RestoreStates(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(g_States.Depth(), 0);
    EXPECT_EQ(g_States.GetRenderState(eRS_AlphaRef), 99u);
    // The colour write mask keeps its default of 15.
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 15u);
}

TEST_F(RenderState, RestoredStatesAreOnlyRequestedAndOnesBackAtTheirAppliedValueSendNothing)
{
    g_States.SaveStates();
    // The depth function is flushed, so Never becomes the applied value before the restore.
    g_States.SetRenderState(eRS_ZFunc, eCmp_Never);
    g_States.Flush();
    // Requested but never flushed; restoring takes it back to the applied value, so it sends
    // nothing.
    g_States.SetRenderState(eRS_StencilRef, 5);
    testsupport::GLRecorder rec;
    // Restoring only changes requested values; nothing reaches OpenGL until the flush.
    g_States.RestoreStates(false);
    EXPECT_EQ(rec.CountExceptErrors(), 0);
    g_States.Flush();
    EXPECT_EQ(rec.Count(VXGL_DepthFunc), 1);
    EXPECT_EQ(rec.Count(VXGL_StencilFunc), 0);
    EXPECT_EQ(rec.CountExceptErrors(), 1);
    EXPECT_EQ(gfxtest::GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(RenderState, ADestroyedTextureIsForgottenOnTheStagesAndInTheSavedLevels)
{
    Texture* doomed = Graphics::CreateTexture(4, 4, 0, 0, eTextureFormat_A8R8G8B8);
    Texture* kept = Graphics::CreateTexture(4, 4, 0, 0, eTextureFormat_A8R8G8B8);
    g_States.SetTexture(0, doomed);
    g_States.SetTexture(1, kept);
    g_States.SaveStates();
    // doomed now sits on stage 0 in both saved levels and on stage 2 in the current one.
    g_States.SetTexture(2, doomed);
    g_States.SaveStates();

    g_States.ClearTexture(doomed);
    // A null pointer is accepted and clears nothing.
    g_States.ClearTexture(nullptr);
    EXPECT_EQ(g_States.GetTexture(0), nullptr);
    EXPECT_EQ(g_States.GetTexture(1), kept);
    EXPECT_EQ(g_States.GetTexture(2), nullptr);
    for (int level = 0; level < 2; ++level) {
        g_States.RestoreStates(true);
        EXPECT_NE(g_States.GetTexture(0), doomed);
        EXPECT_NE(g_States.GetTexture(2), doomed);
        EXPECT_EQ(g_States.GetTexture(1), kept);
    }
    Graphics::FreeTexture(doomed);
    Graphics::FreeTexture(kept);
}

TEST_F(RenderState, ResetLoadsTheDefaultsAndMarksEverythingDirty)
{
    g_States.SetRenderState(eRS_FogEnd, 7);
    g_States.SetSamplerState(3, eSS_MaxMip, 7);
    g_States.SetTexture(3, &g_States);
    g_States.Flush();
    g_States.Reset();
    // Float states are stored as their bit patterns: FogEnd defaults to 1.0 and MaxMip to 16.0.
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnd), std::bit_cast<unsigned>(1.0f));
    EXPECT_EQ(g_States.GetSamplerState(3, eSS_MaxMip), std::bit_cast<unsigned>(16.0f));
    // Reset writes the defaults as applied values too, yet leaves them pending so the next flush
    // sends them.
    EXPECT_EQ(g_States.GetCurrentSamplerState(3, eSS_MaxMip), std::bit_cast<unsigned>(16.0f));
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilMask), 0xFFFFFFFFu);
    EXPECT_EQ(g_States.GetSamplerState(7, eSS_MipEnable), 2u);
    EXPECT_EQ(g_States.GetTexture(3), nullptr);
    EXPECT_NE(g_States.Pending(), 0u);
}

TEST_F(RenderState, TheDebuggerBlockIsThirtyFiveWordsFromStateOne)
{
    g_States.SetRenderState(eRS_ZEnable, 1);
    g_States.SetRenderState(eRS_StencilRef, 0x12345678);
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    // States 1 to 35 as little-endian 32-bit words, 35 x 4 = 140 bytes; state 0 is not written.
    EXPECT_EQ(g_States.WriteStatesToBuffer(&buffer), 35);
    ASSERT_EQ(buffer.m_UsedSize, 140);
    for (int state = 1; state < eRS_MAX; ++state) {
        const uint8_t* p = buffer.m_Data + (state - 1) * 4;
        const uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        EXPECT_EQ(word, g_States.GetRenderState(static_cast<eRenderState>(state))) << state;
    }
    // Without a buffer nothing is written and 0 is returned.
    EXPECT_EQ(g_States.WriteStatesToBuffer(nullptr), 0);
}

}  // namespace
