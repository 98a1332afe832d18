// The 3D transforms: depth, the view and projection set-ups (against numpy's matrices), the
// world matrix and its stack, the lights, and what a transform does to drawn pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "camera/transform3d.h"
#include "draw/draw_color.h"
#include "draw/draw_fixture.h"
#include "draw/primitives.h"
#include "gfx/device_state.h"
#include "gfx/lights.h"
#include "gfx/viewport.h"
#include "sprite/sprite.h"
#include "support/gl_context.h"

namespace {

using Floats = std::array<float, 16>;

// Compares all 16 elements, each with a tolerance of 2e-5 times the larger of 1 and the expected
// value's size. An expected 16000 therefore allows 0.32, while 0.03125 allows 2e-5. A failure
// names the case label and the element index.
void ExpectMatrix(const vxMatrix& actual, const Floats& expected, const char* what)
{
    for (int i = 0; i < 16; ++i) {
        const float tolerance = 2e-5f * std::max(1.0f, std::fabs(expected[i]));
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << what << " element " << i;
    }
}

// Returns a copy of the current world matrix, so a value read before a later transform call keeps
// what it held then.
vxMatrix World() { return m_CurrentMatrix[eMatrix_World]; }

// A real context with the world matrix, target sign, stack and lights put back after each test.
class Transform3D : public ::testing::Test {
protected:
    // Skips the test when no GL context is available. Otherwise it saves every current matrix for
    // TearDown, then starts from an identity world matrix and an empty stack so no earlier test's
    // transform leaks in.
    void SetUp() override
    {
        VX_REQUIRE_GL();
        std::memcpy(saved_, m_CurrentMatrix, sizeof(saved_));
        GR_3D_Transform_Set_Identity();
        GR_3D_Transform_Stack_Clear();
    }
    void TearDown() override
    {
        // Puts back the target sign, depth and cull flag, then all three saved matrices. Clearing
        // g_LightFlags before GR_Lights_Count lets the per-kind light counters be worked out again
        // from no enabled lights.
        g_RenderTargetActive = 1;
        GR_3D_Transform_Stack_Clear();
        GR_3D_Set_Depth(0);
        CSprite::ms_ignoreCull = false;
        Graphics::SetMatrices(saved_[eMatrix_World].m, saved_[eMatrix_View].m, saved_[eMatrix_Projection].m);
        g_LightFlags = 0;
        GR_Lights_Count();
    }
    vxMatrix saved_[eMatrix_MAX];
};

// Depth is clamped to the range -16000 to 16000. 20000 stores 16000 and -20000 stores -16000,
// while the bound itself and small values such as -3.5 pass unchanged.
TEST(Transform3DDepth, ClampedToSixteenThousandEitherWay)
{
    const struct {
        float in, stored;
    } cases[] = {{20000, 16000}, {-20000, -16000}, {16000, 16000}, {-3.5f, -3.5f}};
    for (const auto& c : cases) {
        GR_3D_Set_Depth(c.in);
        EXPECT_EQ(GR_Depth, c.stored) << c.in;
    }
    // A plain TEST has no TearDown, so the depth is put back here before later tests run.
    GR_3D_Set_Depth(0);
}

// Expected matrices from numpy: D3D-style LookAtLH, OrthoLH, PerspectiveLH and PerspectiveFovLH.
TEST_F(Transform3D, ProjectionSetUpsMatchNumpyOnWindowAndSurface)
{
    // Ortho(10, 20, 64, 32, 30) gives a view turned by 30 degrees (cos 0.866, sin 0.5), moved to z
    // 16000. Its x scale is 2/64 = 0.03125 and its y scale is 2/32 = 0.0625. The z scale is
    // 1/(32000-1) = 3.125098e-05. Window and surface differ only in the sign of the y scale
    // (element 5).
    const Floats orthoView = {0.8660254f, -0.5f, 0, 0, 0.5f, 0.8660254f, 0, 0, 0, 0, 1, 0, -54.37307f, -10.17691f, 16000, 1};
    const Floats orthoWindow = {0.03125f, 0, 0, 0, 0, -0.0625f, 0, 0, 0, 0, 3.125098e-05f, 0, 0, 0, -3.125098e-05f, 1};
    const Floats orthoSurface = {0.03125f, 0, 0, 0, 0, 0.0625f, 0, 0, 0, 0, 3.125098e-05f, 0, 0, 0, -3.125098e-05f, 1};
    const Floats perspView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -32, -24, 64, 1};
    // The z terms follow far/(far-near) = 32000/31999 = 1.000031. The y scale is again negative
    // for the window and positive for the surface.
    const Floats perspWindow = {2, 0, 0, 0, 0, -2.666667f, 0, 0, 0, 0, 1.000031f, 1, 0, 0, -1.000031f, 0};
    const Floats perspSurface = {2, 0, 0, 0, 0, 2.666667f, 0, 0, 0, 0, 1.000031f, 1, 0, 0, -1.000031f, 0};
    const Floats extView = {0.9998001f, -0.0007990414f, -0.01998003f, 0, 0, 0.9992013f, -0.03996006f, 0,
                            0.019996f, 0.03995207f, 0.9990015f, 0, 0, 0, 50.04998f, 1};
    // For LookAt_Ext with a 60 degree field and aspect 1.5, the y scale is cot(30) = 1.732051 and
    // the x scale is 1.732051/1.5 = 1.154701. With near 1 and far 1000, z is 1000/999 = 1.001001.
    // Here the surface, not the window, has the negative y scale.
    const Floats extWindow = {1.154701f, 0, 0, 0, 0, 1.732051f, 0, 0, 0, 0, 1.001001f, 1, 0, 0, -1.001001f, 0};
    const Floats extSurface = {1.154701f, 0, 0, 0, 0, -1.732051f, 0, 0, 0, 0, 1.001001f, 1, 0, 0, -1.001001f, 0};
    const struct {
        const char* name;
        // The value written to g_RenderTargetActive: 1 for drawing to the window, -1 for a
        // surface.
        int sign;
        void (*setUp)();
        const Floats &view, &projection;
        bool ortho, ignoreCull;
        float nearZ, farZ;
    } cases[] = {
        {"ortho window", 1, [] { GR_3D_Projection_Ortho(10, 20, 64, 32, 30); }, orthoView, orthoWindow, true, true, 1,
         32000},
        {"ortho surface", -1, [] { GR_3D_Projection_Ortho(10, 20, 64, 32, 30); }, orthoView, orthoSurface, true, true,
         1, 32000},
        {"perspective window", 1, [] { GR_3D_Projection_Perspective(0, 0, 64, 48, 0); }, perspView, perspWindow, false,
         false, 1, 32000},
        {"perspective surface", -1, [] { GR_3D_Projection_Perspective(0, 0, 64, 48, 0); }, perspView, perspSurface,
         false, false, 1, 32000},
        {"look-at window", 1, [] { GR_3D_Projection_LookAt_Ext(1, 2, -50, 0, 0, 0, 0, 1, 0, 60, 1.5f, 1, 1000); },
         extView, extWindow, false, false, 1, 1000},
        {"look-at surface", -1, [] { GR_3D_Projection_LookAt_Ext(1, 2, -50, 0, 0, 0, 0, 1, 0, 60, 1.5f, 1, 1000); },
         extView, extSurface, false, false, 1, 1000},
    };
    for (const auto& c : cases) {
        g_RenderTargetActive = c.sign;
        // Both flags are preset to the opposite of the expected result, so the checks pass only if
        // the set-up call itself writes them.
        CSprite::ms_ignoreCull = !c.ignoreCull;
        g_ProjIsOrtho = !c.ortho;
        c.setUp();
        ExpectMatrix(m_CurrentMatrix[eMatrix_View], c.view, c.name);
        ExpectMatrix(m_CurrentMatrix[eMatrix_Projection], c.projection, c.name);
        EXPECT_EQ(g_ProjIsOrtho, c.ortho) << c.name;
        EXPECT_EQ(CSprite::ms_ignoreCull, c.ignoreCull) << c.name;
        // The two room set-ups fix near at 1 and far at 32000, while LookAt_Ext takes them from
        // its last two arguments (1 and 1000).
        EXPECT_EQ(g_ProjNear, c.nearZ) << c.name;
        EXPECT_EQ(g_ProjFar, c.farZ) << c.name;
    }
}

// LookAt with the same eye, target and up as the LookAt_Ext case yields the same view; element 14
// matches extView's 50.04998. The projection is compared byte for byte to show it was left
// untouched.
TEST_F(Transform3D, LookAtSetsOnlyTheViewAndMarksTheRoomExtentsDirty)
{
    const vxMatrix projection = m_CurrentMatrix[eMatrix_Projection];
    g_transRoomExtentsDirty = false;
    GR_3D_Projection_LookAt(1, 2, -50, 0, 0, 0, 0, 1, 0);
    EXPECT_TRUE(g_transRoomExtentsDirty);
    EXPECT_NEAR(m_CurrentMatrix[eMatrix_View].m[14], 50.04998f, 1e-3f);
    EXPECT_EQ(std::memcmp(&projection, &m_CurrentMatrix[eMatrix_Projection], sizeof(vxMatrix)), 0);
}

// Each Add applies after the matrix already set. Translate (10, 20) then scale 2 takes (1, 1) to
// (11, 21), then to (22, 42). A rotation axis of (0, 0, 2) acts like (0, 0, 1), so its length does
// not matter.
TEST_F(Transform3D, AddComposesAfterTheExistingWorldMatrix)
{
    const struct {
        const char* name;
        void (*transform)();
        float in[3], out[3];
    } cases[] = {
        {"translate then scale", [] { GR_3D_Transform_Set_Translation(10, 20, 0); GR_3D_Transform_Add_Scaling(2, 2, 1); },
         {1, 1, 0}, {22, 42, 0}},
        {"scale then translate", [] { GR_3D_Transform_Set_Scaling(2, 3, 4); GR_3D_Transform_Add_Translation(1, 1, 1); },
         {1, 1, 1}, {3, 4, 5}},
        // Positive angles turn x towards -y, as the room's y runs down.
        {"rotate z then translate", [] { GR_3D_Transform_Set_Rotation_Z(90); GR_3D_Transform_Add_Translation(5, 0, 0); },
         {1, 0, 0}, {5, -1, 0}},
        {"axis z is the z rotation", [] { GR_3D_Transform_Set_Rotation_Axis(0, 0, 2, 90); }, {1, 0, 0}, {0, -1, 0}},
        {"add axis", [] { GR_3D_Transform_Set_Translation(0, 0, 3); GR_3D_Transform_Add_Rotation_Axis(0, 0, 1, 90); },
         {1, 0, 0}, {0, -1, 3}},
        {"x rotation", [] { GR_3D_Transform_Set_Rotation_X(90); }, {0, 1, 0}, {0, 0, -1}},
        {"y then add x", [] { GR_3D_Transform_Set_Rotation_Y(90); GR_3D_Transform_Add_Rotation_X(90); }, {1, 0, 0},
         {0, 1, 0}},
        {"identity", [] { GR_3D_Transform_Set_Scaling(5, 5, 5); GR_3D_Transform_Set_Identity(); }, {7, 8, 9}, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        c.transform();
        float x = c.in[0], y = c.in[1], z = c.in[2];
        // Transforms the point in place by the current world matrix.
        GR_3D_TransformVertex(x, y, z);
        EXPECT_NEAR(x, c.out[0], 1e-5f) << c.name;
        EXPECT_NEAR(y, c.out[1], 1e-5f) << c.name;
        EXPECT_NEAR(z, c.out[2], 1e-5f) << c.name;
    }
}

// kTransformStackSize pushes all succeed and leave mstacktop at 50, with -1 meaning empty. The
// next push fails and does not overwrite slot 50, which still holds translation 50 rather than 99.
TEST_F(Transform3D, StackHoldsFiftyOneWorldMatrices)
{
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    for (int i = 0; i < kTransformStackSize; ++i) {
        GR_3D_Transform_Set_Translation(static_cast<float>(i), 0, 0);
        ASSERT_TRUE(GR_3D_Transform_Stack_Push()) << i;
    }
    EXPECT_EQ(mstacktop, 50);
    GR_3D_Transform_Set_Translation(99, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Push());
    EXPECT_EQ(mstacktop, 50);
    EXPECT_EQ(mstack[50].m[12], 50.0f);

    // Top copies slot 50 into the world without popping, and Discard drops it without touching the
    // world. Pop then loads slot 49 and removes it, so mstacktop goes 50, 49, 48.
    EXPECT_TRUE(GR_3D_Transform_Stack_Top());
    EXPECT_EQ(World().m[12], 50.0f);
    EXPECT_EQ(mstacktop, 50);
    EXPECT_TRUE(GR_3D_Transform_Stack_Discard());
    EXPECT_EQ(World().m[12], 50.0f);
    EXPECT_TRUE(GR_3D_Transform_Stack_Pop());
    EXPECT_EQ(World().m[12], 49.0f);
    EXPECT_EQ(mstacktop, 48);
    EXPECT_FALSE(GR_3D_Transform_Stack_Empty());
}

// With mstacktop at -1, Pop, Top and Discard all report failure and leave the world translation of
// 7 as it was.
TEST_F(Transform3D, EmptyStackLeavesTheWorldMatrix)
{
    GR_3D_Transform_Set_Translation(7, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Pop());
    EXPECT_FALSE(GR_3D_Transform_Stack_Top());
    EXPECT_FALSE(GR_3D_Transform_Stack_Discard());
    EXPECT_EQ(World().m[12], 7.0f);
    EXPECT_EQ(mstacktop, -1);
}

TEST_F(Transform3D, LightsTakeColourRangeAndKind)
{
    // The colour's low byte lands in slot 0. So 0x3366FF stores 1.0, 0x66/255 and 0x33/255, and
    // alpha is always 1.
    GR_3D_Set_Ambient(0x3366FF);
    EXPECT_FLOAT_EQ(g_LightAmbient[0], 1.0f);
    EXPECT_FLOAT_EQ(g_LightAmbient[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(g_LightAmbient[2], 0x33 / 255.0f);
    EXPECT_EQ(g_LightAmbient[3], 1.0f);

    // Index 9 reaches light 1 here, and index 13 reaches light 5 below. Of 0xFF0000FF only red is
    // kept; alpha is stored as 1. A directional light is kind 0 with range 1000000.
    GR_3D_Light_Define_Direction(9, 0, 1, 0, 0xFF0000FFu);  // index 9 is light 1; the alpha byte is dropped
    EXPECT_EQ(g_LightTypes[1], 0);
    EXPECT_EQ(g_LightRange[1], 1000000.0f);
    EXPECT_EQ(g_LightPos[1][1], 1.0f);
    EXPECT_EQ(g_LightColour[1][0], 1.0f);
    EXPECT_EQ(g_LightColour[1][2], 0.0f);
    EXPECT_EQ(g_LightColour[1][3], 1.0f);

    // A point light is kind 0 with range 1000000… kind 1. A range of 0 or -4 is stored as 0.001,
    // while 250 is kept.
    GR_3D_Light_Define_Point(2, 5, 6, 7, 0, 0x00FF00);
    EXPECT_EQ(g_LightTypes[2], 1);
    EXPECT_EQ(g_LightRange[2], 0.001f);
    EXPECT_EQ(g_LightPos[2][2], 7.0f);
    EXPECT_EQ(g_LightColour[2][1], 1.0f);
    GR_3D_Light_Define_Point(2, 5, 6, 7, -4, 0x00FF00);
    EXPECT_EQ(g_LightRange[2], 0.001f);
    GR_3D_Light_Define_Point(2, 5, 6, 7, 250, 0x00FF00);
    EXPECT_EQ(g_LightRange[2], 250.0f);
}

TEST_F(Transform3D, EnablingRecountsLightsByKind)
{
    GR_3D_Light_Define_Direction(0, 0, 0, 1, 0xFFFFFF);
    GR_3D_Light_Define_Point(3, 0, 0, 0, 10, 0xFFFFFF);
    GR_3D_Light_Define_Point(5, 0, 0, 0, 10, 0xFFFFFF);
    // Lights 0, 3 and 5 set bits 0, 3 and 5, giving 0b101001. That is one directional and two
    // point lights, with 5 as the highest index. g_MaxUsedLights equals the larger per-kind count
    // in both checks here: 2 now, and 1 after disabling.
    GR_3D_Light_Enable(0, true);
    GR_3D_Light_Enable(3, true);
    GR_3D_Light_Enable(13, true);  // light 5
    EXPECT_EQ(g_LightFlags, 0b101001u);
    EXPECT_EQ(g_NumUsedDirectionalLights, 1);
    EXPECT_EQ(g_NumUsedPointLights, 2);
    EXPECT_EQ(g_LightMaxIndex, 5);
    EXPECT_EQ(g_MaxUsedLights, 2);

    GR_3D_Light_Enable(5, false);
    GR_3D_Light_Enable(3, false);
    EXPECT_EQ(g_LightFlags, 1u);
    EXPECT_EQ(g_LightMaxIndex, 0);
    EXPECT_EQ(g_MaxUsedLights, 1);
}

using Transform3DDraw = DrawTarget;

// Opaque white as read back from the window.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kClear = 0xFF000000u;  // the window has no alpha channel

TEST_F(Transform3DDraw, WorldMatrixMovesWhatIsDrawn)
{
    // Translation then y scaling: the rectangle (4, 4)-(11, 11) moves right by 32 and stretches to
    // twice its height. The samples check the old spot, just below the result and just right of
    // it.
    GR_3D_Transform_Set_Translation(32, 0, 0);
    GR_3D_Transform_Add_Scaling(1, 2, 1);
    VXQSL_draw_rectangle(4, 4, 11, 11, false);  // lands on x 36 .. 43, y 8 .. 23
    GR_3D_Transform_Set_Identity();
    Show("/tmp/transform3d_world.png");
    EXPECT_EQ(At(8, 8), kClear);
    EXPECT_EQ(At(36, 8), kWhite);
    EXPECT_EQ(At(43, 23), kWhite);
    EXPECT_EQ(At(40, 25), kClear);
    EXPECT_EQ(At(44, 12), kClear);
}

// The room's top stays at the window's top in both 2D set-ups; in perspective, depth shrinks
// what is drawn towards the centre.
TEST_F(Transform3DDraw, RoomSetUpsKeepTheRoomUprightAndPerspectiveShrinksWithDepth)
{
    // A row or column of -1 skips the outside checks for cases whose square fills the window.
    const struct {
        const char* png;
        void (*setUp)();
        float depth;
        int inside, outside;  // a column and row inside the drawn square, and one outside it
    } cases[] = {
        {"/tmp/transform3d_ortho.png", [] { GR_3D_Projection_Ortho(0, 0, 64, 64, 0); }, 64, 1, -1},
        {"/tmp/transform3d_perspective.png", [] { GR_3D_Projection_Perspective(0, 0, 64, 64, 0); }, 0, 1, -1},
        {"/tmp/transform3d_perspective_deep.png", [] { GR_3D_Projection_Perspective(0, 0, 64, 64, 0); }, 64, 17, 14},
    };
    for (const auto& c : cases) {
        // Clears before each case so pixels left by an earlier case cannot satisfy a later one's
        // checks.
        Graphics::Clear(0x00000000u, 1.0f, 0, eClear_Colour);
        c.setUp();
        GR_3D_Set_Depth(c.depth);
        // The whole room, with a red band along its top.
        VXQSL_draw_rectangle(0, 0, 63, 63, false);
        // Red band over rows 0 to 15. Red seen at row `inside` and white at the mirrored row show
        // that the room's top stays at the window's top.
        GR_Draw_Rectangle_Ext(0, 0, 63, 15, 0xFF, 0xFF, 0xFF, 0xFF, false);
        // Depth is put back before the next set-up so it does not carry over into that case.
        GR_3D_Set_Depth(0);
        Show(c.png);
        const int in = c.inside;
        EXPECT_EQ(At(32, in), 0xFF0000FFu) << c.png;
        EXPECT_EQ(At(32, 63 - in), kWhite) << c.png;
        if (c.outside >= 0) {
            EXPECT_EQ(At(32, c.outside), kClear) << c.png;
            EXPECT_EQ(At(c.outside, 32), kClear) << c.png;
        }
    }
}

}  // namespace
