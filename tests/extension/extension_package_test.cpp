// Extension packages read from the EXTN chunk: lookups, options and their built-ins, damaged
// chunks, and the initialisation and finalisation passes.
#include <cmath>

#include "ext_fixture.h"
#include "platform/extension.h"
#include "value/conversions.h"
#include "value/object_base.h"

namespace exttest {
namespace {

using vxdf::ExtensionPackageRecord;

// Builds a package whose options cover kinds 0, 1 and 2 (read back below as bool, real and text)
// and whose one file binds two functions with ids 3 and 4; the file is never opened by these
// tests.
ExtensionPackageRecord Package(const std::string& name)
{
    ExtensionPackageRecord p;
    p.name = name;
    p.version = "1.2.3";
    p.folder = "ext";
    p.options = {{"flag", "True", 0}, {"lower", "true", 0}, {"ratio", "0.1", 1}, {"title", "hello", 2}};
    vxdf::ExtensionFileRecord file;
    file.fileName = "nothing.so";
    file.functions = {{"ext_first", 3, 12, 2, "mix_rr", {2, 2}}, {"ext_second", 4, 12, 2, "mix_t", {1}}};
    p.files = {file};
    return p;
}

using ExtensionPackages = ExtTest;

TEST_F(ExtensionPackages, NoPackagesAnswerNothing)
{
    // An empty package list is still a valid chunk: the loader succeeds and every lookup answers
    // its not-found value (-100 for an argument count, -1 for a function id).
    ASSERT_TRUE(LoadPackages({}));
    EXPECT_EQ(Extension_Main_number, 0);
    EXPECT_EQ(dstest::Num(CallWith(F_ExtensionExists, {"anything"})), 0.0);
    EXPECT_EQ(Extension_Function_GetArguments(5), -100);
    EXPECT_EQ(Extension_Function_GetId("ext_first"), -1);
}

TEST_F(ExtensionPackages, AnEmptySlotKeepsTheOthersIndices)
{
    // The nullopt slot is written as an empty entry, so "third" keeps index 2 rather than moving
    // to 1.
    ASSERT_TRUE(LoadPackages({Package("first"), std::nullopt, Package("third")}));
    EXPECT_EQ(Extension_Main_number, 3);
    EXPECT_EQ(g_ExtensionPackages[1], nullptr);
    EXPECT_EQ(Extension_FindName("first"), 0);
    EXPECT_EQ(Extension_FindName("third"), 2);
    EXPECT_EQ(dstest::Num(CallWith(F_ExtensionExists, {"third"})), 1.0);
    EXPECT_EQ(dstest::Text(CallWith(F_ExtensionGetVersion, {"third"})), "1.2.3");
    // The empty slot has no name, so asking for "second" finds nothing and answers undefined.
    EXPECT_TRUE(CallWith(F_ExtensionGetVersion, {"second"}).IsUndefined());
    EXPECT_EQ(Extension_Function_GetId("ext_second"), 4);
    // Id 3 is ext_first, whose argument list {2, 2} gives a count of 2.
    EXPECT_EQ(Extension_Function_GetArguments(3), 2);
    EXPECT_EQ(Extension_Function_GetArguments(99), -100);
    EXPECT_STREQ(Extension_Function_GetName(4), "ext_second");
}

TEST_F(ExtensionPackages, OptionValuesDecodeByKind)
{
    // Each option's kind number picks how its stored text decodes: 0 as a bool, 1 as a real, 2 as
    // text.
    ASSERT_TRUE(LoadPackages({Package("pkg")}));
    struct Case {
        const char* option;
        uint32_t kind;
        double value;
    } cases[] = {
        {"flag", VALUE_BOOL, 1.0},
        {"lower", VALUE_BOOL, 0.0},
        {"ratio", VALUE_REAL, static_cast<double>(0.1f)},
    };
    // "True" decodes to 1.0 but "true" to 0.0, so the bool test is case-sensitive; the truth test
    // then follows the decoded value.
    for (const Case& c : cases) {
        Val v = CallWith(F_ExtensionGetOptionValue, {"pkg", c.option});
        EXPECT_EQ(v.Kind(), c.kind) << c.option;
        EXPECT_EQ(v.v.val, c.value) << c.option;
        // Scripts read the options through their truth test.
        EXPECT_EQ(BOOL_RValue(&v.v), c.value > 0.5) << c.option;
    }
    // The real option holds the float nearest 0.1 widened to double, not the double 0.1, which is
    // why the cases compare against static_cast<double>(0.1f).
    EXPECT_NEAR(static_cast<double>(0.1f), 0.100000001490116, 1e-15);
    EXPECT_EQ(dstest::Text(CallWith(F_ExtensionGetOptionValue, {"pkg", "title"})), "hello");
    EXPECT_TRUE(CallWith(F_ExtensionGetOptionValue, {"pkg", "missing"}).IsUndefined());
    EXPECT_TRUE(CallWith(F_ExtensionGetOptionValue, {"nopkg", "title"}).IsUndefined());
    // Counts all four options, whatever their kinds.
    EXPECT_EQ(dstest::Num(CallWith(F_ExtensionGetOptionCount, {"pkg"})), 4.0);
    EXPECT_EQ(extOptGetReal("pkg", "ratio"), static_cast<double>(0.1f));
    EXPECT_STREQ(extOptGetString("pkg", "title"), "hello");

    // The names come back in record order, so "title", the fourth option written, sits at index 3.
    Val names = CallWith(F_ExtensionGetOptionNames, {"pkg"});
    ASSERT_EQ(names.Kind(), VALUE_ARRAY);
    ASSERT_EQ(names.v.pArray->length, 4);
    EXPECT_STREQ(StringText(&names.v.pArray->m_Array[3]), "title");

    Val options = CallWith(F_ExtensionGetOptions, {"pkg"});
    ASSERT_EQ(options.Kind(), VALUE_OBJECT);
    // FindValue answers null for an absent key, hence the check before reading the text.
    const RValue* title = options.v.pObj->FindValue("title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(StringText(title), "hello");
    EXPECT_EQ(KIND_RValue(options.v.pObj->FindValue("flag")), VALUE_BOOL);
}

TEST_F(ExtensionPackages, OptionTextsAreBase64AsPythonWritesAndReadsIt)
{
    // Every padding length, bytes that give '+' and '/', and UTF-8 text.
    const std::vector<std::string> texts = {"", "a", "ab", "abc", "abcd", "\xfb\xff\xbf", "?>?>~~", "caf\xc3\xa9 \xe2\x98\x83",
                                            std::string("nul\0inside", 10)};
    ExtensionPackageRecord p = Package("pkg");
    p.options.clear();
    // Collects each text as one line of lowercase hex, one line per option, so Python can rebuild
    // the exact bytes, NULs included.
    std::string hexes;
    for (size_t i = 0; i < texts.size(); ++i) {
        p.options.push_back({"t" + std::to_string(i), texts[i], 2});
        for (unsigned char c : texts[i]) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hexes += two;
        }
        hexes += "\n";
    }
    ASSERT_TRUE(LoadPackages({p}));
    const std::string program = R"PY(
import base64, sys
for line in sys.stdin.read().split('\n')[:-1]:
    print(base64.b64encode(bytes.fromhex(line)).decode())
)PY";
    const std::string python = testsupport::Python(program, hexes);
    std::vector<std::string> encoded;
    // Splits the output on newlines; text after the final newline is dropped, matching the [:-1]
    // in the Python program.
    for (size_t at = 0, end; (end = python.find('\n', at)) != std::string::npos; at = end + 1)
        encoded.push_back(python.substr(at, end - at));
    ASSERT_EQ(encoded.size(), texts.size()) << python;
    CExtensionPackage* package = g_ExtensionPackages[0].get();
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        // The writer's encoding is Python's.
        EXPECT_EQ(package->m_options[i]->m_value, encoded[i]);
        // Python's encoding reads back as the text, up to a NUL as a script string ends there.
        package->m_options[i]->m_value = encoded[i];
        const Val v = CallWith(F_ExtensionGetOptionValue, {"pkg", ("t" + std::to_string(i)).c_str()});
        ASSERT_EQ(v.Kind(), VALUE_STRING);
        // For "nul\0inside" the expected string is just "nul".
        EXPECT_EQ(dstest::Text(v), texts[i].substr(0, texts[i].find('\0')));
    }
}

TEST_F(ExtensionPackages, WrongArgumentCountsRaiseTheirErrors)
{
    ASSERT_TRUE(LoadPackages({Package("pkg")}));
    // One argument to a two-argument built-in raises instead of answering undefined.
    EXPECT_EQ(RaisedBy([] { CallWith(F_ExtensionGetOptionValue, {"pkg"}); }),
              "extension_get_option_value() - requires two arguments to be passed in");
    EXPECT_EQ(RaisedBy([] { CallWith(F_ExtensionExists, {}); }),
              "extension_exists() - requires one argument to be passed in");
    EXPECT_EQ(RaisedBy([] { CallWith(F_ExtensionGetOptions, {"a", "b"}); }),
              "extension_get_options() - requires one argument to be passed in");
}

TEST_F(ExtensionPackages, DamagedChunksAreLoadErrors)
{
    ASSERT_TRUE(LoadPackages({Package("pkg")}));
    const std::vector<uint8_t> good = m_image;
    // The +8 skips the chunk's tag and size; the package count sits at offset 0 of the body and
    // the first package offset at 4.
    const size_t chunk = testsupport::ChunkAt(good, "EXTN") + 8;
    const uint32_t package = testsupport::U32At(good, chunk + 4);
    // Follows the stored offsets from the package to its file list, first file and first function,
    // so each damage lands on a real field.
    const uint32_t files = testsupport::U32At(good, package + 16);
    const uint32_t file = testsupport::U32At(good, files + 4);
    const uint32_t function = testsupport::U32At(good, file + 20);
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    } damages[] = {
        {"package count past the chunk", chunk, 1000},
        {"package offset outside the file", chunk + 4, 0xfffffff0u},
        {"name text outside the file", package + 4, 0xfffffff0u},
        {"file list outside the file", package + 16, static_cast<uint32_t>(good.size())},
        {"file count past the file", files, 0x40000000u},
        {"function count past the file", file + 16, 0x7fffffffu},
        {"negative function count", file + 16, 0xffffffffu},
        {"argument count over 16", function + 20, 17},
        {"option list outside the file", package + 20, 0xfffffffcu},
    };
    // Every damage starts from a fresh copy of the good image, so exactly one field is wrong per
    // load; each must fail, record a load error and register no package.
    for (const Damage& d : damages) {
        m_image = good;
        testsupport::PutU32(m_image, d.at, d.value);
        EXPECT_FALSE(LoadImage()) << d.what;
        EXPECT_GT(LoadError_Count(), 0) << d.what;
        EXPECT_EQ(Extension_FindName("pkg"), -1) << d.what;
    }
    // The untouched image still loads, so the failures came from the damage and left nothing
    // behind that blocks a later load.
    m_image = good;
    EXPECT_TRUE(LoadImage());
}

TEST_F(ExtensionPackages, AMissingInitialisationFunctionStopsThePass)
{
    ExtensionPackageRecord p = Package("pkg");
    p.files[0].initFunction = "no_such_init";
    p.files[0].finalFunction = "no_such_final";
    ASSERT_TRUE(LoadPackages({p}));
    // Neither file function exists in the library, so both passes raise, naming the missing
    // function.
    EXPECT_EQ(RaisedBy([] { Extension_Initialize(); }),
              "Could not locate initialization function no_such_init");
    EXPECT_EQ(RaisedBy([] { Extension_Finalize(); }), "Could not locate finalization function no_such_final");
}

}  // namespace
}  // namespace exttest
