// The shader manager on a real driver: compilation and its failures, sampler stages, uniform
// handles and setters read back from the program, the program in force and the lifecycle.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gfx/builtin_shaders.h"
#include "gfx/gl_api.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "platform/memory_manager.h"
#include "support/gl_context.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

namespace {

const char* const kVertex = R"(#version 120
attribute vec3 in_Position;
void main() { gl_Position = vec4(in_Position, 1.0); }
)";

// Every uniform except u_unused reaches gl_FragColor. The driver therefore drops only u_unused,
// and the handle test expects exactly that.
const char* const kUniformFragment = R"(#version 120
uniform vec3 u_v3;
uniform vec2 u_arr[4];
uniform float u_unused;
uniform int u_i;
uniform mat4 u_m;
uniform ivec2 u_iarr[2];
void main()
{
    vec2 ints = vec2(u_iarr[0] + u_iarr[1]);
    gl_FragColor = vec4(u_v3, 1.0) + vec4(u_arr[0], u_arr[1]) + vec4(u_arr[2], u_arr[3])
                 + vec4(float(u_i)) + u_m[0] + u_m[3] + vec4(ints, 0.0, 0.0);
}
)";

// A game shader compiled from sources, in force for the setters while the fixture lives.
struct GameShader {
    // Compiles the sources and makes this shader g_ActiveUserShader, which the uniform setters act
    // on. The destructor clears the active shader and frees any error text through MemoryManager.
    explicit GameShader(const char* fragment, const char* vertex = kVertex)
    {
        shader.glslVertex = vertex;
        shader.glslFragment = fragment;
        compiled = Shader_Load(&shader);
        g_ActiveUserShader = &shader;
    }
    ~GameShader()
    {
        g_ActiveUserShader = nullptr;
        MemoryManager::Free(shader.error);
    }
    // The GL name of the program at this shader's index in the manager's table.
    GLuint Program() const { return static_cast<GLuint>(Shader_Get(shader.programIndex)->program); }
    // Prefilled with -99 and 16 wide, so a whole mat4 fits and unwritten entries show.
    std::vector<float> Floats(const char* name, int n) const
    {
        std::vector<float> v(16, -99.0f);
        gl.GetUniformfv(Program(), gl.GetUniformLocation(Program(), name), v.data());
        v.resize(n);
        return v;
    }
    std::vector<int> Ints(const char* name, int n) const
    {
        std::vector<int> v(16, -99);
        gl.GetUniformiv(Program(), gl.GetUniformLocation(Program(), name), v.data());
        v.resize(n);
        return v;
    }
    // Resolves a uniform name to its index in the program's uniform table, or -1.
    int Handle(const char* name) { return Shader_Get_Uniform_Handle(&shader, name); }

    Shader shader;
    bool compiled = false;
};

// Reads back which program the driver currently has bound.
GLint CurrentProgram()
{
    GLint program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

TEST(ShaderManager, CompileFailureKeepsTheDriversLogAndTheFailingStage)
{
    VX_REQUIRE_GL();
    const char* const good = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const char* const bad = "#version 120\nvoid main() { gl_FragColor = undeclared_thing; }\n";
    const char* const goodVertex = "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n";
    struct Case {
        const char* vertex;
        const char* fragment;
        bool fragmentFailed;
    };
    // A bad vertex stage with a good fragment stage, and a good vertex stage with a bad fragment
    // stage. The fragmentFailed flag has to tell the two apart.
    const Case cases[] = {{bad, good, false}, {goodVertex, bad, true}};
    for (const Case& c : cases) {
        char* error = nullptr;
        // The flag starts opposite to the expected value, so the check below only passes if
        // Shader_Add wrote to it.
        bool fragmentFailed = !c.fragmentFailed;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Shader_Add(c.vertex, c.fragment, &error, &fragmentFailed), -1);
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find("undeclared_thing"), std::string::npos) << error;
        EXPECT_EQ(fragmentFailed, c.fragmentFailed);
        const std::string failing = c.fragmentFailed ? c.fragment : c.vertex;
        // The console shows the driver's log, a blank line, and then the source of the stage that
        // failed.
        EXPECT_NE(console.find(std::string("Error compiling shader:\n") + error + "\n\n" + failing + "\n"), std::string::npos)
            << console;
        EXPECT_NE(console.find(std::string("Copying error ") + error + "\n"), std::string::npos);
        MemoryManager::Free(error);
    }
}

TEST(ShaderManager, LinkFailureReportsTheProgramLog)
{
    VX_REQUIRE_GL();
    // Both stages compile, but the fragment stage reads a varying the vertex stage never declares.
    const char* const vertex = "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Both stages compile on their own, but linking them fails.
    const char* const fragment = "#version 120\nvarying vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n";
    char* error = nullptr;
    // Starts true, so a false afterwards shows that a link failure is not reported as a
    // fragment-stage failure.
    bool fragmentFailed = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Shader_Add(vertex, fragment, &error, &fragmentFailed), -1);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(fragmentFailed);
    EXPECT_NE(console.find(std::string("Error linking program:\n") + error + "\n"), std::string::npos) << console;
    MemoryManager::Free(error);
}

TEST(ShaderManager, MissingOrEmptyTextsBuildNothing)
{
    VX_REQUIRE_GL();
    const int before = g_ShaderCount;
    // A null vertex text and an empty fragment text are both refused before anything is added. The
    // program count stays where it was.
    EXPECT_EQ(Shader_Add(nullptr, "x"), -1);
    EXPECT_EQ(Shader_Add(kVertex, ""), -1);
    EXPECT_EQ(g_ShaderCount, before);
    Shader shader;  // no sources: the game shader stays uncompiled
    EXPECT_FALSE(Shader_Load(&shader));
    EXPECT_EQ(shader.programIndex, -1);
}

TEST(ShaderManager, BaseTextureTakesStageZeroAndTheOtherSamplersFollow)
{
    VX_REQUIRE_GL();
    struct Case {
        const char* fragment;
        // The driver's order decides which of the two samplers gets which stage, so only the set
        // of stages is compared.
        std::set<int> otherStages;  // of samplers a and b, in whatever order the driver lists them
        int baseStage;
    };
    // When qs_BaseTexture is declared it takes stage 0, and a and b get stages 1 and 2. When it is
    // absent, baseTextureStage is -1 and a and b start at stage 0.
    const Case cases[] = {
        {R"(#version 120
uniform sampler2D a; uniform sampler2D qs_BaseTexture; uniform sampler2D b; uniform samplerCube c;
void main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(qs_BaseTexture, vec2(0.0))
                           + texture2D(b, vec2(0.0)) + textureCube(c, vec3(1.0)); })",
         {1, 2}, 0},
        {R"(#version 120
uniform sampler2D a; uniform sampler2D b;
void main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0)); })",
         {0, 1}, -1},
    };
    for (const Case& c : cases) {
        GameShader game(c.fragment);
        ASSERT_TRUE(game.compiled);
        EXPECT_EQ(game.shader.baseTextureStage, c.baseStage);
        const int a = Shader_Get_Sampler_Index(&game.shader, "a");
        const int b = Shader_Get_Sampler_Index(&game.shader, "b");
        EXPECT_EQ((std::set<int>{a, b}), c.otherStages);
        // The program's sampler uniforms are set to their stages.
        EXPECT_EQ(game.Ints("a", 1)[0], a);
        EXPECT_EQ(game.Ints("b", 1)[0], b);
        if (c.baseStage == 0) EXPECT_EQ(game.Ints("qs_BaseTexture", 1)[0], 0);
        // Cube samplers are neither samplers nor uniforms here.
        EXPECT_EQ(Shader_Get_Sampler_Index(&game.shader, "c"), -1);
        EXPECT_EQ(game.Handle("c"), -1);
        // The lookup is case-sensitive, so "A" does not find sampler a.
        EXPECT_EQ(Shader_Get_Sampler_Index(&game.shader, "A"), -1);
    }
}

TEST(ShaderManager, UniformHandlesNameEntriesOfTheProgramsTable)
{
    VX_REQUIRE_GL();
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    GLSLShader* program = Shader_Get(game.shader.programIndex);
    const int arr = game.Handle("u_arr");
    ASSERT_GE(arr, 0);
    // A name ending in [0] resolves to the same entry as the bare array name.
    EXPECT_EQ(game.Handle("u_arr[0]"), arr);
    // The entry for vec2[4] records 2 columns, 1 row and 4 elements in the array. The entry for a
    // mat4 records 4 rows and 16 elements.
    const GLSLUniform& u = program->uniforms[arr];
    EXPECT_EQ(u.type, static_cast<unsigned>(GL_FLOAT_VEC2));
    EXPECT_EQ(u.columns, 2);
    EXPECT_EQ(u.rows, 1);
    EXPECT_EQ(u.arraySize, 4);
    const GLSLUniform& m = program->uniforms[game.Handle("u_m")];
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.elements, 16);
    EXPECT_EQ(game.Handle("u_unused"), -1);  // optimised away by the driver
    EXPECT_EQ(game.Handle("no_such"), -1);
    EXPECT_EQ(game.Handle(nullptr), -1);
    // Built-in inputs the shader does not declare have no handles.
    EXPECT_EQ(game.shader.matricesHandle, -1);
    EXPECT_EQ(game.shader.ambientColourHandle, -1);
    // A shader that has no program has no handles at all.
    Shader none;
    EXPECT_EQ(Shader_Get_Uniform_Handle(&none, "u_v3"), -1);
}

TEST(ShaderManager, BuiltInInputsOfAGameShaderGetTheirHandles)
{
    VX_REQUIRE_GL();
    // Each built-in input is declared and used in one of the two stages, so all six handles must
    // resolve to separate entries.
    GameShader game(R"(#version 120
uniform vec4 qs_Lights_Direction[8]; uniform vec4 qs_Lights_PosRange[8]; uniform vec4 qs_Lights_Colour[8];
uniform vec4 qs_AmbientColour; uniform bool qs_LightingEnabled;
void main() { gl_FragColor = qs_Lights_Direction[7] + qs_Lights_PosRange[7] + qs_Lights_Colour[7]
                           + qs_AmbientColour * float(qs_LightingEnabled); })",
                    R"(#version 120
attribute vec3 in_Position; uniform mat4 qs_Matrices[5];
void main() { gl_Position = qs_Matrices[4] * vec4(in_Position, 1.0); })");
    ASSERT_TRUE(game.compiled);
    const Shader& s = game.shader;
    const int handles[] = {s.matricesHandle, s.lightsDirectionHandle, s.lightsPosRangeHandle, s.lightsColourHandle,
                           s.ambientColourHandle, s.lightingEnabledHandle};
    std::set<int> distinct;
    for (int h : handles) {
        EXPECT_GE(h, 0);
        distinct.insert(h);
    }
    EXPECT_EQ(distinct.size(), 6u);
    // The matrices entry keeps the declared array length of 5.
    EXPECT_EQ(Shader_Get(s.programIndex)->uniforms[s.matricesHandle].arraySize, 5);
}

TEST(ShaderManager, AttributeNamesGiveUsagesAndUsageIndices)
{
    VX_REQUIRE_GL();
    struct Case {
        const char* name;
        int usage, usageIndex;
    };
    // Usage indices count earlier names with the same usage. The four names with usage 2 get 0 to
    // 3 in list order. The three with usage 4 get 0 to 2.
    const Case cases[] = {
        {"in_Colour", 2, 0}, {"in_Position", 1, 0}, {"in_TextureCoord", 4, 0}, {"in_Color16", 2, 1},
        {"in_Colour17", 4, 1}, {"in_Normal", 3, 0}, {"in_Colour0", 2, 2}, {"in_Weights", 4, 2}, {"in_Color", 2, 3},
    };
    std::vector<char*> names;
    // The call takes char**, so the literal names are passed through const_cast.
    for (const Case& c : cases) names.push_back(const_cast<char*>(c.name));
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    GLSLShader* program = Shader_Get(game.shader.programIndex);
    InitialisePreParsedAttribs(program, static_cast<int>(names.size()), names.data());
    ASSERT_EQ(program->attributeCount, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(program->attributes[i].usage, cases[i].usage) << cases[i].name;
        EXPECT_EQ(program->attributes[i].usageIndex, cases[i].usageIndex) << cases[i].name;
    }
    // in_Position is the second name, and its slot's location matches the program's position
    // attribute.
    EXPECT_EQ(program->attributes[1].location, program->posAttrib);
}

TEST(ShaderManager, VectorSettersCapAtTheUniformsColumns)
{
    VX_REQUIRE_GL();
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    // u_v3 has three columns, so the fourth value, 4.5, is not sent.
    EXPECT_TRUE(Shader_Set_Uniform_F(game.Handle("u_v3"), 4, 1.5, 2.5, 3.5, 4.5));
    EXPECT_EQ(game.Floats("u_v3", 3), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    // 7.9 arrives in the int uniform as 7.
    EXPECT_TRUE(Shader_Set_Uniform_I(game.Handle("u_i"), 3, 7.9, 1, 2, 3));
    EXPECT_EQ(game.Ints("u_i", 1)[0], 7);
    // The bool setter sends -2.0 as -2; it does not reduce the value to 0 or 1.
    EXPECT_TRUE(Shader_Set_Uniform_B(game.Handle("u_i"), 1, -2.0, 0, 0, 0));
    EXPECT_EQ(game.Ints("u_i", 1)[0], -2);

    // Nothing is sent for a bad handle, or without a game shader in force.
    const int v3 = game.Handle("u_v3");
    EXPECT_FALSE(Shader_Set_Uniform_F(-1, 1, 9, 9, 9, 9));
    // uniformCount is one past the last entry in the table, so this handle is refused.
    EXPECT_FALSE(Shader_Set_Uniform_F(Shader_Get(game.shader.programIndex)->uniformCount, 1, 9, 9, 9, 9));
    g_ActiveUserShader = nullptr;
    EXPECT_FALSE(Shader_Set_Uniform_F(v3, 3, 9, 9, 9, 9));
    g_ActiveUserShader = &game.shader;
    // None of the refused calls reached the driver, so the earlier values remain.
    EXPECT_EQ(game.Floats("u_v3", 3), (std::vector<float>{1.5f, 2.5f, 3.5f}));
}

TEST(ShaderManager, ArraySettersFillWholeVectorsAndRefuseOversizedArrays)
{
    VX_REQUIRE_GL();
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    const int arr = game.Handle("u_arr");
    const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Fill all four vec2 entries (8 floats) with 9 first, so the entries the next call does not
    // touch can be seen.
    ASSERT_TRUE(Shader_Set_Uniform_FA(arr, 8, eight));
    const float five[5] = {1, 2, 3, 4, 5};
    // Five floats are rounded up to three whole vectors, and the third is padded with 0, giving
    // {5, 0}.
    EXPECT_TRUE(Shader_Set_Uniform_FA(arr, 5, five));
    EXPECT_EQ(game.Floats("u_arr[0]", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(game.Floats("u_arr[1]", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(game.Floats("u_arr[2]", 2), (std::vector<float>{5, 0}));
    EXPECT_EQ(game.Floats("u_arr[3]", 2), (std::vector<float>{9, 9}));  // beyond the 3 vectors sent

    const int iarr = game.Handle("u_iarr");
    const int three[3] = {4, 5, 6};
    // Three ints into ivec2[2] give {4, 5} and {6, 0}.
    EXPECT_TRUE(Shader_Set_Uniform_IA(iarr, 3, three));
    EXPECT_EQ(game.Ints("u_iarr[0]", 2), (std::vector<int>{4, 5}));
    EXPECT_EQ(game.Ints("u_iarr[1]", 2), (std::vector<int>{6, 0}));

    const float nine[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    const int ints[5] = {8, 8, 8, 8, 8};
    // Nine floats exceed u_arr's 8, and five ints exceed u_iarr's 4. Both calls raise errors and
    // send nothing, as the read-backs after them show.
    EXPECT_EQ(testsupport::ErrorOf([&] { Shader_Set_Uniform_FA(arr, 9, nine); }),
              "shader_set_uniform_f_array: Array too large for shader");
    EXPECT_EQ(testsupport::ErrorOf([&] { Shader_Set_Uniform_IA(iarr, 5, ints); }),
              "shader_set_uniform_i_array: Array too large for shader");
    EXPECT_EQ(game.Floats("u_arr[0]", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(game.Ints("u_iarr[0]", 2), (std::vector<int>{4, 5}));
}

TEST(ShaderManager, MatrixSettersSendWholeMatrices)
{
    VX_REQUIRE_GL();
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    const int m = game.Handle("u_m");
    std::vector<float> values(20);
    for (int i = 0; i < 20; ++i) values[i] = static_cast<float>(i + 1);
    // Fifteen floats are short of one 16-float matrix, so nothing is sent. Twenty floats send one
    // matrix, made of the first 16 values.
    EXPECT_FALSE(Shader_Set_Uniform_FA(m, 15, values.data()));  // not one whole matrix
    EXPECT_TRUE(Shader_Set_Uniform_FA(m, 20, values.data()));
    EXPECT_EQ(game.Floats("u_m", 16), std::vector<float>(values.begin(), values.begin() + 16));

    std::vector<int> ints(16, 3);
    // Ints sent to a mat4 are stored as floats, so 3 reads back as 3.0.
    EXPECT_TRUE(Shader_Set_Uniform_IA(m, 16, ints.data()));
    EXPECT_EQ(game.Floats("u_m", 16), std::vector<float>(16, 3.0f));

    // One matrix taken from values+4 sends exactly the values 5 to 20.
    EXPECT_TRUE(Shader_Set_Uniform_Matrix_N(m, 1, values.data() + 4));
    EXPECT_EQ(game.Floats("u_m", 16), std::vector<float>(values.begin() + 4, values.end()));
    // u_arr has two columns, so it is not a matrix this setter accepts.
    EXPECT_FALSE(Shader_Set_Uniform_Matrix_N(game.Handle("u_arr"), 1, values.data()));  // 2 columns
}

TEST(ShaderManager, RequestedProgramComesIntoForceAtCommit)
{
    VX_REQUIRE_GL();
    GameShader first(kUniformFragment);
    GameShader second(kUniformFragment);
    ASSERT_TRUE(first.compiled && second.compiled);
    // Start with no program in force.
    Shader_SetM(-1);
    Shader_Commit();
    ASSERT_EQ(g_ActiveUserShaderM, -1);

    // The request only marks the state dirty. The program in force changes at Commit.
    SetShader(&first.shader);
    EXPECT_TRUE(g_ShaderDirtyM);
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    Shader_Commit();
    EXPECT_FALSE(g_ShaderDirtyM);
    EXPECT_EQ(g_ActiveUserShaderM, first.shader.programIndex);
    EXPECT_EQ(CurrentProgram(), static_cast<GLint>(first.Program()));

    // Asking for another and then for the one in force again leaves nothing pending.
    SetShader(&second.shader);
    EXPECT_TRUE(g_ShaderDirtyM);
    SetShader(&first.shader);
    EXPECT_FALSE(g_ShaderDirtyM);

    // An index that names no program leaves none in force.
    Shader_SetM(g_ShaderCount + 5);
    Shader_Commit();
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    // Asking for no shader and committing also leaves none in force and nothing pending.
    SetShader(nullptr);
    Shader_Commit();
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    EXPECT_FALSE(g_ShaderDirtyM);
}

TEST(ShaderManager, ProgramsFromFilesReadTheSaveAreaBeforeTheBundle)
{
    VX_REQUIRE_GL();
    // The sandbox provides a save area and a bundle to read shader files from.
    testsupport::SandboxedSaveArea area;
    const std::string vertex = R"(
attribute vec3 in_Position;
void main() { gl_Position = qs_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(in_Position, 1.0); }
)";
    const std::string pixel = "void main() { gl_FragColor = qs_FogColour; }\n";
    // The save area's vertex file compiles but the bundle's copy does not, so a successful load
    // shows the save area was read first. The fragment file exists only in the bundle.
    testsupport::WriteText(area.SaveArea() + "/shader.vsh", vertex);
    testsupport::WriteText(area.Bundle() + "/shader.vsh", "this does not compile");
    testsupport::WriteText(area.Bundle() + "/shader.fsh", pixel);
    const int index = Shader_Load("shader.vsh", "shader.fsh");
    ASSERT_GE(index, 0);
    const GLSLShader* program = Shader_Get(index);
    EXPECT_NE(program->matricesLoc, -1);
    EXPECT_NE(program->fogColourLoc, -1);
    // The stored vertex text is the preamble, then the common text, then the file. The file uses
    // qs_Matrices and MATRIX_WORLD_VIEW_PROJECTION without declaring them, and it still compiles.
    EXPECT_EQ(std::string(program->vertexText), std::string(VS_Preamble_GL) + VS_Common + vertex);
    // A stage file that exists in neither place gives -1.
    EXPECT_EQ(Shader_Load("shader.vsh", "missing.fsh"), -1);
}

TEST(ShaderManager, FreedProgramsAreRebuiltAndTheOneInForceBoundAgain)
{
    VX_REQUIRE_GL();
    GameShader game(kUniformFragment);
    ASSERT_TRUE(game.compiled);
    SetShader(&game.shader);
    Shader_Commit();
    const GLuint old = game.Program();

    // Freeing unbinds the current program, deletes the old program, and sets each table entry's
    // program and vertex shader to -1.
    FreeShaderManagerResources();
    EXPECT_EQ(CurrentProgram(), 0);
    EXPECT_FALSE(gl.IsProgram(old));
    for (int i = 0; i < g_ShaderCount; ++i) {
        EXPECT_EQ(g_Shaders[i]->program, -1);
        EXPECT_EQ(g_Shaders[i]->vertexShader, -1);
    }
    // The rebuild below rebinds the program that was in force before the free, and ignores this
    // pending request for no shader.
    SetShader(nullptr);  // dropped by the rebuild

    InitShaderManagerResources();
    for (int i = 0; i < g_ShaderCount; ++i) EXPECT_GT(g_Shaders[i]->program, 0);
    EXPECT_EQ(g_ActiveUserShaderM, game.shader.programIndex);
    EXPECT_FALSE(g_ShaderDirtyM);
    EXPECT_EQ(CurrentProgram(), static_cast<GLint>(game.Program()));
    // The handle from before the rebuild still sets u_v3 on the rebuilt program.
    EXPECT_TRUE(Shader_Set_Uniform_F(game.Handle("u_v3"), 3, 4, 5, 6, 0));
    EXPECT_EQ(game.Floats("u_v3", 3), (std::vector<float>{4, 5, 6}));

    // Leave no program in force once the test ends.
    SetShader(nullptr);
    Shader_Commit();
}

}  // namespace
