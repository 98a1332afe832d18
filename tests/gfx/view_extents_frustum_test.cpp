// The graphics layer's view frustum follows the view and projection and is rebuilt only after
// they change.
#include <gtest/gtest.h>

#include "gfx/device_state.h"
#include "gfx/matrix.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "support/gl_context.h"

namespace {

bool Visible(float x, float y, float r)
{
    return Graphics::GetViewFrustum().IntersectsSphere({x, y, 0}, r);
}

TEST(ViewFrustum, FollowsTheViewAreaOnWindowAndSurface)
{
    VX_REQUIRE_GL();
    for (int target : {1, -1}) {
        g_RenderTargetActive = target;
        GR_D3D_Set_View_Area(100, 50, 320, 240, 0);
        EXPECT_TRUE(Graphics::m_ViewFrustumDirty);
        EXPECT_TRUE(Visible(260, 170, 1)) << target;
        EXPECT_FALSE(Graphics::m_ViewFrustumDirty);
        EXPECT_TRUE(Visible(99.5f, 51, 1)) << target;
        EXPECT_FALSE(Visible(98, 170, 1)) << target;
        EXPECT_FALSE(Visible(260, 292, 1)) << target;
        EXPECT_FALSE(Visible(422, 170, 1)) << target;
        EXPECT_FALSE(Visible(260, 48, 1)) << target;
        EXPECT_TRUE(Visible(0, 0, 200)) << target;
    }
    g_RenderTargetActive = 1;
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight), 0);
}

TEST(ViewFrustum, RebuiltOnlyAfterTheViewOrProjectionChanges)
{
    VX_REQUIRE_GL();
    GR_D3D_Set_View_Area(0, 0, 100, 100, 0);
    ASSERT_TRUE(Visible(50, 50, 1));
    // Mark the built frustum: while nothing changes, the marked one keeps being returned.
    const float rejectAll[4] = {0, 0, 0, -1000};
    for (int k = 0; k < 4; ++k) Graphics::m_ViewFrustum.m_Planes[0][k] = rejectAll[k];
    EXPECT_FALSE(Visible(50, 50, 1));
    vxMatrix world;
    world.SetIdentity();
    world.m[12] = 30;
    Graphics::SetMatrix(eMatrix_World, world.m);
    EXPECT_FALSE(Visible(50, 50, 1)) << "the world matrix does not move the frustum";

    // A new view rebuilds it.
    GR_D3D_Set_View_Area(200, 0, 100, 100, 0);
    EXPECT_TRUE(Visible(250, 50, 1));
    EXPECT_FALSE(Visible(50, 50, 1));

    // So does a projection alone: twice the width, centred on the same eye.
    for (int k = 0; k < 4; ++k) Graphics::m_ViewFrustum.m_Planes[0][k] = rejectAll[k];
    vxMatrix wide;
    vxMatrix::OrthoLH(wide, 200, -100, 1, 32000);
    Graphics::SetMatrix(eMatrix_Projection, wide.m);
    EXPECT_TRUE(Visible(160, 50, 1));
    EXPECT_TRUE(Visible(340, 50, 1));
    EXPECT_FALSE(Visible(360, 50, 1));

    world.SetIdentity();
    Graphics::SetMatrix(eMatrix_World, world.m);
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight), 0);
}

}  // namespace
