// The shader built-ins as scripts call them, counted at the driver: how many values and matrices
// reach a uniform, the buffer setter's refusals, and texel sizes of values that name nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_fixture.h"
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_call.h"
#include "gfx/shader_builtins.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "support/gl_recorder.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/vx_rvalue.h"

namespace {

// The fixture compiles this vertex source together with kFragment into shader index 0, the only
// entry in the table.
const char* const kVertex = R"(#version 120
attribute vec3 in_Position;
void main() { gl_Position = vec4(in_Position, 1.0); }
)";
// Both uniforms feed gl_FragColor, so the driver keeps them active and their handles resolve. u_m
// is an array of two mat4 entries.
const char* const kFragment = R"(#version 120
uniform vec4 u_v4;
uniform mat4 u_m[2];
void main() { gl_FragColor = u_v4 + u_m[0][0] + u_m[1][1]; }
)";

RValue Real(double d) { return testsupport::RawReal(d); }

// Builds a script array holding the reals 1 to n in order. Numbers(20) gives 1…20, so the
// sixteenth value is 16, which the matrix test reads back.
dstest::Val Numbers(int n)
{
    dstest::Val a;
    CreateArray(&a.v, 0);
    for (int i = 0; i < n; ++i) {
        RValue v = Real(i + 1);
        AddRValueToArray(&a.v, &v);
    }
    return a;
}

// Installs one compiled game shader as the whole shader table and selects it before each test.
// TearDown resets the selection and frees the table, so each test starts from the same single
// shader.
class ShaderBuiltins : public batchtest::BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        // If the base fixture failed or skipped, stop here so that no shader is loaded without a
        // working context.
        if (HasFatalFailure() || IsSkipped()) return;
        auto* s = new Shader;
        s->index = 0;
        s->name = "sh_test";
        s->glslVertex = kVertex;
        s->glslFragment = kFragment;
        ASSERT_TRUE(Shader_Load(s));
        // The last test swaps this array out with delete[], so it has to be allocated with new[].
        g_ShaderArray = new Shader*[1]{s};
        g_ShaderTotal = 1;
        VXQSL_shader_set(0);
    }
    void TearDown() override
    {
        VXQSL_shader_reset();
        Shader_FreeTable();
        BatchTest::TearDown();
    }
    // Runs the script built-in the way a script does: shader index 0 and the uniform's name go in,
    // and the handle comes back as a real. The name string is freed afterwards.
    int Handle(const char* name)
    {
        RValue result{}, args[2] = {Real(0), {}};
        VXCreateString(&args[1], name);
        F_Shader_Get_Uniform(result, nullptr, nullptr, 2, args);
        FREE_RValue(&args[1]);
        return static_cast<int>(result.val);
    }
    // Reads the uniform back from shader 0's program. The buffer is 16 floats wide so a mat4 fits,
    // and it is prefilled with -9 so entries the driver does not write stand out. It is then cut
    // to n.
    std::vector<float> Floats(const char* name, int n)
    {
        const auto program = static_cast<GLuint>(Shader_Get(g_ShaderArray[0]->programIndex)->program);
        std::vector<float> v(16, -9.0f);
        gl.GetUniformfv(program, gl.GetUniformLocation(program, name), v.data());
        v.resize(static_cast<size_t>(n));
        return v;
    }
};

TEST_F(ShaderBuiltins, VectorSettersSendAtMostFourValues)
{
    // One handle and five values. u_v4 takes four, so the values 1 to 4 go out in a single
    // Uniform4fv call and the 5 is dropped.
    RValue result{}, args[6] = {Real(Handle("u_v4")), Real(1), Real(2), Real(3), Real(4), Real(5)};
    testsupport::GLRecorder gl;
    F_Shader_Set_Uniform_F(result, nullptr, nullptr, 6, args);
    ASSERT_EQ(gl.Count(VXGL_Uniform4fv), 1);
    EXPECT_EQ(Floats("u_v4", 4), (std::vector<float>{1, 2, 3, 4}));

    // Compiled code's direct entry takes pointers to its values and sets the same.
    VXRValue direct[5] = {VXRValue(static_cast<double>(Handle("u_v4"))), VXRValue(7.0), VXRValue(8.0), VXRValue(9.0),
                          VXRValue(10.0)};
    VXRValue* pointers[5] = {&direct[0], &direct[1], &direct[2], &direct[3], &direct[4]};
    VXQSL_shader_set_uniform_f(5, pointers);
    EXPECT_EQ(Floats("u_v4", 4), (std::vector<float>{7, 8, 9, 10}));
}

TEST_F(ShaderBuiltins, AMatrixArrayOfTwentySendsOneMatrix)
{
    // Twenty values into a mat4 array make one whole matrix of 16. The last four values are not
    // sent, so the count argument is 1 and u_m[0]'s last element is 16.
    const dstest::Val twenty = Numbers(20);
    RValue result{}, args[2] = {Real(Handle("u_m")), twenty.v};
    testsupport::GLRecorder gl;
    F_Shader_Set_Uniform_Matrix_Array(result, nullptr, nullptr, 2, args);
    const testsupport::GLCall* call = gl.Last(VXGL_UniformMatrix4fv);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->args[1], 1);  // one matrix
    EXPECT_EQ(Floats("u_m[0]", 16)[15], 16.0f);

    // A number where the array belongs is refused.
    RValue notArray[2] = {Real(Handle("u_m")), Real(3)};
    // ErrorOf returns the message of the script error raised inside the lambda.
    EXPECT_EQ(testsupport::ErrorOf([&] { F_Shader_Set_Uniform_Matrix_Array(result, nullptr, nullptr, 2, notArray); }),
              "Illegal argument type");
}

TEST_F(ShaderBuiltins, TheBufferSetterRefusesWhatLiesOutsideItsBuffer)
{
    // A 16-byte buffer. In the cases below, four values fit from offset 0 but not from offset 4. A
    // count of zero is refused with the same outside-the-buffer message.
    const int buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
    ASSERT_GE(buffer, 0);
    const int h = Handle("u_v4");
    struct Case {
        double index, offset, count;
        std::string error;
    };
    const Case cases[] = {
        {9999, 0, 1, "Illegal Buffer Index 9999"},
        {static_cast<double>(buffer), -4, 1, "Illegal Buffer Offset -4"},
        {static_cast<double>(buffer), 0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."},
        {static_cast<double>(buffer), 4, 4, "Illegal Buffer Count 4. Trying to read outside of the buffer."},
        {static_cast<double>(buffer), 0, 4, "<no error>"},
    };
    // Only the last case passes its checks, and ErrorOf reports "<no error>" for it.
    for (const Case& c : cases) {
        RValue result{}, args[4] = {Real(h), Real(c.index), Real(c.offset), Real(c.count)};
        EXPECT_EQ(testsupport::ErrorOf([&] { F_Shader_Set_Uniform_F_Buffer(result, nullptr, nullptr, 4, args); }), c.error);
    }
    FreeIBuffer(buffer);
}

TEST_F(ShaderBuiltins, TexelSizesOfValuesNamingNoTextureAreOne)
{
    // None of these values names a texture, and each gives a texel width and height of 1.
    for (double value : {-1.0, 123456.0, -7.0}) {
        RValue result{}, args[1] = {Real(value)};
        F_Texture_Get_Texel_Width(result, nullptr, nullptr, 1, args);
        EXPECT_EQ(result.val, 1.0) << value;
        F_Texture_Get_Texel_Height(result, nullptr, nullptr, 1, args);
        EXPECT_EQ(result.val, 1.0) << value;
    }
    RValue result{}, args[1] = {Real(0)};
    // Shader 0 compiled in SetUp, so it reports 1. It is also the current shader, because SetUp
    // selected it.
    F_Shader_Is_Compiled(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.val, 1.0);
    F_Shader_Current(result, nullptr, nullptr, 0, args);
    EXPECT_EQ(result.val, 0.0);
    // The table has a single entry, so index 1 is refused by name lookup.
    args[0] = Real(1);
    EXPECT_EQ(testsupport::ErrorOf([&] { F_Shader_Get_Name(result, nullptr, nullptr, 1, args); }), "Illegal shader index 1");
}

TEST_F(ShaderBuiltins, AShaderThatDoesNotCompileKeepsItsLogAndTheGameRunsOn)
{
    // A second shader whose fragment stage uses an undeclared name. Its load fails, and the
    // driver's log is captured from stdout so it does not clutter the test output.
    auto* bad = new Shader;
    bad->index = 1;
    bad->name = "sh_bad";
    bad->glslVertex = kVertex;
    bad->glslFragment = "#version 120\nvoid main() { gl_FragColor = no_such_thing; }\n";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Shader_Load(bad));
    testing::internal::GetCapturedStdout();
    // The table grows to two entries, built with new[] so that Shader_FreeTable in TearDown frees
    // both.
    Shader** table = new Shader*[2]{g_ShaderArray[0], bad};
    delete[] g_ShaderArray;
    g_ShaderArray = table;
    g_ShaderTotal = 2;
    ASSERT_NE(bad->error, nullptr);
    EXPECT_NE(std::string(bad->error).find("no_such_thing"), std::string::npos) << bad->error;
    // The failing stage is recorded as the fragment stage.
    EXPECT_TRUE(bad->fragmentFailed);
    RValue result{}, args[1] = {Real(1)};
    F_Shader_Is_Compiled(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.val, 0.0);
    // Chosen anyway, it draws with no program of its own; nothing fails.
    F_Shader_Set(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(g_ActiveUserShader, bad);
    // An index of -1 means no program is in force for the chosen shader.
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    // Drawing a quad and flushing with that shader selected must complete without errors.
    batchtest::Quad(m_texture, -1, -1, 1, 1);
    Graphics::Flush();
}

}  // namespace
