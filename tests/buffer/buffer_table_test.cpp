// The buffer table, the compiled code's buffer write and raw reads.
#include <gtest/gtest.h>

#include <cstring>
#include "buffer/buffer_manager.h"
#include "support/script_error.h"

namespace {

class BufferTable : public ::testing::Test {
protected:
    // Freeing every buffer after each test empties the table again, so the next test's first
    // CreateBuffer gets index 0.
    void TearDown() override { FreeAllBuffers(); }
};

TEST_F(BufferTable, IndicesStartAtZeroAndTheTableGrowsBy32ThenDoubles)
{
    std::vector<int> made;
    // Thirty-three buffers are one more than the first table of 32 slots holds, so the 33rd forces
    // the table to grow.
    for (int i = 0; i < 33; ++i) made.push_back(CreateBuffer(4, eBuffer_Format_Fixed, 1));
    EXPECT_EQ(made.front(), 0);
    EXPECT_EQ(made.back(), 32);
    // The count is the table's capacity, not the buffers in use: 32 doubled to 64 once the 33rd
    // buffer arrives.
    EXPECT_EQ(BufferManager_GetBufferCount(), 64);
    FreeIBuffer(5);
    EXPECT_EQ(GetIBuffer(5), nullptr);
    // Slot 5 was just freed, so it is reused before any slot from 33 upwards.
    EXPECT_EQ(CreateBuffer(4, eBuffer_Format_Grow, 1), 5) << "the lowest free slot first";
    EXPECT_EQ(GetIBuffer(-1), nullptr);
    EXPECT_EQ(GetIBuffer(64), nullptr);
    // A format value outside the enumeration makes creation fail with -1 instead of giving a
    // buffer.
    EXPECT_EQ(CreateBuffer(4, static_cast<eBuffer_Format>(9), 1), -1);
    // A Fast format creates a Buffer_Fast object, which the dynamic_cast checks.
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(GetIBuffer(CreateBuffer(4, eBuffer_Format_Fast, 1))), nullptr);
}

TEST_F(BufferTable, TextWritesWithoutTerminatorAndBadIndicesRaise)
{
    const int b = CreateBuffer(0, eBuffer_Format_Grow, 1);
    EXPECT_EQ(VXQSL_BUFFER_Write(b, eBuffer_Text, VXRValue("abc")), 0);
    EXPECT_EQ(VXQSL_BUFFER_Write(b, eBuffer_Text, VXRValue("de")), 0);
    IBuffer* buffer = GetIBuffer(b);
    // The index is 5 because each text write adds only its characters, 3 then 2, with no
    // terminating zero between or after them.
    EXPECT_EQ(buffer->m_BufferIndex, 5);
    EXPECT_EQ(std::memcmp(buffer->m_Data, "abcde", 5), 0);

    const int fixed = CreateBuffer(4, eBuffer_Format_Fixed, 1);
    // "too long" is 8 bytes and cannot fit a fixed 4-byte buffer, so the write returns -2 instead
    // of raising.
    EXPECT_EQ(VXQSL_BUFFER_Write(fixed, eBuffer_Text, VXRValue("too long")), -2);
    // An index with no buffer raises a script error naming the index.
    EXPECT_EQ(testsupport::ErrorOf([] { VXQSL_BUFFER_Write(40, eBuffer_U8, VXRValue(1.0)); }), "Illegal Buffer Index 40");
}

TEST_F(BufferTable, RawReadsClipAtTheEndOrWrap)
{
    const int b = CreateBuffer(6, eBuffer_Format_Fixed, 1);
    IBuffer* fixed = GetIBuffer(b);
    std::memcpy(fixed->m_Data, "abcdef", 6);
    char out[16] = {};
    fixed->Seek(eBuffer_Start, 4);
    // From offset 4 of 6 bytes only 2 one-byte items remain, so the read returns 2 instead of the
    // 10 asked for.
    EXPECT_EQ(fixed->Read(out, 1, 10), 2);
    EXPECT_STREQ(out, "ef");
    EXPECT_EQ(fixed->Read(out, 1, 10), 0) << "at the end";

    const int w = CreateBuffer(4, eBuffer_Format_Wrap, 1);
    IBuffer* wrap = GetIBuffer(w);
    std::memcpy(wrap->m_Data, "wxyz", 4);
    wrap->Seek(eBuffer_Start, 3);
    char round[7] = {};
    // A wrap buffer keeps reading from the start: 3 items of 2 bytes from offset 3 give the 6
    // bytes z, w, x, y, z, w.
    EXPECT_EQ(wrap->Read(round, 2, 3), 6);
    EXPECT_STREQ(round, "zwxyzw");
    // The index ends at (3 + 6) mod 4 = 1.
    EXPECT_EQ(wrap->m_BufferIndex, 1);
}

}  // namespace
