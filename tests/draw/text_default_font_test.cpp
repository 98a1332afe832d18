// Text drawn without a font of the game's: the default font of each data-file generation shows.
#include <gtest/gtest.h>

#include "datafile/header.h"
#include "draw/draw_fixture.h"
#include "draw/text_layout.h"

namespace {

// The parameter is the value given to g_isOstrel: false runs as DebugFont and true as
// EmbeddedFont.
class DefaultFontText : public DrawTarget,
                        public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure()) return;
        wasOstrel = g_isOstrel;
        g_isOstrel = GetParam();
        // Called in both SetUp and TearDown, so text state from one parameter does not carry into
        // the next.
        FINALIZE_Graphics_Text();
    }
    void TearDown() override
    {
        FINALIZE_Graphics_Text();
        g_isOstrel = wasOstrel;
        DrawTarget::TearDown();
    }
    // Lit pixels in the rectangle, and lit pixels outside it.
    static std::pair<int, int> LitInside(int x0, int y0, int x1, int y1)
    {
        int inside = 0, outside = 0;
        // Scans the whole 64 x 64 window. A pixel counts as lit when any colour channel is
        // nonzero, whatever its alpha.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((At(x, y) & 0x00FFFFFFu) != 0) ++((x >= x0 && x < x1 && y >= y0 && y < y1) ? inside : outside);
        return {inside, outside};
    }
    bool wasOstrel = false;
};

TEST_P(DefaultFontText, DrawTextWithoutAFontShowsTheDefaultFontsGlyphsWhereItsLayoutSaysTheyGo)
{
    GR_Text_Set_Font(-1);
    const int w = GR_Text_Width("Hi!", -1, -1);
    const int h = GR_Text_Height("Hi!", -1, -1);
    ASSERT_GT(w, 6);
    ASSERT_GT(h, 6);
    GR_Text_Draw(4, 4, "Hi!", -1, -1);
    Show(GetParam() ? "/tmp/vx_text_default_builtin.png" : "/tmp/vx_text_default_debug.png");
    // The box starts one pixel before the draw origin of 4 and ends two pixels past the measured
    // width and height.
    const auto [inside, outside] = LitInside(3, 3, 4 + w + 2, 4 + h + 2);
    EXPECT_GT(inside, 15) << "the glyphs show";
    EXPECT_EQ(outside, 0) << "nothing is drawn outside the measured box";
    // "Hi!" has three glyphs, so a monospaced font gives exactly three times the width of "H".
    EXPECT_EQ(GR_Text_Width("H", -1, -1) * 3, w) << "the default fonts are monospaced";
}

INSTANTIATE_TEST_SUITE_P(Generations, DefaultFontText, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EmbeddedFont" : "DebugFont"; });

}  // namespace
