// The save-area file layer: where names land, what is refused, and the in-memory file handle.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include "buffer/buffer.h"
#include "buffer/load_save.h"
#include "buffer/whitelist.h"
#include "platform/memory_lock.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"

namespace {

// Each test gets a fresh sandboxed save area through the area member. The two helpers turn the
// mapping calls' char-buffer output into strings, so a refused name compares as an empty string.
class LoadSaveTest : public ::testing::Test {
protected:
    testsupport::SandboxedSaveArea area;
    std::string SavePath(const std::string& name)
    {
        char out[LoadSave::kPathSize];
        // The whole kPathSize buffer is offered. A name that maps to nothing leaves it empty,
        // which is how each refused case below reads back as "".
        LoadSave::_GetSaveFileName(out, LoadSave::kPathSize, name.c_str());
        return out;
    }
    std::string BundlePath(const std::string& name)
    {
        char out[LoadSave::kPathSize];
        // The bundle mapping is not the save mapping: it lowercases the name and turns spaces into
        // underscores, as the expectation near the end of the next test shows.
        LoadSave::_GetBundleFileName(out, LoadSave::kPathSize, name.c_str());
        return out;
    }
};

// Backslashes become slashes, and "." and empty segments drop out. A ".." that stays inside
// collapses. A path already under the bundle or the save area is re-rooted into the save area.
// Anything that climbs out, is absolute elsewhere or is too long maps to nothing.
TEST_F(LoadSaveTest, NamesMapIntoTheSaveAreaOrAreRefused)
{
    const std::string save = area.SaveArea();
    struct Case {
        std::string name;
        std::string mapped;  // empty: refused
    } const cases[] = {
        {"Saves/My File.TXT", save + "/Saves/My File.TXT"},
        {"./a//b/./c.dat", save + "/a/b/c.dat"},
        {"a/../b.dat", save + "/b.dat"},
        {"Saves\\slot1.dat", save + "/Saves/slot1.dat"},
        {area.Bundle() + "/inside.dat", save + "/inside.dat"},
        {save + "/direct.dat", save + "/direct.dat"},
        {"../beside.dat", ""},
        {"..\\..\\etc\\passwd", ""},
        {"a/../../x", ""},
        {"/etc/passwd", ""},
        {area.Root() + "/data/other.game/x", ""},
        {std::string(3000, 'n'), ""},  // a path too long to map is refused, not cut
    };
    for (const Case& c : cases) EXPECT_EQ(SavePath(c.name), c.mapped) << c.name;
    // The buffer is prefilled with "junk" so the null-name call is seen to clear it, not merely
    // leave it alone.
    char out[LoadSave::kPathSize] = "junk";
    EXPECT_EQ(LoadSave::_GetSaveFileName(out, LoadSave::kPathSize, nullptr), -1);
    EXPECT_STREQ(out, "");

    // Worked case: "Saves/My File.TXT" maps under the bundle as "saves/my_file.txt".
    EXPECT_EQ(BundlePath("Saves/My File.TXT"), area.Bundle() + "/saves/my_file.txt");
    EXPECT_EQ(BundlePath("../beside.dat"), "");
}

TEST_F(LoadSaveTest, WriteFileCreatesFoldersInTheSaveAreaOnly)
{
    // "deep/er" does not exist beforehand, so success shows that the missing folders are created.
    EXPECT_TRUE(LoadSave::WriteFile("deep/er/file.bin", "abc", 3));
    EXPECT_EQ(testsupport::ReadText(area.SaveArea() + "/deep/er/file.bin"), "abc");
    EXPECT_TRUE(LoadSave::SaveFileExists("deep/er/file.bin"));
    EXPECT_FALSE(LoadSave::WriteFile("../escaped.bin", "abc", 3));
    // A refused write must leave nothing beside the save area.
    EXPECT_FALSE(std::filesystem::exists(area.Root() + "/escaped.bin"));
    // A zero-length write still succeeds and creates the file.
    EXPECT_TRUE(LoadSave::WriteFile("empty.bin", "", 0));
    EXPECT_TRUE(std::filesystem::exists(area.SaveArea() + "/empty.bin"));
}

// A file the heap cannot hold reads as no file (ENOMEM), never as a write through a null block;
// the same file reads whole once memory allows.
TEST_F(LoadSaveTest, AFileTooLargeForTheHeapReadsAsNoneWithENOMEM)
{
    // The file is 1 MiB (1048576 bytes), far above the 64 KiB of headroom allowed below, so a
    // block to hold it cannot be had.
    const std::string text(1 << 20, 'q');
    ASSERT_TRUE(LoadSave::WriteFile("large.bin", text.data(), static_cast<int>(text.size())));
    const std::string path = SavePath("large.bin");
    // This object caps the heap at its current total plus 64 KiB and sets the error handler aside.
    // The destructor lifts the cap (limit 0) and restores the handler, so the read after the scope
    // runs without a limit.
    struct Limited {
        MMErrorHandlerFunc handler = g_MMErrorHandler;
        Limited()
        {
            g_MMErrorHandler = nullptr;
            // The lock is held while m_Total is read and the limit is set, so the total cannot
            // move between the two steps.
            MemoryLock lock;
            MemoryManager::SetTestLimit(MemoryManager::m_Total + 64 * 1024);
        }
        ~Limited()
        {
            MemoryManager::SetTestLimit(0);
            g_MMErrorHandler = handler;
        }
    };
    {
        Limited limited;
        int length = -1;
        // length is preset to -1 and errno to 0, so the expectations show that _ReadFile set both
        // itself.
        errno = 0;
        EXPECT_EQ(LoadSave::_ReadFile(path.c_str(), &length), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(length, 0);
        // Opening for reading fails under the same cap, because the handle loads the file into
        // memory.
        EXPECT_EQ(LoadSave::fopen(path.c_str(), "rb"), nullptr);
    }
    int length = 0;
    uint8_t* data = LoadSave::_ReadFile(path.c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), text);
    // The block came from MemoryManager, so it goes back through MemoryManager.
    MemoryManager::Free(data);
}

TEST_F(LoadSaveTest, InMemoryHandles)
{
    const std::string path = SavePath("handle.txt");
    EXPECT_EQ(LoadSave::fopen(path.c_str(), "rb"), nullptr) << "a missing file for reading";

    // Writes through a "wb" handle land in its in-memory buffer. The file receives them only at
    // fclose, as the message below states.
    _VXFILE* w = LoadSave::fopen(path.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "hello");
    EXPECT_EQ(w->buffer->Write(eBuffer_Text, &text), 0);
    FREE_RValue(&text);
    LoadSave::fclose(w);
    EXPECT_EQ(testsupport::ReadText(path), "hello") << "closing writes the handle back";

    // Opened for update and closed unchanged, the file keeps its content.
    LoadSave::fclose(LoadSave::fopen(path.c_str(), "r+"));
    EXPECT_EQ(testsupport::ReadText(path), "hello");

    // The file holds the three-byte UTF-8 byte-order mark followed by "text", 7 bytes in all.
    testsupport::WriteText(path, "\xEF\xBB\xBFtext");
    _VXFILE* t = LoadSave::fopen(path.c_str(), "rt");
    _VXFILE* b = LoadSave::fopen(path.c_str(), "rb");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(LoadSave::ftell(t), 3) << "a text handle skips the byte-order mark";
    EXPECT_EQ(LoadSave::ftell(b), 0);
    // Whence 2 seeks from the end and whence 0 from the start, and each call returns the new
    // position: 7, then 2.
    EXPECT_EQ(LoadSave::fseek(b, 0, 2), 7);
    EXPECT_EQ(LoadSave::fseek(b, 2, 0), 2);
    char got[16] = {};
    // From position 2, five bytes remain (0xBF and "text"), so asking for 16 yields 5.
    EXPECT_EQ(LoadSave::fread(got, 1, 16, b), 5) << "clipped at the length";
    EXPECT_STREQ(got, "\xBF" "text");
    EXPECT_EQ(b->path, nullptr) << "read-only";
    LoadSave::fclose(t);
    LoadSave::fclose(b);
}

TEST_F(LoadSaveTest, HandlesReadCharactersNumbersAndWriteLineEnds)
{
    const std::string path = SavePath("chars.txt");
    // The text is 11 bytes: 'a', 0xFF, CR, LF, a space, "2.5e1" and 'x'. The explicit length keeps
    // the 0xFF byte and nothing past it.
    testsupport::WriteText(path, std::string("a\xff\r\n 2.5e1x", 11));
    _VXFILE* f = LoadSave::fopen(path.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave::fgetc(f), 'a');
    EXPECT_EQ(LoadSave::fgetc(f), -1) << "byte 255 reads as -1";
    // The position now sits at the CR LF pair, so the end-of-line test is true.
    EXPECT_TRUE(LoadSave::vxfeoln(f));
    double d = 0;
    // The value 2.5e1 parses as 25. The 5 returned equals the length of the text "2.5e1".
    EXPECT_EQ(LoadSave::freadreal(f, &d), 5);
    EXPECT_EQ(d, 25.0);
    EXPECT_EQ(LoadSave::fgetc(f), 'x');
    EXPECT_TRUE(LoadSave::vxfeof(f));
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    // The failed read at the end still advanced the position, so it is 12 against a length of 11.
    EXPECT_EQ(LoadSave::ftell(f), 12) << "one past the length";
    LoadSave::fseek(f, 0, 2);
    // A lone \n is written as \r\n, while \r\n and a lone \r pass as they are. The 8 input
    // characters thus become 9 bytes.
    EXPECT_EQ(LoadSave::fputs(f, "p\nq\r\nr\rs"), 9);
    LoadSave::fclose(f);
    EXPECT_EQ(testsupport::ReadText(path), std::string("a\xff\r\n 2.5e1x", 11) + "p\r\nq\r\nr\rs");
}

TEST_F(LoadSaveTest, WhitelistedPathsOutsideTheAreasMapToThemselves)
{
    const std::string chosen = area.Root() + "/Chosen/Pick.TXT";
    testsupport::WriteText(chosen, "picked");
    // The path is outside both areas and not yet whitelisted, so it is refused.
    EXPECT_EQ(BundlePath(chosen), "");
    // The entry is given in lowercase, and false marks it as a file entry, unlike the directory
    // entry with true below.
    AddToWhiteList(&g_pLoadWhitelist, (area.Root() + "/chosen/pick.txt").c_str(), false);
    EXPECT_EQ(BundlePath(chosen), chosen) << "a file entry matches ignoring case";
    // A file entry matches only its own path, not its neighbours in the same folder.
    EXPECT_EQ(BundlePath(area.Root() + "/Chosen/Other.txt"), "");
    AddToWhiteList(&g_pSaveWhitelist, (area.Root() + "/Out/").c_str(), true);
    EXPECT_EQ(SavePath(area.Root() + "/Out/any.bin"), area.Root() + "/Out/any.bin") << "a directory entry by prefix";
    // The directory prefix comparison is case-sensitive, so "/out/" does not match the "/Out/"
    // entry.
    EXPECT_EQ(SavePath(area.Root() + "/out/any.bin"), "");
}

}  // namespace
