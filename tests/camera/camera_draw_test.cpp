// Drawing through a camera: the room rectangle it views fills the window the right way up.
#include "draw/draw_fixture.h"  // first: gtest and the window target

#include "camera/camera.h"
#include "draw/primitives.h"
#include "gfx/view_extents.h"

namespace {

class CameraDraw : public DrawTarget {};

TEST_F(CameraDraw, A2DCameraShowsItsViewUprightInTheWindowAndMirroredIntoASurface)
{
    CCamera camera;
    camera.SetViewX(100);
    camera.SetViewY(200);
    camera.SetViewWidth(64);
    camera.SetViewHeight(64);
    camera.SetViewDirty();
    camera.ApplyMatrices();
    EXPECT_FALSE(camera.IsViewDirty());
    EXPECT_NEAR(g_roomExtents.left, 100, 1);
    EXPECT_NEAR(g_roomExtents.bottom, 264, 1);
    // Red over the view's top-left quarter, green over its bottom-right; blue outside the view.
    GR_Draw_Rectangle_Ext(100, 200, 131, 231, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, false);
    GR_Draw_Rectangle_Ext(132, 232, 163, 263, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, false);
    GR_Draw_Rectangle_Ext(0, 0, 99, 199, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, false);
    Show("/tmp/camera_draw_window.png");
    EXPECT_EQ(At(4, 4), 0xFF0000FFu);
    EXPECT_EQ(At(60, 60), 0xFF00FF00u);
    EXPECT_EQ(At(60, 4) & 0x00FFFFFFu, 0u);  // nothing of the blue outside the view

    // Into a surface the projection is not mirrored: m11 has the other sign.
    vxMatrix window, surface;
    Graphics::GetMatrix(eMatrix_Projection, window.m);
    g_RenderTargetActive = -1;
    camera.ApplyMatrices();
    Graphics::GetMatrix(eMatrix_Projection, surface.m);
    g_RenderTargetActive = 1;
    EXPECT_NE(window.m[5], 0.0f);
    EXPECT_EQ(window.m[5], -surface.m[5]);
    EXPECT_EQ(window.m[0], surface.m[0]);
}

}  // namespace
