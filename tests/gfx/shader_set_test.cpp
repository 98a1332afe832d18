// Choosing the game shader: requests, when they come into force and flush the batch, the texture
// stage the batch binds on, and the built-in inputs a shader receives as it comes into force.
#include <gtest/gtest.h>

#include <vector>

#include "batch_fixture.h"
#include "builtin/matrix_builtins.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "support/script_error.h"

namespace {

const char* const kVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 qs_Matrices[5];
void main() { gl_Position = qs_Matrices[4] * vec4(in_Position, 1.0); }
)";

// Ambient colour plus a tint of the script's own; the lights only raise an alpha that is clamped
// to 1 anyway, so that they stay declared.
const char* const kAmbientFragment = R"(#version 120
uniform vec4 qs_AmbientColour;
uniform vec4 qs_Lights_Colour[8];
uniform vec4 qs_Lights_Direction[8];
uniform vec4 qs_Lights_PosRange[8];
uniform bool qs_LightingEnabled;
uniform vec4 u_tint;
void main()
{
    vec4 lights = qs_Lights_Colour[6] + qs_Lights_Colour[7] + qs_Lights_Direction[7] + qs_Lights_PosRange[7];
    vec4 colour = qs_AmbientColour + u_tint;
    gl_FragColor = vec4(colour.rgb, qs_LightingEnabled ? colour.a + abs(dot(lights, vec4(1.0))) : colour.a);
}
)";

const char* const kTexturedFragment = R"(#version 120
uniform sampler2D qs_BaseTexture;
void main() { gl_FragColor = texture2D(qs_BaseTexture, vec2(0.5)); }
)";

class ShaderSetTest : public batchtest::BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        const char* fragments[] = {kAmbientFragment, kTexturedFragment};
        g_ShaderArray = new Shader*[2];
        for (const char* fragment : fragments) {
            auto* s = new Shader;
            s->index = g_ShaderTotal;
            s->glslVertex = kVertex;
            s->glslFragment = fragment;
            ASSERT_TRUE(Shader_Load(s));
            g_ShaderArray[g_ShaderTotal++] = s;
        }
    }
    void TearDown() override
    {
        VXQSL_shader_reset();
        Shader_FreeTable();
        g_AmbientColour = 0;
        g_LightingEnabled = false;
        BatchTest::TearDown();
    }
    // One quad batched, not yet drawn.
    void Batch() { batchtest::Quad(m_texture, -1, -1, 1, 1); }
};

TEST_F(ShaderSetTest, ChoosingAShaderDrawsWhatWasBatchedOnceAndChangesTheProgram)
{
    Batch();
    const int batches = g_numVertexBatches;
    VXQSL_shader_set(0);
    EXPECT_EQ(g_numVertexBatches, batches + 1);
    EXPECT_EQ(g_ActiveUserShader, g_ShaderArray[0]);
    EXPECT_EQ(g_ActiveUserShaderM, g_ShaderArray[0]->programIndex);
    EXPECT_FALSE(g_ShaderDirty);

    // The same shader again: nothing changes and what is batched stays batched.
    Batch();
    VXQSL_shader_set(0);
    EXPECT_EQ(g_numVertexBatches, batches + 1);
    EXPECT_GT(g_CurrentVertexCount, 0);

    // -1 returns to the built-in shaders and draws the batch first.
    VXQSL_shader_set(-1);
    EXPECT_EQ(g_numVertexBatches, batches + 2);
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    EXPECT_EQ(g_DefaultTextureStage, 0);
}

TEST_F(ShaderSetTest, ARequestIsAppliedOnlyWhenFlushed)
{
    Shader_Set(g_ShaderArray[1]);
    EXPECT_TRUE(g_ShaderDirty);
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    // Asking for the shader in force again leaves nothing pending.
    Shader_Set(nullptr);
    EXPECT_FALSE(g_ShaderDirty);
    Shader_Set(g_ShaderArray[1]);
    FlushShader();
    EXPECT_EQ(g_ActiveUserShader, g_ShaderArray[1]);
    EXPECT_EQ(g_DefaultTextureStage, 0);  // its qs_BaseTexture

    // A reset drops a pending request; with a shader in force it flushes back to none.
    Shader_Set(g_ShaderArray[0]);
    VXQSL_shader_reset();
    EXPECT_EQ(g_NextActiveUserShader, nullptr);
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    EXPECT_FALSE(g_ShaderDirty);
}

TEST_F(ShaderSetTest, AShaderWithoutBaseTextureBindsOnNoStageUntilReset)
{
    VXQSL_shader_set(0);
    EXPECT_EQ(g_ShaderArray[0]->baseTextureStage, -1);
    EXPECT_EQ(g_DefaultTextureStage, -1);
    VXQSL_shader_reset();
    EXPECT_EQ(g_DefaultTextureStage, 0);
    EXPECT_EQ(g_ActiveUserShaderM, -1);
}

TEST_F(ShaderSetTest, IndicesOutsideTheTableAreRefused)
{
    for (int index : {2, -2, 1000}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_shader_set(index); }), "Illegal shader handle") << index;
        EXPECT_EQ(g_NextActiveUserShader, nullptr);
    }
}

TEST_F(ShaderSetTest, MatricesAndScriptLightsReachTheShaderAsItComesIntoForce)
{
    // World halves x: a quad over the whole window covers its middle half.
    vxMatrix world, identity;
    identity.SetIdentity();
    world.SetIdentity();
    world.m[0] = 0.5f;
    Graphics::SetMatrices(world.m, identity.m, identity.m);
    g_AmbientColour = static_cast<int>(0xFF00FF00u);  // green, opaque
    g_LightingEnabled = true;
    g_Light_Colours[7][0] = 0.25f;
    g_Light_Enable[7] = 0.0f;
    g_Light_Colours[6][0] = 0.25f;
    g_Light_Enable[6] = 1.0f;
    g_Light_Direction[7][2] = -1.0f;
    g_Light_Point[7][3] = 42.0f;
    VXQSL_shader_set(0);
    ASSERT_TRUE(Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(g_ShaderArray[0], "u_tint"), 4, 0, 0, 1, 0));

    const auto program = static_cast<GLuint>(Shader_Get(g_ShaderArray[0]->programIndex)->program);
    auto read = [&](const char* name) {
        std::vector<float> v(4, -9.0f);
        gl.GetUniformfv(program, gl.GetUniformLocation(program, name), v.data());
        return v;
    };
    EXPECT_EQ(read("qs_AmbientColour"), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(read("qs_Lights_Colour[7]"), (std::vector<float>{0, 0, 0, 0}));  // light 7 is off
    EXPECT_EQ(read("qs_Lights_Colour[6]")[0], 0.25f);
    EXPECT_EQ(read("qs_Lights_Direction[7]")[2], -1.0f);
    EXPECT_EQ(read("qs_Lights_PosRange[7]")[3], 42.0f);

    batchtest::ClearBlack();
    Batch();
    Graphics::Flush();
    const std::vector<uint8_t> px = testsupport::ReadPixels(0, 32, 64, 1);
    EXPECT_EQ(px[4 * 4 + 0] + px[4 * 4 + 1] + px[4 * 4 + 2], 0);  // outside the halved quad
    EXPECT_EQ(px[32 * 4 + 0], 0);
    EXPECT_EQ(px[32 * 4 + 1], 255);
    EXPECT_EQ(px[32 * 4 + 2], 255);

    g_Light_Colours[7][0] = g_Light_Colours[6][0] = g_Light_Enable[6] = 0.0f;
    g_Light_Direction[7][2] = 0.0f;
    g_Light_Point[7][3] = 0.0f;
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
}

}  // namespace
