// Unpacking zip archives made by an outside zip writer into the save area.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// Builds archives with Python's zipfile, then makes them lie where asked. A line "> path" starts
// an archive; each line after it is an entry, "name|method|content|lie": method "stored" or
// "deflated"; content "rand:N:seed" (N random bytes) or "rep:N:text" (text N times), empty for a
// folder; lie empty, "size=N" (the size both headers give), "crc^=N" (both headers' CRC xor N) or
// "flip=N" (byte N of the stored data inverted). Plain copies of the contents go to "<path>.ref/".
const char* const kLyingZipMaker = R"(
import os, random, struct, sys, zipfile
def content(kind):
    k, n, arg = kind.split(':', 2)
    return random.Random(int(arg)).randbytes(int(n)) if k == 'rand' else arg.encode() * int(n)
def make(path, entries):
    with zipfile.ZipFile(path, 'w') as z:
        for name, method, kind, lie in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED if method == 'deflated' else zipfile.ZIP_STORED
            data = content(kind) if kind else b''
            z.writestr(info, data)
            if not name.endswith('/'):
                ref = os.path.join(path + '.ref', name)
                os.makedirs(os.path.dirname(ref), exist_ok=True)
                open(ref, 'wb').write(data)
    data = bytearray(open(path, 'rb').read())
    with zipfile.ZipFile(path) as z:
        local = {i.filename: i.header_offset for i in z.infolist()}
    central, at = {}, struct.unpack_from('<I', data, data.rfind(b'PK\x05\x06') + 16)[0]
    while data[at:at + 4] == b'PK\x01\x02':
        n, m, k = struct.unpack_from('<HHH', data, at + 28)
        central[data[at + 46:at + 46 + n].decode()] = at
        at += 46 + n + m + k
    for name, method, kind, lie in entries:
        if not lie:
            continue
        field, value = lie.split('=')
        l, c, value = local[name], central[name], int(value)
        if field == 'size':
            struct.pack_into('<I', data, l + 22, value)
            struct.pack_into('<I', data, c + 24, value)
        elif field == 'crc^':
            for at in (l + 14, c + 16):
                struct.pack_into('<I', data, at, struct.unpack_from('<I', data, at)[0] ^ value)
        else:
            n, m = struct.unpack_from('<HH', data, l + 26)
            data[l + 30 + n + m + value] ^= 0xFF
    open(path, 'wb').write(data)
archives = []
for line in sys.stdin.read().splitlines():
    if line.startswith('> '):
        archives.append((line[2:], []))
    elif line:
        archives[-1][1].append(line.split('|'))
for path, entries in archives:
    make(path, entries)
)";

// Each archive: its path and its entry lines.
void MakeLyingZips(const std::vector<std::pair<std::string, std::string>>& archives)
{
    std::string input;
    for (const auto& [path, entries] : archives) input += "> " + path + "\n" + entries + "\n";
    testsupport::Python(kLyingZipMaker, input);
}

void MakeLyingZip(const std::string& path, const std::string& entries) { MakeLyingZips({{path, entries}}); }

// The free space every query reports, and the folder last asked about.
uint64_t g_freeSpace = 0;
std::string g_askedFolder;
uint64_t ReportedFreeSpace(const char* folder)
{
    g_askedFolder = folder;
    return g_freeSpace;
}

// Sets the free space that unpacking sees, for one test.
class FreeSpace {
public:
    explicit FreeSpace(uint64_t bytes) : m_previous(Zip_SetFreeSpaceQuery(ReportedFreeSpace)) { g_freeSpace = bytes; }
    ~FreeSpace() { Zip_SetFreeSpaceQuery(m_previous); }
    FreeSpace(const FreeSpace&) = delete;
    FreeSpace& operator=(const FreeSpace&) = delete;

private:
    ZipFreeSpaceQuery m_previous;
};

// The peak resident size of this process so far, in bytes.
uint64_t PeakResident()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// Every file in the folder, named relative to it (the unpacking's own part files would show here).
std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    testsupport::SandboxedSaveArea area;
    std::string Dest() const { return area.SaveArea() + "/out"; }
    // Unpacks into Dest(), keeping what the console said.
    ZipUnpackResult Unpack(const std::string& zip, std::string* console)
    {
        testing::internal::CaptureStdout();
        const ZipUnpackResult r = Zip_Unpack(zip.c_str(), Dest().c_str(), 0, 0, nullptr);
        *console = testing::internal::GetCapturedStdout();
        return r;
    }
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

// Entries across the size of the piece they stream through, stored and deflated, in nested
// folders, come out byte for byte; two names that differ only in case each keep their own data.
TEST_F(ZipArchiveTest, ArchivesMadeByPythonUnpackByteForByte)
{
    const std::string zip = area.Root() + "/round.zip";
    std::string entries = "a/|stored||\na/b/|stored||\n";
    std::vector<std::string> files;
    int seed = 1;
    for (const char* method : {"stored", "deflated"}) {
        for (int size : {1, 65535, 65536, 65537, 300000}) {
            const std::string name = std::string("a/b/") + method + "/" + std::to_string(size) + ".bin";
            entries += name + "|" + method + "|rand:" + std::to_string(size) + ":" + std::to_string(seed++) + "|\n";
            files.push_back(name);
        }
        const std::string text = std::string("a/") + method + "-text.txt";
        entries += text + "|" + method + "|rep:20000:pattern |\n";
        files.push_back(text);
    }
    entries += "a/Twin.txt|stored|rep:1:upper|\na/twin.txt|stored|rep:1:lower|\n";
    files.insert(files.end(), {"a/Twin.txt", "a/twin.txt"});
    MakeLyingZip(zip, entries);
    std::string console;
    const ZipUnpackResult r = Unpack(zip, &console);
    EXPECT_TRUE(r.Whole()) << console;
    EXPECT_EQ(r.entries, static_cast<int>(files.size()) + 2);
    EXPECT_EQ(r.damaged, 0);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesUnder(Dest()), files);
    for (const std::string& name : files)
        EXPECT_TRUE(ReadAll(Dest() + "/" + name) == ReadAll(zip + ".ref/" + name)) << name;
}

// A 1 MiB entry that claims 4 GiB: the old reader allocated and zeroed what the header claimed.
TEST_F(ZipArchiveTest, AnEntryClaimingGigabytesStreamsInBoundedMemoryAndIsReportedDamaged)
{
    const std::string zip = area.Root() + "/lying.zip";
    MakeLyingZip(zip, "big.bin|deflated|rep:1048576:A|size=4294967294\nok.txt|stored|rep:1:fine|\n");
    ASSERT_LT(fs::file_size(zip), 16u * 1024);
    const FreeSpace plenty(uint64_t{1} << 40);
    const uint64_t peakBefore = PeakResident();
    std::string console;
    const ZipUnpackResult r = Unpack(zip, &console);
    EXPECT_LT(PeakResident() - peakBefore, uint64_t{256} << 20);
    EXPECT_EQ(r.entries, 2);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.unwritten, 1);
    EXPECT_NE(console.find("UNZIP: Damaged entry big.bin: inflates to 1048576 of the 4294967294 bytes the archive "
                           "gives\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(FilesUnder(Dest()), std::vector<std::string>{"ok.txt"}) << "the partial file is removed";
}

// Each entry lies in one way; its neighbour is sound. A file already at the damaged entry's place
// keeps what it held.
TEST_F(ZipArchiveTest, DamagedEntriesAreReportedAndLeaveNoPartialFile)
{
    struct Case {
        const char* entry;
        const char* report;
    } const cases[] = {
        {"bad.bin|stored|rand:70000:7|flip=65600", "CRC mismatch"},
        {"bad.bin|deflated|rand:70000:7|crc^=1", "CRC mismatch"},
        {"bad.bin|stored|rand:70000:7|size=69999", "inflates to more than the 69999 bytes the archive gives"},
        {"bad.bin|deflated|rand:70000:7|size=65536", "inflates to more than the 65536 bytes the archive gives"},
        {"bad.bin|stored|rand:70000:7|size=70001", "inflates to 70000 of the 70001 bytes the archive gives"},
        {"bad.bin|deflated|rep:5000:ab|size=20000", "inflates to 10000 of the 20000 bytes the archive gives"},
    };
    auto zipOf = [&](const Case& c) { return area.Root() + "/damaged" + std::to_string(&c - cases) + ".zip"; };
    std::vector<std::pair<std::string, std::string>> archives;
    for (const Case& c : cases)
        archives.emplace_back(zipOf(c), std::string("good.txt|deflated|rep:100:good|\nsub/") + c.entry);
    MakeLyingZips(archives);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string zip = zipOf(c);
        fs::remove_all(Dest());
        testsupport::WriteText(Dest() + "/sub/bad.bin", "held before");
        std::string console;
        const ZipUnpackResult r = Unpack(zip, &console);
        EXPECT_EQ(r.entries, 2);
        EXPECT_EQ(r.damaged, 1);
        EXPECT_EQ(r.unwritten, 1);
        EXPECT_FALSE(r.Whole());
        EXPECT_EQ(console, std::string("UNZIP: Damaged entry sub/bad.bin: ") + c.report + "\n");
        EXPECT_EQ(FilesUnder(Dest()), (std::vector<std::string>{"good.txt", "sub/bad.bin"}));
        EXPECT_EQ(ReadAll(Dest() + "/sub/bad.bin"), "held before");
        EXPECT_EQ(ReadAll(Dest() + "/good.txt"), ReadAll(zip + ".ref/good.txt"));
    }
}

// The claimed size is held against the free space of the entry's own folder before a byte is
// written; an entry that fits exactly is written.
TEST_F(ZipArchiveTest, AnEntryClaimingMoreThanTheFreeSpaceIsRefusedBeforeWriting)
{
    struct Case {
        const char* entry;
        uint64_t free;
        bool written;
        const char* report;
    } const cases[] = {
        {"big.bin|deflated|rep:1048576:A|size=4294967294", uint64_t{1} << 30, false,
         "UNZIP: Refused entry sub/big.bin: it unpacks to 4294967294 bytes and only 1073741824 are free for "},
        {"big.bin|stored|rand:1000:3|", 999, false,
         "UNZIP: Refused entry sub/big.bin: it unpacks to 1000 bytes and only 999 are free for "},
        {"big.bin|stored|rand:1000:3|", 1000, true, ""},
    };
    auto zipOf = [&](const Case& c) { return area.Root() + "/cap" + std::to_string(&c - cases) + ".zip"; };
    std::vector<std::pair<std::string, std::string>> archives;
    for (const Case& c : cases) archives.emplace_back(zipOf(c), std::string("sub/") + c.entry);
    MakeLyingZips(archives);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string zip = zipOf(c);
        fs::remove_all(Dest());
        const FreeSpace space(c.free);
        std::string console;
        const ZipUnpackResult r = Unpack(zip, &console);
        EXPECT_EQ(g_askedFolder, Dest() + "/sub/");
        EXPECT_EQ(r.damaged, 0);
        EXPECT_EQ(r.Whole(), c.written);
        if (c.written) {
            EXPECT_EQ(ReadAll(Dest() + "/sub/big.bin"), ReadAll(zip + ".ref/sub/big.bin"));
        } else {
            EXPECT_EQ(console, std::string(c.report) + Dest() + "/sub/big.bin\n");
            EXPECT_TRUE(FilesUnder(Dest()).empty());
        }
    }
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
