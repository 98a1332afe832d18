// Background drawing read back from the offscreen target: through a page entry (with its trim) and
// through a whole texture, scaled, rotated, stretched, in parts, with corner colours and tiled.
#include <gtest/gtest.h>

#include <vector>
#include "draw/draw_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/view_extents.h"
#include "sprite/background.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                   kWhite = 0xFFFFFFFFu;

struct Probe {
    int x, y;
    uint32_t colour;
};

// One 16 x 16 texture of four quadrants: red, green / blue, white. `whole` draws it through an
// untrimmed entry, `trimmed` keeps only the green quadrant at (2, 2) of a 12 x 12 frame, and
// `bare` has no entry, only the texture id.
class BackgroundDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::vector<uint32_t> texels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels[y * 16 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
        texture = GR_Texture_Create_And_Fill(16, 16, texels.data(), 16 * 16 * 4, 6);
        ASSERT_GE(texture, 0);
        const auto t = static_cast<int16_t>(texture);
        wholeEntry = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, t};
        trimmedEntry = {8, 0, 8, 8, 2, 2, 8, 8, 12, 12, t};
        Use(whole, &wholeEntry, 16);
        Use(trimmed, &trimmedEntry, 12);
        bare.m_TextureId = texture;
        bare.m_Width = bare.m_Height = 16;
    }
    void TearDown() override
    {
        whole.m_pTPE = trimmed.m_pTPE = nullptr;
        bare.m_TextureId = -1;  // freed below, once
        if (texture >= 0) GR_Texture_Free(texture);
        DrawTarget::TearDown();
    }
    static void Use(CBackground& b, VXTPageEntry* entry, int size)
    {
        b.m_pTPE = entry;
        b.m_Width = b.m_Height = size;
    }
    void Expect(const char* png, std::initializer_list<Probe> probes)
    {
        Show(png);
        for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), p.colour) << png << " at " << p.x << "," << p.y;
    }
    int texture = -1;
    VXTPageEntry wholeEntry{}, trimmedEntry{};
    CBackground whole, trimmed, bare;
};

TEST_F(BackgroundDraw, EntriesKeepTheirTrimAndTurnAboutTheTopLeftCorner)
{
    trimmed.DrawSimple(10, 10);                           // green at (12, 12) - (20, 20)
    whole.Draw(30, 4, 0.5f, 0.5f, 0, 0xFFFFFF, 1);        // 8 x 8 at (30, 4)
    // A quarter turn counter-clockwise about (40, 40): the right edge runs up, covering
    // (40, 24) - (56, 40) with red at the bottom left.
    whole.Draw(40, 40, 1, 1, 90, 0xFFFFFF, 1);
    Expect("/tmp/vx_background_entries.png",
           {{11, 11, kBlack}, {13, 13, kGreen}, {19, 19, kGreen}, {21, 19, kBlack}, {31, 5, kRed}, {37, 11, kWhite},
            {39, 11, kBlack}, {44, 36, kRed}, {52, 28, kWhite}, {44, 28, kGreen}, {52, 36, kBlue}, {44, 42, kBlack}});
}

TEST_F(BackgroundDraw, TintAndAlphaReachTheQuad)
{
    bare.Draw(4, 4, 1, 1, 0, 0x0000FF, 0.5f);
    Show("/tmp/vx_background_tint.png");
    const uint32_t tinted = At(14, 14);  // white quadrant, red tint, half alpha over clear black
    EXPECT_NEAR(static_cast<int>(tinted & 0xFF), 128, 2);
    EXPECT_EQ((tinted >> 8) & 0xFF, 0u);
    EXPECT_EQ((tinted >> 16) & 0xFF, 0u);
}

TEST_F(BackgroundDraw, StretchedAndPartDrawingOnBothForms)
{
    bare.DrawStretched(0, 0, 32, 8, 0xFFFFFF, 1);      // texture 2 x 0.5
    // Frame 12 -> 24: green at (44, 4) - (60, 20); probes keep clear of the filtered edges.
    trimmed.DrawStretched(40, 0, 24, 24, 0xFFFFFF, 1);
    whole.DrawStretched(0, 20, 0, 8, 0xFFFFFF, 1);      // no width: nothing
    whole.DrawStretched(0, 20, 8, -1, 0xFFFFFF, 1);     // no height: nothing
    whole.DrawPart(8, 8, 8, 8, 0, 40, 1, 1, 0xFFFFFF, 1);  // the white quadrant at (0, 40)
    bare.DrawPart(0, 8, 8, 8, 20, 40, 2, 2, 0xFFFFFF, 1);  // the blue quadrant at (20, 40), doubled
    Expect("/tmp/vx_background_stretch_part.png",
           {{2, 2, kRed}, {30, 2, kGreen}, {2, 6, kBlue}, {30, 6, kWhite}, {2, 9, kBlack}, {42, 2, kBlack},
            {45, 5, kGreen}, {57, 17, kGreen}, {61, 21, kBlack}, {4, 22, kBlack}, {4, 26, kBlack}, {4, 44, kWhite},
            {9, 44, kBlack}, {21, 41, kBlue}, {33, 53, kBlue}, {37, 55, kBlack}});
}

TEST_F(BackgroundDraw, GeneralDrawsAPartWithFourCornerColours)
{
    bare.DrawGeneral(8, 8, 8, 8, 8, 8, 4, 4, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
    Show("/tmp/vx_background_general.png");
    EXPECT_EQ(At(7, 7), kBlack);
    EXPECT_EQ(At(40, 40), kBlack);
    EXPECT_GT(At(9, 9) & 0xFF, 180u);         // red corner
    EXPECT_GT(At(38, 9) >> 8 & 0xFF, 200u);   // green corner
    EXPECT_GT(At(38, 38) >> 16 & 0xFF, 200u); // blue corner
    EXPECT_GT(At(9, 38) & 0xFF, 200u);        // white corner
    EXPECT_GT(At(9, 38) >> 8 & 0xFF, 200u);
}

TEST_F(BackgroundDraw, TilingCoversTheAreaOnOneAxis)
{
    // The texture form tiles over the area given: a row of 8 x 8 copies at y 0 .. 8, x 0 .. 40.
    bare.DrawTiled(0, 0, 0.5f, 0.5f, true, false, 0, 0, 40, 64, 0xFFFFFF, 1);
    // The entry form tiles over the visible room: copies every 12 pixels, green 2 .. 10 inside each.
    g_roomExtents = {0, 0, 64, 64};
    trimmed.DrawTiled(0, 40, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1);
    Expect("/tmp/vx_background_tiled.png",
           {{2, 2, kRed}, {6, 2, kGreen}, {34, 2, kRed}, {38, 6, kWhite}, {44, 2, kBlack}, {2, 10, kBlack},
            {4, 44, kGreen}, {12, 44, kBlack}, {16, 44, kGreen}, {62, 44, kGreen}, {4, 52, kBlack}});
}

TEST_F(BackgroundDraw, ABackgroundWithoutTextureDrawsNothing)
{
    CBackground empty;
    testing::internal::CaptureStdout();
    empty.DrawSimple(0, 0);
    empty.Draw(0, 0, 1, 1, 0, 0xFFFFFF, 1);
    empty.DrawStretched(0, 0, 16, 16, 0xFFFFFF, 1);
    testing::internal::GetCapturedStdout();
    Graphics::Flush();
    EXPECT_EQ(g_CurrentVertexCount, 0);
    Expect("/tmp/vx_background_empty.png", {{1, 1, kBlack}, {8, 8, kBlack}});
}

}  // namespace
