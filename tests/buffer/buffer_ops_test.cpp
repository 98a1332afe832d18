// Typed, raw and block operations of binary buffers at their edges, and the 16-bit float form
// checked against Python's struct module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"

namespace {

// Fast format gets a Buffer_Fast and every other format a Buffer_Standard. The fill makes bytes an
// operation did not touch visible, and size 0 skips it.
std::unique_ptr<IBuffer> Make(int size, eBuffer_Format format, int alignment, uint8_t fill = 0)
{
    std::unique_ptr<IBuffer> b = format == eBuffer_Format_Fast
                                     ? std::unique_ptr<IBuffer>(new Buffer_Fast(size, format, alignment))
                                     : std::unique_ptr<IBuffer>(new Buffer_Standard(size, format, alignment));
    if (size > 0) std::memset(b->m_Data, fill, static_cast<size_t>(size));
    return b;
}

std::vector<uint8_t> Bytes(const IBuffer& b) { return {b.m_Data, b.m_Data + b.m_Size}; }

// Wraps d in a real RValue and writes it as the given type, returning Write's result code.
int WriteReal(IBuffer& b, eBuffer_Type type, double d)
{
    RValue v = RealRValue(d);
    return b.Write(type, &v);
}

// One row: a buffer of this size, format and alignment, filled with 0xAA, is passed to act. The
// row then checks the result, m_BufferIndex, m_UsedSize, m_Size and each listed byte.
struct Case {
    const char* name;
    int size;
    eBuffer_Format format;
    int alignment;
    // Runs on a buffer pre-filled with 0xAA; returns the last operation's result.
    std::function<int(IBuffer&)> act;
    int result;
    int position;
    int usedSize;
    int newSize;
    std::vector<std::pair<int, int>> bytes;  // (offset, expected byte)
};

TEST(BufferOps, EdgeCasesOfPositionSizeAndEnds)
{
    // Shared by the read rows; each row sets it undefined first and frees it after.
    RValue hold;
    // Worked rows: with alignment 4, a write at position 1 starts at 4, leaves bytes 1–3 at 0xAA,
    // stores 04..01 in bytes 4–7 and ends at 8. A grow buffer of 10 needs 17 bytes for 8 bytes
    // written at 9, and reaches 20. A wrap buffer of 10 puts 4 bytes at 8 into bytes 8, 9, 0 and 1
    // and ends at 2. The read row packs Read's code and hold's value into one number.
    const Case cases[] = {
        {"aligned write skips bytes and keeps them", 16, eBuffer_Format_Fixed, 4,
         [](IBuffer& b) { b.m_BufferIndex = 1; return WriteReal(b, eBuffer_S32, 0x01020304); }, 0, 8, 8, 16,
         {{1, 0xAA}, {3, 0xAA}, {4, 0x04}, {7, 0x01}}},
        {"empty grow buffer grows to 4", 0, eBuffer_Format_Grow, 1, [](IBuffer& b) { return WriteReal(b, eBuffer_U8, 7); },
         0, 1, 1, 4, {{0, 7}}},
        {"grow doubles until the item fits", 10, eBuffer_Format_Grow, 1,
         [](IBuffer& b) { b.m_BufferIndex = 9; return WriteReal(b, eBuffer_F64, 1.0); }, 0, 17, 17, 20, {{9, 0}, {16, 0x3F}}},
        {"fixed refuses what does not fit", 6, eBuffer_Format_Fixed, 1, [](IBuffer& b) { return WriteReal(b, eBuffer_U64, 5); },
         -2, 0, 0, 6, {{0, 0xAA}, {5, 0xAA}}},
        {"raw write clips at the end", 6, eBuffer_Format_Fixed, 1,
         [](IBuffer& b) { const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}; return b.Write(src, 1, 8); }, 6, 6, 6, 6,
         {{5, 6}}},
        {"raw write grows exactly", 4, eBuffer_Format_Grow, 1,
         [](IBuffer& b) { const uint8_t src[6] = {1, 2, 3, 4, 5, 6}; b.m_BufferIndex = 2; return b.Write(src, 2, 3); }, 6,
         8, 8, 8, {{7, 6}}},
        {"wrap write runs round the end", 10, eBuffer_Format_Wrap, 4,
         [](IBuffer& b) { b.m_BufferIndex = 8; return WriteReal(b, eBuffer_U32, 0x04030201); }, 0, 2, 10, 10,
         {{8, 1}, {9, 2}, {0, 3}, {1, 4}}},
        {"read at the end fails with -3", 4, eBuffer_Format_Fixed, 1,
         [&hold](IBuffer& b) { b.m_BufferIndex = 4; const int r = b.Read(eBuffer_U8, &hold); return r * 10 + int(hold.val); },
         -13, 4, 0, 4, {}},
        {"unterminated string runs to the end", 4, eBuffer_Format_Fixed, 1,
         [&hold](IBuffer& b) { b.m_BufferIndex = 1; return b.Read(eBuffer_String, &hold); }, 0, 5, 0, 4, {}},
        {"seek from the end counts back", 10, eBuffer_Format_Fixed, 1, [](IBuffer& b) { return b.Seek(eBuffer_End, 3); }, 7,
         7, 0, 10, {}},
        {"relative seek stops at zero", 10, eBuffer_Format_Fixed, 1,
         [](IBuffer& b) { b.m_BufferIndex = 2; return b.Seek(eBuffer_Relative, -5); }, 0, 0, 0, 10, {}},
        {"relative seek has no upper cap in 32 bits", 10, eBuffer_Format_Grow, 1,
         [](IBuffer& b) { b.m_BufferIndex = INT32_MAX - 1; return b.Seek(eBuffer_Relative, INT32_MAX); }, INT32_MAX,
         INT32_MAX, 0, 10, {}},
        {"shrinking below the position resets it", 10, eBuffer_Format_Fixed, 1,
         [](IBuffer& b) { b.m_BufferIndex = 8; b.m_UsedSize = 9; b.Resize(5); return b.m_WrapOffset; }, 0, 0, 5, 5,
         {{4, 0xAA}}},
        {"fill aligns each element and zeroes the gaps", 16, eBuffer_Format_Fixed, 8,
         [](IBuffer& b) { RValue v = RealRValue(0x11223344); b.Fill(0, -1, eBuffer_U32, &v, -1, true); return 0; }, 0, 0, 16,
         16, {{0, 0x44}, {4, 0}, {7, 0}, {8, 0x44}, {11, 0x11}, {12, 0}, {15, 0}}},
        {"fill with a stride leaves the gaps", 8, eBuffer_Format_Wrap, 1,
         [](IBuffer& b) { RValue v = RealRValue(9); b.Fill(6, 8, eBuffer_U8, &v, 3, false); return 0; }, 0, 0, 8, 8,
         {{6, 9}, {7, 0xAA}, {1, 9}, {4, 9}, {5, 0xAA}}},
        {"poke that does not fit does nothing", 4, eBuffer_Format_Fixed, 1,
         [](IBuffer& b) { RValue v = RealRValue(1); b.Poke(1, eBuffer_U32, &v); return 0; }, 0, 0, 0, 4, {{1, 0xAA}}},
        {"poke wraps round a wrap buffer", 4, eBuffer_Format_Wrap, 1,
         [](IBuffer& b) { RValue v = RealRValue(0x0201); b.Poke(7, eBuffer_U16, &v); return 0; }, 0, 0, 4, 4,
         {{3, 1}, {0, 2}}},
        {"fast buffer takes bytes only", 4, eBuffer_Format_Fast, 1, [](IBuffer& b) { return WriteReal(b, eBuffer_S16, 1); },
         -4, 0, 0, 4, {}},
        {"write array doubles a grow buffer", 3, eBuffer_Format_Grow, 1,
         [](IBuffer& b) { const uint8_t s[4] = {1, 2, 3, 4}; b.m_BufferIndex = 1; return b.WriteArray(eBuffer_U8, s, 4); }, 0,
         5, 5, 6, {{4, 4}, {5, 0}}},
        {"write array refuses a fixed overflow", 3, eBuffer_Format_Fixed, 1,
         [](IBuffer& b) { const uint8_t s[4] = {1, 2, 3, 4}; return b.WriteArray(eBuffer_U8, s, 4); }, -2, 0, 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUndefined(&hold);
        auto b = Make(c.size, c.format, c.alignment, 0xAA);
        EXPECT_EQ(c.act(*b), c.result);
        EXPECT_EQ(b->m_BufferIndex, c.position);
        EXPECT_EQ(b->m_UsedSize, c.usedSize);
        EXPECT_EQ(b->m_Size, c.newSize);
        for (auto [at, byte] : c.bytes) EXPECT_EQ(b->m_Data[at], byte) << "byte " << at;
        FREE_RValue(&hold);
    }
}

TEST(BufferOps, WrapOffsetKeepsAlignmentAlongTheStream)
{
    // Four bytes written at 8 of this 10-byte wrap buffer run round the end, leaving the position
    // at 2 and the wrap offset at 2.
    auto b = Make(10, eBuffer_Format_Wrap, 4);
    b->m_BufferIndex = 8;
    ASSERT_EQ(WriteReal(*b, eBuffer_U32, 1), 0);
    EXPECT_EQ(b->m_WrapOffset, 2);
    ASSERT_EQ(WriteReal(*b, eBuffer_U8, 5), 0);
    EXPECT_EQ(b->m_Data[2], 5);  // 2 + wrap offset 2 is a multiple of 4
}

// U32 takes bytes 0–3 and Bool takes byte 4, so byte 5 set by hand is read as the second Bool.
// U32's maximum comes back as a 64-bit integer; Bool writes 0.7 as 1 but reads the raw 7
// unchanged.
TEST(BufferOps, ValuesReadBackAsTheirKinds)
{
    auto b = Make(16, eBuffer_Format_Fixed, 1);
    ASSERT_EQ(WriteReal(*b, eBuffer_U32, 4294967295.0), 0);
    ASSERT_EQ(WriteReal(*b, eBuffer_Bool, 0.7), 0);
    b->m_Data[5] = 7;
    b->m_BufferIndex = 0;
    RValue v;
    SetUndefined(&v);
    b->Read(eBuffer_U32, &v);
    EXPECT_EQ(KIND_RValue(&v), VALUE_INT64);
    EXPECT_EQ(v.v64, 4294967295LL);
    b->Read(eBuffer_Bool, &v);
    EXPECT_EQ(v.v32, 1);
    b->Read(eBuffer_Bool, &v);
    EXPECT_EQ(KIND_RValue(&v), VALUE_INT32);
    EXPECT_EQ(v.v32, 7);

    // Peek past the end leaves the value; a fast buffer reads reals.
    v = RealRValue(42);
    // A U16 at 15 would need byte 16 of a 16-byte buffer, so v keeps 42.
    b->Peek(15, eBuffer_U16, &v);
    EXPECT_EQ(v.val, 42);
    auto fast = Make(2, eBuffer_Format_Fast, 1, 200);
    fast->Read(eBuffer_U8, &v);
    EXPECT_EQ(KIND_RValue(&v), VALUE_REAL);
    EXPECT_EQ(v.val, 200);
}

TEST(BufferOps, AlignmentRoundsToAPowerOfTwo)
{
    // Rounds up to a power of two: 3 gives 4, 600 gives 1024, non-positive values give 1, and 5000
    // is held at 1024.
    const std::pair<int, int> cases[] = {{3, 4}, {600, 1024}, {512, 512}, {0, 1}, {-7, 1}, {5000, 1024}};
    for (auto [in, out] : cases) EXPECT_EQ(IBuffer::GetPOW2Alignment(in), out) << in;
}

TEST(BufferOps, CopiesClipGrowOrWrap)
{
    const uint8_t src[50] = {};
    std::vector<uint8_t> file(50);
    for (int i = 0; i < 50; ++i) file[i] = static_cast<uint8_t>(i + 1);
    auto fixed = Make(20, eBuffer_Format_Fixed, 1);
    // 50 bytes aimed at offset 5: the fixed buffer takes 15 of them, so byte 19 gets file[14] =
    // 15. The grow buffer becomes 5 + 50 = 55. In the wrap buffer, file[49] = 50 lands at (5 + 49)
    // % 20 = 14.
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(fixed.get(), file.data(), 50, 0, -1, 5, true, false, false), 20);
    EXPECT_EQ(fixed->m_Data[19], 15);
    auto grow = Make(20, eBuffer_Format_Grow, 1);
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(grow.get(), file.data(), 50, 0, -1, 5, true, false, false), 55);
    EXPECT_EQ(grow->m_Size, 55);
    auto wrap = Make(20, eBuffer_Format_Wrap, 1);
    IBuffer::CopyMemoryToBuffer(wrap.get(), file.data(), 50, 0, -1, 5, false, true, false);
    EXPECT_EQ(wrap->m_Data[14], 50);
    EXPECT_EQ(wrap->m_UsedSize, 20);
    EXPECT_EQ(IBuffer::CopyMemoryToBuffer(fixed.get(), src, 0, 0, -1, 0, false, false, false), -1);

    // A wrap source runs round its end into the destination.
    auto ring = Make(4, eBuffer_Format_Wrap, 1);
    for (int i = 0; i < 4; ++i) ring->m_Data[i] = static_cast<uint8_t>(10 + i);
    ring->m_UsedSize = 4;
    auto dst = Make(6, eBuffer_Format_Fixed, 1);
    // Six bytes from offset 3 of a 4-byte ring come out as 13, then 10, 11, 12, 13 and 10 after
    // running round its end.
    ring->Copy(3, 6, dst.get(), 0);
    EXPECT_EQ(Bytes(*dst), (std::vector<uint8_t>{13, 10, 11, 12, 13, 10}));
}

// Every binary16 pattern decodes as Python decodes it, and numbers of the normal range encode as
// Python rounds them (ties, where the two roundings part, are left out).
TEST(BufferOps, HalfFloatsAgreeWithPythonStruct)
{
    std::ostringstream decoded;
    // Prints the 32-bit float pattern of each of the 65536 halves, one line each in order, so the
    // Python line number is the half.
    for (uint32_t h = 0; h < 0x10000; ++h) decoded << half_to_float(static_cast<uint16_t>(h)) << "\n";
    const std::string program = R"(
import struct, sys, math
bad = 0
for h, line in enumerate(sys.stdin):
    ours = struct.unpack('<f', struct.pack('<I', int(line)))[0]
    theirs = struct.unpack('<e', struct.pack('<H', h))[0]
    if math.isnan(theirs):
        bad += not math.isnan(ours)
    elif ours != theirs or math.copysign(1, ours) != math.copysign(1, theirs):
        bad += 1
print(bad)
)";
    EXPECT_EQ(testsupport::Python(program, decoded.str()), "0\n");

    std::ostringstream encoded;
    uint32_t seed = 12345;
    int count = 0;
    while (count < 3000) {
        seed = seed * 1664525u + 1013904223u;
        // The mantissa comes from 23 random bits and the exponent runs from −14 to 15 with a
        // random sign, so magnitudes lie from 2^-14 to below 2^16.
        const float f = std::ldexp(1.0f + float(seed >> 9) / float(1 << 23), int(seed % 30) - 14) * ((seed & 1) ? -1 : 1);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Of the 13 mantissa bits a half drops, exactly 0x1000 is a tie between two halves. Such
        // values are skipped, as are magnitudes above 65504.
        if ((bits & 0x1FFF) == 0x1000 || std::fabs(f) > 65504.0f) continue;  // ties and overflow
        encoded << bits << " " << half_from_float(bits) << "\n";
        ++count;
    }
    const std::string check = R"(
import struct, sys
bad = 0
for line in sys.stdin:
    bits, ours = map(int, line.split())
    f = struct.unpack('<f', struct.pack('<I', bits))[0]
    bad += struct.unpack('<H', struct.pack('<e', f))[0] != ours
print(bad)
)";
    EXPECT_EQ(testsupport::Python(check, encoded.str()), "0\n");

    // 65520 rounds up to infinity, 0x7C00, and 1e-30 underflows to +0. NaN gives 0x7E00.
    const std::pair<float, uint16_t> fixed[] = {{1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},
                                                {70000.0f, 0x7C00}, {-0.0f, 0x8000}, {1e-30f, 0x0000},
                                                {std::nanf(""), 0x7E00}};
    for (auto [f, h] : fixed) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(half_from_float(bits), h) << f;
    }
}

}  // namespace
