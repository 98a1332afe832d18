// Unpacking zip archives made by an outside zip writer into the save area.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "buffer/load_save.h"
#include "buffer/zip_archive.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds an archive with Python's zipfile: each input line is "name|mode|content" (mode in octal,
// 0 for none; a name ending in '/' is a directory entry).
void MakeZip(const std::string& path, const std::string& entries)
{
    testsupport::Python(R"(
import sys, zipfile
with zipfile.ZipFile(')" + path + R"(', 'w') as z:
    for line in sys.stdin.read().splitlines():
        name, mode, content = line.split('|', 2)
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        if int(mode, 8):
            info.external_attr = (0o100000 | int(mode, 8)) << 16
        z.writestr(info, content)
)",
                        entries);
}

class ZipArchiveTest : public ::testing::Test {
protected:
    testsupport::SandboxedSaveArea area;
    std::string Dest() const { return area.SaveArea() + "/out"; }
};

TEST_F(ZipArchiveTest, EveryEntryIsCountedAndOnlyEntriesWithDataAreWritten)
{
    const std::string zip = area.Root() + "/a.zip";
    MakeZip(zip, "one.txt|0|first\nsub/|0|\nsub/two.txt|0|second\nsub/deep/three.bin|0|third\n");
    char names[4][64] = {};
    EXPECT_EQ(Command_Unzip(zip.c_str(), Dest().c_str(), 2, 64, &names[0][0]), 4);
    EXPECT_EQ(ReadAll(Dest() + "/one.txt"), "first");
    EXPECT_EQ(ReadAll(Dest() + "/sub/two.txt"), "second");
    EXPECT_EQ(ReadAll(Dest() + "/sub/deep/three.bin"), "third");
    EXPECT_EQ(std::string(names[0]), Dest() + "/one.txt");
    EXPECT_EQ(std::string(names[1]), Dest() + "/sub/");
    EXPECT_EQ(names[2][0], 0) << "only the first name-count names are written";
}

TEST_F(ZipArchiveTest, StoredPermissionBitsAreApplied)
{
    const std::string zip = area.Root() + "/p.zip";
    MakeZip(zip, "run.sh|755|#!/bin/sh\nplain.txt|600|x\n");
    ASSERT_EQ(Command_Unzip(zip.c_str(), Dest().c_str(), 0, 0, nullptr), 2);
    struct stat st {};
    ASSERT_EQ(::stat((Dest() + "/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((Dest() + "/plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ZipArchiveTest, AMissingOrDamagedArchiveGivesZeroWithAMessage)
{
    const std::string damaged = area.Root() + "/bad.zip";
    testsupport::WriteText(damaged, "PK\x03\x04 this is not really a zip");
    for (const std::string& path : {area.Root() + "/missing.zip", damaged}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Command_Unzip(path.c_str(), Dest().c_str(), 0, 0, nullptr), 0) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open " + path + " for decompression\n");
    }
}

// An entry naming a place outside the destination must not be written there.
TEST_F(ZipArchiveTest, EntriesThatClimbOutOfTheDestinationAreRefused)
{
    const std::string zip = area.Root() + "/slip.zip";
    MakeZip(zip, "../escaped.txt|0|bad\nok/../../escaped2.txt|0|bad\nfine.txt|0|good\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Command_Unzip(zip.c_str(), Dest().c_str(), 0, 0, nullptr), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadAll(Dest() + "/fine.txt"), "good");
    EXPECT_FALSE(fs::exists(area.SaveArea() + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(area.SaveArea() + "/escaped2.txt"));
}

TEST(ZipEntryNames, ContainmentRule)
{
    struct Case {
        const char* name;
        bool contained;
    } const cases[] = {
        {"a.txt", true},  {"a/b/c", true},   {"a/..b/c", true}, {"..a", true},     {"", false},
        {"/abs", false},  {"\\abs", false},  {"..", false},     {"a/../b", false}, {"a\\..\\b", false},
        {"a/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Zip_EntryNameIsContained(c.name), c.contained) << c.name;
}

}  // namespace
