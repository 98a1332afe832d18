// Each cached render state as OpenGL sees it after a flush, read back from the driver.
#include <bit>
#include <vector>

#include "gfx/state_fixture.h"
#include "gfx/state_translate.h"
#include "support/gl_recorder.h"

using gfxtest::GetInt;

namespace {

class StateTranslate : public gfxtest::GLStates {
protected:
    // Sets the cached value and flushes at once, so the driver query that follows sees the
    // translated value.
    static void Apply(eRenderState state, unsigned value)
    {
        g_States.SetRenderState(state, value);
        g_States.Flush();
    }
};

// One state, every value worth a look, and the driver's answer to one query.
struct IntCase {
    eRenderState state;
    GLenum query;
    // Pairs of the value handed to the cache and the value the driver query must then return.
    std::vector<std::pair<unsigned, GLint>> values;
};

TEST_F(StateTranslate, EnumeratedStatesReachTheDriverAsMapped)
{
    // Values 1 to 11 each map to a factor; 0 and 12 fall outside the table and read back as
    // GL_ZERO.
    const std::vector<std::pair<unsigned, GLint>> blend = {
        {1, GL_ZERO}, {2, GL_ONE}, {3, GL_SRC_COLOR}, {4, GL_ONE_MINUS_SRC_COLOR}, {5, GL_SRC_ALPHA},
        {6, GL_ONE_MINUS_SRC_ALPHA}, {7, GL_DST_ALPHA}, {8, GL_ONE_MINUS_DST_ALPHA}, {9, GL_DST_COLOR},
        {10, GL_ONE_MINUS_DST_COLOR}, {11, GL_SRC_ALPHA_SATURATE}, {0, GL_ZERO}, {12, GL_ZERO}};
    // Unlike the colour table, 3 and 4 give the source-alpha factors and 9 and 10 the
    // destination-alpha factors, since alpha factors have no colour form; 0 and 99 give GL_ZERO.
    const std::vector<std::pair<unsigned, GLint>> blendAlpha = {
        {1, GL_ZERO}, {2, GL_ONE}, {3, GL_SRC_ALPHA}, {4, GL_ONE_MINUS_SRC_ALPHA}, {5, GL_SRC_ALPHA},
        {6, GL_ONE_MINUS_SRC_ALPHA}, {7, GL_DST_ALPHA}, {8, GL_ONE_MINUS_DST_ALPHA}, {9, GL_DST_ALPHA},
        {10, GL_ONE_MINUS_DST_ALPHA}, {11, GL_SRC_ALPHA_SATURATE}, {0, GL_ZERO}, {99, GL_ZERO}};
    // Values outside 1 to 8, here 0 and 9, fall back to GL_ALWAYS.
    const std::vector<std::pair<unsigned, GLint>> compare = {
        {1, GL_NEVER}, {2, GL_LESS}, {3, GL_EQUAL}, {4, GL_LEQUAL}, {5, GL_GREATER},
        {6, GL_NOTEQUAL}, {7, GL_GEQUAL}, {8, GL_ALWAYS}, {0, GL_ALWAYS}, {9, GL_ALWAYS}};
    // The wrapping increment and decrement (7, 8) clamp like 4 and 5.
    const std::vector<std::pair<unsigned, GLint>> stencilOp = {
        {2, GL_ZERO}, {3, GL_REPLACE}, {4, GL_INCR}, {5, GL_DECR}, {6, GL_INVERT},
        {7, GL_INCR}, {8, GL_DECR}, {1, GL_KEEP}, {0, GL_KEEP}, {9, GL_KEEP}};
    // The reference and both masks pass through unchanged; 200 and 0xFF still fit an 8-bit stencil
    // buffer.
    const IntCase cases[] = {
        {eRS_SrcBlend, GL_BLEND_SRC_RGB, blend},
        {eRS_DestBlend, GL_BLEND_DST_RGB, blend},
        {eRS_SrcBlendAlpha, GL_BLEND_SRC_ALPHA, blendAlpha},
        {eRS_DestBlendAlpha, GL_BLEND_DST_ALPHA, blendAlpha},
        {eRS_ZFunc, GL_DEPTH_FUNC, compare},
        {eRS_StencilFunc, GL_STENCIL_FUNC, compare},
        {eRS_StencilFail, GL_STENCIL_FAIL, stencilOp},
        {eRS_StencilZFail, GL_STENCIL_PASS_DEPTH_FAIL, stencilOp},
        {eRS_StencilPass, GL_STENCIL_PASS_DEPTH_PASS, stencilOp},
        {eRS_StencilRef, GL_STENCIL_REF, {{0, 0}, {7, 7}, {200, 200}}},
        {eRS_StencilMask, GL_STENCIL_VALUE_MASK, {{0x0F, 0x0F}, {0, 0}, {0xFF, 0xFF}}},
        {eRS_StencilWriteMask, GL_STENCIL_WRITEMASK, {{0x0F, 0x0F}, {0, 0}, {0xFF, 0xFF}}},
    };
    for (const IntCase& c : cases) {
        for (const auto& [value, expected] : c.values) {
            Apply(c.state, value);
            EXPECT_EQ(GetInt(c.query), expected) << "state " << c.state << " value " << value;
            // Values outside the tables must not make the driver raise an error either.
            EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << "state " << c.state << " value " << value;
        }
        // The stencil states share driver calls, so each state is checked from the defaults rather
        // than from the last value the previous state left behind.
        gfxtest::ResetStates();
    }
}

TEST_F(StateTranslate, BlendFactorsKeepTheOtherThreeWhenOneChanges)
{
    Apply(eRS_DestBlend, eBlend_One);
    Apply(eRS_SrcBlendAlpha, eBlend_Zero);
    // The source colour factor and the destination alpha factor were never set here; they read
    // back as the cache's defaults, sent along with the factor that changed.
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GL_ZERO);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // The stencil test's three parts travel together the same way.
    Apply(eRS_StencilRef, 9);
    Apply(eRS_StencilFunc, eCmp_Equal);
    Apply(eRS_StencilMask, 0x3);
    Apply(eRS_StencilPass, eStencil_Replace);
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 9);
    EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0x3);
    // The fail operation was never set and stays at its default while the pass operation changes.
    EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_KEEP);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
}

TEST_F(StateTranslate, SwitchesEnableAndDisable)
{
    const struct {
        eRenderState state;
        GLenum capability;
    } cases[] = {{eRS_ZEnable, GL_DEPTH_TEST}, {eRS_AlphaBlendEnable, GL_BLEND}, {eRS_StencilEnable, GL_STENCIL_TEST}};
    for (const auto& c : cases) {
        Apply(c.state, 1);
        EXPECT_TRUE(gl.IsEnabled(c.capability)) << c.state;
        Apply(c.state, 0);
        EXPECT_FALSE(gl.IsEnabled(c.capability)) << c.state;
        // Any nonzero value enables the capability, not only 1.
        Apply(c.state, 2);
        EXPECT_TRUE(gl.IsEnabled(c.capability)) << c.state;
    }
    GLboolean depthWrite = GL_TRUE;
    Apply(eRS_ZWriteEnable, 0);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_FALSE);
    Apply(eRS_ZWriteEnable, 5);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_TRUE);
    // The depth-write changes leave g_ZEnable set.
    EXPECT_TRUE(g_ZEnable);
}

TEST_F(StateTranslate, ColourMaskBitsAreRedGreenBlueAlpha)
{
    for (unsigned mask = 0; mask < 16; ++mask) {
        Apply(eRS_ColorWriteEnable, mask);
        GLboolean channels[4] = {};
        gl.GetBooleanv(GL_COLOR_WRITEMASK, channels);
        // Bit 0 is red, 1 green, 2 blue and 3 alpha; mask 5 (binary 0101) leaves only red and blue
        // writable.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(channels[c] != 0, ((mask >> c) & 1) != 0) << mask << " channel " << c;
        EXPECT_EQ(g_ColourWriteEnable, mask);
    }
}

TEST_F(StateTranslate, CullWindingSwapsBetweenWindowAndRenderTarget)
{
    const struct {
        int target;
        unsigned cull;
        bool culling;
        GLint front;
    } cases[] = {
        {1, eCull_CW, true, GL_CCW}, {1, eCull_CCW, true, GL_CW}, {1, eCull_None, false, 0}, {1, 3, false, 0},
        {-1, eCull_CW, true, GL_CW}, {-1, eCull_CCW, true, GL_CCW}, {-1, eCull_None, false, 0},
    };
    for (const auto& c : cases) {
        g_RenderTargetActive = c.target;
        Apply(eRS_CullMode, c.cull);
        EXPECT_EQ(gl.IsEnabled(GL_CULL_FACE) != 0, c.culling) << c.target << " " << c.cull;
        if (c.culling) EXPECT_EQ(GetInt(GL_FRONT_FACE), c.front) << c.target << " " << c.cull;
        // Culling goes back off before the next case changes g_RenderTargetActive.
        g_States.SetRenderState(eRS_CullMode, eCull_None);
        g_States.Flush();
    }

    // A target change re-applies the mode it already had with the other winding.
    g_RenderTargetActive = 1;
    Apply(eRS_CullMode, eCull_CW);
    g_RenderTargetActive = -1;
    // The cache still holds CW; re-applying it after the change to -1 gives GL_CW instead of the
    // GL_CCW set under target 1.
    Graphics::ApplyCullMode();
    EXPECT_TRUE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
}

TEST_F(StateTranslate, ShaderInputsAreMirrored)
{
    Apply(eRS_AlphaTestEnable, 1);
    Apply(eRS_AlphaRef, 128);
    Apply(eRS_FogEnable, 1);
    Apply(eRS_Lighting, 1);
    // The float states travel as their bit patterns, so 10.5f must come back as exactly 10.5f.
    Apply(eRS_FogStart, std::bit_cast<unsigned>(10.5f));
    Apply(eRS_FogEnd, std::bit_cast<unsigned>(-3.0f));
    EXPECT_TRUE(g_AlphaTestEnable);
    EXPECT_EQ(g_AlphaRef, 128u);
    EXPECT_TRUE(g_FogState);
    EXPECT_TRUE(g_LightingEnable);
    EXPECT_EQ(g_FogStart, 10.5f);
    EXPECT_EQ(g_FogEnd, -3.0f);

    const struct {
        unsigned packed;
        float rgba[4];
    } colours[] = {
        {0x0000FF00u, {0, 1, 0, 1}},
        {0x00000000u, {0, 0, 0, 1}},
        {0xFF336699u, {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}},  // the alpha byte is not used
    };
    for (const auto& c : colours) {
        Apply(eRS_FogColor, c.packed);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g_FogCol[i], c.rgba[i]) << std::hex << c.packed << " " << i;
    }
}

TEST_F(StateTranslate, StatesWithoutAnEntryChangeNothing)
{
    const eRenderState none[] = {static_cast<eRenderState>(0), static_cast<eRenderState>(2), eRS_ShadeMode,
                                 eRS_AlphaFunc, static_cast<eRenderState>(14), eRS_FogTableMode,
                                 static_cast<eRenderState>(19), eRS_RangeFogEnable, static_cast<eRenderState>(22),
                                 eRS_FogVertexMode, eRS_SeparateAlphaBlendEnable};
    // Counts every GL call made from here on; only error queries may appear.
    testsupport::GLRecorder rec;
    for (eRenderState s : none) {
        Graphics::SetRenderState(s, 0x12345);
        Graphics::SetRenderStateEx(s, 7);
    }
    // State 36 also has no entry; setting it must not reach the driver.
    Graphics::SetRenderState(static_cast<eRenderState>(36), 1);
    Graphics::SetSamplerStateEx(0, eSS_MagFilter, 0);
    Graphics::ResetBlends();
    Graphics::PushRenderStates();
    Graphics::PopRenderStates();
    EXPECT_EQ(rec.CountExceptErrors(), 0);
    // Magnification filter 0 given through SetSamplerStateEx leaves stage 0's cached filter at 1.
    EXPECT_EQ(g_TextureFilterMag[0], 1u);
}

TEST_F(StateTranslate, ConversionsOutsideTheTables)
{
    int out = 0;
    EXPECT_EQ(ConvertBlend(eBlend_One, &out), GL_ONE);
    // A value inside the table returns its factor and still writes -1 to out.
    EXPECT_EQ(out, -1);
    out = 0;
    EXPECT_EQ(ConvertBlendAlpha(0xFFFFFFFFu, &out), GL_ZERO);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(ConvertCull(0), -1);
    EXPECT_EQ(ConvertFogMode(0), 0.0f);
    EXPECT_EQ(ConvertFogMode(3), 9729.0f);
    // Fog modes 1 and 3 translate to the same value, and 0 translates to 0.
    EXPECT_EQ(ConvertFogMode(1), 9729.0f);
    EXPECT_EQ(Graphics::FogType(), 1);
}

TEST_F(StateTranslate, SamplerStatesOutsideTheStagesAreIgnored)
{
    const int updates = g_TexParamUpdateID;
    Graphics::SetSamplerState(8, eSS_MagFilter, 0);
    Graphics::SetSamplerState(-1, eSS_MagFilter, 0);
    // Stages 8 and -1 are refused before anything is counted; stage 2 is accepted and bumps
    // g_TexParamUpdateID once.
    EXPECT_EQ(g_TexParamUpdateID, updates);
    Graphics::SetSamplerState(2, eSS_MipEnable, 0);
    EXPECT_EQ(g_TexParamUpdateID, updates + 1);
}

}  // namespace
