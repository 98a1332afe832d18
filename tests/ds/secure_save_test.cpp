// Device-bound map saves: read back on the writing device only; damaged files give -1.
#include <gtest/gtest.h>

#include <string>
#include "buffer/buffer_manager.h"
#include "ds/ds_call.h"
#include "ds/ds_map.h"
#include "support/temp_dirs.h"

using namespace dstest;

namespace {

// Each test runs inside a sandboxed save area, whose device id the tests can change.
class DsSecure : public DsTest {
protected:
    testsupport::SandboxedSaveArea area;

    // Builds a map holding a UTF-8 text containing a slash and a quote, the real 12.5, and a
    // nested map under "inner" with level 3.
    Val Sample()
    {
        Val m = Call(F_DsMapCreate, {});
        Val inner = Call(F_DsMapCreate, {});
        Call(F_DsMapAdd, {m, "name", "caf\xC3\xA9 / \"bar\""});
        Call(F_DsMapAdd, {m, "score", 12.5});
        Call(F_DsMapAdd, {inner, "level", 3});
        Call(F_DsMapAddMap, {m, "inner", inner});
        return m;
    }
    // The map as JSON, which is how the save keeps it.
    static std::string JsonOf(const Val& m);
    std::string FileOf(const char* name) { return area.SaveArea() + "/" + name; }
};

std::string DsSecure::JsonOf(const Val& m)
{
    // Joins name, score, whether "inner" is a nested map, inner's level and the map's size with
    // "|". The score 12.5 becomes 12.500000 through std::to_string, and Sample's size is 3. Two
    // maps with different handles compare equal when their content matches.
    std::string out;
    const Val name = Call(F_DsMapFindValue, {m, "name"});
    const Val score = Call(F_DsMapFindValue, {m, "score"});
    const Val inner = Call(F_DsMapFindValue, {m, "inner"});
    const bool nested = Call(F_DsMapIsMap, {m, "inner"}).v.val != 0;
    out = Text(name) + "|" + std::to_string(Num(score)) + "|" + (nested ? "map" : "not a map");
    if (nested) out += "|" + std::to_string(Num(Call(F_DsMapFindValue, {inner, "level"})));
    return out + "|" + std::to_string(static_cast<int>(Num(Call(F_DsMapSize, {m}))));
}

TEST_F(DsSecure, FileReadsBackOnThisDeviceOnly)
{
    Val m = Sample();
    // A save returns 0 on success, and the file lands under the save area at the given relative
    // path.
    EXPECT_EQ(Num(Call(F_DsMapSecureSave, {m, "saves/progress.dat"})), 0);
    const std::string file = testsupport::ReadText(FileOf("saves/progress.dat"));
    ASSERT_GT(file.size(), 80u) << "written into the save area";
    EXPECT_EQ(file.find("caf"), std::string::npos) << "the text is not in the clear";

    Val back = Call(F_DsMapSecureLoad, {"saves/progress.dat"});
    ASSERT_GE(Num(back), 0);
    // Loading makes a new map, so its handle differs from m while its content matches.
    EXPECT_NE(Num(back), Num(m));
    EXPECT_EQ(JsonOf(back), JsonOf(m));

    area.SetDevice("fedcba9876543210fedcba9876543210");
    // With another device id the same file no longer loads and the result is -1.
    EXPECT_EQ(Num(Call(F_DsMapSecureLoad, {"saves/progress.dat"})), -1);
}

TEST_F(DsSecure, BufferReadsBackOnThisDeviceOnly)
{
    Val m = Sample();
    const int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    EXPECT_EQ(Num(Call(F_DsMapSecureSaveBuffer, {m, buffer})), 0);
    IBuffer* b = GetIBuffer(buffer);
    // m_BufferIndex after the save gives the number of bytes written, which must exceed 80.
    const int written = b->m_BufferIndex;
    EXPECT_GT(written, 80);
    // The save leaves the position after the written bytes, so the test seeks back to the start
    // before each load.
    b->Seek(eBuffer_Start, 0);
    Val back = Call(F_DsMapSecureLoadBuffer, {buffer});
    ASSERT_GE(Num(back), 0);
    EXPECT_EQ(JsonOf(back), JsonOf(m));

    area.SetDevice("another machine");
    b->Seek(eBuffer_Start, 0);
    EXPECT_EQ(Num(Call(F_DsMapSecureLoadBuffer, {buffer})), -1);
    // A handle one past the created buffer has no buffer, so the load gives -1.
    EXPECT_EQ(Num(Call(F_DsMapSecureLoadBuffer, {buffer + 1})), -1) << "no such buffer";
    // A fixed buffer too small for the text refuses it.
    const int small = CreateBuffer(10, eBuffer_Format_Fixed, 1);
    // A fixed buffer of 10 bytes cannot grow to take the text, and the save returns -2.
    EXPECT_EQ(Num(Call(F_DsMapSecureSaveBuffer, {m, small})), -2);
    FreeIBuffer(buffer);
    FreeIBuffer(small);
}

TEST_F(DsSecure, NoMapSavesAnEmptyObject)
{
    // 42 is passed where a map is expected. The save still returns 0, and loading it gives a map
    // with no entries.
    EXPECT_EQ(Num(Call(F_DsMapSecureSave, {42, "empty.dat"})), 0);
    Val back = Call(F_DsMapSecureLoad, {"empty.dat"});
    ASSERT_GE(Num(back), 0);
    EXPECT_EQ(Num(Call(F_DsMapSize, {back})), 0);
}

TEST_F(DsSecure, DamagedFilesGiveMinusOne)
{
    Val m = Sample();
    Call(F_DsMapSecureSave, {m, "good.dat"});
    const std::string good = testsupport::ReadText(FileOf("good.dat"));
    // The first 80 characters of a good save serve as its tag. Each case then damages either the
    // tag or the text that follows it.
    const std::string tag = good.substr(0, 80);
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"shorter than the tag", tag.substr(0, 40)},
        {"the tag alone", tag},
        {"another tag", std::string(80, 'a') + good.substr(80)},
        {"tag in upper case", [&] { std::string t = good; for (char& c : t) c = static_cast<char>(std::toupper(c)); return t; }()},
        {"not base64", tag + "!!!!not base64 at all"},
        {"base64 of no JSON", tag + "bm90IGpzb24A"},           // "not json"
        {"base64 of a JSON array", tag + "WzEsIDJdAA=="},       // "[1, 2]"
        {"cut in half", good.substr(0, 80 + (good.size() - 80) / 2)},
        {"binary noise", tag + std::string("\x00\xFF\x10\x80\x7F", 5)},
    };
    // Every damaged case is written to the same file, and each load must give -1. A file that does
    // not exist also gives -1.
    for (const Case& c : cases) {
        testsupport::WriteText(FileOf("bad.dat"), c.bytes);
        EXPECT_EQ(Num(Call(F_DsMapSecureLoad, {"bad.dat"})), -1) << c.what;
    }
    EXPECT_EQ(Num(Call(F_DsMapSecureLoad, {"missing.dat"})), -1);
}

TEST_F(DsSecure, NamesOutsideTheSaveAreaAreRefused)
{
    Val m = Sample();
    const std::string outside = area.Root() + "/outside.dat";
    // Names that climb out with "..", in either slash style, and an absolute path outside the area
    // are each tried for both save and load.
    for (const std::string& name : {std::string("../outside.dat"), std::string("..\\..\\outside.dat"),
                                    std::string("a/../../../outside.dat"), outside}) {
        Call(F_DsMapSecureSave, {m, name.c_str()});
        EXPECT_FALSE(std::filesystem::exists(outside)) << name;
        EXPECT_EQ(Num(Call(F_DsMapSecureLoad, {name.c_str()})), -1) << name;
    }
    // After all the attempts, every entry under the area's root must lie in its data directory or
    // be the file named machine-id.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(area.Root()))
        EXPECT_TRUE(entry.path().string().rfind(area.Root() + "/data", 0) == 0 || entry.path().filename() == "machine-id")
            << entry.path();
}

}  // namespace
