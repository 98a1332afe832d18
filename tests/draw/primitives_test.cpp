// Shapes drawn into the offscreen target and read back.
#include <gtest/gtest.h>

#include "draw/draw_color.h"
#include "draw/draw_fixture.h"
#include "draw/primitives.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kNone = 0xFF000000u;  // the window has no alpha channel

using Primitives = DrawTarget;

TEST_F(Primitives, PointsAndLinesLandOnTheirPixels)
{
    // The plain call uses the draw colour, white, while the extended call takes its own; 0x0000FF
    // reads back as 0xFF0000FF.
    VXQSL_draw_point(5, 5);
    VXQSL_draw_point_ext(7, 5, 0x0000FF);
    GR_Draw_Line(2, 10, 20, 10);
    GR_Draw_Line_Ext(30, 2, 30, 12, 0x00FF00, 0x00FF00);
    Show("/tmp/vx_draw_points_lines.png");
    EXPECT_EQ(At(5, 5), kWhite);
    EXPECT_EQ(At(6, 5), kNone);
    EXPECT_EQ(At(7, 5), 0xFF0000FFu);
    // The pixels from x 2 to 19 are lit; the end pixel at x 20 is left unchecked, and x 21 is
    // empty.
    for (int x = 2; x < 20; ++x) EXPECT_EQ(At(x, 10), kWhite) << x;
    EXPECT_EQ(At(21, 10), kNone);
    EXPECT_EQ(At(2, 11), kNone);
    EXPECT_EQ(At(30, 5), 0xFF00FF00u);
    EXPECT_EQ(At(31, 5), kNone);
}

TEST_F(Primitives, AFilledRectangleCoversBothCornersInEitherOrder)
{
    for (bool swapped : {false, true}) {
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        // With the corners given in reverse order, the same square from 10 to 20 is filled, both
        // corners included.
        if (swapped) VXQSL_draw_rectangle(20, 20, 10, 10, false);
        else VXQSL_draw_rectangle(10, 10, 20, 20, false);
        Show(swapped ? "/tmp/vx_draw_rect_swapped.png" : "/tmp/vx_draw_rect.png");
        EXPECT_EQ(At(10, 10), kWhite) << swapped;
        EXPECT_EQ(At(20, 20), kWhite) << swapped;
        EXPECT_EQ(At(9, 15), kNone) << swapped;
        EXPECT_EQ(At(21, 15), kNone) << swapped;
        EXPECT_EQ(At(15, 21), kNone) << swapped;
    }
}

TEST_F(Primitives, AnOutlinedRectangleHasItsCornersAndAnEmptyInside)
{
    // The corner colours go top-left, top-right, bottom-right, bottom-left, as the reads below
    // show.
    GR_Draw_Rectangle_Ext(10, 10, 20, 20, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, true);
    Show("/tmp/vx_draw_rect_outline.png");
    EXPECT_EQ(At(10, 10), 0xFF0000FFu);
    EXPECT_EQ(At(20, 10), 0xFF00FF00u);
    EXPECT_EQ(At(20, 20), 0xFFFF0000u);
    EXPECT_EQ(At(10, 20), kWhite);
    EXPECT_EQ(At(15, 15), kNone);
    // Edge pixels between corners blend their two colours, so they are only checked for being lit.
    EXPECT_NE(At(15, 10), kNone);
    EXPECT_NE(At(10, 15), kNone);
    EXPECT_EQ(At(21, 15), kNone);
}

TEST_F(Primitives, TrianglesFilledAndOutlined)
{
    GR_Draw_Triangle(4, 4, 30, 4, 4, 30, false);
    GR_Draw_Triangle_Ext(34, 34, 60, 34, 34, 60, 0x0000FF, 0x0000FF, 0x0000FF, true);
    Show("/tmp/vx_draw_triangles.png");
    EXPECT_EQ(At(8, 8), kWhite);
    EXPECT_EQ(At(28, 28), kNone);
    EXPECT_EQ(At(34, 40), 0xFF0000FFu);
    EXPECT_EQ(At(40, 34), 0xFF0000FFu);
    EXPECT_EQ(At(38, 38), kNone);
}

TEST_F(Primitives, DrawAlphaReachesTheVertices)
{
    // The alpha scales the vertex colour: 255 × 0.5 = 127.5, which reads back as 0x7F.
    VXQSL_draw_set_alpha(0.5);
    VXQSL_draw_set_colour(0xFFFFFF);
    GR_Draw_Rectangle_Ext(0, 0, 3, 3, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, false);
    Graphics::Flush();
    EXPECT_EQ(At(1, 1), 0xFF00007Fu);  // half of the red blended over black
}

TEST_F(Primitives, WideLinesArrowsAndButtons)
{
    // A width of 5 centred on y 8 covers rows 6 to 10.
    GR_Draw_Line_Width(4, 8, 40, 8, 5);
    GR_Draw_Arrow(4, 30, 40, 30, 10);
    GR_Draw_Button(44, 4, 62, 22, true);
    Show("/tmp/vx_draw_wide_arrow_button.png");
    for (int y = 6; y <= 10; ++y) EXPECT_EQ(At(20, y), kWhite) << y;
    EXPECT_EQ(At(20, 4), kNone);
    EXPECT_EQ(At(20, 12), kNone);
    // Two pixels above the shaft line, only the head reaches.
    EXPECT_EQ(At(33, 28), kWhite);  // the head is wider than the shaft
    EXPECT_EQ(At(20, 28), kNone);
    EXPECT_EQ(At(45, 5), kWhite);       // light top-left edge
    EXPECT_EQ(At(61, 21), 0xFF808080u);  // dark bottom-right edge
    EXPECT_EQ(At(53, 13), kWhite);       // face in the draw colour
}

TEST_F(Primitives, DegenerateShapesDrawNothing)
{
    const int before = g_CurrentVertexCount;
    GR_Draw_Line_Width(5, 5, 5, 5, 5);
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    // An amount of 0 adds no vertices at all, not even for the flags passed.
    GR_Draw_Healthbar(0, 0, 20, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, false, true);
    EXPECT_EQ(g_CurrentVertexCount, before);
}

TEST_F(Primitives, HealthBarsShortenAndBlendTowardsTheirEnds)
{
    // 75 lies halfway between the middle and the maximum colour.
    GR_Draw_Healthbar(0, 0, 39, 7, 75, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0, false, false);
    // Direction 3 grows upwards from the bottom edge.
    GR_Draw_Healthbar(0, 20, 9, 59, 50, 0x404040, 0x0000FF, 0x00FF00, 0xFF0000, 3, true, true);
    Show("/tmp/vx_draw_healthbars.png");
    EXPECT_EQ(At(5, 3), 0xFF808000u);
    EXPECT_EQ(At(29, 3), 0xFF808000u);
    EXPECT_EQ(At(32, 3), kNone);
    EXPECT_EQ(At(5, 50), 0xFF00FF00u);
    EXPECT_EQ(At(5, 30), 0xFF404040u);
    EXPECT_EQ(At(0, 30), 0xFF000000u);  // border
}

TEST_F(Primitives, ClearingFlushesFirstAndTakesTheAlpha)
{
    VXQSL_draw_point(1, 1);
    // The pending point is drawn first, leaving no batched vertices, and then the clear covers it.
    GR_Draw_Clear_Alpha(0x00FF00, 0.5);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    EXPECT_EQ(At(1, 1), 0xFF00FF00u);  // the window keeps no alpha
}

}  // namespace
