// Path-text routines, directory creation, the game path of a game change, powers of two and the
// buffer file header.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include "buffer/buffer.h"
#include "buffer/file_support.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "support/temp_dirs.h"

namespace {

// Take copies a MemoryManager string and frees it. A null return becomes "<null>", so it shows in
// the failure message instead of crashing the comparison.
std::string Take(char* text)
{
    std::string s = text != nullptr ? text : "<null>";
    MemoryManager::Free(text);
    return s;
}

TEST(FileSupport, PathTextsSplitAtEitherSeparator)
{
    // Either '/' or '\\' counts as a separator and the last one splits the path; true keeps that
    // separator on the path and false drops it.
    EXPECT_EQ(Take(ExtractFilePath("a/b\\c.txt", true)), "a/b\\");
    EXPECT_EQ(Take(ExtractFilePath("a/b\\c.txt", false)), "a/b");
    // A bare name has no path part, so an empty string comes back, not null.
    EXPECT_EQ(Take(ExtractFilePath("c.txt", true)), "");
    EXPECT_EQ(Take(ExtractFileName("a/b\\c.txt")), "c.txt");
    // The extension starts at the last '.', even when a separator follows it.
    EXPECT_EQ(Take(ExtractFileExt("a.b/c")), ".b/c");
    EXPECT_EQ(Take(ExtractFileDrive("x:/y")), "x:/y");
    // Zero stays 0, exact powers are returned unchanged, 5 rounds up to 8, and anything above 2^31
    // gives 0 because no higher 32-bit power exists.
    const std::pair<uint32_t, uint32_t> powers[] = {{0, 0}, {1, 1}, {5, 8}, {64, 64}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (auto [n, p] : powers) EXPECT_EQ(NextPowerOfTwo(n), p) << n;
}

TEST(FileSupport, DirectoriesAreMadeWithTheirParents)
{
    testsupport::TempDir dir;
    std::string path = dir.Path() + "/one/two/three/";
    // ForceDirectories takes a writable string because it cuts the trailing separator in the
    // caller's text.
    EXPECT_TRUE(ForceDirectories(path.data()));
    EXPECT_EQ(path.c_str(), dir.Path() + "/one/two/three");  // the trailing separator was cut in place
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/one/two/three"));
    char empty[] = "";
    // An empty path creates nothing and returns false.
    EXPECT_FALSE(ForceDirectories(empty));
    // DestroyDir removes the whole tree, including its subdirectories.
    DestroyDir((dir.Path() + "/one").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/one"));
}

TEST(FileSupport, AGameChangeNamesGameIosBesideTheBundle)
{
    testsupport::SandboxedSaveArea area;
    const std::string prefix = sysGetFilePrePend();
    // The game path is the prefix, the game name, then "/game.ios".
    EXPECT_EQ(Take(File_ExecuteGamePath("other")), prefix + "other/game.ios");
    // "x/.." goes with its ".."; a ".." inside a name is left alone.
    EXPECT_EQ(Take(File_ExecuteGamePath("x/../games/a..b")), prefix + "games/a..b/game.ios");
}

TEST(FileSupport, BufferFileHeadersAreReadFromFilesAndBase64)
{
    testsupport::SandboxedSaveArea area;
    // The header is "BUFF", four bytes holding 1, and 12 further bytes, each 7; the file whose
    // four bytes hold 2 is rejected.
    const std::string header = std::string("BUFF\x01\x00\x00\x00", 8) + std::string(12, '\x07');
    testsupport::WriteText(area.SaveArea() + "/h.bin", header + "rest");
    testsupport::WriteText(area.SaveArea() + "/v2.bin", std::string("BUFF\x02\x00\x00\x00", 8) + std::string(12, '\0'));
    BufferFileHeader h{};
    EXPECT_TRUE(GetBufferFileHeader("h.bin", h));
    // rest[11] is the last of the 12 trailing bytes, so this shows that the whole header was
    // copied.
    EXPECT_EQ(h.rest[11], 7);
    EXPECT_FALSE(GetBufferFileHeader("v2.bin", h));
    EXPECT_FALSE(GetBufferFileHeader("missing.bin", h));
    // A URL is not opened; the call returns false, like a missing file.
    EXPECT_FALSE(GetBufferFileHeader("https://host/h.bin", h));
    const std::string b64 = testsupport::Python("import base64,sys; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())", header);
    EXPECT_TRUE(GetBufferFileHeaderFromBase64(b64.c_str(), h));
    EXPECT_FALSE(GetBufferFileHeaderFromBase64("QlVGRg==", h));
}

}  // namespace
