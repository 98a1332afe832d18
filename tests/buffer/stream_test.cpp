// The memory stream's byte layout, its reads at the end, its hex text form and its zlib
// sub-streams (checked against Python's zlib).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "buffer/stream.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"

namespace {

std::string Hex(CStream& s)
{
    // ConvertToString allocates its text through MemoryManager. A null result is treated as empty
    // text.
    char* text = nullptr;
    s.ConvertToString(&text);
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

TEST(Stream, ItemsAreLittleEndianAndGrowByDoubling)
{
    // The stream starts with no capacity. After one integer the size is 4. The 10 bytes needed
    // next grow it by doubling, 4 to 8 to 16.
    CStream s(0);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4u);
    // A string is written as a 4-byte length (2) followed by its bytes "ab", with no NUL; hence
    // the hex 02000000 then 6162.
    s.WriteString("ab");
    EXPECT_EQ(s.GetPosition(), 10u);
    EXPECT_EQ(s.GetSize(), 16u);
    EXPECT_EQ(Hex(s), "01000000020000006162");

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 1);
    char* text = s.ReadString();
    EXPECT_STREQ(text, "ab");
    MemoryManager::Free(text);
    // Six zero bytes remain: a length of 0 gives no text; two bytes are no integer.
    EXPECT_EQ(s.ReadString(), nullptr);
    // Position 10 plus the 4-byte zero length gives 14. With only 2 bytes left, the integer read
    // returns 0 and does not move.
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), 14u);
    s.SetPosition(14);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), 14u);
    // Here the position jumps to the end, 16, unlike the integer read, which stays at 14.
    text = s.ReadString();  // fewer than 4 bytes left: consumed, empty text
    EXPECT_STREQ(text, "");
    MemoryManager::Free(text);
    EXPECT_EQ(s.GetPosition(), 16u);
}

TEST(Stream, HexTextReadsLeadingPairsOnly)
{
    CStream s;
    // The pairs "0a" and "FF" are read in either case of hex digit. Conversion stops at 'z', so
    // "1" is ignored.
    s.ConvertFromString("0aFFz1");
    EXPECT_EQ(s.GetSize(), 2u);
    EXPECT_EQ(s.GetPosition(), 0u);
    EXPECT_EQ(s.GetMemory()[0], 0x0A);
    EXPECT_EQ(s.GetMemory()[1], 0xFF);
    // Empty text leaves the earlier contents and size in place.
    s.ConvertFromString("");
    EXPECT_EQ(s.GetSize(), 2u);
}

TEST(Stream, CompressedSubStreamsRoundTripAndInflateInPython)
{
    CStream source;
    // This writes 5000 four-byte integers, 20000 bytes in all.
    for (int i = 0; i < 5000; ++i) source.WriteInteger(i % 17);
    CStream s;
    s.WriteCompressedStream(&source);
    EXPECT_EQ(source.GetPosition(), 20000u);  // kept
    s.SetPosition(0);
    // The sub-stream is a 4-byte length followed by that many bytes of zlib data, which Python
    // inflates on its own.
    const int32_t length = s.ReadInteger();
    const std::string packed(reinterpret_cast<char*>(s.GetMemory()) + 4, static_cast<size_t>(length));
    const std::string inflated = testsupport::Python(
        "import sys, zlib; sys.stdout.write(str(len(zlib.decompress(sys.stdin.buffer.read()))))", packed);
    // The inflated length equals the source's whole size, not only the 20000 written bytes.
    EXPECT_EQ(inflated, std::to_string(source.GetSize()));

    s.SetPosition(0);
    CStream* back = s.ReadCompressedStream();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), source.GetSize());  // trailing zero bytes included
    EXPECT_EQ(std::memcmp(back->GetMemory(), source.GetMemory(), source.GetSize()), 0);
    back->Free();

    CStream junk;
    // A length of 4 is followed by four bytes that are not valid zlib data, so the read below
    // returns null.
    junk.WriteInteger(4);
    junk.WriteInteger(0x12345678);
    junk.SetPosition(0);
    EXPECT_EQ(junk.ReadCompressedStream(), nullptr);
}

TEST(Stream, SubStreamOfLengthZeroCopiesTheWholeParent)
{
    CStream s;
    // A length word of 0 makes ReadStream copy all 8 parent bytes, the length word included. The
    // copy starts at position 0 and the parent moves to its end.
    s.WriteInteger(0);
    s.WriteInteger(7);
    s.SetPosition(0);
    CStream* whole = s.ReadStream();
    EXPECT_EQ(whole->GetSize(), 8u);
    EXPECT_EQ(whole->GetPosition(), 0u);
    EXPECT_EQ(s.GetPosition(), 8u);
    whole->Free();
}

}  // namespace
