#include "draw/tpage_quads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "draw/draw_color.h"
#include "gfx/device_state.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/render_target.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "draw_fixture.h"
#include "support/gl_context.h"


namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                   kWhite = 0xFFFFFFFFu;

// A 16 x 16 texture of four 8 x 8 quadrants: red, green / blue, white.
int QuadrantTexture()
{
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[y * 16 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    return GR_Texture_Create_And_Fill(16, 16, texels.data(), 16 * 16 * 4, 6);
}

struct Probe {
    int x, y;
    uint32_t colour;
};

class TPageQuads : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure()) return;
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        texture = QuadrantTexture();
        ASSERT_GE(texture, 0);
        // A 24 x 20 frame whose stored 16 x 16 image starts at (4, 2).
        trimmed = {0, 0, 16, 16, 4, 2, 16, 16, 24, 20, static_cast<int16_t>(texture)};
        whole = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(texture)};
    }
    void TearDown() override
    {
        if (texture >= 0)
            GR_Texture_Free(texture);
        DrawTarget::TearDown();
    }
    void Expect(const char* png, std::initializer_list<Probe> probes)
    {
        Graphics::Flush();
        testsupport::SavePNG(png, testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
        for (const Probe& p : probes)
            EXPECT_EQ(testsupport::PixelAt(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
    int texture = -1;
    VXTPageEntry trimmed{}, whole{};
};

TEST_F(TPageQuads, TheStoredImageLandsAtItsTrimOffsetFromTheOrigin)
{
    // Origin (2, 0) at (10, 10): the image covers (12, 12)-(28, 28).
    ASSERT_TRUE(GR_Texture_Draw(&trimmed, 2, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_trim.png", {{13, 13, kRed}, {27, 13, kGreen}, {13, 27, kBlue}, {27, 27, kWhite},
                                      {11, 13, kBlack}, {13, 11, kBlack}, {29, 27, kBlack}, {27, 29, kBlack}});
}

TEST_F(TPageQuads, ScalesStretchAndNegativeScalesMirrorAboutTheOrigin)
{
    // xscale -2 from the origin (0, 0) at (50, 10): x runs 50 - 8 = 42 down to 42 - 32 = 10.
    ASSERT_TRUE(GR_Texture_Draw(&trimmed, 0, 0, 50, 10, -2, 1, 0, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_mirror.png",
           {{41, 13, kRed}, {29, 13, kRed}, {23, 13, kGreen}, {11, 13, kGreen}, {43, 13, kBlack}, {9, 13, kBlack}});
}

TEST_F(TPageQuads, APositiveAngleTurnsCounterClockwiseOnScreen)
{
    // A quarter turn at (20, 40): the top edge (red, green) now runs up the left side.
    ASSERT_TRUE(GR_Texture_Draw(&whole, 0, 0, 20, 40, 1, 1, std::numbers::pi_v<float> / 2, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_rotate.png",
           {{21, 39, kRed}, {21, 25, kGreen}, {35, 39, kBlue}, {35, 25, kWhite}, {19, 30, kBlack}, {30, 41, kBlack}});
}

TEST_F(TPageQuads, APartSkipsTheTrimmedMarginAndDrawsNothingWhenWhollyInIt)
{
    const int before = g_CurrentVertexCount;
    EXPECT_TRUE(GR_Texture_Draw_Part(&trimmed, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(g_CurrentVertexCount, before);
    // The part (0, 0, 12, 10) starts 4 left of and 2 above the stored image: the red quadrant at (14, 12).
    ASSERT_TRUE(GR_Texture_Draw_Part(&trimmed, 0, 0, 12, 10, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_part.png",
           {{15, 13, kRed}, {21, 19, kRed}, {13, 13, kBlack}, {15, 11, kBlack}, {23, 13, kBlack}, {15, 21, kBlack}});
}

TEST_F(TPageQuads, APartOfAScaledPageSpansTheSameTexels)
{
    // The page stores the 16 x 16 frame at half size: an 8 x 8 texel corner holds the whole frame.
    VXTPageEntry half = {0, 0, 8, 8, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(texture)};
    ASSERT_TRUE(GR_Texture_Draw_Part(&half, 8, 0, 8, 16, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    // Frame pixels 8..16 are texels 4..8: still red.
    Expect("/tmp/vx_tpage_halfpage.png", {{11, 11, kRed}, {16, 23, kRed}, {19, 11, kBlack}, {14, 27, kBlack}});
}

TEST_F(TPageQuads, TilesOfAnEntryRepeatAtTheFullFramePitchAcrossTheVisibleRoom)
{
    g_roomExtents = {0, 0, 64, 64};
    // Pitch 24 from x = 5: columns at -19, 5, 29, 53, each image 4 further right.
    ASSERT_TRUE(GR_Texture_Draw_Tiled(&trimmed, 0, 0, 5, 10, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_tiled.png", {{0, 13, kGreen}, {6, 13, kBlack}, {10, 13, kRed}, {24, 13, kGreen},
                                       {32, 13, kBlack}, {34, 13, kRed}, {58, 13, kRed}, {10, 9, kBlack}});
}

// Through a perspective camera the visible rectangle does not bound what shows, so a tiled frame
// is drawn once where it stands; a 2D camera tiles it as without one.
TEST_F(TPageQuads, ACameraThatIsNot2DTurnsTilingOff)
{
    g_roomExtents = {0, 0, 64, 64};
    g_isOstrel = true;
    CCamera* camera = g_CM.CreateCamera();
    camera->SetViewWidth(64);
    camera->SetViewHeight(64);
    camera->BuildView();
    g_CM.SetActiveCamera(camera->GetID());
    const struct {
        const char* what;
        bool perspective;
        int vertices;
    } cases[] = {{"2D camera: five columns by six rows", false, 6 * 30}, {"perspective camera: one quad", true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.perspective) {
            vxMatrix projection;
            vxMatrix::PerspectiveLH(projection, 1.0f, -1.0f, 1.0f, 32000.0f);
            camera->SetProjMat(projection);
        }
        ASSERT_EQ(camera->Is2D(), !c.perspective);
        Graphics::Flush();
        ASSERT_TRUE(GR_Texture_Draw_Tiled(&trimmed, 0, 0, 5, 10, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
        EXPECT_EQ(g_CurrentVertexCount, c.vertices);
        Graphics::Flush();
    }
    g_CM.Clean();
    g_isOstrel = false;
}

TEST_F(TPageQuads, TilesOfATextureStartBeforeTheAreaAndStopAtItsEnd)
{
    // Pitch 16 from x = 3 over 0..40: columns at -13, 3, 19, 35.
    ASSERT_TRUE(GR_Texture_Draw_Tiled(texture, 0, 0, 3, 20, 1, 1, true, false, 0, 0, 40, 64, 0xFFFFFF, 1));
    Expect("/tmp/vx_tpage_tiled_id.png",
           {{1, 21, kGreen}, {4, 21, kRed}, {20, 21, kRed}, {36, 21, kRed}, {50, 21, kGreen}, {52, 21, kBlack}});
}

TEST_F(TPageQuads, AMissingTextureDrawsNothingAndAnswersFalse)
{
    VXTPageEntry orphan = trimmed;
    orphan.tp = 9999;
    EXPECT_FALSE(GR_Texture_Draw(static_cast<VXTPageEntry*>(nullptr), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_Draw(&orphan, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_Draw_Part(9999, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Texture_Draw_Tiled(&trimmed, 0, 0, 0, 0, 0, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
}

// The six vertices the last quad wrote into the open batch.
std::vector<Vertex_PosColourUV> LastQuad()
{
    auto* end = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(g_LastPrimType, g_pLastTexture, kVertexFormat_PosColourUV, 0));
    return {end - 6, end};
}

// The colour of each distinct screen position: a corner must carry one id in both triangles.
void ExpectOneColourPerCorner(const std::vector<Vertex_PosColourUV>& v)
{
    for (const auto& a : v)
        for (const auto& b : v)
            if (a.x == b.x && a.y == b.y)
                EXPECT_EQ(a.colour, b.colour) << "corner " << a.x << "," << a.y;
}

struct CornerIdsOn {
    CornerIdsOn() { g_MarkVerts = true; }
    ~CornerIdsOn() { g_MarkVerts = false; }
};

TEST_F(TPageQuads, EveryLayoutGivesEachCornerOneIdInBothTriangles)
{
    const CornerIdsOn ids;
    g_roomExtents = {0, 0, 64, 64};
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"whole", [&] { GR_Texture_Draw(&trimmed, 0, 0, 5, 5, 1, 1, 0, 0x123456, 1); }},
        {"part", [&] { GR_Texture_Draw_Part(&trimmed, 4, 2, 10, 10, 5, 5, 1, 1, 0, 0x123456, 1); }},
        {"part colours",
         [&] { GR_Texture_Draw_Part_Color(&trimmed, 4, 2, 10, 10, 5, 5, 1, 1, 0, 1, 2, 3, 4, 1); }},
        {"tiles", [&] { GR_Texture_Draw_Tiled(&trimmed, 0, 0, 5, 5, 1, 1, true, true, 0, 0, 0, 0, 0x123456, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw();
        const auto v = LastQuad();
        ExpectOneColourPerCorner(v);
        // The top-left corner (smallest x and y) carries the first id: bits 0 and 16 clear.
        const auto topLeft = std::min_element(v.begin(), v.end(), [](auto& a, auto& b) {
            return a.x + a.y < b.x + b.y;
        });
        const bool tiles = std::string(c.name) == "tiles";
        EXPECT_EQ(topLeft->colour & 0x10001u, tiles ? 0x1u : 0u);
    }
}

TEST_F(TPageQuads, TheFourColourPartRoundsItsAlphaTheTextureFormsTruncate)
{
    GR_Texture_Draw_Part_Color(&trimmed, 4, 2, 8, 8, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0.5f);
    EXPECT_EQ(LastQuad()[0].colour, 0x800000FFu);
    GR_Texture_Draw_Part_Color(texture, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0.5f);
    EXPECT_EQ(LastQuad()[0].colour, 0x7F0000FFu);
}

TEST_F(TPageQuads, AnglesBelowTheThresholdOnlyTranslate)
{
    GR_Texture_Draw(&whole, 0, 0, 10, 10, 1, 1, 0.0005f, 0xFFFFFF, 1);
    EXPECT_EQ(LastQuad()[1].y, 10.0f);  // the top-right corner
    GR_Texture_Draw(&whole, 0, 0, 10, 10, 1, 1, 0.002f, 0xFFFFFF, 1);
    EXPECT_LT(LastQuad()[1].y, 10.0f);
}

// Unturned frames go straight into the batch; four free corners take the general path. Both must
// write the same six vertices, byte for byte, also where the quad is cut to the view's edge, with
// corner ids on and for any colour and alpha.
TEST_F(TPageQuads, AnUnturnedFrameWritesTheVerticesOfItsFourCorners)
{
    const struct {
        const char* name;
        float xorig, yorig, x, y, xscale, yscale;
        uint32_t colour;
        float alpha;
        bool ids = false;
    } cases[] = {
        {"inside", 2, 3, 20.5f, 10.25f, 1, 1, 0xFFFFFF, 1},
        {"scaled and mirrored", 4, 0, 40, 30, -1.5f, 0.75f, 0x00FF80, 0.5f},
        {"over the left edge", 0, 0, -9.3f, 20, 2, 1, 0xFFFFFF, 1},
        {"over the bottom, flipped", 0, 0, 10, 70, 1, -2, 0xFFFFFF, 0.25f},
        {"wholly outside", 0, 0, 200, 200, 1, 1, 0xFFFFFF, 1},
        {"corner ids", 1, 1, 10, 12, 1, 1, 0x123456, 1, true},
        {"corner ids over the edge", 1, 1, -3, -3, 1, 1, 0x123456, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_MarkVerts = c.ids;
        ASSERT_TRUE(GR_Texture_Draw(&trimmed, c.xorig, c.yorig, c.x, c.y, c.xscale, c.yscale, 0, c.colour, c.alpha));
        const auto plain = LastQuad();
        const float l = (trimmed.XOffset - c.xorig) * c.xscale, t = (trimmed.YOffset - c.yorig) * c.yscale;
        const float r = l + trimmed.CropWidth * c.xscale, b = t + trimmed.CropHeight * c.yscale;
        ASSERT_TRUE(GR_Texture_Draw_Pos(&trimmed, c.x + l, c.y + t, c.x + r, c.y + t, c.x + r, c.y + b, c.x + l,
                                        c.y + b, c.colour, c.alpha));
        const auto corners = LastQuad();
        g_MarkVerts = false;
        EXPECT_EQ(0, std::memcmp(plain.data(), corners.data(), sizeof(Vertex_PosColourUV) * 6));
    }
    // The simple form is the unscaled frame in white at the draw alpha.
    Draw_Alpha = 128;
    ASSERT_TRUE(GR_Texture_Draw_Simple(&trimmed, -5, 7.5f));
    const auto simple = LastQuad();
    ASSERT_TRUE(GR_Texture_Draw(&trimmed, 0, 0, -5, 7.5f, 1, 1, 0, 0xFFFFFF, 128 / 255.0f));
    EXPECT_EQ(0, std::memcmp(simple.data(), LastQuad().data(), sizeof(Vertex_PosColourUV) * 6));
}

// The whole frame drawn as a part lands where the frame itself lands, also under a turn with unequal
// scales: the skipped margin moves the start along the turned, scaled axes.
TEST_F(TPageQuads, AWholeFramePartCoincidesWithTheFrame)
{
    for (float angle : {0.0f, 0.7f, std::numbers::pi_v<float> / 2}) {
        SCOPED_TRACE(angle);
        GR_Texture_Draw(&trimmed, 0, 0, 30, 30, 2, 0.5f, angle, 0xFFFFFF, 1);
        const auto frame = LastQuad();
        GR_Texture_Draw_Part(&trimmed, 0, 0, 24, 20, 30, 30, 2, 0.5f, angle, 0xFFFFFF, 1);
        const auto part = LastQuad();
        // Layout A lists top-left at 0 and bottom-right at 2; layout B at 0 and 4.
        EXPECT_NEAR(part[0].x, frame[0].x, 1e-4);
        EXPECT_NEAR(part[0].y, frame[0].y, 1e-4);
        EXPECT_NEAR(part[4].x, frame[2].x, 1e-4);
        EXPECT_NEAR(part[4].y, frame[2].y, 1e-4);
        EXPECT_FLOAT_EQ(part[4].u, frame[2].u);
    }
}

// A screen-aligned quad over the view's edge is cut to the view before it reaches the batch; the
// pixels inside, texels included, are those of the whole quad. At twice the size the pixels either
// side of a texel edge sample a quarter of a texel from it: the filter mixes them 3 : 1, which
// shows a texture coordinate off by far less than a texel.
TEST_F(TPageQuads, AQuadOverTheViewsEdgeIsCutToItWithTheSameTexels)
{
    constexpr uint32_t kMostlyRed = 0xFF0040BFu, kMostlyGreen = 0xFF00BF40u, kMostlyBlue = 0xFFBF0040u,
                       kRedOverBlue = 0xFF4000BFu;
    const struct {
        const char* name;
        float x, y, xscale, yscale;
        std::vector<Probe> probes;
    } cases[] = {
        // x -8..24 at twice the size: pixels 0..7 are texels 4..7 (red), 8..23 texels 8..15 (green).
        {"left, scaled", -8, 10, 2, 1,
         {{0, 11, kRed}, {6, 11, kRed}, {7, 11, kMostlyRed}, {8, 11, kMostlyGreen}, {9, 11, kGreen}, {24, 11, kBlack}}},
        // x runs 20 down to -12: pixels 0..3 are texels 9..8 (green), 4..19 texels 7..0 (red).
        {"left, mirrored", 20, 30, -2, 1,
         {{0, 31, kGreen}, {3, 31, kMostlyGreen}, {4, 31, kMostlyRed}, {5, 31, kRed}, {20, 31, kBlack}}},
        // y 56..72: rows 56..63 are the top half; x 60..76 likewise cut.
        {"bottom right", 52, 56, 1, 1, {{52, 56, kRed}, {59, 63, kRed}, {60, 63, kGreen}, {63, 56, kGreen}, {51, 60, kBlack}}},
        // y runs 26 up to -6 at twice the height: rows 0..9 are texels 12..8 (blue), 10..25 texels 7..0 (red).
        {"top, flipped", 40, 26, 1, -2,
         {{41, 0, kBlue}, {41, 9, kMostlyBlue}, {41, 10, kRedOverBlue}, {41, 25, kRed}, {41, 26, kBlack}}},
    };
    const unsigned mag = g_States.GetSamplerState(0, eSS_MagFilter), min = g_States.GetSamplerState(0, eSS_MinFilter);
    g_States.SetSamplerState(0, eSS_MagFilter, 1);
    g_States.SetSamplerState(0, eSS_MinFilter, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        ASSERT_TRUE(GR_Texture_Draw(&whole, 0, 0, c.x, c.y, c.xscale, c.yscale, 0, 0xFFFFFF, 1));
        for (const auto& v : LastQuad()) {
            EXPECT_GE(v.x, 0.0f);
            EXPECT_LE(v.x, 64.0f);
            EXPECT_GE(v.y, 0.0f);
            EXPECT_LE(v.y, 64.0f);
        }
        Graphics::Flush();
        testsupport::SavePNG((std::string("/tmp/vx_tpage_cut_") + std::to_string(&c - cases) + ".png").c_str(),
                             testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
        for (const Probe& p : c.probes)
            EXPECT_EQ(testsupport::PixelAt(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
    g_States.SetSamplerState(0, eSS_MagFilter, mag);
    g_States.SetSamplerState(0, eSS_MinFilter, min);
}

}  // namespace
