// The draw-state and shape built-ins, called through their rows of the built-in table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/colour.h"
#include "draw/draw_fixture.h"
#include "builtin/builtin_call.h"
#include "draw/table_native.h"
#include "runner/game_globals.h"
#include "sprite/render_switches.h"
#include "support/script_error.h"

using dstest::Num;
using dstest::Val;

namespace {

// Looks up the named row of the built-in table and calls it with the given arguments through the
// shared call helper.
Val Script(const char* name, const std::vector<Val>& args) { return builtintest::CallArgs(TableNative(name), args); }

using DrawBuiltins = DrawTarget;

TEST_F(DrawBuiltins, StateGettersAnswerTheColourWithoutItsAlpha)
{
    // The alpha 0.5 is stored truncated as the byte 127, so the alpha getter answers 127/255. The
    // colour getters mask that byte off, while Draw_Color keeps it on top as 0x7F.
    Script("draw_set_colour", {0x123456});
    Script("draw_set_alpha", {0.5});
    EXPECT_EQ(Num(Script("draw_get_colour", {})), 0x123456);
    EXPECT_EQ(Num(Script("draw_get_color", {})), 0x123456);
    EXPECT_EQ(Num(Script("draw_get_alpha", {})), static_cast<double>(127.0f / 255.0f));
    Script("draw_set_color", {0xFF});
    EXPECT_EQ(Draw_Color, 0x7F0000FFu);
}

TEST_F(DrawBuiltins, ClearIsOpaqueUnlessAnAlphaIsGiven)
{
    // draw_clear drops the top byte of its argument and clears opaque. draw_clear_alpha turns its
    // alpha into the top byte, so 0.5 gives 0x7F, as in the draw state.
    Script("draw_clear", {static_cast<double>(0x12FF0000)});
    EXPECT_EQ(g_LastColour, 0xFFFF0000u);
    Script("draw_clear_alpha", {0x00FF00, 0});
    EXPECT_EQ(g_LastColour, 0x0000FF00u);
    Script("draw_clear_alpha", {0x00FF00, 0.5});
    EXPECT_EQ(g_LastColour, 0x7F00FF00u);
}

TEST_F(DrawBuiltins, ARealSwitchCountsAboveZeroABoolOnlyAboveAHalf)
{
    // The last argument is the outline switch. A real switch counts as set above zero, so 0.3
    // draws the triangle as a closed four-vertex line strip. draw_triangle_colour's bool switch
    // needs more than a half, so 0.3 still fills.
    const struct { const char* name; std::vector<Val> args; int prim, vertices; } cases[] = {
        {"draw_triangle", {1, 1, 9, 1, 1, 9, 0.3}, ePrim_LineStrip, 4},
        {"draw_triangle", {1, 1, 9, 1, 1, 9, 0}, ePrim_TriangleList, 3},
        {"draw_rectangle", {1, 1, 9, 9, 0.3}, ePrim_TriangleFan, 5},
        {"draw_rectangle", {1, 1, 9, 9, 1}, ePrim_PointList, 4},  // the outline ends with its corners
        {"draw_triangle_colour", {1, 1, 9, 1, 1, 9, 0xFF, 0xFF, 0xFF, 0.3}, ePrim_TriangleList, 3},
    };
    for (const auto& c : cases) {
        // Flushing first means the recorded primitive type and vertex count come from this call's
        // batch alone.
        Graphics::Flush();
        Script(c.name, c.args);
        EXPECT_EQ(g_LastPrimType, c.prim) << c.name;
        EXPECT_EQ(g_CurrentVertexCount, c.vertices) << c.name;
    }
}

TEST_F(DrawBuiltins, ShapesReachTheTarget)
{
    Script("draw_set_colour", {0xFFFFFF});
    Script("draw_point_colour", {2, 2, 0xFF});
    Script("draw_line_colour", {0, 6, 20, 6, 0xFF00, 0xFF00});
    Script("draw_line_width_colour", {0, 12, 20, 12, 3, 0xFF0000, 0xFF0000});
    Script("draw_rectangle_colour", {30, 2, 40, 12, 0xFF, 0xFF, 0xFF, 0xFF, false});
    Script("draw_arrow", {0, 30, 30, 30, 8});
    Script("draw_button", {40, 40, 60, 60, false});
    // The target is written to a PNG for a person to look at. Pixels read as 0xAABBGGRR, so the
    // colour 0xFF reads back as 0xFF0000FF.
    Show("/tmp/vx_draw_builtins.png");
    EXPECT_EQ(At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(At(10, 6), 0xFF00FF00u);
    EXPECT_EQ(At(10, 13), 0xFFFF0000u);
    EXPECT_EQ(At(35, 7), 0xFF0000FFu);
    EXPECT_EQ(At(10, 30), 0xFFFFFFFFu);
    EXPECT_EQ(At(41, 41), 0xFF808080u);  // pressed: the dark edge is top-left
}

TEST_F(DrawBuiltins, AHealthBarsMiddleColourIsTheHalfwayMixOfItsEnds)
{
    // red to blue at 25: halfway between red and the red-blue mix
    Script("draw_healthbar", {0, 0, 39, 7, 25, 0, 0xFF, 0xFF0000, 0, false, false});
    Graphics::Flush();
    // The expected fill is built from two half merges, the same way the comment above describes,
    // so its rounding matches the bar's colour exactly.
    const uint32_t mid = Color_Merge(0xFF, 0xFF0000, 0.5f);
    EXPECT_EQ(At(3, 3), 0xFF000000u | Color_Merge(0xFF, mid, 0.5f));
    EXPECT_EQ(At(12, 3), 0xFF000000u);  // a quarter of 40 pixels
}

TEST(DrawSwitches, RendererSwitchesAreStoredAndTheLevelClamped)
{
    // The level is clamped to [0, 1]: 3 stores 1, -1 stores 0, and 0.25 is kept as it is.
    const struct { double level, stored; } levels[] = {{3, 1}, {-1, 0}, {0.25, 0.25}};
    for (const auto& c : levels) {
        Script("draw_set_swf_aa_level", {c.level});
        EXPECT_EQ(Num(Script("draw_get_swf_aa_level", {})), c.stored) << c.level;
    }
    Script("draw_enable_swf_aa", {1});
    EXPECT_EQ(g_SWF_AA, 1);
    Script("draw_enable_swf_aa", {0.3});  // a bool needs more than a half
    EXPECT_EQ(g_SWF_AA, 0);
    // Passing 1 turns skeleton blend modes on, and the getter then answers 1; passing 0 turns them
    // off again.
    EXPECT_EQ(Num(Script("draw_enable_skeleton_blendmodes", {1})), -1);
    EXPECT_EQ(Num(Script("draw_get_enable_skeleton_blendmodes", {})), 1);
    Script("draw_enable_skeleton_blendmodes", {0});
    EXPECT_EQ(Num(Script("draw_get_enable_skeleton_blendmodes", {})), 0);
    Script("draw_enable_drawevent", {0});
    EXPECT_FALSE(Draw_Automatic);
    Script("draw_enable_drawevent", {1});
    EXPECT_TRUE(Draw_Automatic);
    // Puts g_AA_extrascale back to 1.0 after the switch calls.
    g_AA_extrascale = 1.0f;
}

TEST_F(DrawBuiltins, AMissingArgumentIsAScriptError)
{
    // ErrorOf runs the call and returns its script error text. Given three arguments, draw_line
    // must name the missing one by its position.
    const std::string error = testsupport::ErrorOf([] { Script("draw_line", {1, 2, 3}); });
    EXPECT_NE(error.find("argument 4"), std::string::npos) << error;
}

}  // namespace
