// Batches written straight into the mapped vertex stream: what was written is what is drawn, also
// when the stream runs out mid-frame, and its space is reused once the driver has finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "batch_fixture.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"

using namespace batchtest;

namespace {

constexpr int kSide = 64;  // the test window, in pixels
constexpr int kPixels = kSide * kSide;

uint32_t ColourOf(int quad)
{
    const uint32_t h = static_cast<uint32_t>(quad) * 2654435761u;
    return 0xFF000000u | (h >> 8);
}

// Quad q covers pixel q % 4096 (rows from the bottom, as clip space runs).
void PixelQuad(int q)
{
    const int p = q % kPixels;
    const float step = 2.0f / kSide;
    const float x0 = -1.0f + step * static_cast<float>(p % kSide), y0 = -1.0f + step * static_cast<float>(p / kSide);
    Quad(nullptr, x0, y0, x0 + step, y0 + step, ColourOf(q));
}

// Every pixel shows the last of the first n quads drawn over it.
void ExpectLastQuadsShow(int n)
{
    const std::vector<uint8_t> rgba = testsupport::ReadPixels(0, 0, kSide, kSide);
    int wrong = 0;
    for (int p = 0; p < kPixels; ++p) {
        const int last = n - 1 - ((n - 1 - p) % kPixels + kPixels) % kPixels;
        if (last < 0) continue;
        const int row = kSide - 1 - p / kSide, column = p % kSide;  // read-back rows run from the top
        const uint8_t* got = &rgba[(static_cast<size_t>(row) * kSide + column) * 4];
        const uint32_t want = ColourOf(last);
        const uint32_t have = got[0] | (got[1] << 8) | (got[2] << 16) | (static_cast<uint32_t>(got[3]) << 24);
        if (have != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << p << ": " << std::hex << have << " not " << want;
    }
    EXPECT_EQ(wrong, 0);
}

class MappedStreamTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(g_SupportBufferStorage) << "the test driver maps buffers persistently";
    }
};

}  // namespace

TEST_F(MappedStreamTest, QuadsPastTheStreamsEndDrawWhatWasWrittenAndTheStreamGrows)
{
    const int before = Graphics_BatchCapacityBytes();
    // 100 000 quads are 14.4 MB of vertices without a finish between them: the stream runs out
    // several times over.
    const int n = 100000;
    for (int q = 0; q < n; ++q) PixelQuad(q);
    Graphics::Flush();
    ExpectLastQuadsShow(n);
    EXPECT_GT(Graphics_BatchCapacityBytes(), before);
}

TEST_F(MappedStreamTest, OneBatchLargerThanTheWholeStreamDraws)
{
    const int quads = Graphics_BatchCapacityBytes() / (6 * kVertexFormat_PosColourUV) + 1000;
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 6 * quads));
    ASSERT_NE(v, nullptr);
    const float step = 2.0f / kSide;
    for (int q = 0; q < quads; ++q) {
        const int p = q % kPixels;
        const float x0 = -1.0f + step * static_cast<float>(p % kSide), y0 = -1.0f + step * static_cast<float>(p / kSide);
        const float x1 = x0 + step, y1 = y0 + step;
        const uint32_t c = ColourOf(q);
        const Vertex_PosColourUV quad[6] = {{x0, y1, 0, c, 0, 0}, {x1, y1, 0, c, 1, 0}, {x1, y0, 0, c, 1, 1},
                                            {x0, y1, 0, c, 0, 0}, {x1, y0, 0, c, 1, 1}, {x0, y0, 0, c, 0, 1}};
        for (int i = 0; i < 6; ++i) v[6 * q + i] = quad[i];
    }
    Graphics::Flush();
    ExpectLastQuadsShow(quads);
}

TEST_F(MappedStreamTest, AfterAFinishTheStreamIsWrittenFromItsStartAgain)
{
    const int start = Graphics_BatchCapacityBytes();
    // Twenty frames of 2.9 MB would fill a 4 MiB stream many times over; each frame's finish
    // frees it, so it never grows.
    const int perFrame = 20000;
    for (int frame = 0; frame < 20; ++frame) {
        for (int q = 0; q < perFrame; ++q) PixelQuad(frame * perFrame + q);
        Graphics::Flush();
        gl.Finish();
        Graphics::VertexStreamDrained();
    }
    EXPECT_EQ(Graphics_BatchCapacityBytes(), start);
    ExpectLastQuadsShow(20 * perFrame);
}

TEST_F(MappedStreamTest, AnOpenBatchOutlivesTheStreamsRelease)
{
    PixelQuad(0);
    PixelQuad(1);
    Graphics::ReleaseVertexStream();
    PixelQuad(2);
    EXPECT_EQ(g_CurrentVertexCount, 18) << "one batch, carried over to the heap array";
    Graphics::Flush();
    ExpectLastQuadsShow(3);
}
