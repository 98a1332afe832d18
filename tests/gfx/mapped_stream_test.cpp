// Batches written straight into the mapped vertex stream: what was written is what is drawn, also
// when the stream runs out mid-frame, and its space is reused once the driver has finished.
#include <gtest/gtest.h>

#include <cstdint>

#include "batch_fixture.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "support/pixel_quads.h"

using namespace batchtest;

namespace {

constexpr int kSide = 64;  // the test window, in pixels

// Quad q covers pixel q % 4096, coloured by its number.
void PixelQuad(int q)
{
    const testsupport::PixelRect r = testsupport::PixelQuadRect(q, kSide, kSide);
    Quad(nullptr, r.x0, r.y0, r.x1, r.y1, testsupport::PixelQuadColour(q));
}

void ExpectLastQuadsShow(int n)
{
    testsupport::ExpectLastPixelQuadsShow(n, kSide, kSide);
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
    for (int q = 0; q < quads; ++q) {
        const auto [x0, y0, x1, y1] = testsupport::PixelQuadRect(q, kSide, kSide);
        const uint32_t c = testsupport::PixelQuadColour(q);
        const Vertex_PosColourUV quad[6] = {{x0, y1, 0, c, 0, 0}, {x1, y1, 0, c, 1, 0}, {x1, y0, 0, c, 1, 1},
                                            {x0, y1, 0, c, 0, 0}, {x1, y0, 0, c, 1, 1}, {x0, y0, 0, c, 0, 1}};
        for (int i = 0; i < 6; ++i) v[6 * q + i] = quad[i];
    }
    Graphics::Flush();
    ExpectLastQuadsShow(quads);
}

TEST_F(MappedStreamTest, AfterAFinishTheStreamIsWrittenFromItsStartAgain)
{
    // Twenty frames of 2.9 MB would fill a 4 MiB stream many times over; each frame's finish
    // frees it, so after the first frame (which may map or size the stream, depending on what
    // earlier tests left) it never grows.
    const int perFrame = 20000;
    int afterFirst = 0;
    for (int frame = 0; frame < 20; ++frame) {
        for (int q = 0; q < perFrame; ++q) PixelQuad(frame * perFrame + q);
        Graphics::Flush();
        gl.Finish();
        Graphics::VertexStreamDrained();
        if (frame == 0) afterFirst = Graphics_BatchCapacityBytes();
    }
    EXPECT_EQ(Graphics_BatchCapacityBytes(), afterFirst);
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
