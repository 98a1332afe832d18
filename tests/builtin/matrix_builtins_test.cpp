// The matrix, matrix-stack and light built-ins: results as arrays of 16 reals checked against
// numpy, the script stack, the light records, the graphics layer's matrices, and the messages.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "builtin/matrix_builtins.h"
#include "builtin/registration.h"
#include "datafile/header.h"
#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/lights.h"
#include "gfx/render_state.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "script/function_table.h"
#include "support/gl_context.h"
#include "support/script_error.h"

using builtintest::CallArgs;
using dstest::Native;
using dstest::Val;
using testsupport::ErrorOf;

namespace {

using Floats = std::array<double, 16>;

// A script array that frees itself (no collector runs in these tests).
struct Arr {
    // The destructor frees v, so an Arr must outlive every call that is given v.
    Val v;
    explicit Arr(const std::vector<double>& values)
    {
        // An empty array is created first, then each double is appended as a real RValue, so the
        // length equals values.size().
        CreateArray(&v.v, 0);
        for (double d : values) {
            RValue r = RealRValue(d);
            AddRValueToArray(&v.v, &r);
        }
    }
    ~Arr() { dstest::FreeArrays({&v}); }
};

std::vector<double> AsVector(const Floats& f) { return {f.begin(), f.end()}; }

// Calls f and returns the elements of the array it returned (empty for no array), freeing it.
std::vector<double> Elements(Native f, const std::vector<Val>& args)
{
    // A non-array result yields an empty vector, which ExpectNear reports as a size mismatch.
    // Every element must be a real, and the result is freed in all cases.
    Val result = CallArgs(f, args);
    std::vector<double> out;
    if (result.Kind() == VALUE_ARRAY) {
        for (int i = 0; i < result.v.pArray->length; ++i) {
            EXPECT_EQ(KIND_RValue(&result.v.pArray->m_Array[i]), static_cast<uint32_t>(VALUE_REAL));
            out.push_back(result.v.pArray->m_Array[i].val);
        }
    }
    dstest::FreeArrays({&result});
    return out;
}

// The allowance is 2e-5 in absolute terms up to magnitude 1, and relative above that, e.g. 1e-4
// for an expected 5. This suits constants given to seven significant digits.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 2e-5 * std::max(1.0, std::fabs(expected[i]))) << what << " element " << i;
    }
}

// numpy: the row-vector product Ry(-45) Rx(-30) Rz(-60) S(2, 3, 4) T(5, -3, 7) and D3D-style
// look-at and projections.
const Floats kBuild = {1.319479, -1.306787, 2.44949, 0, 1.5, 1.299038, -2, 0,
                       -0.09473435, 2.367447, 2.44949, 0, 5, -3, 7, 1};
const Floats kLookAt = {-0.9284767, -0.2214546, -0.2981424, 0, -0.3713907, 0.5536365, 0.745356, 0,
                        0, 0.802773, -0.5962848, 0, 1.299867, -1.134955, 6.857275, 1};
// From (320, 240, -10, 500): 2/320 = 0.00625, 2/240 = 0.008333, 1/(500 + 10) = 0.001960784, and
// 10/510 = 0.01960784 in the last row.
const Floats kOrtho = {0.00625, 0, 0, 0, 0, 0.008333333, 0, 0, 0, 0, 0.001960784, 0, 0, 0, 0.01960784, 1};
// From (4, 3, 2, 900): 2*2/4 = 1, 2*2/3 = 1.333, 900/898 = 1.002227, and -2*900/898 = -2.004454.
const Floats kPerspective = {1, 0, 0, 0, 0, 1.333333, 0, 0, 0, 0, 1.002227, 1, 0, 0, -2.004454, 0};
// From (75, 16/9, 0.5, 2000): 1/tan(37.5°) = 1.303225, times 9/16 gives 0.7330643. Then
// 2000/1999.5 = 1.00025 and -0.5*2000/1999.5 = -0.500125.
const Floats kFov = {0.7330643, 0, 0, 0, 0, 1.303225, 0, 0, 0, 0, 1.00025, 1, 0, 0, -0.500125, 0};
const Floats kBuildTimesLookAt = {-0.7397771, 0.9506943, -2.828008, 0, -1.875166, -1.218533, 1.713602, 0,
                                  -0.7912893, 3.298069, 0.3322419, 0, -2.228344, 1.716273, -1.043498, 1};
const Floats kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// In this row-vector layout the translation sits in elements 12 to 14, as kBuild's last row 5, -3,
// 7, 1 shows.
Floats Translation(double x, double y, double z)
{
    Floats m = kIdentity;
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

// Clearing the stack before and after each test means g_matstacktop starts at 0 every time.
class MatrixBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        CallArgs(F_MatrixStackClear, {});
    }
    void TearDown() override { CallArgs(F_MatrixStackClear, {}); }
};

// Angles are in degrees. A zero-width ortho returns identity instead of raising, unlike
// perspective, which raises for a zero width (see the error cases).
TEST_F(MatrixBuiltins, BuildersMatchNumpy)
{
    const struct {
        const char* name;
        Native f;
        std::vector<Val> args;
        Floats expected;
    } cases[] = {
        {"identity", F_MatrixBuildIdentity, {}, kIdentity},
        {"build", F_MatrixBuild, {5, -3, 7, 30, 45, 60, 2, 3, 4}, kBuild},
        {"build translation only", F_MatrixBuild, {10, 20, 30, 0, 0, 0, 1, 1, 1}, Translation(10, 20, 30)},
        {"build z rotation", F_MatrixBuild, {0, 0, 0, 0, 0, 90, 1, 1, 1},
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"lookat", F_MatrixBuildLookAt, {3, -4, 5, 1, 1, 1, 0, 0, 1}, kLookAt},
        {"ortho", F_MatrixBuildProjectionOrtho, {320, 240, -10, 500}, kOrtho},
        {"ortho of zero width", F_MatrixBuildProjectionOrtho, {0, 240, -10, 500}, kIdentity},
        {"perspective", F_MatrixBuildProjectionPerspective, {4, 3, 2, 900}, kPerspective},
        {"perspective fov", F_MatrixBuildProjectionPerspectiveFov, {75, 16.0 / 9.0, 0.5, 2000}, kFov},
    };
    for (const auto& c : cases) ExpectNear(Elements(c.f, c.args), AsVector(c.expected), c.name);
}

// The first matrix applies first: (1,0,0) translated by 5 gives (6,0,0), which is then scaled by 2
// to give (12,0,0).
TEST_F(MatrixBuiltins, MultiplyAppliesTheFirstMatrixFirst)
{
    Arr build(AsVector(kBuild)), lookAt(AsVector(kLookAt));
    ExpectNear(Elements(F_MatrixMultiply, {build.v, lookAt.v}), AsVector(kBuildTimesLookAt), "build x lookat");

    Arr translate(AsVector(Translation(5, 0, 0))), scale({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    std::vector<double> product = Elements(F_MatrixMultiply, {translate.v, scale.v});
    Arr both(product);
    ExpectNear(Elements(F_MatrixTransformVertex, {both.v, 1, 0, 0}), {12, 0, 0}, "translate then scale");
}

// Without w, the vertex is taken with w = 1 and three components come back. With w = 0.5 the
// translation row counts half: 9.035276 - 2.5 = 6.535276, 5.393631 + 1.5 = 6.893631, 12.79796 -
// 3.5 = 9.29796, and w is returned as the fourth element.
TEST_F(MatrixBuiltins, TransformVertexWithAndWithoutW)
{
    Arr build(AsVector(kBuild));
    ExpectNear(Elements(F_MatrixTransformVertex, {build.v, 1, 2, 3}), {9.035276, 5.393631, 12.79796}, "xyz");
    ExpectNear(Elements(F_MatrixTransformVertex, {build.v, 1, 2, 3, 0.5}), {6.535276, 6.893631, 9.297959, 0.5},
               "xyzw");
}

// Each push multiplies the new matrix over the entry below. Scale pushed onto translate gives
// (1,0,0) to (2,0,0) to (7,0,0). Three pushes over the base entry make the top 3, and two pops
// leave the translate alone, so the result is 1 + 5 = 6.
TEST_F(MatrixBuiltins, StackComposesPushesOverTheEntryBelow)
{
    EXPECT_EQ(CallArgs(F_MatrixStackIsEmpty, {}).v.val, 1.0);
    Arr translate(AsVector(Translation(5, 0, 0))), scale({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    CallArgs(F_MatrixStackPush, {translate.v});
    CallArgs(F_MatrixStackPush, {scale.v});  // the scaling applies first, then the translation below it
    CallArgs(F_MatrixStackPush, {});         // a copy of the entry below
    EXPECT_EQ(g_matstacktop, 3);
    EXPECT_EQ(CallArgs(F_MatrixStackIsEmpty, {}).v.val, 0.0);
    Arr top(Elements(F_MatrixStackTop, {}));
    ExpectNear(Elements(F_MatrixTransformVertex, {top.v, 1, 0, 0}), {7, 0, 0}, "scale then translate");

    CallArgs(F_MatrixStackPop, {});
    CallArgs(F_MatrixStackPop, {});
    Arr afterPops(Elements(F_MatrixStackTop, {}));
    ExpectNear(Elements(F_MatrixTransformVertex, {afterPops.v, 1, 0, 0}), {6, 0, 0}, "translation left");
}

// Fifty pushes fill the stack, and the fifty-first raises while leaving the top at 50. A 3-element
// array or a plain number is refused before anything is pushed.
TEST_F(MatrixBuiltins, StackHoldsFiftyPushesAndFailedPushesChangeNothing)
{
    for (int i = 0; i < 50; ++i) CallArgs(F_MatrixStackPush, {});
    EXPECT_EQ(g_matstacktop, 50);
    EXPECT_EQ(ErrorOf([] { CallArgs(F_MatrixStackPush, {}); }), "matrix_stack_push() - stack is full");
    EXPECT_EQ(g_matstacktop, 50);

    CallArgs(F_MatrixStackClear, {});
    Arr shortMatrix({1, 2, 3});
    EXPECT_EQ(ErrorOf([&] { CallArgs(F_MatrixStackPush, {shortMatrix.v}); }), "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(ErrorOf([] { CallArgs(F_MatrixStackPush, {7}); }), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(g_matstacktop, 0);
}

// matrix_stack_set replaces the base entry with the top still at 0. Popping at the base does not
// raise but resets that entry to identity.
TEST_F(MatrixBuiltins, PopAtTheBaseResetsItToIdentity)
{
    Arr translate(AsVector(Translation(1, 2, 3)));
    CallArgs(F_MatrixStackSet, {translate.v});
    ExpectNear(Elements(F_MatrixStackTop, {}), AsVector(Translation(1, 2, 3)), "set");
    CallArgs(F_MatrixStackPop, {});
    EXPECT_EQ(g_matstacktop, 0);
    ExpectNear(Elements(F_MatrixStackTop, {}), AsVector(kIdentity), "after pop");
}

// Valid matrix types are 0 to 2 and light indices 0 to 7. matrix_multiply needs exactly two
// 16-element arrays. The final check shows that none of the failing calls left anything on the
// stack.
TEST_F(MatrixBuiltins, BadArgumentsRaiseTheirMessages)
{
    Arr good(AsVector(kIdentity)), fifteen(std::vector<double>(15, 1.0)), seventeen(std::vector<double>(17, 1.0));
    const Val num = 7;
    const struct {
        Native f;
        std::vector<Val> args;
        const char* message;
    } cases[] = {
        {F_MatrixGet, {3}, "Illegal matrix type"},
        {F_MatrixGet, {-1}, "Illegal matrix type"},
        {F_MatrixSet, {3, good.v}, "Illegal matrix type"},
        {F_MatrixSet, {0, num}, "Illegal argument type, expecting matrix"},
        {F_MatrixSet, {1, fifteen.v}, "Illegal matrix"},
        {F_MatrixSet, {2, seventeen.v}, "Illegal matrix"},
        {F_MatrixBuild, {1, 2, 3, 4, 5, 6, 7, 8}, "Illegal argument count or type"},
        {F_MatrixBuildProjectionPerspective, {0, 3, 1, 10},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {F_MatrixBuildProjectionPerspective, {4, 0, 1, 10},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {F_MatrixBuildProjectionPerspectiveFov, {0, 1.5, 1, 10},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {F_MatrixBuildProjectionPerspectiveFov, {60, 0, 1, 10},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {F_MatrixMultiply, {good.v}, "Illegal argument count expected 2 got 1"},
        {F_MatrixMultiply, {good.v, good.v, good.v}, "Illegal argument count expected 2 got 3"},
        {F_MatrixMultiply, {num, good.v}, "Illegal argument type expected array"},
        {F_MatrixMultiply, {good.v, fifteen.v}, "Illegal matrix expected array with 16 elements"},
        {F_MatrixTransformVertex, {num, 1, 2, 3}, "Illegal argument type"},
        {F_MatrixTransformVertex, {fifteen.v, 1, 2, 3}, "Illegal argument type"},
        {F_MatrixStackSet, {}, "matrix_stack_set() - expects matrix"},
        {F_MatrixStackSet, {num}, "matrix_stack_set() - expects matrix"},
        {F_MatrixStackSet, {good.v, good.v}, "matrix_stack_set() - expects matrix"},
        {F_MatrixStackSet, {fifteen.v}, "matrix_stack_set() - Illegal matrix"},
        {F_DrawLightDefineDirection, {8, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {F_DrawLightDefinePoint, {-1, 0, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {F_DrawLightEnable, {8, 1}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {F_DrawLightGet, {}, "draw_light_get() - wrong number of arguments - should take light index"},
        {F_DrawLightGet, {1, 2}, "draw_light_get() - wrong number of arguments - should take light index"},
        {F_DrawLightGet, {8}, "draw_light_get() - light index out of range"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { CallArgs(c.f, c.args); }), c.message);
    }
    EXPECT_EQ(g_matstacktop, 0);
}

// The direction (0,0,2) is stored normalised as (0,0,1), and the green channel becomes 1.0. The
// read-back colour carries 255 in its top byte: 0x00FF00 reads 255*256 + 255*16777216, and
// 0x0000FF reads 4278190335.
TEST_F(MatrixBuiltins, LightsAreRecordedForScriptsAndPassedToTheGraphicsLayer)
{
    CallArgs(F_DrawLightDefineDirection, {0, 0, 0, 2, 0x00FF00});
    EXPECT_EQ(g_LightPos[0][0], 0.0f);
    EXPECT_EQ(g_LightPos[0][2], 1.0f);
    EXPECT_EQ(g_LightTypes[0], 0);
    EXPECT_EQ(g_LightColour[0][1], 1.0f);
    const double green = 255 * 256.0 + 16777216.0 * 255;
    ExpectNear(Elements(F_DrawLightGet, {0}), {0, 0, 0, 0, -1, 1, green}, "direction");

    // A point light given range 0 reads back 0 but reaches the graphics layer as 0.001. Enabling
    // light 3 sets bit 8 of g_LightFlags, and disabling clears it, so the first element read back
    // becomes 0.
    CallArgs(F_DrawLightDefinePoint, {3, 10, 20, 30, 0, 0x0000FF});
    CallArgs(F_DrawLightEnable, {3, 1});
    EXPECT_EQ(g_LightRange[3], 0.001f);
    EXPECT_EQ(g_LightFlags & 8u, 8u);
    ExpectNear(Elements(F_DrawLightGet, {3}), {1, 1, 10, 20, 30, 0, 4278190335.0}, "point");
    CallArgs(F_DrawLightEnable, {3, 0});
    EXPECT_EQ(g_LightFlags & 8u, 0u);
    EXPECT_EQ(Elements(F_DrawLightGet, {3})[0], 0.0);

    // A zero direction stays zero rather than becoming NaN.
    CallArgs(F_DrawLightDefineDirection, {5, 0, 0, 0, 0xFFFFFF});
    ExpectNear(Elements(F_DrawLightGet, {5}), {0, 0, 0, 0, 0, 1, 4294967295.0}, "zero direction");
    EXPECT_EQ(g_LightPos[5][0], 0.0f);

    // The ambient colour reads back unchanged, while its first float channel comes from the low
    // byte: 0x99/255.
    CallArgs(F_DrawLightDefineAmbient, {0x336699});
    EXPECT_EQ(CallArgs(F_DrawLightGetAmbient, {}).v.val, 0x336699);
    EXPECT_FLOAT_EQ(g_LightAmbient[0], 0x99 / 255.0f);
}

// The lighting switch is read back by draw_get_lighting and also lands in the eRS_Lighting render
// state as 1 or 0.
TEST_F(MatrixBuiltins, LightingSwitchReachesTheRenderState)
{
    CallArgs(F_DrawSetLighting, {1});
    EXPECT_EQ(CallArgs(F_DrawGetLighting, {}).v.val, 1.0);
    EXPECT_EQ(g_States.GetRenderState(eRS_Lighting), 1u);
    CallArgs(F_DrawSetLighting, {0});
    EXPECT_EQ(CallArgs(F_DrawGetLighting, {}).v.val, 0.0);
    EXPECT_EQ(g_States.GetRenderState(eRS_Lighting), 0u);
}

// matrix_set and matrix_get go through the graphics layer, which needs a context.
class MatrixBuiltinsGL : public MatrixBuiltins {
protected:
    // SetUp needs a GL context, marks a render target active and sets a 64x64 view area, so the
    // projection's scale is known. TearDown restores an identity world matrix and the device-sized
    // view area.
    void SetUp() override
    {
        VX_REQUIRE_GL();
        MatrixBuiltins::SetUp();
        g_RenderTargetActive = 1;
        GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    }
    void TearDown() override
    {
        vxMatrix identity;
        identity.SetIdentity();
        Graphics::SetMatrix(eMatrix_World, identity.m);
        GR_D3D_Set_View_Area(0, 0, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight), 0);
        MatrixBuiltins::TearDown();
    }
};

// Type 2 sets the world matrix and marks the room extents dirty. For type 1, element 5 reads
// -2/64: the 2/height scale of the 64-pixel view, negated by the window's mirror.
TEST_F(MatrixBuiltinsGL, SetAndGetEachMatrixType)
{
    Arr world(AsVector(kBuild));
    g_transRoomExtentsDirty = false;
    CallArgs(F_MatrixSet, {2, world.v});
    EXPECT_TRUE(g_transRoomExtentsDirty);
    ExpectNear(Elements(F_MatrixGet, {2}), AsVector(kBuild), "world");
    // The projection as set, with the window's mirror.
    std::vector<double> projection = Elements(F_MatrixGet, {1});
    EXPECT_NEAR(projection[5], -2.0 / 64, 1e-7);
}

// A view set from a script moves the view extents; the window's mirror in the projection does
// not turn the view upside down.
TEST_F(MatrixBuiltinsGL, SettingTheViewUpdatesTheViewExtents)
{
    // Looking from (100, 50, -16000) toward (100, 50, 0) centres the view on (100, 50). A 64-pixel
    // view then starts at 100 - 32 = 68 and 50 - 32 = 18. The room extents add one pixel each
    // side: 67 on the left and 18 + 64 + 1 = 83 at the bottom.
    Arr view(Elements(F_MatrixBuildLookAt, {100, 50, -16000, 100, 50, 0, 0, 1, 0}));
    CallArgs(F_MatrixSet, {0, view.v});
    EXPECT_NEAR(g_ViewAreaX, 68, 1e-3);
    EXPECT_NEAR(g_ViewAreaY, 18, 1e-3);
    EXPECT_NEAR(g_ViewAreaW, 64, 1e-3);
    EXPECT_NEAR(g_ViewAreaH, 64, 1e-3);
    EXPECT_NEAR(g_ViewAreaA, 0, 1e-3);
    EXPECT_NEAR(g_roomExtents.left, 67, 1e-2);  // one pixel of margin
    EXPECT_NEAR(g_roomExtents.bottom, 83, 1e-2);

    // A projection twice as wide shows twice the area about the same centre.
    Arr projection({1.0 / 64, 0, 0, 0, 0, -2.0 / 64, 0, 0, 0, 0, 1.0 / 31999, 0, 0, 0, -1.0 / 31999, 1});
    // An x scale of 1/64, half the previous 2/64, doubles the width to 128 about x = 100, so the
    // view starts at 100 - 64 = 36.
    CallArgs(F_MatrixSet, {1, projection.v});
    EXPECT_NEAR(g_ViewAreaX, 36, 1e-2);
    EXPECT_NEAR(g_ViewAreaW, 128, 1e-2);
}

// FINALIZE_Code_Function empties the function table before each registration and at the end. With
// g_isOstrel set, Init3DFunctions makes Draw_Color opaque white and registers draw_light_get.
// Without it, the colour is left alone and draw_light_get is absent. matrix_multiply is registered
// either way. The saved flag and colour are restored afterwards.
TEST(MatrixRegistration, NewerGenerationStartsDrawingInOpaqueWhite)
{
    const bool ostrel = g_isOstrel;
    const uint32_t colour = Draw_Color;
    for (bool newer : {false, true}) {
        FINALIZE_Code_Function();
        g_isOstrel = newer;
        Draw_Color = 0x00123456u;
        Init3DFunctions();
        EXPECT_EQ(Draw_Color, newer ? 0xFFFFFFFFu : 0x00123456u);
        int id = -1;
        EXPECT_TRUE(Code_Function_Find("matrix_multiply", &id));
        EXPECT_EQ(the_functions[id].function, F_MatrixMultiply);
        EXPECT_EQ(Code_Function_Find("draw_light_get", &id), newer);
    }
    FINALIZE_Code_Function();
    g_isOstrel = ostrel;
    Draw_Color = colour;
}

}  // namespace
