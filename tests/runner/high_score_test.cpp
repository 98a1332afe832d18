// The high-score table: insertion order, the "hiscore.dat" image (checked by an independent
// reader in Python), damaged files, and the write at shutdown only after a change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/high_score_builtins.h"
#include "runner/high_score.h"
#include "support/chunk_bytes.h"
#include "support/temp_dirs.h"

using namespace builtintest::names;
using builtintest::CallArgs;

namespace {

// Returns the whole file as bytes, or an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the scores of places 1 to kHighScorePlaces in order.
std::vector<int32_t> Scores()
{
    std::vector<int32_t> out;
    for (int place = 1; place <= kHighScorePlaces; ++place) out.push_back(HighScore_Value(place));
    return out;
}

// A null name shows as "<null>", so it can be told apart from an empty string.
std::string NameAt(int place)
{
    const char* name = HighScore_Name(place);
    return name != nullptr ? name : "<null>";
}

class HighScores : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITIALIZE_Score();
        HighScore_InitLoad();  // nothing saved yet: clears the changed flag
    }
    void TearDown() override
    {
        // The table is cleared and then loaded again so the changed flag is reset before the
        // sandboxed save area goes away.
        HighScore_Clear();
        HighScore_InitLoad();
    }
    // Sandboxed save area that holds hiscore.dat, so tests never touch a real save directory.
    testsupport::SandboxedSaveArea m_area;
};

TEST_F(HighScores, EqualScoresStayBehindOlderOnesAndZeroChangesNothing)
{
    // A score of 0 is not inserted, and the empty table still names every place "<nobody>".
    HighScore_Add("zero", 0);
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(NameAt(1), "<nobody>");
    HighScore_Add("first", 50);
    HighScore_Add("best", 70);
    // The second 50 goes in after the older 50, so equal scores keep their insertion order.
    HighScore_Add("second", 50);
    EXPECT_TRUE(HighScore_Changed());
    EXPECT_EQ(Scores(), (std::vector<int32_t>{70, 50, 50, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(NameAt(2), "first");
    EXPECT_EQ(NameAt(3), "second");
    // Places outside 1..10 answer 0 and "".
    EXPECT_EQ(Num(CallArgs(F_HighscoreValue, {1})), 70.0);
    EXPECT_EQ(Text(CallArgs(F_HighscoreName, {2})), "first");
    for (int place : {0, 11, -3}) {
        EXPECT_EQ(Num(CallArgs(F_HighscoreValue, {place})), 0.0) << place;
        EXPECT_EQ(Text(CallArgs(F_HighscoreName, {place})), "") << place;
    }
    // A score of 60 from script lands at place 2 and pushes both 50 entries down.
    CallArgs(F_HighscoreAdd, {"script", 60});
    EXPECT_EQ(NameAt(2), "script");
    CallArgs(F_HighscoreClear, {});
    EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0));
}

TEST_F(HighScores, TheFileIsReadBackByAnIndependentReader)
{
    HighScore_Add("Ada L", 900);  // a 5-byte name: three bytes of padding
    HighScore_Add("", 800);
    // Finalizing writes the file because the table changed, and it clears the changed flag.
    FINALIZE_Score();
    EXPECT_FALSE(HighScore_Changed());
    const std::string path = m_area.SaveArea() + "/hiscore.dat";
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 24u);
    const std::vector<uint8_t> first(bytes.begin() + 8, bytes.begin() + 24);
    // Bytes 8 to 23 hold the first entry: length 5, "Ada L", three 0xF0 padding bytes up to a
    // 4-byte boundary, then 900 = 0x0384 in little-endian order.
    EXPECT_EQ(first, (std::vector<uint8_t>{5, 0, 0, 0, 'A', 'd', 'a', ' ', 'L', 0xF0, 0xF0, 0xF0, 0x84, 0x03, 0, 0}));

    // The reader checks the "HISC" tag, checks that the recorded length equals the file size,
    // checks the 0xF0 padding of each of the 10 entries, and checks that the last score ends the
    // file.
    const std::string reader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
tag, length = struct.unpack_from('<4sI', data, 0)
assert tag == b'HISC' and length == len(data), (tag, length, len(data))
at = 8
for _ in range(10):
    (n,) = struct.unpack_from('<i', data, at)
    name = data[at + 4:at + 4 + n]
    pad = data[at + 4 + n:at + 4 + n + (-n % 4)]
    assert pad == b'\xf0' * (-n % 4), pad
    at += 4 + n + (-n % 4)
    (score,) = struct.unpack_from('<i', data, at)
    at += 4
    print('%s=%d' % (name.decode(), score))
assert at == len(data)
)PY";
    const std::string script = m_area.Root() + "/read_scores.py";
    testsupport::WriteText(script, reader);
    const std::string out = testsupport::RunCommand("python3 " + script + " " + path);
    // Empty places are written with the name "<nobody>", and the entry added with "" has an empty
    // name.
    EXPECT_EQ(out, "Ada L=900\n=800\n<nobody>=0\n<nobody>=0\n<nobody>=0\n<nobody>=0\n<nobody>=0\n<nobody>=0\n<nobody>=0\n"
                   "<nobody>=0\n");

    // Loaded again, the same table; an entry written without a name reads back without one.
    HighScore_Clear();
    HighScore_InitLoad();
    EXPECT_EQ(Scores(), (std::vector<int32_t>{900, 800, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(NameAt(1), "Ada L");
    // The entry written with an empty name loads back with a null name.
    EXPECT_EQ(NameAt(2), "<null>");
}

// After a clear, finalizing writes no file, so no hiscore.dat exists.
TEST_F(HighScores, AClearedTableIsNotWritten)
{
    HighScore_Clear();
    FINALIZE_Score();
    std::FILE* f = std::fopen((m_area.SaveArea() + "/hiscore.dat").c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f != nullptr) std::fclose(f);
}

// A file of the given entries (name, score), its recorded length the true one.
std::vector<uint8_t> FileOf(const std::vector<std::pair<std::string, int32_t>>& entries)
{
    HighScore_Clear();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) HighScore_Add(it->first.c_str(), it->second);
    return HighScore_Bytes();
}

TEST_F(HighScores, ALyingNameLengthEndsTheReadingThere)
{
    std::vector<uint8_t> file = FileOf({{"a", 30}, {"b", 20}, {"c", 10}});
    // The third entry starts after two entries of 1-byte names: 12 bytes each.
    const size_t third = 8 + 2 * 12;
    file[third] = 0x2C;  // 300
    file[third + 1] = 0x01;
    HighScore_Clear();
    HighScore_Read(file.data(), file.size());
    // The entries read before the bad length are kept, and every place after them stays empty.
    EXPECT_EQ(Scores(), (std::vector<int32_t>{30, 20, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(NameAt(2), "b");
    EXPECT_EQ(NameAt(3), "<nobody>");

    // A name length within 256 that runs past the data, or a negative one, stops the same way.
    const struct {
        uint32_t length;
        const char* what;
    } lies[] = {{256, "past the end"}, {0xFFFFFFFFu, "negative"}};
    for (const auto& lie : lies) {
        file = FileOf({{"a", 30}, {"b", 20}, {"c", 10}});
        testsupport::PutU32(file, third, lie.length);
        HighScore_Clear();
        HighScore_Read(file.data(), file.size());
        EXPECT_EQ(Scores(), (std::vector<int32_t>{30, 20, 0, 0, 0, 0, 0, 0, 0, 0})) << lie.what;
    }
}

TEST_F(HighScores, TruncatedOrMislabelledFilesReadNothingPastTheirData)
{
    const std::vector<uint8_t> whole = FileOf({{"a", 30}, {"b", 20}});
    // Cut anywhere: a recorded length past the data reads nothing; a shorter recorded length
    // reads only the entries that fit inside it.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // A prefix keeps the full recorded length, which then points past the data, so nothing is
        // read; this also holds when the cut leaves less than the 8-byte header.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        HighScore_Clear();
        HighScore_Read(part.data(), part.size());
        EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0)) << cut;

        std::vector<uint8_t> shortRecord = whole;
        // Here all the data is present, but the recorded length at offset 4 is cut to the given
        // size.
        testsupport::PutU32(shortRecord, 4, static_cast<uint32_t>(cut));
        HighScore_Clear();
        HighScore_Read(shortRecord.data(), shortRecord.size());
        // The first entry ends at 20 and the second at 32. For example, a cut of 25 fits one
        // entry, so place 1 reads 30 and place 2 reads 0.
        const int entries = cut >= 8 + 2 * 12 ? 2 : cut >= 8 + 12 ? 1 : 0;
        EXPECT_EQ(HighScore_Value(1), entries >= 1 ? 30 : 0) << cut;
        EXPECT_EQ(HighScore_Value(2), entries >= 2 ? 20 : 0) << cut;
    }
    std::vector<uint8_t> wrongTag = whole;
    // A file whose tag is not "HISC" loads nothing, even though its length is right.
    wrongTag[0] = 'X';
    HighScore_Clear();
    HighScore_Read(wrongTag.data(), wrongTag.size());
    EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0));
}

}  // namespace
