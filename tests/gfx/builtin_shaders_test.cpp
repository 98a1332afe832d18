// The built-in fixed-function programs on a real driver: every variant links, the program and
// attributes chosen per vertex format and device state, the uniforms sent per draw, and pixels
// drawn through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "buffer/vertex_format.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_api.h"
#include "gfx/lights.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "gfx/state_translate.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/memory_manager.h"
#include "support/gl_context.h"
#include "support/gl_recorder.h"

namespace {

// Fixture for the built-in programs: it needs a real GL context, and it returns the shared device
// globals to their defaults after each test so that the program chosen in one test does not depend
// on the states an earlier test left.
class BuiltinShaders : public testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        // Builds the built-in programs. EveryVariantCompilesAndLinks shows that a second call with
        // the ids still set builds nothing, so repeating this in every SetUp costs nothing after
        // the first.
        InitVertexBuilderResources();
        for (vxMatrix& m : m_CurrentMatrix) m.SetIdentity();
        // Bumping the set id makes every program's recorded matrix id stale, so the identity
        // matrices are sent to whichever program the next block starts.
        ++g_MatrixSetID;
    }
    void TearDown() override
    {
        // Ends any block a failed assertion left open, which also disables the attributes that
        // block enabled.
        EndShaderBlock();
        FINALIZE_VertexFormats();  // the formats a test made
        g_FogState = g_AlphaTestEnable = g_LightingEnable = false;
        g_LightFlags = 0;
        // Recounts the lights after the flags were cleared, so g_MaxUsedLights drops back and the
        // next lit draw picks the smallest bucket.
        GR_Lights_Count();
        Shader_SetM(-1);
        Shader_Commit();
    }

    // Reads a uniform back from the linked program. The buffer is pre-filled with -99 so that
    // entries GL did not write stand out, then cut to n. A misspelt name gives location -1, and GL
    // then writes nothing.
    static std::vector<float> Floats(const GLSLShader* s, const char* name, int n)
    {
        std::vector<float> v(16, -99.0f);
        const auto program = static_cast<GLuint>(s->program);
        gl.GetUniformfv(program, gl.GetUniformLocation(program, name), v.data());
        v.resize(n);
        return v;
    }
};

TEST_F(BuiltinShaders, EveryVariantCompilesAndLinks)
{
    struct Set {
        const char* name;
        const int* ids;
        int count;
    };
    // The counts per set are 8, 8, 16 and 8, so 40 ids in all. Every id must be distinct, so no
    // two variants share one program.
    const Set sets[] = {{"SV", g_SV_Shaders, 8}, {"SVN", g_SVN_Shaders, 8}, {"lit", g_SVN_Lit_Shaders, 16},
                        {"SVS", g_SVS_Shaders, 8}};
    std::set<int> distinct;
    for (const Set& set : sets) {
        for (int i = 0; i < set.count; ++i) {
            const GLSLShader* s = Shader_Get(set.ids[i]);
            ASSERT_NE(s, nullptr) << set.name << " " << i;
            GLint linked = GL_FALSE;
            gl.GetProgramiv(static_cast<GLuint>(s->program), GL_LINK_STATUS, &linked);
            EXPECT_TRUE(linked) << set.name << " " << i;
            EXPECT_NE(s->matricesLoc, -1) << set.name << " " << i;
            distinct.insert(set.ids[i]);
        }
    }
    EXPECT_EQ(distinct.size(), 40u);
    // Built again only after the ids were reset.
    const int before = g_ShaderCount;
    InitVertexBuilderResources();
    EXPECT_EQ(g_ShaderCount, before);
}

TEST_F(BuiltinShaders, VariationTextPutsItsDefinesBetweenPreambleAndCommonCode)
{
    struct Case {
        int flags;
        bool lit;
        const char* defines;
    };
    // In flags, bit 0 adds the fog define and bit 1 the alpha-test define. kFlatVariant adds the
    // extension and the noperspective INTERP. For lit text, the bits above those set the light
    // limit: 2 gives 1 light, 8 gives 4, and 15 (fog, alpha test, 12) gives 8.
    const Case cases[] = {
        {0, false, ""},
        {3, false, "#define USE_FOG\n#define USE_ALPHATEST\n"},
        {kFlatVariant + 2, false, "#define USE_ALPHATEST\n#extension GL_EXT_gpu_shader4 : require\n#define INTERP noperspective\n"},
        {2, true, "#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 1\n"},
        {1 + 8, true, "#define USE_FOG\n#define MAX_VS_LIGHTS 4\n"},
        {15, true, "#define USE_FOG\n#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 8\n"},
    };
    for (const Case& c : cases) {
        // The returned text is allocated by the shader code and must go back through
        // MemoryManager::Free, not free or delete.
        char* text = GenerateShaderVariation(c.flags, "PRE\n", "COMMON\n", "BODY\n", c.lit);
        EXPECT_EQ(std::string(text), std::string("PRE\n") + c.defines + "COMMON\nBODY\n") << c.flags;
        MemoryManager::Free(text);
    }
}

TEST_F(BuiltinShaders, VertexFormatAndStatesPickTheProgramAndItsAttributes)
{
    struct Case {
        int format;
        bool fog, alpha, lighting;
        const int* ids;
        int variant;
        int attributes;  // how many of position, colour, texture coordinate, normal are fed
    };
    // Lighting alone does not choose the lit set: a format without normals stays on SVS or SV, and
    // only PosNormalColourUV with lighting on reaches g_SVN_Lit_Shaders. There the lit set has no
    // flat variant, so index 2 is alpha test only.
    const Case cases[] = {
        // The identity matrices give every vertex w = 1: the unlit sets take their flat variants.
        {kVertexFormat_PosColour, false, false, false, g_SVS_Shaders, kFlatVariant + 0, 2},
        {kVertexFormat_PosColour, true, true, true, g_SVS_Shaders, kFlatVariant + 3, 2},
        {kVertexFormat_PosColourUV, false, true, false, g_SV_Shaders, kFlatVariant + 2, 3},
        {kVertexFormat_PosColourUV, true, false, true, g_SV_Shaders, kFlatVariant + 1, 3},
        {kVertexFormat_PosNormalColourUV, true, false, false, g_SVN_Shaders, kFlatVariant + 1, 3},  // normal unused
        {kVertexFormat_PosNormalColourUV, false, true, true, g_SVN_Lit_Shaders, 2, 4},
    };
    for (const Case& c : cases) {
        g_FogState = c.fog;
        g_AlphaTestEnable = c.alpha;
        g_LightingEnable = c.lighting;
        GLSLShader* s = StartShaderBlock(c.format);
        ASSERT_EQ(s, Shader_Get(c.ids[c.variant])) << c.format << " " << c.variant;
        GLint current = 0;
        gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, s->program);
        std::set<int> expected;
        // Attributes the program lacks report -1 and are skipped, so the count is the number of
        // inputs the chosen program really has. The unlit SVN program drops its normal, giving 3.
        for (int loc : {s->posAttrib, s->colourAttrib, s->texcoordAttrib, s->normalAttrib})
            if (loc != -1) expected.insert(loc);
        EXPECT_EQ(static_cast<int>(expected.size()), c.attributes);
        // g_EnabledAttribs must name exactly the enabled locations: EndShaderBlock uses this list
        // to disable them again, and the loop after it checks that every one is off.
        EXPECT_EQ(std::set<int>(g_EnabledAttribs, g_EnabledAttribs + g_EnabledAttribCount), expected);
        for (int loc : expected) {
            GLint enabled = 0;
            gl.GetVertexAttribiv(static_cast<GLuint>(loc), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_TRUE(enabled);
        }
        EndShaderBlock();
        EXPECT_EQ(g_EnabledAttribCount, 0);
        for (int loc : expected) {
            GLint enabled = 1;
            gl.GetVertexAttribiv(static_cast<GLuint>(loc), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_FALSE(enabled);
        }
    }
}

TEST_F(BuiltinShaders, LightsInUseSelectTheBucketAndFillTheLightLists)
{
    g_LightingEnable = true;
    struct Case {
        int directional, point;
        int bucket;
    };
    // The bucket follows the larger of the two per-kind counts: 1 gives bucket 0, 2 gives 1, 3 or
    // 4 give 2, and 5 to 8 give 3. For example, 5 directional and 1 point give 5, so bucket 3.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 1}, {1, 3, 2}, {4, 4, 2}, {5, 1, 3}, {0, 8, 3}};
    for (const Case& c : cases) {
        g_LightFlags = 0;
        for (int i = 0; i < c.directional + c.point; ++i) {
            // Lights are switched on by bit i of g_LightFlags. The first lights are directional
            // (type 0) and the rest point (type 1), and GR_Lights_Count must run after these
            // writes for the bucket to change.
            g_LightFlags |= 1u << i;
            g_LightTypes[i] = i < c.directional ? 0 : 1;
        }
        GR_Lights_Count();
        // Each bucket takes four consecutive entries of the lit set, one per fog and alpha-test
        // combination. Fog and alpha test are off here, so 4 * bucket is the entry expected.
        EXPECT_EQ(StartShaderBlock(kVertexFormat_PosNormalColourUV), Shader_Get(g_SVN_Lit_Shaders[4 * c.bucket]))
            << c.directional << " " << c.point;
        EndShaderBlock();
    }

    // Three point lights and one directional light, not in kind order, with a light switched off.
    const struct {
        int type;
        float pos[3], range, colour[4];
    } lights[] = {
        {1, {1, 2, 3}, 10, {1, 0, 0, 1}},
        {0, {0, 0, -1}, 5, {0.5f, 0.5f, 0.5f, 1}},
        {1, {4, 5, 6}, 20, {0, 1, 0, 1}},
        {1, {9, 9, 9}, 99, {1, 1, 1, 1}},  // off
        {1, {7, 8, 9}, 30, {0, 0, 1, 1}},
    };
    for (int i = 0; i < 5; ++i) {
        g_LightTypes[i] = lights[i].type;
        std::copy_n(lights[i].pos, 3, g_LightPos[i]);
        g_LightRange[i] = lights[i].range;
        std::copy_n(lights[i].colour, 4, g_LightColour[i]);
    }
    // 0x17 sets bits 0, 1, 2 and 4, so light 3 stays off. That leaves three point lights and one
    // directional, so the larger count is 3 and the bucket is 2.
    g_LightFlags = 0x17;
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::copy_n(ambient, 4, g_LightAmbient);
    GR_Lights_Count();
    ASSERT_EQ(g_MaxUsedLights, 3);
    g_FogState = true;
    g_AlphaTestEnable = true;
    GLSLShader* s = StartShaderBlock(kVertexFormat_PosNormalColourUV);
    // Bucket 2 starts at entry 8, and fog plus alpha test add 3.
    ASSERT_EQ(s, Shader_Get(g_SVN_Lit_Shaders[8 + 3]));
    using V = std::vector<float>;
    EXPECT_EQ(Floats(s, "u_LightEnv.ambientcol", 4), V(ambient, ambient + 4));
    const V pad = {0, 1, 0, 1}, none = {0, 0, 0, 0};
    // Point lights are packed in slot order with the switched-off light skipped, range in the
    // fourth component. Unused slots hold position {0, 1, 0, 1} with a zero colour, and the
    // directional list uses the same padding after its one light.
    const V positions[4] = {{1, 2, 3, 10}, {4, 5, 6, 20}, {7, 8, 9, 30}, pad};
    const V pointColours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, none};
    // A directional light sends its g_LightPos entry as its direction, and its range (5) rides in
    // the fourth component just as for point lights.
    const V directions[4] = {{0, 0, -1, 5}, pad, pad, pad};
    const V dirColours[4] = {{0.5f, 0.5f, 0.5f, 1}, none, none, none};
    for (int i = 0; i < 4; ++i) {
        const std::string n = "[" + std::to_string(i) + "]";
        EXPECT_EQ(Floats(s, ("u_LightEnv.m_pointLights_posrange" + n).c_str(), 4), positions[i]) << i;
        EXPECT_EQ(Floats(s, ("u_LightEnv.m_pointLights_diffusecol" + n).c_str(), 4), pointColours[i]) << i;
        EXPECT_EQ(Floats(s, ("u_LightEnv.m_dirLights_dir" + n).c_str(), 4), directions[i]) << i;
        EXPECT_EQ(Floats(s, ("u_LightEnv.m_dirLights_diffusecol" + n).c_str(), 4), dirColours[i]) << i;
    }
}

TEST_F(BuiltinShaders, MatricesAreSentOnlyWhenTheyChangedSinceTheProgramLastHadThem)
{
    GLSLShader* s = StartShaderBlock(kVertexFormat_PosColourUV);
    EndShaderBlock();
    // The first block sent the matrices and recorded the current set id in the program. The checks
    // below rely on that record.
    ASSERT_EQ(s->matrixSetID, g_MatrixSetID);
    {
        testsupport::GLRecorder rec;
        StartShaderBlock(kVertexFormat_PosColourUV);
        EndShaderBlock();
        // Same set id as the program already holds, so no matrix upload happens at all.
        EXPECT_EQ(rec.Count(VXGL_UniformMatrix4fv), 0);
    }
    m_CurrentMatrix[eMatrix_WorldViewProjection].m[12] = 7.0f;
    ++g_MatrixSetID;
    testsupport::GLRecorder rec;
    StartShaderBlock(kVertexFormat_PosColourUV);
    EndShaderBlock();
    EXPECT_EQ(rec.Count(VXGL_UniformMatrix4fv), 1);
    // Only after the id changes is one upload made, and it carries the edited element. The
    // readback is taken from qs_Matrices[4].
    EXPECT_EQ(Floats(s, "qs_Matrices[4]", 16)[12], 7.0f);
    EXPECT_EQ(s->matrixSetID, g_MatrixSetID);
}

TEST_F(BuiltinShaders, DeletedProgramsAreBuiltAgainAfterTheIdsWereReset)
{
    DeleteShaderManagerResources();
    DeleteVertexBuilderResources();
    EXPECT_EQ(g_ShaderCount, 0);
    EXPECT_EQ(g_SVN_Lit_Shaders[15], -1);
    // With the ids reset to -1 there is no program to choose, so the block returns null and
    // callers must skip the draw rather than use it.
    EXPECT_EQ(StartShaderBlock(kVertexFormat_PosColourUV), nullptr);  // the draw is skipped
    InitVertexBuilderResources();
    EXPECT_EQ(g_ShaderCount, 40);
    EXPECT_EQ(StartShaderBlock(kVertexFormat_PosColourUV), Shader_Get(g_SV_Shaders[kFlatVariant]));
}

TEST_F(BuiltinShaders, FogAndAlphaTestUniformsFollowTheDeviceStates)
{
    g_FogState = g_AlphaTestEnable = true;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::copy_n(colour, 4, g_FogCol);
    g_AlphaRef = 51;
    struct Case {
        float start, end, rcp;
    };
    // The reciprocal is 1 / (end - start) when end is beyond start: 10 to 30 gives 1 / 20 = 0.05.
    // An equal (5, 5) or reversed (8, 2) range gives 1 instead of dividing by zero or a negative
    // range.
    for (const Case& c : {Case{10, 30, 0.05f}, Case{5, 5, 1.0f}, Case{8, 2, 1.0f}}) {
        g_FogStart = c.start;
        g_FogEnd = c.end;
        GLSLShader* s = StartShaderBlock(kVertexFormat_PosColourUV);
        ASSERT_EQ(s, Shader_Get(g_SV_Shaders[kFlatVariant + 3]));
        EXPECT_EQ(Floats(s, "qs_FogStart", 1)[0], c.start);
        EXPECT_FLOAT_EQ(Floats(s, "qs_RcpFogRange", 1)[0], c.rcp) << c.start << " " << c.end;
        EXPECT_EQ(Floats(s, "qs_FogColour", 4), std::vector<float>(colour, colour + 4));
        // The reference byte is scaled to 0..1: 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(Floats(s, "qs_AlphaRefValue", 1)[0], 51.0f / 255.0f);
        EndShaderBlock();
    }
}

TEST_F(BuiltinShaders, AGameShaderInForceDrawsAndReceivesFogAndAlphaTest)
{
    // The game shader reads the fog and alpha-test uniforms only through terms of its output,
    // which keeps them active in the linked program so their locations exist and can be read back.
    Shader game;
    game.glslVertex = R"(#version 120
attribute vec3 in_Position; attribute vec4 in_Colour; uniform bool qs_VS_FogEnabled; varying vec4 v_c;
void main() { v_c = in_Colour * float(qs_VS_FogEnabled); gl_Position = vec4(in_Position, 1.0); })";
    game.glslFragment = R"(#version 120
uniform vec4 qs_FogColour; uniform bool qs_PS_FogEnabled; uniform bool qs_AlphaTestEnabled;
uniform float qs_AlphaRefValue; varying vec4 v_c;
void main() { gl_FragColor = v_c + qs_FogColour * float(qs_PS_FogEnabled)
                           + vec4(qs_AlphaRefValue * float(qs_AlphaTestEnabled)); })";
    ASSERT_TRUE(Shader_Load(&game));
    SetShader(&game);
    Shader_Commit();
    GLSLShader* program = Shader_Get(game.programIndex);

    g_FogState = g_AlphaTestEnable = true;
    g_FogCol[0] = 0.5f;
    g_AlphaRef = 255;
    // Whatever the format, a game shader draws it.
    EXPECT_EQ(StartShaderBlock(kVertexFormat_PosColour), program);
    EXPECT_EQ(Floats(program, "qs_FogColour", 1)[0], 0.5f);
    EXPECT_EQ(Floats(program, "qs_AlphaRefValue", 1)[0], 1.0f);
    // A set id of -1 means no matrices were ever sent to it. Starting a block does not send
    // matrices to a game shader.
    EXPECT_EQ(program->matrixSetID, -1);  // matrices reach it when it comes into force, not here
    EndShaderBlock();

    // Switching the features off reaches a shader that reads their switches.
    g_FogState = g_AlphaTestEnable = false;
    StartShaderBlock(kVertexFormat_PosColour);
    GLint on = 1;
    // The switches are read as integers; all three must be 0 once fog and alpha test are off, even
    // though the values sent earlier stay in the program.
    for (const char* name : {"qs_VS_FogEnabled", "qs_PS_FogEnabled", "qs_AlphaTestEnabled"}) {
        gl.GetUniformiv(static_cast<GLuint>(program->program), gl.GetUniformLocation(program->program, name), &on);
        EXPECT_EQ(on, 0) << name;
    }
    MemoryManager::Free(game.error);
}

TEST_F(BuiltinShaders, ScriptFormatsPickByTheUsagesOfTheirElements)
{
    auto format = [](std::initializer_list<int> usages) {
        std::vector<VertexElement> elements;
        int offset = 0;
        for (int usage : usages) {
            elements.push_back({offset, eVertexType_Float4, usage});
            offset += 16;
        }
        return AddVertexFormat(elements.data(), static_cast<int>(elements.size()), offset);
    };
    struct Case {
        int id;
        const GLSLShader* expected;
    };
    // Only the usages decide the set: position with colour picks SVS; adding a texture coordinate
    // picks SV; one more usage (3) picks SVN. A second colour or usage 9 changes nothing, and
    // formats no set can draw, or ids that name no format, give null.
    const Case cases[] = {
        {format({1, 2}), Shader_Get(g_SVS_Shaders[kFlatVariant])},
        {format({2, 4, 1, 2}), Shader_Get(g_SV_Shaders[kFlatVariant])},  // a second colour changes nothing
        {format({1, 3, 2, 4, 9}), Shader_Get(g_SVN_Shaders[kFlatVariant])},  // other usages are not counted
        {format({1, 4}), nullptr},  // nothing draws position and texture coordinate alone
        {kVertexFormatIdBit | 0xFFFF, nullptr},  // no such format
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartShaderBlock(c.id), c.expected) << std::hex << c.id;
        EndShaderBlock();
    }
    // Even the null cases must leave no attribute enabled.
    EXPECT_EQ(g_EnabledAttribCount, 0);
}

TEST_F(BuiltinShaders, AttributeListOfAGameShaderIsFedByElementsOfTheSameUsageAndIndex)
{
    Shader game;
    char* names[] = {const_cast<char*>("in_Position"), const_cast<char*>("in_Colour"),
                     const_cast<char*>("in_Colour1"), const_cast<char*>("in_TextureCoord")};
    game.glslVertex = R"(#version 120
attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec4 in_Colour1; attribute vec2 in_TextureCoord;
varying vec4 v_c;
void main() { v_c = in_Colour + in_Colour1 + vec4(in_TextureCoord, 0.0, 0.0); gl_Position = vec4(in_Position, 1.0); })";
    game.glslFragment = "#version 120\nvarying vec4 v_c;\nvoid main() { gl_FragColor = v_c; }\n";
    game.attributeNames = names;
    game.attributeCount = 4;
    ASSERT_TRUE(Shader_Load(&game));
    SetShader(&game);
    Shader_Commit();
    const GLSLShader* program = Shader_Get(game.programIndex);
    // The list of four names becomes four attribute entries, in the order given, so the indices
    // used below are positions in that list.
    ASSERT_EQ(program->attributeCount, 4);

    // One colour only: in_Colour1 (the second colour) has no element to read.
    const VertexElement elements[] = {{0, eVertexType_Float2, 4}, {8, eVertexType_Colour, 2}, {12, eVertexType_Float3, 1}};
    const int id = AddVertexFormat(elements, 3, 24);
    ASSERT_EQ(StartShaderBlock(id), program);
    std::set<int> expected;
    for (int a : {0, 1, 3}) expected.insert(program->attributes[a].location);
    EXPECT_EQ(std::set<int>(g_EnabledAttribs, g_EnabledAttribs + g_EnabledAttribCount), expected);
    MemoryManager::Free(game.error);
}

// Drawing through the block with client-side arrays, as the batcher does, and reading it back.
class BuiltinShaderDraw : public BuiltinShaders {
protected:
    // Side of the square viewport and of every readback, in pixels.
    static constexpr int kSize = 64;

    void SetUp() override
    {
        BuiltinShaders::SetUp();
        // Turns off states an earlier test or the batcher may have left on, so each pixel comes
        // from the shader output alone; blending is turned on again only where a case asks for it.
        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST}) gl.Disable(cap);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.Viewport(0, 0, kSize, kSize);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Opaque blue clear, so a discarded fragment reads back as 0xFFFF0000 in the packed RGBA
        // order PixelAt returns.
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }

    // A screen-filling strip of four vertices at depth z, in clip space.
    static std::vector<Vertex_PosNormalColourUV> Quad(float z, uint32_t colour, float nz)
    {
        std::vector<Vertex_PosNormalColourUV> v;
        // Strip order is lower left, lower right, upper left, upper right. Texture coordinates map
        // clip -1..1 onto 0..1, so the left half of the viewport samples the left texel.
        for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
            v.push_back({x, y, z, 0.0f, 0.0f, nz, colour, (x + 1) / 2, (y + 1) / 2});
        return v;
    }

    // Every format is fed from PosNormalColourUV vertices with that struct's stride. Only the
    // attributes the chosen program has are pointed at, so PosColour draws simply ignore the
    // normal and texture fields.
    static void Draw(int format, const std::vector<Vertex_PosNormalColourUV>& v)
    {
        const GLSLShader* s = StartShaderBlock(format);
        ASSERT_NE(s, nullptr);
        const GLsizei stride = sizeof(Vertex_PosNormalColourUV);
        auto feed = [&](int loc, int n, GLenum type, bool norm, const void* p) {
            if (loc != -1) gl.VertexAttribPointer(static_cast<GLuint>(loc), n, type, norm, stride, p);
        };
        feed(s->posAttrib, 3, GL_FLOAT, false, &v[0].x);
        feed(s->normalAttrib, 3, GL_FLOAT, false, &v[0].nx);
        // The packed colour is four normalised bytes, so 0xFF0000FF reaches the shader as opaque
        // red.
        feed(s->colourAttrib, 4, GL_UNSIGNED_BYTE, true, &v[0].colour);
        feed(s->texcoordAttrib, 2, GL_FLOAT, false, &v[0].u);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(v.size()));
        EndShaderBlock();
    }

    static void Save(const char* name)
    {
        testsupport::SavePNG(name, testsupport::ReadPixels(0, 0, kSize, kSize), kSize, kSize);
    }
};

TEST_F(BuiltinShaderDraw, AlphaTestDiscardsTexelsAtOrBelowTheReference)
{
    // Two white texels: the left one at alpha 128, exactly the reference, the right one opaque.
    const uint8_t texels[8] = {255, 255, 255, 128, 255, 255, 255, 255};
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g_AlphaTestEnable = true;
    g_AlphaRef = 128;
    Draw(kVertexFormat_PosColourUV, Quad(0.0f, 0xFF0000FFu, 0.0f));  // red
    Save("/tmp/vx_builtin_alphatest.png");
    gl.DeleteTextures(1, &texture);
    // Pixel 8 lies in the left half, over the left texel; pixel 56 lies over the right texel.
    EXPECT_EQ(testsupport::PixelAt(8, 32), 0xFFFF0000u);   // discarded: the blue clear colour
    EXPECT_EQ(testsupport::PixelAt(56, 32), 0xFF0000FFu);  // drawn red
}

TEST_F(BuiltinShaderDraw, FogMixesTowardsTheFogColourWithViewDepth)
{
    g_FogState = true;
    g_FogStart = 0.0f;
    g_FogEnd = 1.0f;
    const float green[4] = {0, 1, 0, 1};
    std::copy_n(green, 4, g_FogCol);
    // View depth 0.5 between start 0 and end 1: half red, half green.
    Draw(kVertexFormat_PosColour, Quad(0.5f, 0xFF0000FFu, 0.0f));
    Save("/tmp/vx_builtin_fog.png");
    const uint32_t p = testsupport::PixelAt(32, 32);
    // With the identity matrices the view depth equals z = 0.5, so the factor is (0.5 - 0) / (1 -
    // 0) = 0.5: red and green each near 255 / 2, about 128, and no blue.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
    EXPECT_EQ((p >> 16) & 0xFF, 0u);
}

// With every vertex at w = 1 the flat variant draws; scaling the whole matrix by 2 puts the same
// vertices at w = 2 (the same places after the divide, and interpolation by powers of two is
// exact), so the general variant draws the same picture. Both must give the same pixels.
TEST_F(BuiltinShaderDraw, FlatVariantDrawsTheSamePixelsAsTheGeneralOne)
{
    // 4 x 4 texels of distinct colours and alphas.
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        for (int c : {i * 16, 255 - i * 13, (i * 97) & 0xFF, 40 + i * 13}) texels.push_back(static_cast<uint8_t>(c));
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // A quad at fractional pixel positions, its corners in different colours, and a slanted
    // triangle whose texture coordinates run against its edges.
    const std::vector<Vertex_PosNormalColourUV> shapes[] = {
        {{-0.83f, -0.71f, 0.25f, 0, 0, 0, 0xFF2040E0u, 0.0f, 0.0f},
         {0.57f, -0.71f, 0.25f, 0, 0, 0, 0x80E04020u, 1.0f, 0.0f},
         {-0.83f, 0.66f, 0.25f, 0, 0, 0, 0xC040E020u, 0.0f, 1.0f},
         {0.57f, 0.66f, 0.25f, 0, 0, 0, 0xFFFFFFFFu, 1.0f, 1.0f}},
        {{-0.9f, -0.2f, 0.75f, 0, 0, 0, 0xFF00FFFFu, 0.1f, 0.9f},
         {0.95f, -0.85f, 0.1f, 0, 0, 0, 0x40FF0000u, 0.8f, 0.05f},
         {0.3f, 0.93f, 0.5f, 0, 0, 0, 0xA00000FFu, 0.45f, 0.6f}},
    };
    struct Case {
        int format;
        bool alphaTest, fog, linear;
        GLenum source, destination;  // GL_NONE: blending off
    };
    // The cases cover no blending, the usual alpha blend, additive blending and a colour-only
    // blend, each with its own mix of alpha test, fog and filter. That way any difference between
    // the two variants would show in some channel.
    const Case cases[] = {
        {kVertexFormat_PosColourUV, false, false, false, GL_NONE, GL_NONE},
        {kVertexFormat_PosColourUV, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kVertexFormat_PosColourUV, true, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kVertexFormat_PosColourUV, false, true, true, GL_SRC_ALPHA, GL_ONE},
        {kVertexFormat_PosColourUV, true, true, true, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
        {kVertexFormat_PosNormalColourUV, false, true, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kVertexFormat_PosColour, false, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kVertexFormat_PosColour, true, true, false, GL_NONE, GL_NONE},
    };
    g_FogStart = 0.0f;
    g_FogEnd = 1.0f;
    const float fogColour[4] = {0.2f, 0.9f, 0.4f, 1.0f};
    std::copy_n(fogColour, 4, g_FogCol);
    g_AlphaRef = 100;
    int index = 0;
    for (const Case& c : cases) {
        g_AlphaTestEnable = c.alphaTest;
        g_FogState = c.fog;
        const GLint filter = c.linear ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        if (c.source == GL_NONE) {
            gl.Disable(GL_BLEND);
        } else {
            gl.Enable(GL_BLEND);
            gl.BlendFuncSeparate(c.source, c.destination, c.source, c.destination);
        }
        std::vector<uint8_t> pictures[2];
        const GLSLShader* programs[2] = {};
        // Pass 0 uses identity, so w = 1 and the flat variant is chosen; pass 1 doubles every
        // element, w included, which selects the general variant while the divide lands every
        // vertex on the same place.
        for (int general = 0; general < 2; ++general) {
            vxMatrix& wvp = m_CurrentMatrix[eMatrix_WorldViewProjection];
            wvp.SetIdentity();
            if (general == 1)
                for (float& e : wvp.m) e *= 2.0f;
            // The matrix changed, so the id must change too or the program would keep the matrices
            // it was last sent.
            ++g_MatrixSetID;
            gl.ClearColor(0.3f, 0.5f, 0.7f, 0.6f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            // This empty block only records which program the states and matrix select; the draws
            // below start their own blocks.
            programs[general] = StartShaderBlock(c.format);
            EndShaderBlock();
            for (const auto& shape : shapes) {
                Draw(c.format, shape);
                // Blending is off after the first shape, so the second overwrites what it covers;
                // blending comes back before the next pass.
                gl.Disable(GL_BLEND);  // the second shape replaces, the first one blends
            }
            if (c.source != GL_NONE) gl.Enable(GL_BLEND);
            pictures[general] = testsupport::ReadPixels(0, 0, kSize, kSize);
        }
        gl.Disable(GL_BLEND);
        const std::string name = "/tmp/vx_builtin_flat_" + std::to_string(index++) + ".png";
        testsupport::SavePNG(name.c_str(), pictures[0], kSize, kSize);
        // Variant index: fog adds 1 and alpha test adds 2, the same bits as the flags of
        // GenerateShaderVariation.
        const int variant = (c.fog ? 1 : 0) + (c.alphaTest ? 2 : 0);
        const int* set = c.format == kVertexFormat_PosColour ? g_SVS_Shaders
                         : c.format == kVertexFormat_PosColourUV ? g_SV_Shaders
                                                                 : g_SVN_Shaders;
        EXPECT_EQ(programs[0], Shader_Get(set[kFlatVariant + variant])) << name;
        EXPECT_EQ(programs[1], Shader_Get(set[variant])) << name;
        EXPECT_NE(programs[0], programs[1]) << name;
        EXPECT_EQ(pictures[0], pictures[1]) << name;
        // The shapes cover much of the picture: many pixels differ from the corner's clear colour.
        int drawn = 0;
        // Each pixel is compared with the first pixel, which is the corner at (0, 0). At least a
        // quarter must differ, or matching pictures would prove nothing.
        for (size_t p = 0; p < pictures[0].size(); p += 4)
            drawn += !std::equal(pictures[0].begin(), pictures[0].begin() + 4, pictures[0].begin() + p);
        EXPECT_GT(drawn, kSize * kSize / 4) << name;
    }
    gl.DeleteTextures(1, &texture);
}

TEST_F(BuiltinShaderDraw, LitVerticesTakeTheDirectionalLightAndAmbient)
{
    g_LightingEnable = true;
    g_LightFlags = 1;
    g_LightTypes[0] = 0;
    // For a directional light g_LightPos holds the direction the light travels, here along -z
    // towards the viewer.
    const float dir[3] = {0, 0, -1};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float ambient[4] = {0.0f, 0.0f, 0.25f, 0.0f};
    std::copy_n(dir, 3, g_LightPos[0]);
    std::copy_n(half, 4, g_LightColour[0]);
    std::copy_n(ambient, 4, g_LightAmbient);
    GR_Lights_Count();
    // The normal (0, 0, 1) faces the light travelling along -z, so it shines at full strength on
    // white vertices over a white texel.
    const uint8_t white[4] = {255, 255, 255, 255};
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The normal is (0, 0, 1), opposite the travel direction, so the diffuse term is 1 times the
    // colour 0.5, that is about 128 in red and green. Blue adds the 0.25 ambient: 0.75 * 255 is
    // about 191.
    Draw(kVertexFormat_PosNormalColourUV, Quad(0.0f, 0xFFFFFFFFu, 1.0f));
    Save("/tmp/vx_builtin_lit.png");
    gl.DeleteTextures(1, &texture);
    const uint32_t p = testsupport::PixelAt(32, 32);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 191, 2);
}

}  // namespace
