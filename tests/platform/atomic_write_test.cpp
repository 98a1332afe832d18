// Replacing files whole: a write stopped by a full disk or by the process being killed leaves the
// old file byte for byte; what a killed write leaves behind is found and removed by its name only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "platform/atomic_write.h"
#include "support/file_size_limit.h"
#include "support/temp_dirs.h"

namespace {

using testsupport::ReadText;
using testsupport::FileNames;
using testsupport::RunWithFileSizeLimit;
using testsupport::WriteText;

// The file size limit for the child, in bytes; each big write below is 3 × 4096 = 12288 bytes, so
// each one crosses it.
constexpr rlim_t kLimit = 4096;

TEST(AtomicWrite, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporary)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/slot.sav";
    const std::string old = "the old save\n" + std::string(300, 'o');
    const std::string big(3 * kLimit, 'n');
    struct Case {
        const char* what;
        std::function<bool(std::string&)> write;  // false and the reason when the write failed
    } const cases[] = {
        {"whole", [&](std::string& why) { return WriteFileAtomically(path.c_str(), big.data(), big.size(), &why); }},
        {"in pieces, the later ones past the limit",
         [&](std::string& why) {
             AtomicFile file(path.c_str());
             // Writes 1000-byte pieces and stops at the first failed one; Commit must then refuse
             // as well.
             for (size_t at = 0; at < big.size(); at += 1000)
                 if (!file.Write(big.data() + at, std::min<size_t>(1000, big.size() - at))) break;
             const bool ok = file.Commit();
             why = file.Error();
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, old);
        const auto run = RunWithFileSizeLimit(kLimit, [&] {
            std::string why;
            if (c.write(why)) return 1;
            // Here the child survives the limit, so the write fails with the text of EFBIG, which
            // the reason must carry.
            return why == "write: File too large" ? 0 : 2;
        });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0) << "1: reported success, 2: another reason";
        EXPECT_TRUE(ReadText(path) == old) << "the old file changed";
        // Only the old file is left, so the failed write removed its temporary.
        EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"slot.sav"});
    }
    // Without a limit the same write replaces the file.
    std::string why;
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), big.data(), big.size(), &why)) << why;
    EXPECT_TRUE(ReadText(path) == big);
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"slot.sav"});
}

TEST(AtomicWrite, AKilledWriteLeavesTheOldFileAndATemporaryThatTheCleanUpRemoves)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/slots/one.sav";
    const std::string old = "the save before";
    WriteText(path, old);
    const std::string big(3 * kLimit, 'n');
    // The final true lets the limit's signal, SIGXFSZ, kill the child in the middle of the write,
    // so no clean-up runs.
    const auto run = RunWithFileSizeLimit(
        kLimit, [&] { return WriteFileAtomically(path.c_str(), big.data(), big.size()) ? 1 : 2; }, true);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.status, SIGXFSZ);
    EXPECT_TRUE(ReadText(path) == old) << "the old file changed";
    const std::vector<std::string> left = FileNames(dir.Path() + "/slots");
    ASSERT_EQ(left.size(), 2u);
    // The folder holds the old file and one temporary; the temporary is the one not named one.sav.
    const std::string temporary = left[0] == "one.sav" ? left[1] : left[0];
    EXPECT_TRUE(IsAtomicTemporaryName(temporary)) << temporary;
    // Its name starts with a dot, then the target's name and a dot.
    EXPECT_EQ(temporary.rfind(".one.sav.", 0), 0u) << temporary;
    // The temporary was cut off exactly at the limit.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/slots/" + temporary), kLimit);

    // Files of other names stay, whatever they end in; a link is never followed.
    const std::vector<std::string> kept = {"notes.saving", "one.sav.saving", ".one.sav.saving", ".x.abcde.saving",
                                           ".x.abc-ef.saving", "x.abcdef.saving"};
    for (const std::string& name : kept) WriteText(dir.Path() + "/" + name, "mine");
    WriteText(dir.Path() + "/deep/er/.a.b.Zz09Yy.saving", "");
    std::filesystem::create_directories(dir.Path() + "/.dir.AbCdEf.saving");
    std::filesystem::create_symlink(path, dir.Path() + "/.link.AbCdEf.saving");
    // Only the two regular files of the temporary form are removed: the killed write's, and the
    // one two folders down; a folder and a link with such names are kept.
    EXPECT_EQ(RemoveAtomicTemporaries(dir.Path()), 2);
    EXPECT_EQ(FileNames(dir.Path() + "/slots"), std::vector<std::string>{"one.sav"});
    EXPECT_TRUE(FileNames(dir.Path() + "/deep/er").empty());
    for (const std::string& name : kept) EXPECT_EQ(ReadText(dir.Path() + "/" + name), "mine") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/.dir.AbCdEf.saving"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() + "/.link.AbCdEf.saving"));
    EXPECT_TRUE(ReadText(path) == old) << "the old file changed";
    // A folder that does not exist gives 0.
    EXPECT_EQ(RemoveAtomicTemporaries(dir.Path() + "/missing"), 0);
}

TEST(AtomicWrite, AReplacementKeepsTheOldFilesPermissionsAndWritesThroughALink)
{
    testsupport::TempDir dir;
    const std::string real = dir.Path() + "/real/data.txt";
    const std::string link = dir.Path() + "/link.txt";
    WriteText(real, "old");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, link);
    // The write goes through the link: the link stays a link, and the file it points to is
    // replaced and keeps mode 0640.
    ASSERT_TRUE(WriteFileAtomically(link.c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FileNames(dir.Path() + "/real"), std::vector<std::string>{"data.txt"});
    // No temporary is left in either folder.
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"link.txt", "real"}));

    // A device is written in place: it is never replaced by a file.
    EXPECT_TRUE(WriteFileAtomically("/dev/null", "x", 1));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A folder cannot be replaced, and no temporary is left beside it.
    std::string why;
    EXPECT_FALSE(WriteFileAtomically((dir.Path() + "/real").c_str(), "x", 1, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"link.txt", "real"}));
}

}  // namespace
