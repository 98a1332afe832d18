// What the batch draws, read back from the window.
#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "buffer/vertex_format.h"

using namespace batchtest;

namespace {

// The channel that dominates a pixel: 0 red, 1 green, 2 blue, 3 white, -1 none.
int Dominant(uint32_t pixel)
{
    const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
    if (r > 200 && g > 200 && b > 200) return 3;
    if (r > 150 && g < 80 && b < 80) return 0;
    if (g > 150 && r < 80 && b < 80) return 1;
    if (b > 150 && r < 80 && g < 80) return 2;
    return -1;
}

}  // namespace

TEST_F(BatchTest, ATriangleAndATexturedQuadReachTheWindowInTheirColours)
{
    ClearBlack();
    // Left half: a triangle with a red, a green and a blue corner on the blank texture.
    auto* v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 3));
    v[0] = {-1, 1, 0, kRed, 0, 0};
    v[1] = {0, 1, 0, kGreen, 0, 0};
    v[2] = {-1, -1, 0, kBlue, 0, 0};
    // Right half: the 2 x 2 texture, one texel per quarter.
    Quad(m_texture, 0, -1, 1, 1);
    Graphics::Flush();
    const std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, 64, 64);
    testsupport::SavePNG("/tmp/batch_draw.png", pixels, 64, 64);
    struct Probe {
        int x, y, channel;
    };
    const Probe probes[] = {{1, 1, 0},   {26, 1, 1},  {0, 58, 2},  {30, 60, -1},  // triangle corners, outside it
                            {40, 16, 0}, {56, 16, 1}, {40, 48, 2}, {56, 48, 3}};
    for (const Probe& p : probes)
        EXPECT_EQ(Dominant(testsupport::PixelAt(p.x, p.y)), p.channel) << p.x << "," << p.y << std::hex << " " << testsupport::PixelAt(p.x, p.y);
    EXPECT_EQ(testsupport::PixelAt(30, 60), 0xFF000000u);
}

TEST_F(BatchTest, AScriptFormatFeedsItsElementsByUsage)
{
    // Colour first in memory, position after it: the offsets, not the order, place them.
    const VertexElement elements[] = {{0, eVertexType_Colour, eVertexUsage_Colour}, {4, eVertexType_Float3, eVertexUsage_Position}};
    const int id = AddVertexFormat(elements, 2, 16);
    CreateNativeVertexFormat(GetVertexFormat(id));
    ClearBlack();
    struct V {
        uint32_t colour;
        float x, y, z;
    };
    auto* v = static_cast<V*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, id, 3));
    v[0] = {kGreen, -1, -1, 0};
    v[1] = {kGreen, 1, -1, 0};
    v[2] = {kGreen, -1, 1, 0};
    Graphics::Flush();
    testsupport::SavePNG("/tmp/batch_script_format.png", testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    EXPECT_EQ(testsupport::PixelAt(8, 56), kGreen);
    EXPECT_EQ(testsupport::PixelAt(56, 8), 0xFF000000u);
    FreeVertexFormat(GetVertexFormat(id));
}

// Each flush draws its own vertices: after a batch far larger than any before it, and after one
// that is smaller again, nothing of an earlier batch comes back.
TEST_F(BatchTest, EachBatchDrawsItsOwnVerticesWhateverItsSizeAfterTheLast)
{
    auto colouredQuad = [](float x0, float x1, uint32_t colour) {
        auto* v = static_cast<Vertex_PosColourUV*>(
            Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 6));
        const Vertex_PosColourUV corners[4] = {
            {x0, 1, 0, colour, 0, 0}, {x1, 1, 0, colour, 0, 0}, {x1, -1, 0, colour, 0, 0}, {x0, -1, 0, colour, 0, 0}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
    };
    ClearBlack();
    colouredQuad(-1, 0, kRed);
    Graphics::Flush();
    // Thousands of empty triangles first, so that the green quad sits far past the first batch's end.
    auto* empty = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 12000));
    for (int i = 0; i < 12000; ++i) empty[i] = {0, 0, 0, kBlue, 0, 0};
    colouredQuad(0, 1, kGreen);
    Graphics::Flush();
    EXPECT_EQ(Dominant(testsupport::PixelAt(16, 32)), 0);
    EXPECT_EQ(Dominant(testsupport::PixelAt(48, 32)), 1);
    colouredQuad(-1, 0, kBlue);
    Graphics::Flush();
    testsupport::SavePNG("/tmp/batch_sizes.png", testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    EXPECT_EQ(Dominant(testsupport::PixelAt(16, 32)), 2);
    EXPECT_EQ(Dominant(testsupport::PixelAt(48, 32)), 1);
}
