/*
 * Checks how the vertex batcher turns allocated vertices into GL calls, using a recorder that logs
 * every GL call in order. Quads sharing a texture and state go out in one draw, and a texture or
 * blend change splits the batch, with the state call landing between the two draws. Triangle
 * strips are joined with repeated vertices, while fans and line strips are not. Other tests cover
 * reuse of freed vertices, vertex buffers that flush the open batch first, batch growth across
 * frames, when GL errors are read and reported, and how script vertex formats map to GL element
 * types.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "buffer/vertex_format.h"
#include "platform/console.h"
#include "support/gl_recorder.h"

using namespace batchtest;

namespace {

// Positions in calls, in order, of one GL function.
std::vector<size_t> CallsOf(const testsupport::GLRecorder& rec, VXGLFunction f)
{
    // Records the positions within rec.calls, so tests can tell whether one call came between two
    // others.
    std::vector<size_t> at;
    for (size_t i = 0; i < rec.calls.size(); ++i)
        if (rec.calls[i].function == f) at.push_back(i);
    return at;
}

int IndexOf(const void* vertex, const void* base, int size)
{
    // Byte distance divided by vertex size. Two vertices 48 bytes apart with a size of 8 give
    // index 6.
    return static_cast<int>((static_cast<const uint8_t*>(vertex) - static_cast<const uint8_t*>(base)) / size);
}

}  // namespace

TEST_F(BatchTest, QuadsWithOneKeyDrawInOneCall)
{
    testsupport::GLRecorder rec;
    // Two quads of six vertices each, with the same texture, go out as one GL_TRIANGLES draw of 12
    // vertices.
    Quad(m_texture, -1, -1, 0, 0);
    Quad(m_texture, 0, 0, 1, 1);
    Graphics::Flush();
    ASSERT_EQ(rec.Count(VXGL_DrawArrays), 1);
    EXPECT_EQ(rec.Last(VXGL_DrawArrays)->args, (std::vector<double>{GL_TRIANGLES, 0, 12}));
}

TEST_F(BatchTest, AChangeBetweenQuadsBreaksTheBatchAndReachesTheDeviceBetweenTheDraws)
{
    Texture* other = MakeChecker();
    // The current blend state is read first, so the case can flip it whichever way it starts.
    const unsigned blending = g_States.GetRenderState(eRS_AlphaBlendEnable);
    struct Case {
        const char* name;
        Texture* second;
        bool toggleBlend;
        VXGLFunction between;  // a call that must come between the two draws
    };
    const Case cases[] = {{"texture", other, false, VXGL_BindTexture},
                          {"blend", m_texture, true, blending ? VXGL_Disable : VXGL_Enable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::GLRecorder rec;
        Quad(m_texture, -1, -1, 0, 0);
        if (c.toggleBlend) g_States.SetRenderState(eRS_AlphaBlendEnable, blending ? 0 : 1);
        Quad(c.second, 0, 0, 1, 1);
        Graphics::Flush();
        const std::vector<size_t> draws = CallsOf(rec, VXGL_DrawArrays);
        ASSERT_EQ(draws.size(), 2u);
        bool found = false;
        // At least one recorded state call must lie strictly between the first and second draw
        // positions.
        for (size_t i : CallsOf(rec, c.between)) found = found || (i > draws[0] && i < draws[1]);
        EXPECT_TRUE(found);
        // Restores blending and flushes, so the next case starts from the original state with an
        // empty batch.
        g_States.SetRenderState(eRS_AlphaBlendEnable, blending);
        Graphics::Flush();
    }
    Graphics::FreeTexture(other);
}

TEST_F(BatchTest, ConsecutiveStripsJoinWithDegenerateTriangles)
{
    struct Case {
        int first;
        int secondStart;
        std::vector<std::pair<int, int>> copies;  // slot, vertex it repeats
    };
    // Four vertices then a strip at slot 6: slot 4 repeats vertex 3 and slot 5 repeats vertex 6.
    // With five vertices, slot 5 repeats 4 and slots 6 and 7 both repeat 8, so the second strip
    // still starts at an even slot (8).
    const Case cases[] = {{4, 6, {{4, 3}, {5, 6}}}, {5, 8, {{5, 4}, {6, 8}, {7, 8}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        testsupport::GLRecorder rec;
        auto* a = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, c.first));
        // Each vertex's x is its index, so a repeated copy can be recognised by its x value.
        for (int i = 0; i < c.first; ++i) a[i] = {static_cast<float>(i), 0, 0, kWhite};
        auto* b = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
        ASSERT_EQ(IndexOf(b, a, sizeof *a), c.secondStart);
        for (int i = 0; i < 4; ++i) b[i] = {static_cast<float>(c.secondStart + i), 0, 0, kWhite};
        Graphics::Flush();
        ASSERT_EQ(rec.Count(VXGL_DrawArrays), 1);
        EXPECT_EQ(rec.Last(VXGL_DrawArrays)->args, (std::vector<double>{GL_TRIANGLE_STRIP, 0, c.secondStart + 4.0}));
        for (auto [slot, vertex] : c.copies) EXPECT_EQ(a[slot].x, vertex) << "slot " << slot;
    }
}

TEST_F(BatchTest, FansAndLineStripsAreNeverJoined)
{
    // Two allocations of each of these kinds give two draws, since they are never joined with
    // repeated vertices.
    for (int prim : {ePrim_TriangleFan, ePrim_LineStrip}) {
        testsupport::GLRecorder rec;
        for (int n = 0; n < 2; ++n) {
            auto* v = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(prim, nullptr, kVertexFormat_PosColour, 4));
            for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0, kWhite};
        }
        Graphics::Flush();
        EXPECT_EQ(rec.Count(VXGL_DrawArrays), 2) << prim;
    }
}

TEST_F(BatchTest, FreedVerticesAreHandedOutAgain)
{
    char* first = static_cast<char*>(Graphics::AllocVerts(ePrim_TriangleList, m_texture, kVertexFormat_PosColourUV, 6));
    // Six vertices less two leaves a count of 4. The next three therefore start at vertex 4,
    // bringing the count to 7.
    Graphics::FreeVerts(2);
    char* next = static_cast<char*>(Graphics::AllocVerts(ePrim_TriangleList, m_texture, kVertexFormat_PosColourUV, 3));
    EXPECT_EQ(IndexOf(next, first, kVertexFormat_PosColourUV), 4);
    EXPECT_EQ(g_CurrentVertexCount, 7);
}

namespace {
std::string g_assertText;
// Stands in for the assert handler: it keeps the failed expression's text so the test can compare
// it.
int RememberAssert(const char* expression, const char*, int)
{
    g_assertText = expression;
    return 0;
}
}  // namespace

TEST_F(BatchTest, FreeingMoreThanTheBatchHoldsIsReportedAndEmptiesIt)
{
    const AssertFunc saved = g_pAssertFunc;
    g_pAssertFunc = RememberAssert;
    g_assertText.clear();
    // Freeing 5 of 3 vertices fires the assert and clamps the count to 0. The next allocation
    // therefore gets the same address. The handler is restored straight after the call so later
    // failures report normally.
    char* first = static_cast<char*>(Graphics::AllocVerts(ePrim_TriangleList, m_texture, kVertexFormat_PosColourUV, 3));
    Graphics::FreeVerts(5);
    g_pAssertFunc = saved;
    EXPECT_EQ(g_assertText, "(g_CurrentVertexCount-_FreeCount)>=0");
    EXPECT_EQ(g_CurrentVertexCount, 0);
    char* next = static_cast<char*>(Graphics::AllocVerts(ePrim_TriangleList, m_texture, kVertexFormat_PosColourUV, 3));
    EXPECT_EQ(next, first);
}

TEST_F(BatchTest, VertexBufferDrawsAfterTheBatchAndNotAtAllWhenEmpty)
{
    VertexBuffer buffer;
    ASSERT_TRUE(buffer.Init(kVertexFormat_PosColour, 3, 0));
    const Vertex_PosColour triangle[3] = {{-1, -1, 0, kRed}, {1, -1, 0, kRed}, {0, 1, 0, kRed}};
    buffer.UpdateFromBuffer(triangle, sizeof triangle);
    ASSERT_TRUE(buffer.IsValid());
    testsupport::GLRecorder rec;
    Quad(m_texture, -1, -1, 0, 0);
    // With a count of 0, nothing is drawn and the open batch keeps its six vertices.
    Graphics::DrawArrayFromVB(ePrim_TriangleList, 0, 0, kVertexFormat_PosColour, nullptr, &buffer);
    EXPECT_EQ(rec.Count(VXGL_DrawArrays), 0);
    EXPECT_EQ(g_CurrentVertexCount, 6) << "the batch stays open";
    // A count of 3 first flushes the batch and then draws the buffer, giving two draws, the last
    // of 3 triangle vertices. g_LastPrimType is left at -1.
    Graphics::DrawArrayFromVB(ePrim_TriangleList, 3, 0, kVertexFormat_PosColour, nullptr, &buffer);
    ASSERT_EQ(rec.Count(VXGL_DrawArrays), 2);
    EXPECT_EQ(rec.Last(VXGL_DrawArrays)->args, (std::vector<double>{GL_TRIANGLES, 0, 3}));
    EXPECT_EQ(g_LastPrimType, -1);
}

TEST_F(BatchTest, AWarmBatchNeitherGrowsNorBreaksMore)
{
    std::vector<int> capacity, batches;
    for (int frame = 0; frame < 5; ++frame) {
        const int before = g_numVertexBatches;
        // Each frame is 5000 quads, or 30000 vertices. Capacity must stop growing after the second
        // frame, and the batch count must settle by the third frame at no more than two.
        for (int q = 0; q < 5000; ++q) Quad(m_texture, -1, -1, -0.9f, -0.9f);
        Graphics::Flush();
        capacity.push_back(Graphics_BatchCapacityBytes());
        batches.push_back(g_numVertexBatches - before);
    }
    EXPECT_EQ(capacity[4], capacity[1]);
    EXPECT_EQ(batches[4], batches[2]);
    EXPECT_LE(batches[4], 2) << "30 000 vertices fill a warm array at most twice";
}

TEST_F(BatchTest, FlushReportsAnErrorThatIsPendingWithAnOpenBatch)
{
    Quad(m_texture, -1, -1, 0, 0);
    // The error stays pending in the open batch until Flush reads and prints it with its code.
    gl.Enable(0x7FFF);  // not a capability: GL_INVALID_ENUM
    testing::internal::CaptureStdout();
    Graphics::Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGL Error: Graphics::Flush(1): 0x0500\n");
}

// With the driver's GL thread every error read waits for all the work queued before it: batches are
// handed to that thread as they are drawn, and errors are read once, at the frame's end, after its
// last batch was handed over. Debug runs still read after every batch.
TEST_F(BatchTest, WithADriverGLThreadErrorsAreReadOnceAtTheFramesEndUnlessDebugging)
{
    // Saves both flags and restores them in its destructor, even when an ASSERT ends the test
    // early.
    struct Restore {
        bool thread = g_DriverGLThread, checks = g_GLDrawErrorChecks;
        ~Restore() { g_DriverGLThread = thread, g_GLDrawErrorChecks = checks; }
    } restore;
    g_DriverGLThread = true;
    g_GLDrawErrorChecks = false;
    testsupport::GLRecorder rec;
    Quad(nullptr, -1, -1, 0, 0, kGreen);
    gl.Enable(0x7FFF);  // not a capability: GL_INVALID_ENUM
    testing::internal::CaptureStdout();
    Graphics::Flush();
    Quad(nullptr, 0, 0, 1, 1, kRed);
    // With the driver GL thread on and per-draw checks off, the pending error is not read at
    // Flush. It is read only at EndFrameDrawing, and exactly once.
    EXPECT_EQ(rec.Count(VXGL_GetError), 0);
    Graphics::EndFrameDrawing();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGL Error: Graphics::Flush(3): 0x0500\n");
    const std::vector<size_t> draws = CallsOf(rec, VXGL_DrawArrays), flushes = CallsOf(rec, VXGL_Flush),
                              reads = CallsOf(rec, VXGL_GetError);
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_GE(flushes.size(), 2u);
    // Positions in the call log prove the order: the first glFlush comes after draw one and before
    // draw two, and the last glFlush precedes the single error read.
    EXPECT_GT(flushes[0], draws[0]);
    EXPECT_LT(flushes[0], draws[1]) << "the first batch goes to the thread before the second is drawn";
    EXPECT_LT(flushes.back(), reads[0]) << "the read waits for work already handed over";
    // Both quads reach the window despite the delayed error read.
    EXPECT_EQ(testsupport::PixelAt(16, 48), kGreen);
    EXPECT_EQ(testsupport::PixelAt(48, 16), kRed);

    // With per-draw checks on, Flush reads and reports at once even with the GL thread on.
    g_GLDrawErrorChecks = true;
    rec.Clear();
    Quad(m_texture, -1, -1, 0, 0);
    gl.Enable(0x7FFF);
    testing::internal::CaptureStdout();
    Graphics::Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGL Error: Graphics::Flush(1): 0x0500\n");
    EXPECT_EQ(rec.Count(VXGL_GetError), 3);
}

TEST_F(BatchTest, AnUnregisteredScriptFormatIsReportedAndDrawsNothing)
{
    // A script-flagged id that was never registered.
    const int missing = kVertexFormat_ScriptBit | 0x7777;
    testsupport::GLRecorder rec;
    testing::internal::CaptureStdout();
    // The allocation still returns memory to write to. Flush then prints the format id in hex and
    // issues no draw.
    void* v = Graphics::AllocVerts(ePrim_TriangleList, nullptr, missing, 3);
    std::memset(v, 0, 3);
    Graphics::Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid vertex format: 0x1007777\n");
    EXPECT_EQ(rec.Count(VXGL_DrawArrays), 0);
}

// Each element's type sets the GL type, component count and normalising: a colour becomes 4
// normalised unsigned bytes, UByte4 becomes 4 plain unsigned bytes, and the unknown type 77
// becomes 4 floats. Each texture coordinate gets a usage index one higher than the last (0, 1, 2).
// An element with usage 9 gets index 0.
TEST_F(BatchTest, ScriptFormatsGetNativeElementsByTypeAndUsageAndGoAtShutdown)
{
    const VertexElement elements[] = {{0, eVertexType_Float3, eVertexUsage_Position}, {12, eVertexType_Colour, eVertexUsage_Colour},
                                      {16, eVertexType_Float2, eVertexUsage_TextureCoord}, {24, eVertexType_UByte4, eVertexUsage_TextureCoord},
                                      {28, eVertexType_Float1, 9}, {32, 77, eVertexUsage_TextureCoord}};
    const int id = AddVertexFormat(elements, 6, 48);
    VertexFormat* format = GetVertexFormat(id);
    ASSERT_NE(format, nullptr);
    EXPECT_NE(format->id & kVertexFormat_ScriptBit, 0);
    CreateNativeVertexFormat(format);
    struct Expect {
        unsigned type;
        int components;
        bool normalised;
        int usageIndex;
    };
    const Expect expect[] = {{GL_FLOAT, 3, false, 0}, {GL_UNSIGNED_BYTE, 4, true, 0}, {GL_FLOAT, 2, false, 0},
                             {GL_UNSIGNED_BYTE, 4, false, 1}, {GL_FLOAT, 1, false, 0}, {GL_FLOAT, 4, false, 2}};
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(format->native[e].type, expect[e].type);
        EXPECT_EQ(format->native[e].components, expect[e].components);
        EXPECT_EQ(format->native[e].normalised, expect[e].normalised);
        EXPECT_EQ(format->native[e].usageIndex, expect[e].usageIndex);
    }
    // The same number without the script bit finds no format.
    EXPECT_EQ(GetVertexFormat(format->id & ~kVertexFormat_ScriptBit), nullptr) << "a built-in format id";
    // Finalising removes every script format, so the id no longer resolves and the count drops to
    // 0.
    FINALIZE_VertexFormats();
    EXPECT_EQ(GetVertexFormat(id), nullptr);
    EXPECT_EQ(VertexFormatCount(), 0);
}
