// Script vertex formats and vertex buffers: the format table's layout and ids, debug writes placed
// by element and release writes appended, submitting through the batch in pieces or from a frozen
// device buffer, read back from the window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "buffer/buffer_manager.h"
#include "buffer/vertex_format.h"
#include "ds/ds_call.h"
#include "gfx/vertex_buffers.h"
#include "support/script_error.h"

using namespace batchtest;
using dstest::Call;
using dstest::Num;
using dstest::Val;
using testsupport::ErrorOf;

namespace {

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class VertexBuffers : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        // Runs after the base setup, so every test in this fixture, including the ErrorOf checks,
        // sees script errors raised this way.
        testsupport::ScriptErrorsThrow();
    }
    void TearDown() override
    {
        // Frees the vertex buffers, the binary buffers and the formats the tests made before the
        // base teardown runs, so no ids or formats carry into the next test.
        FreeAllBufferVertex();
        FreeAllBuffers();
        ClearVertexFormats();
        BatchTest::TearDown();
    }
    // position_3d, colour, textcoord: stride 24.
    static int Format24()
    {
        // Position 3D takes 12 bytes, colour 4 and texcoord 8, which gives offsets 0, 12 and 16
        // and a stride of 24.
        Call(F_VertexFormatBegin, {});
        Call(F_VertexFormatAddPosition3D, {});
        Call(F_VertexFormatAddColour, {});
        Call(F_VertexFormatAddTextcoord, {});
        return static_cast<int>(Num(Call(F_VertexFormatEnd, {})));
    }
    static int NewBuffer() { return static_cast<int>(Num(Call(F_VertexCreateBuffer, {}))); }
    // Copies only the bytes written so far, up to m_WriteOffset and not the whole capacity, so
    // buffers of different sizes can be compared by content.
    static std::vector<uint8_t> Bytes(int vb)
    {
        const Buffer_Vertex* b = GetBufferVertex(vb);
        return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_WriteOffset);
    }
};

TEST_F(VertexBuffers, FormatLayoutBitsAndIds)
{
    const int id = Format24();
    const VertexFormat* f = GetVertexFormat(id);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->count, 3);
    EXPECT_EQ(f->elements[0].offset, 0);
    EXPECT_EQ(f->elements[1].offset, 12);
    EXPECT_EQ(f->elements[2].offset, 16);
    EXPECT_EQ(f->stride, 24);
    // Bits follow the order the elements were added: 1, 2, 4, and their OR gives the element mask
    // 7.
    EXPECT_EQ(f->elements[0].bit, 1u);
    EXPECT_EQ(f->elements[1].bit, 2u);
    EXPECT_EQ(f->elements[2].bit, 4u);
    EXPECT_EQ(f->elementMask, 7u);
    EXPECT_EQ(f->usageMask, 0x16u);
    EXPECT_NE(id & 0x1000000, 0);
    EXPECT_NE(f->native, nullptr) << "the device's description is made at the end";
    // A second identical format gets its own id, one above the first, rather than reusing the
    // existing one.
    const int next = Format24();
    EXPECT_EQ(next, id + 1);
    // Deleting twice is harmless, and an id is never issued again.
    Call(F_VertexFormatDelete, {next});
    Call(F_VertexFormatDelete, {next});
    EXPECT_EQ(GetVertexFormat(next), nullptr);
    EXPECT_EQ(Format24(), next + 1);
    // Making and deleting other formats leaves the first one's entry at the same address.
    EXPECT_EQ(GetVertexFormat(id), f);

    // Each builder call outside a begin/end pair reports its own error instead of starting a
    // format.
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatEnd, {}); }), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatAddNormal, {}); }), "vertex_format_add_normal(): haven't started a new format.");
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatAddCustom, {1, 1}); }), "vertex_format_add_custom(): haven't started a new format.");
}

TEST_F(VertexBuffers, FormatLimitsAndCustomUsages)
{
    Call(F_VertexFormatBegin, {});
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatBegin, {}); }),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    // Thirty-two elements fill the format; the thirty-third add is refused while the format can
    // still be ended.
    for (int i = 0; i < 32; ++i) Call(F_VertexFormatAddPosition, {});
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatAddPosition, {}); }), "vertex_format_add_position(): Too many elements");
    const VertexFormat* big = GetVertexFormat(static_cast<int>(Num(Call(F_VertexFormatEnd, {}))));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->count, 32);
    // Each 2D position is 8 bytes, so 32 of them give a stride of 256, and all 32 element bits end
    // up set.
    EXPECT_EQ(big->stride, 32 * 8);
    EXPECT_EQ(big->elementMask, 0xFFFFFFFFu);

    Call(F_VertexFormatBegin, {});
    // Usage 6 is accepted and stored as the texture-coordinate usage, while usage 15 and type 7
    // are refused without ending the format.
    Call(F_VertexFormatAddCustom, {eVertexType_Float4, 6});
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatAddCustom, {eVertexType_Float4, 15}); }), "vertex_format_add_custom(): illegal usage");
    EXPECT_EQ(ErrorOf([] { Call(F_VertexFormatAddCustom, {7, 1}); }), "vertex_format_add_custom(): illegal types");
    Call(F_VertexFormatAddCustom, {eVertexType_UByte4, 9});
    const VertexFormat* custom = GetVertexFormat(static_cast<int>(Num(Call(F_VertexFormatEnd, {}))));
    ASSERT_EQ(custom->count, 2);
    EXPECT_EQ(custom->elements[0].usage, eVertexUsage_TextureCoord);
    EXPECT_EQ(custom->elements[1].usage, 9) << "other usages pass unchanged";
    // Float4 takes 16 bytes and UByte4 takes 4, giving a stride of 20.
    EXPECT_EQ(custom->stride, 20);
}

TEST_F(VertexBuffers, DebugWritesPlaceReleaseWritesAppend)
{
    const int format = Format24();
    const int inOrder = NewBuffer();
    Call(F_VertexBegin, {inOrder, format});
    Call(F_VertexPosition3D, {inOrder, 1, 2, 3});
    Call(F_VertexColour, {inOrder, 0x3366CC, 0.5});
    Call(F_VertexTexcoord, {inOrder, 0.25, 0.75});
    Call(F_VertexEnd, {inOrder});

    const int shuffled = NewBuffer();
    Call(F_VertexBegin, {shuffled, format});
    testing::internal::CaptureStdout();
    // The elements are written in reverse order; each write still lands at its element's offset,
    // so the finished vertex matches the in-order one byte for byte.
    Call(F_VertexTexcoord, {shuffled, 0.25, 0.75});
    Call(F_VertexColour, {shuffled, 0x3366CC, 0.5});
    Call(F_VertexPosition3D, {shuffled, 1, 2, 3});
    const std::string console = testing::internal::GetCapturedStdout();
    Call(F_VertexEnd, {shuffled});
    // Texcoord, written first, warns twice, colour warns once and position, written last, does not
    // warn.
    EXPECT_EQ(Occurrences(console, "warning - vertex_texcoord - vertex buffer is being filled out of order"), 2) << console;
    EXPECT_EQ(Occurrences(console, "warning - vertex_colour - vertex buffer is being filled out of order"), 1) << console;
    EXPECT_EQ(Bytes(shuffled), Bytes(inOrder));
    ASSERT_EQ(Bytes(inOrder).size(), 24u);
    uint32_t colour = 0;
    // Colour sits at offset 12 in this format.
    std::memcpy(&colour, Bytes(inOrder).data() + 12, 4);
    EXPECT_EQ(colour, 0x7F3366CCu) << "alpha 0.5 truncates to 127; red stays in the lowest byte";
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {inOrder})), 1);

    // Release: values in call order, whatever element the format has there.
    const int release = NewBuffer();
    Call(F_VertexBegin, {release, format});
    // The texcoord goes to bytes 0 to 7, where the format places the position, because release
    // writes only append.
    Call(F_VertexTexcoord_release, {release, 0.25, 0.75});
    Call(F_VertexColour_release, {release, 0x3366CC, 0.5});
    Call(F_VertexPosition3D_release, {release, 1, 2, 3});
    Call(F_VertexEnd, {release});
    const std::vector<uint8_t> bytes = Bytes(release);
    ASSERT_EQ(bytes.size(), 24u);
    float uv[2];
    std::memcpy(uv, bytes.data(), 8);
    EXPECT_EQ(uv[0], 0.25f);
    EXPECT_EQ(uv[1], 0.75f);
    // Twenty-four bytes at stride 24 still count as one vertex.
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {release})), 1);
    // In order, release and debug agree; the compiled-code entries write as release does.
    const int direct = NewBuffer();
    VXQSL_vertex_begin(direct, format);
    VXQSL_vertex_position_3d(direct, 1, 2, 3);
    // Alpha 0x7F equals the 127 that colour alpha 0.5 produced above.
    VXQSL_vertex_argb(direct, 0x7FCC6633u);
    VXQSL_vertex_texcoord(direct, 0.25f, 0.75f);
    VXQSL_vertex_end(direct);
    EXPECT_EQ(Bytes(direct), Bytes(inOrder)) << "argb swaps red and blue into the colour's byte order";
}

TEST_F(VertexBuffers, WriterAndBuilderErrors)
{
    const int format = Format24();
    const int vb = NewBuffer();
    // Writing before vertex_begin is rejected.
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexPosition3D, {vb, 1, 2, 3}); }), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    Call(F_VertexBegin, {vb, format});
    // Colour is written once; writing it again before the vertex is complete is refused.
    Call(F_VertexColour, {vb, 0xFF, 1});
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexColour, {vb, 0xFF, 1}); }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexNormal, {vb, 0, 0, 1}); }), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // Position given only the buffer and one value has the wrong argument count.
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexPosition, {vb, 0}); }), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexEnd, {vb}); }), "Must finish writing vertex before end.");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexFreeze, {vb}); }), "vertex_freeze: must end the vertex builder first");
    // Colour is already in place, so position and texcoord complete the vertex and vertex_end
    // succeeds.
    Call(F_VertexPosition3D, {vb, 0, 0, 0});
    Call(F_VertexTexcoord, {vb, 0, 0});
    Call(F_VertexEnd, {vb});
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {vb})), 1);
    EXPECT_EQ(ErrorOf([] { Call(F_VertexBegin, {99, 0}); }), "Illegal vertex buffer specified");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexBegin, {vb, 12345}); }), "Illegal vertex format specified");
    EXPECT_EQ(ErrorOf([] { Call(F_VertexGetBufferSize, {99}); }), "Vertex Buffer index is out of range");
    EXPECT_EQ(ErrorOf([] { Call(F_VertexDeleteBuffer, {99}); }), "vertex_delete_buffer: Invalid vertex buffer specified");

    // A plain buffer reports 32768 bytes, and one created with a requested size of 10 reports 256.
    EXPECT_EQ(Num(Call(F_VertexGetBufferSize, {vb})), 32768);
    EXPECT_EQ(Num(Call(F_VertexGetBufferSize, {Call(F_VertexCreateBufferExt, {10})})), 256);
    EXPECT_EQ(Num(Call(F_VertexCreateBufferExt, {-5})), -1) << "a negative size makes nothing";

    // Release writers, freeze and submit, and the entries, with no buffer, a frozen one or no
    // vertex_begin: nothing happens.
    const int idle = NewBuffer();
    // Each target is tried in turn: a buffer never begun, an id with no buffer, and -1.
    for (int target : {idle, 99, -1}) {
        Call(F_VertexFloat4_release, {target, 1, 2, 3, 4});
        Call(F_VertexUByte4_release, {target, 1, 2, 3, 4});
        VXQSL_vertex_float2(target, 1, 2);
        EXPECT_EQ(Num(Call(F_VertexSubmit_release, {target, 4, -1})), -1);
        EXPECT_EQ(Num(Call(F_VertexFreeze_release, {target})), -1);
    }
    // The idle buffer is still empty, so the release writes above were dropped.
    EXPECT_EQ(GetBufferVertex(idle)->m_WriteOffset, 0u);
    // Once frozen, the writes that follow leave the offset at the one vertex, 24 bytes.
    ASSERT_EQ(Num(Call(F_VertexFreeze, {vb})), 0);
    VXQSL_vertex_float2(vb, 1, 2);
    Call(F_VertexPosition_release, {vb, 1, 2});
    EXPECT_EQ(GetBufferVertex(vb)->m_WriteOffset, 24u);
    // Freezing a buffer that is already frozen is an error.
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexFreeze, {vb}); }), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexSubmit, {vb, ePrim_TriangleFan, -1}); }), "vertex_submit: Primitive type error.");
    // The idle buffer was never ended, so submitting it fails on that check.
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexSubmit, {idle, ePrim_TriangleList, -1}); }),
              "vertex_submit: Must finish with vertex_end() before submitting.");
}

TEST_F(VertexBuffers, FromBinaryBuffers)
{
    const int format = Format24();
    // The 64-byte growable source then receives 50 bytes holding 0 to 49.
    const int b = CreateBuffer(64, eBuffer_Format_Grow, 1);
    std::vector<uint8_t> bytes(50);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    GetIBuffer(b)->Write(bytes.data(), 1, bytes.size());
    const int vb = static_cast<int>(Num(Call(F_VertexCreateBufferFromBuffer, {b, format})));
    ASSERT_GE(vb, 0);
    // Fifty bytes at stride 24 count as 2 whole vertices, while all 50 bytes, including the
    // partial 2, are kept.
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {vb})), 2);
    EXPECT_EQ(GetBufferVertex(vb)->m_WriteOffset, 50u);
    EXPECT_EQ(Num(Call(F_VertexGetBufferSize, {vb})), 256);
    EXPECT_EQ(Bytes(vb), bytes);

    // Starting at byte 10, three vertices need 72 bytes: source bytes 10 to 49 fill positions 0 to
    // 39, and the rest stays zero.
    const int ext = static_cast<int>(Num(Call(F_VertexCreateBufferFromBufferExt, {b, format, 10, 3})));
    ASSERT_GE(ext, 0);
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {ext})), 3);
    const std::vector<uint8_t> got = Bytes(ext);
    ASSERT_EQ(got.size(), 72u);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[39], 49);
    EXPECT_EQ(got[71], 0) << "past the source stays zero";
    // A negative vertex count gives -1 instead of a buffer.
    EXPECT_EQ(Num(Call(F_VertexCreateBufferFromBufferExt, {b, format, 0, -2})), -1);
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexCreateBufferFromBuffer, {b, 5}); }),
              "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    EXPECT_EQ(ErrorOf([&] { Call(F_VertexCreateBufferFromBuffer, {77, format}); }),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
}

TEST_F(VertexBuffers, LargeBuffersGoInPiecesOfTheirPrimitive)
{
    int pieces[8];
    int count = 0;
    // A 30000-vertex triangle list splits into 16383 + 13617; 16383 is 5461 whole triangles, so no
    // triangle is cut across pieces.
    VertexSubmitPieces(ePrim_TriangleList, 30000, 24, pieces, &count, 8);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pieces[0], 16383);
    EXPECT_EQ(pieces[1], 13617);
    VertexSubmitPieces(ePrim_TriangleStrip, 30000, 24, pieces, &count, 8);
    // A strip of the same size is not split at all; a count of 0 pieces is reported.
    EXPECT_EQ(count, 0);

    const int format = Format24();
    const int vb = NewBuffer();
    VXQSL_vertex_begin(vb, format);
    // The compiled-code entries fill 30000 vertices of the 24-byte format.
    for (int i = 0; i < 30000; ++i) {
        VXQSL_vertex_position_3d(vb, 0, 0, 0);
        VXQSL_vertex_colour(vb, 0xFFFFFF, 0);
        VXQSL_vertex_texcoord(vb, 0, 0);
    }
    VXQSL_vertex_end(vb);
    EXPECT_EQ(Num(Call(F_VertexGetNumber, {vb})), 30000);
    // Flushing before the counter is reset keeps earlier batched draws out of the count.
    Graphics::Flush();
    g_TrianglesDrawn = 0;
    Call(F_VertexSubmit, {vb, ePrim_TriangleList, -1});
    Graphics::Flush();
    EXPECT_EQ(g_TrianglesDrawn, 30000) << "both pieces reached the device";

    g_TrianglesDrawn = 0;
    testing::internal::CaptureStdout();
    // The strip is too big to split, so the submit prints the size message and nothing reaches the
    // device.
    Call(F_VertexSubmit, {vb, ePrim_TriangleStrip, -1});
    Graphics::Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vertex_submit()::size exceeds maximum allowable size\n");
    EXPECT_EQ(g_TrianglesDrawn, 0);
}

// A frozen buffer draws the pixels the batch draws, also after the device buffers were lost.
TEST_F(VertexBuffers, FrozenAndDynamicDrawTheSame)
{
    const int format = Format24();
    // Builds two triangles covering the square from -0.8 to 0.8, each corner with its own colour
    // and a zero texcoord.
    auto build = [&] {
        const int vb = NewBuffer();
        Call(F_VertexBegin, {vb, format});
        const float corners[6][2] = {{-0.8f, -0.8f}, {0.8f, -0.8f}, {-0.8f, 0.8f}, {0.8f, -0.8f}, {0.8f, 0.8f}, {-0.8f, 0.8f}};
        const double colours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FF00, 0xFFFFFF, 0xFF0000};
        for (int i = 0; i < 6; ++i) {
            Call(F_VertexPosition3D, {vb, corners[i][0], corners[i][1], 0});
            Call(F_VertexColour, {vb, colours[i], 1});
            Call(F_VertexTexcoord, {vb, 0, 0});
        }
        Call(F_VertexEnd, {vb});
        return vb;
    };
    // Clears the target, submits, flushes and reads back the 64 x 64 window, saving a PNG for
    // inspection.
    auto draw = [&](int vb, const char* png) {
        ClearBlack();
        Call(F_VertexSubmit, {vb, ePrim_TriangleList, -1});
        Graphics::Flush();
        std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, 64, 64);
        testsupport::SavePNG(png, pixels, 64, 64);
        return pixels;
    };
    const int dynamic = build();
    const int frozen = build();
    // Freezing returns 0 and creates the device copy that m_pNative points to.
    ASSERT_EQ(Num(Call(F_VertexFreeze, {frozen})), 0);
    ASSERT_NE(GetBufferVertex(frozen)->m_pNative, nullptr);
    const std::vector<uint8_t> batch = draw(dynamic, "/tmp/vertex_buffer_dynamic.png");
    EXPECT_EQ(draw(frozen, "/tmp/vertex_buffer_frozen.png"), batch);
    EXPECT_NE(testsupport::PixelAt(32, 32), 0xFF000000u) << "something was drawn";
    // The quad ends 0.8 of the half-width from the centre, about 25.6 pixels, so the pixel at (1,
    // 1) stays black.
    EXPECT_EQ(testsupport::PixelAt(1, 1), 0xFF000000u);

    // Dropping the device copies clears m_pNative, while the buffer's own bytes remain to freeze
    // from again.
    InvalidateFrozenVBs();
    EXPECT_EQ(GetBufferVertex(frozen)->m_pNative, nullptr);
    EXPECT_EQ(draw(frozen, "/tmp/vertex_buffer_refrozen.png"), batch);
    EXPECT_NE(GetBufferVertex(frozen)->m_pNative, nullptr) << "the submit froze it again";
    // A texture value that names nothing draws untextured.
    ClearBlack();
    // With a texture value that names nothing, the result is compared with the untextured batch
    // picture.
    Call(F_VertexSubmit, {frozen, ePrim_TriangleList, 123456789.0});
    Graphics::Flush();
    EXPECT_EQ(testsupport::ReadPixels(0, 0, 64, 64), batch);
}

}  // namespace
