// The draw state and the packing of colours and alphas into vertex colours.
#include <gtest/gtest.h>

#include <cmath>

#include "draw/draw_color.h"

namespace {

// Each test starts at opaque black with alpha 255 and no corner ids. TearDown turns g_MarkVerts
// off again because one test turns it on.
struct DrawStateReset : ::testing::Test {
    void SetUp() override
    {
        Draw_Alpha = 255;
        Draw_Color = 0xFF000000u;
        g_MarkVerts = false;
    }
    void TearDown() override { g_MarkVerts = false; }
};

TEST(ConvertAlpha, ClampsScalesAndTruncates)
{
    // The alpha is clamped to [0, 1], scaled by 255 and truncated: 0.5 gives 127.5, which becomes
    // 127, 0.999 gives about 254.7, which becomes 254, and NaN gives 0.
    const struct { double alpha; int byte; } cases[] = {
        {0.5, 127}, {1.0, 255}, {0.0, 0}, {-3.0, 0}, {7.0, 255}, {0.999, 254}, {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertAlpha(c.alpha), c.byte) << c.alpha;
}

TEST_F(DrawStateReset, AlphaAndColourStayInStep)
{
    // Only the low 24 bits of the colour are kept, with the current alpha byte put on top, so
    // 0x12345678 becomes 0xFF345678. Setting the alpha later rewrites just that top byte.
    VXQSL_draw_set_colour(0x12345678);
    EXPECT_EQ(Draw_Color, 0xFF345678u);
    VXQSL_draw_set_alpha(0.5);
    EXPECT_EQ(Draw_Alpha, 127);
    EXPECT_EQ(Draw_Color, 0x7F345678u);
    EXPECT_FLOAT_EQ(GR_Draw_Get_Alpha(), 127.0f / 255.0f);
    VXQSL_draw_set_colour(0x00FF00);
    EXPECT_EQ(GR_Draw_Get_Color(), 0x7F00FF00u);
}

TEST_F(DrawStateReset, TheShellsColourPutsItsFirstChannelInTheHighBits)
{
    // Each channel is masked to a byte, so 0x1FF becomes 0xFF. Set_Color4 puts the first channel
    // in bits 16-23, while Create_Color puts it in the low byte.
    GR_Draw_Set_Color4(0x1FF, 0x22, 0x33, 1.0);
    EXPECT_EQ(Draw_Color, 0xFFFF2233u);
    EXPECT_EQ(GR_Draw_Create_Color(0x1FF, 0x22, 0x33), 0x3322FFu);
}

TEST(ColorMerge, BlendsPerChannelRoundingHalfToEvenAndWrapping)
{
    // In the 0.25 case, each channel moves a quarter of the way: 0x10 toward 0x30 gives 0x18, and
    // 0x30 toward 0x10 gives 0x28.
    const struct { uint32_t c1, c2; float t; uint32_t want; } cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 goes to the even 128
        {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 keeps its low byte
        {0xFF0000FF, 0x000000, 0.0f, 0x0000FF},  // upper byte dropped
        {0x102030, 0x302010, 0.25f, 0x182028},
        {0x000000, 0x0000FF, 1e30f, 0x000000},  // no overflow trap
    };
    for (const auto& c : cases) EXPECT_EQ(GR_Color_Merge(c.c1, c.c2, c.t), c.want) << std::hex << c.c1 << " " << c.c2;
}

TEST_F(DrawStateReset, CornerColoursCarryCornerIdsWhenMarked)
{
    const uint32_t* w = Graphics::GetColourArray(0xFFFFFF, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 0xFFFFFFFFu);
    // With marking on, corner i carries its id in the lowest bits of the low and third bytes: bit
    // 0 of i in the low byte and bit 1 in the third. For white, a set id bit stays 1 and a clear
    // one becomes 0; for 0x0000FF, the id bits show up as FE/FF and 00/01.
    g_MarkVerts = true;
    w = Graphics::GetColourArray(0xFFFFFF, 1.0f);
    EXPECT_EQ(w[0], 0xFFFEFFFEu);
    EXPECT_EQ(w[1], 0xFFFEFFFFu);
    EXPECT_EQ(w[2], 0xFFFFFFFEu);
    EXPECT_EQ(w[3], 0xFFFFFFFFu);
    const uint32_t* r = Graphics::GetColourArray(0x0000FF, 1.0f);
    EXPECT_EQ(r[0], 0xFF0000FEu);
    EXPECT_EQ(r[1], 0xFF0000FFu);
    EXPECT_EQ(r[2], 0xFF0100FEu);
    EXPECT_EQ(r[3], 0xFF0100FFu);
}

TEST_F(DrawStateReset, WhiteIsRebuiltForANewAlphaWithoutClampingFirst)
{
    // White takes the alpha byte straight from the given alpha: 1.5 still gives 0xFF, -0.1 gives
    // 0x00, and 0.50005 truncates to 127, just as 0.5 does.
    const struct { float alpha; uint32_t want; } cases[] = {
        {1.5f, 0xFFFFFFFFu}, {-0.1f, 0x00FFFFFFu}, {0.5f, 0x7FFFFFFFu}, {0.50005f, 0x7FFFFFFFu}, {1.0f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const uint32_t* w = Graphics::GetColourArray(0xFFFFFF, c.alpha);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], c.want) << c.alpha;
    }
    // Other colours clamp the alpha byte.
    EXPECT_EQ(Graphics::GetColourArray(0xFF12FF, 2.0f)[0], 0xFFFF12FFu);
    // For other colours, a negative alpha clamps to a zero alpha byte on every corner, the last
    // one included.
    EXPECT_EQ(Graphics::GetColourArray(0x12, -1.0f)[3], 0x00000012u);
}

}  // namespace
