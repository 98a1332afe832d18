// Buffer bytes to and from files, base64, digests and zlib, each checked against an outside tool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/load_save.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"

namespace {

using testsupport::Python;
using testsupport::ReadText;
using testsupport::RunCommand;
using testsupport::WriteText;

class BufferTransfer : public ::testing::Test {
protected:
    // Relative names resolve against this sandbox: Save writes under SaveArea() and the Load case
    // reads a file placed in Bundle().
    testsupport::SandboxedSaveArea area;
    RValue result{};
    // The result starts undefined and is freed in TearDown; each digest call writes its value into
    // the same RValue.
    void SetUp() override { SetUndefined(&result); }
    void TearDown() override { FREE_RValue(&result); }
    // Text gives an empty string when the result holds no string, so a non-string result fails the
    // comparison instead of building a std::string from null.
    std::string Text() { return StringText(&result) != nullptr ? StringText(&result) : ""; }
    // Filled sizes the buffer to the bytes exactly and marks them all as used, because Save and
    // digests with size -1 work from the used range.
    static std::unique_ptr<IBuffer> Filled(const std::string& bytes, eBuffer_Format format = eBuffer_Format_Fixed)
    {
        auto b = std::make_unique<Buffer_Standard>(static_cast<int>(bytes.size()), format, 1);
        std::memcpy(b->m_Data, bytes.data(), bytes.size());
        b->m_UsedSize = static_cast<int>(bytes.size());
        return b;
    }
};

TEST_F(BufferTransfer, SaveWritesTheUsedRangeAndLoadFillsByFormat)
{
    Buffer_Standard b(100, eBuffer_Format_Fixed, 1);
    for (int i = 0; i < 10; ++i) b.m_Data[i] = static_cast<uint8_t>('a' + i);
    b.m_UsedSize = 10;
    // With offset 0 and size -1, Save writes only the 10 used bytes out of 100 and also creates
    // the "out" directory.
    ASSERT_TRUE(b.Save("out/all.bin", 0, -1));
    EXPECT_EQ(ReadText(area.SaveArea() + "/out/all.bin"), "abcdefghij");
    // An offset of 20 lies past the 10 used bytes; it is clamped so that only the last byte, "j",
    // is written.
    ASSERT_TRUE(b.Save("last.bin", 20, -1));
    EXPECT_EQ(ReadText(area.SaveArea() + "/last.bin"), "j");

    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += static_cast<char>(i + 1);
    WriteText(area.Bundle() + "/fifty.bin", fifty);
    Buffer_Standard grow(20, eBuffer_Format_Grow, 1);
    // Loading 50 bytes at offset 5 needs 55, so the grow buffer enlarges from 20 to 55 and its
    // used size becomes 55, while the index stays 0.
    ASSERT_TRUE(grow.Load("fifty.bin", 0, -1, 5));
    EXPECT_EQ(grow.m_Size, 55);
    EXPECT_EQ(grow.m_BufferIndex, 0);
    EXPECT_EQ(grow.m_UsedSize, 55);
    // Load returns false for a URL and for a missing file.
    EXPECT_FALSE(grow.Load("https://example.invalid/x", 0, -1, 0));
    EXPECT_FALSE(grow.Load("missing.bin", 0, -1, 0));
}

TEST_F(BufferTransfer, DigestsOfFilesMatchCoreutils)
{
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"empty", ""}, {"abc", "abc"}, {"55 bytes", std::string(55, 'x')}, {"56 bytes", std::string(56, 'y')},
        {"binary", std::string("\0\xff\x80\x01", 4) + std::string(1000, '\x7f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = area.Root() + "/digest.bin";
        WriteText(path, c.bytes);
        // A buffer of zero bytes is not built here: the empty case gets one zero byte and asks for
        // 0 bytes, which must digest the same as an empty file.
        auto b = Filled(c.bytes.empty() ? std::string(1, '\0') : c.bytes);
        if (c.bytes.empty()) {
            b->MD5(&result, 0, 0);
        } else {
            b->MD5(&result, 0, -1);
        }
        // md5sum prints the hex digest followed by the path, so only its first 32 characters are
        // compared; the 55- and 56-byte cases sit on either side of the size at which MD5 and
        // SHA-1 padding needs a second 64-byte block.
        EXPECT_EQ(Text(), RunCommand("md5sum '" + path + "'").substr(0, 32));
        if (c.bytes.empty()) {
            b->SHA1(&result, 0, 0);
        } else {
            b->SHA1(&result, 0, -1);
        }
        EXPECT_EQ(Text(), RunCommand("sha1sum '" + path + "'").substr(0, 40));
    }
}

TEST_F(BufferTransfer, DigestsCoverTheWholeBufferAndWrapRound)
{
    auto ring = Filled(std::string("\x00\x01\x02\x03", 4), eBuffer_Format_Wrap);
    // From offset 2 of the 4-byte ring, 10 bytes are read round the end: 2, 3, 0, 1, 2, 3, 0, 1,
    // 2, 3, as in the Python reference.
    ring->MD5(&result, 2, 10);
    const std::string expected = Python(
        "import hashlib; print(hashlib.md5(bytes([2,3,0,1,2,3,0,1,2,3])).hexdigest())", "");
    // Python's print adds a newline, so one is appended before comparing.
    EXPECT_EQ(Text() + "\n", expected);

    Buffer_Standard zeros(3, eBuffer_Format_Fixed, 1);  // used size 0: digests ignore it
    zeros.MD5(&result, 0, -1);
    EXPECT_EQ(Text(), "693e9af84d3dfcc71e640e005bdc5e2e");

    auto abc = Filled("abc");
    abc->CRC32(&result, 0, -1);
    EXPECT_EQ(result.val, double(~0x352441C2u));  // the common CRC-32 of "abc", inverted
    abc->CRC32(&result, 0, 0);
    // Zero bytes give ~0 = 4294967295, because the common CRC-32 of no bytes is 0 and this result
    // is inverted.
    EXPECT_EQ(result.val, 4294967295.0);
}

TEST_F(BufferTransfer, Base64MatchesCoreutilsBothWays)
{
    const std::string samples[] = {"a", "ab", "abc", "abcd", std::string("\0\xfe\xff\x10 text", 9)};
    for (const std::string& s : samples) {
        const std::string path = area.Root() + "/b64.bin";
        WriteText(path, s);
        // -w0 stops base64 from wrapping lines, so its output is one unbroken text to compare with
        // Base64encode.
        const std::string theirs = RunCommand("base64 -w0 '" + path + "'");
        auto b = Filled(s);
        b->Base64encode(&result, 0, -1);
        EXPECT_EQ(Text(), theirs);

        Buffer_Standard back(0, eBuffer_Format_Grow, 1);
        // Decoding into an empty grow buffer must leave m_Size equal to the decoded length, since
        // the comparison uses m_Size bytes.
        ASSERT_TRUE(back.Base64decode(theirs.c_str(), 0, -1));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.m_Data), back.m_Size), s);
    }
    Buffer_Standard none(0, eBuffer_Format_Grow, 1);
    // Empty base64 text decodes to nothing, and Base64decode reports that as false.
    EXPECT_FALSE(none.Base64decode("", 0, -1));
}

TEST_F(BufferTransfer, CompressedBlocksInflateWithPythonZlibAndBack)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
    auto b = Filled(text);
    unsigned int length = 0;
    // Compress returns memory from MemoryManager and reports its byte count through the reference;
    // the caller frees it.
    uint8_t* packed = b->Compress(0, -1, length);
    ASSERT_NE(packed, nullptr);
    const std::string path = area.Root() + "/packed.z";
    WriteText(path, std::string(reinterpret_cast<char*>(packed), length));
    // The packed block is freed only after it has been written out for Python to inflate.
    MemoryManager::Free(packed);
    EXPECT_EQ(RunCommand("python3 -c \"import zlib,sys; sys.stdout.write(zlib.decompress(open('" + path +
                         "','rb').read()).decode())\""),
              text);

    // Python's stream of 50,000 bytes from a small input inflates by growing the output.
    const std::string big = RunCommand("python3 -c \"import zlib,sys; sys.stdout.buffer.write(zlib.compress(b'q'*50000))\"");
    auto in = Filled(big);
    uint8_t* out = in->Decompress(length);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), std::string(50000, 'q'));
    MemoryManager::Free(out);

    auto junk = Filled("not a zlib stream");
    // Bytes that are not a zlib stream give null.
    EXPECT_EQ(junk->Decompress(length), nullptr);
    auto cut = Filled(big.substr(0, big.size() - 3));
    // Cutting the last 3 bytes removes part of the stream's trailing Adler-32 checksum, so
    // inflation fails, returns null and sets the length to 0.
    EXPECT_EQ(cut->Decompress(length), nullptr);
    EXPECT_EQ(length, 0u);
}

}  // namespace
