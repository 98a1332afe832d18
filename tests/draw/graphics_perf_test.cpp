// The performance overlay: timing blocks and frame statistics, and the debug-font printer and
// rectangles under the debug-draw bracket.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include "draw/font.h"
#include "draw/graphics_perf.h"
#include "draw_fixture.h"
#include "gfx/vertex_batch.h"

namespace {

// Starts each test from a closed frame with the statistics at their start values.
class PerfBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        GraphicsPerf::EndFrame();
        GraphicsPerf::ms_frameCount = 0;
        GraphicsPerf::ms_TimingOverflow = 0;
        GraphicsPerf::ms_minFPS = std::numeric_limits<int32_t>::max();
        GraphicsPerf::ms_maxFPS = std::numeric_limits<int32_t>::min();
        GraphicsPerf::ms_avgFPS = 30;
    }
};

TEST_F(PerfBlocks, BlocksPastTheTableAreDroppedAndPopsCloseTheInnermostRecorded)
{
    GraphicsPerf::BeginFrame();
    for (int i = 0; i < 1100; ++i) GraphicsPerf::Push(0xFF0000FFu, "Update");
    EXPECT_EQ(GraphicsPerf::ms_BlockCount, 1024);  // "Total" is one of them
    EXPECT_STREQ(GraphicsPerf::ms_Blocks[0].name, "Total");
    EXPECT_EQ(GraphicsPerf::ms_Blocks[0].colour, 0xFF000080u);
    GraphicsPerf::ms_Blocks[1023].end = -1;
    GraphicsPerf::Pop();
    EXPECT_GE(GraphicsPerf::ms_Blocks[1023].end, GraphicsPerf::ms_Blocks[1023].start);
    GraphicsPerf::EndFrame();
}

TEST_F(PerfBlocks, EndingAFrameClosesEveryOpenBlockAtOnceAndAStrayPopDoesNothing)
{
    GraphicsPerf::Push(0xFF00FFFFu, "Draw");  // opens the frame first
    ASSERT_TRUE(g_BeginPerf);
    GraphicsPerf::Push(0xFFFF0000u, "Garbage Collector");
    GraphicsPerf::EndFrame();
    ASSERT_EQ(GraphicsPerf::ms_BlockCount, 3);
    EXPECT_STREQ(GraphicsPerf::ms_Blocks[1].name, "Draw");
    EXPECT_EQ(GraphicsPerf::ms_Blocks[0].end, GraphicsPerf::ms_Blocks[1].end);
    EXPECT_EQ(GraphicsPerf::ms_Blocks[1].end, GraphicsPerf::ms_Blocks[2].end);
    const int64_t end = GraphicsPerf::ms_Blocks[2].end;
    GraphicsPerf::Pop();
    EXPECT_EQ(GraphicsPerf::ms_Blocks[2].end, end);
    EXPECT_FALSE(g_BeginPerf);
}

TEST_F(PerfBlocks, StatisticsStartAfterTheFirst101Frames)
{
    for (int i = 0; i < 101; ++i) GraphicsPerf::EndFrame();
    EXPECT_EQ(GraphicsPerf::ms_minFPS, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(GraphicsPerf::ms_maxFPS, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(GraphicsPerf::ms_avgFPS, 30);
    // A present that took 10 ms caps the rate the statistics see at 100 frames a second.
    GraphicsPerf::ms_TimingOverflow = 10000;
    GraphicsPerf::EndFrame();
    EXPECT_LE(GraphicsPerf::ms_maxFPS, 100);
    EXPECT_GE(GraphicsPerf::ms_maxFPS, 90);
    EXPECT_EQ(GraphicsPerf::ms_minFPS, GraphicsPerf::ms_maxFPS);
    EXPECT_EQ(GraphicsPerf::ms_avgFPS, (GraphicsPerf::ms_maxFPS + 30) / 2);
    EXPECT_EQ(GraphicsPerf::ms_frameCount, 102u);
}

TEST_F(PerfBlocks, WidthsComeFromTheFontTable)
{
    auto width = [](unsigned char c) { return static_cast<int>(GeneralFontTable[(c - 32) * 4 + 2]); };
    EXPECT_EQ(GraphicsPerf::strwidth("ab", -1), width('a') + width('b'));
    EXPECT_EQ(GraphicsPerf::strwidth("abc", 2), width('a') + width('b'));
    EXPECT_EQ(GraphicsPerf::strwidth("a\x01\xC3", -1), width('a') + width(' '));  // control: 0, past the table: a space
    EXPECT_EQ(GraphicsPerf::strwidth(nullptr, -1), 0);
}

class PerfPrint : public DrawTarget {
protected:
    // The last n vertices written to the batch.
    static const Vertex_PosColourUV* Last(int n)
    {
        return reinterpret_cast<const Vertex_PosColourUV*>(Graphics::g_BatchVerts) + g_CurrentVertexCount - n;
    }
};

TEST_F(PerfPrint, ATabMovesThePenToTheNextMultipleOf64AndUnusedVerticesGoBack)
{
    const int before = g_CurrentVertexCount;
    const int width = GraphicsPerf::Print(0, 0, 1, 1, 0xFFFFFFFFu, "a\tb", -1);
    EXPECT_EQ(g_CurrentVertexCount - before, 12);  // two quads; the tab's six went back
    const Vertex_PosColourUV* b = Last(6);
    EXPECT_EQ(b[0].x, 64.0f);
    EXPECT_EQ(b[0].z, 0.7f);
    const int bWidth = GeneralFontTable[('b' - 32) * 4 + 2];
    EXPECT_EQ(b[1].x, 64.0f + bWidth);
    EXPECT_EQ(width, 64 + bWidth);
    // The triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left.
    EXPECT_EQ(b[2].x, b[1].x);
    EXPECT_GT(b[2].y, b[1].y);
    EXPECT_EQ(b[5].x, b[0].x);
    EXPECT_EQ(b[5].y, b[0].y);
    EXPECT_EQ(b[0].u * 256.0f, GeneralFontTable[('b' - 32) * 4]);
}

TEST_F(PerfPrint, OutlinedTextAndRectanglesDrawUnderTheDebugBracket)
{
    float view[16], projection[16];
    Graphics::GetMatrix(eMatrix_View, view);
    Graphics::GetMatrix(eMatrix_Projection, projection);
    GraphicsPerf::BeginDebugDraw();
    GraphicsPerf::RenderRectangle(2, 30, 60, 30, 0xFF0000FFu);  // red, colours are ABGR
    const int width = GraphicsPerf::oprintf(4, 6, 0xFF000000u, 0xFF00FFFFu, "Hi %d", 42);
    GraphicsPerf::EndDebugDraw();
    // The bracket leaves the matrices as it found them, so the next frame draws where it did.
    float after[16];
    Graphics::GetMatrix(eMatrix_View, after);
    EXPECT_EQ(0, std::memcmp(after, view, sizeof after));
    Graphics::GetMatrix(eMatrix_Projection, after);
    EXPECT_EQ(0, std::memcmp(after, projection, sizeof after));
    EXPECT_EQ(width, GraphicsPerf::strwidth("Hi 42", -1) + 2);
    Show("/tmp/vx_perf_overlay.png");
    // The rectangle covers exactly x 2..61, y 30..59.
    for (const auto& [x, y] : {std::pair{2, 30}, std::pair{61, 59}, std::pair{30, 45}}) EXPECT_EQ(At(x, y), 0xFF0000FFu);
    for (const auto& [x, y] : {std::pair{1, 45}, std::pair{62, 45}, std::pair{30, 29}, std::pair{30, 60}})
        EXPECT_NE(At(x, y), 0xFF0000FFu);
    // Some pixel of the text is the yellow face, some the black outline.
    bool face = false, outline = false;
    for (int y = 4; y < 24; ++y)
        for (int x = 2; x < 50; ++x) {
            face = face || At(x, y) == 0xFF00FFFFu;
            outline = outline || At(x, y) == 0xFF000000u;
        }
    EXPECT_TRUE(face);
    EXPECT_TRUE(outline);
}

}  // namespace
