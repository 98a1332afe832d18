// The ini built-ins: one current file, read from the save area or the bundle and written into the
// save area, checked against Python's configparser and crudini as outside readers.
#include "buffer/ini_builtins.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "buffer/ini_file.h"
#include "builtin/builtin_call.h"
#include "platform/memory_manager.h"
#include "support/temp_dirs.h"

namespace {

using namespace builtintest::names;
using Entries = std::map<std::string, std::map<std::string, std::string>>;

class IniBuiltins : public ::testing::Test {
protected:
    // Script errors are turned into exceptions so that ErrorOf can catch their message text.
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    // Closing after every test writes any pending changes and leaves no current ini for the next
    // test; a close with nothing open just returns an empty text.
    void TearDown() override { Call(F_IniClose, {}); }
    std::string Save(const std::string& name) const { return area.SaveArea() + "/" + name; }

    testsupport::SandboxedSaveArea area;
};

// The built-ins write every value in double quotes, and outside readers keep them, so one
// surrounding pair is stripped before comparing.
std::string Unquoted(const std::string& v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// Every section, key and value as configparser reads the file (quotes stripped).
Entries ConfigParserEntries(const std::string& path)
{
    // The parser is set up to match the built-ins: no interpolation, duplicate keys allowed, only
    // '=' as delimiter, and optionxform=str so key case is kept; the path comes through stdin.
    const std::string out = testsupport::Python(
        "import configparser,sys\n"
        "p=configparser.ConfigParser(interpolation=None,strict=False,delimiters=('=',))\n"
        "p.optionxform=str\n"
        "p.read(sys.stdin.readline().strip(),encoding='utf-8')\n"
        "[print(s+'\\t'+k+'\\t'+v) for s in p.sections() for k,v in p.items(s)]\n",
        path + "\n");
    Entries entries;
    // Each output line is section, tab, key, tab, value.
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        entries[line.substr(0, t1)][line.substr(t1 + 1, t2 - t1 - 1)] = Unquoted(line.substr(t2 + 1));
    }
    return entries;
}

std::string CrudiniGet(const std::string& path, const std::string& section, const std::string& key)
{
    // stderr is merged into the output so that a crudini error shows up in the compared value; one
    // trailing newline is then removed.
    std::string out = testsupport::RunCommand("crudini --get '" + path + "' '" + section + "' '" + key + "' 2>&1");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return Unquoted(out);
}

std::string ReadString(const char* section, const char* key)
{
    // The "<missing>" default tells an absent key apart from one whose value is empty.
    return Text(Call(F_IniReadString, {section, key, "<missing>"}));
}

TEST_F(IniBuiltins, QuirksOfReadingAndWriting)
{
    // The text holds a key before any section, an inline comment, a quoted value with junk after
    // it, a key whose line ends right after '=', a comma, a comment line, and a last key ending
    // the file at '='.
    testsupport::WriteText(Save("q.ini"), "top=1\n[A]\nk=value ;c\nq='a;b' rest\ndrop=\nr=1,5\n;c\nafter=2\n[B]\nb=1\nlast=");
    Call(F_IniOpen, {"q.ini"});
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"A", "top", "<missing>"}, {"A", "k", "value"},      {"A", "q", "a;b"}, {"A", "drop", "<missing>"},
        {"A", "after", "2"},       {"B", "last", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadString(c.section, c.key), c.value) << c.section << "/" << c.key;
    // The value "1,5" is read by atof, which stops at the comma and gives 1.
    EXPECT_EQ(Num(Call(F_IniReadReal, {"A", "r", 9})), 1.0) << "atof stops at the comma";
    EXPECT_EQ(Num(Call(F_IniReadReal, {"A", "none", 9})), 9.0);
    EXPECT_EQ(ReadString("A", "none"), "<missing>");
    // A numeric default comes back as a string written with two decimals: 2.5 gives "2.50".
    EXPECT_EQ(Text(Call(F_IniReadString, {"A", "none", 2.5})), "2.50") << "the default as the runtime writes it";
    EXPECT_TRUE(Truth(Call(F_IniKeyExists, {"A", "k"})));
    EXPECT_TRUE(Truth(Call(F_IniSectionExists, {"B"})));
    EXPECT_FALSE(Truth(Call(F_IniSectionExists, {"C"})));

    // Nothing changed: closing leaves the file alone.
    const std::string text = Text(Call(F_IniClose, {}));
    // Close returns the text as it would be written: sections and keys in reverse order of
    // reading, CR LF line ends, every value double quoted, and the dropped keys "top" and "drop"
    // absent.
    EXPECT_EQ(text, "[B]\r\nlast=\"\"\r\nb=\"1\"\r\n[A]\r\nafter=\"2\"\r\nr=\"1,5\"\r\nq=\"a;b\"\r\nk=\"value\"\r\n");
    // The file was not rewritten, because nothing was changed, so its first line is still the
    // original "top=1".
    EXPECT_EQ(testsupport::ReadText(Save("q.ini")).substr(0, 5), "top=1");
}

TEST_F(IniBuiltins, ChangesAreWrittenOnCloseSectionsReversed)
{
    testsupport::WriteText(Save("ab.ini"), "[A]\nx=1\n[B]\ny=2\n");
    Call(F_IniOpen, {"ab.ini"});
    // Reals are written with six decimals, so 0.5 is stored as "0.500000".
    Call(F_IniWriteReal, {"A", "z", 0.5});
    Call(F_IniKeyDelete, {"A", "x"});
    Call(F_IniWriteString, {"C", "w", "v"});
    // Section C is created and then deleted, so it leaves nothing in the output.
    Call(F_IniSectionDelete, {"C"});
    EXPECT_EQ(testsupport::ReadText(Save("ab.ini")), "[A]\nx=1\n[B]\ny=2\n") << "written only on close";
    Call(F_IniClose, {});
    // The file is rewritten in the built-ins' form: B before A, x deleted and z added.
    EXPECT_EQ(testsupport::ReadText(Save("ab.ini")), "[B]\r\ny=\"2\"\r\n[A]\r\nz=\"0.500000\"\r\n");
    EXPECT_EQ(Text(Call(F_IniClose, {})), "") << "none open";
}

TEST_F(IniBuiltins, BundleIsReadSaveAreaWritten)
{
    // The file exists only in the bundle, so the open reads it from there.
    testsupport::WriteText(area.Bundle() + "/options.ini", "[S]\nk=bundle\n");
    Call(F_IniOpen, {"options.ini"});
    EXPECT_EQ(ReadString("S", "k"), "bundle");
    Call(F_IniWriteString, {"S", "k", "saved"});
    Call(F_IniClose, {});
    // Writing never touches the bundle copy; the changed file goes to the save area.
    EXPECT_EQ(testsupport::ReadText(area.Bundle() + "/options.ini"), "[S]\nk=bundle\n");
    EXPECT_EQ(testsupport::ReadText(Save("options.ini")), "[S]\r\nk=\"saved\"\r\n");
    Call(F_IniOpen, {"options.ini"});
    // On reopening, the save-area copy is found before the bundle copy.
    EXPECT_EQ(ReadString("S", "k"), "saved") << "the save area comes first";

    // An empty name keeps the current ini open.
    Call(F_IniOpen, {""});
    EXPECT_EQ(ReadString("S", "k"), "saved");
}

TEST_F(IniBuiltins, FlushCommandWritesAtOnceAndStoresNothing)
{
    Call(F_IniOpen, {"flush.ini"});
    Call(F_IniWriteString, {"S", "k", "v"});
    // This section, key and value form a command: it writes the file at once and is not stored as
    // an entry.
    Call(F_IniWriteString, {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(testsupport::ReadText(Save("flush.ini")), "[S]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Truth(Call(F_IniSectionExists, {"SYSTEM_COMMAND"})));
    // Any other key in SYSTEM_COMMAND is also not stored.
    Call(F_IniWriteString, {"SYSTEM_COMMAND", "OTHER", "x"});
    EXPECT_FALSE(Truth(Call(F_IniSectionExists, {"SYSTEM_COMMAND"})));
}

TEST_F(IniBuiltins, IniFromStringIsNeverWritten)
{
    // An ini opened from text has no file name, so neither writes nor the flush command create a
    // file; Close only returns the text.
    Call(F_IniOpenFromString, {"[S]\nk=1\n"});
    Call(F_IniWriteString, {"S", "j", "2"});
    Call(F_IniWriteString, {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(Text(Call(F_IniClose, {})), "[S]\r\nj=\"2\"\r\nk=\"1\"\r\n");
    EXPECT_TRUE(testsupport::FileNames(area.SaveArea()).empty());
}

TEST_F(IniBuiltins, LineEndsInWrittenTextCannotAddKeysOrSections)
{
    Call(F_IniOpenFromString, {""});
    // Section, key and value are each cut at their first CR or LF, so the text after it cannot
    // start a new line in the written file.
    Call(F_IniWriteString, {"S\n[T]", "k\r\ninjected=1", "v\n[U]\nx=1"});
    EXPECT_EQ(Text(Call(F_IniClose, {})), "[S]\r\nk=\"v\"\r\n");
}

TEST_F(IniBuiltins, WithoutAnIniTheBuiltinsRaise)
{
    // Reads, writes and deletions each raise their own message when no ini is open.
    const char* read = "Trying to read from undefined INI file";
    const char* write = "Trying to write to undefined INI file";
    const char* change = "Trying to change undefined INI file";
    EXPECT_EQ(ErrorOf([] { Call(F_IniReadString, {"a", "b", "c"}); }), read);
    EXPECT_EQ(ErrorOf([] { Call(F_IniReadReal, {"a", "b", 1}); }), read);
    EXPECT_EQ(ErrorOf([] { Call(F_IniKeyExists, {"a", "b"}); }), read);
    EXPECT_EQ(ErrorOf([] { Call(F_IniSectionExists, {"a"}); }), read);
    EXPECT_EQ(ErrorOf([] { Call(F_IniWriteString, {"a", "b", "c"}); }), write);
    EXPECT_EQ(ErrorOf([] { Call(F_IniWriteReal, {"a", "b", 1}); }), write);
    EXPECT_EQ(ErrorOf([] { Call(F_IniKeyDelete, {"a", "b"}); }), change);
    EXPECT_EQ(ErrorOf([] { Call(F_IniSectionDelete, {"a"}); }), change);
    // The compiled-code entry raises the same message as the built-in.
    EXPECT_EQ(ErrorOf([] { VXQSL_ini_write_real("a", "b", 1); }), write);
}

TEST_F(IniBuiltins, CompiledCodeEntries)
{
    // Unlike the built-in, which returns an empty text, the compiled close returns null when
    // nothing is open; otherwise its text must be freed with MemoryManager::Free.
    EXPECT_EQ(VXQSL_ini_close(), nullptr);
    VXQSL_ini_open_from_string("[S]\nr=2.25\n");
    EXPECT_EQ(VXQSL_ini_read_real("S", "r", 0), 2.25);
    EXPECT_EQ(VXQSL_ini_read_real("S", "none", 7), 7);
    VXQSL_ini_write_real("S", "w", 1.5);
    char* text = VXQSL_ini_close();
    ASSERT_NE(text, nullptr);
    // The new real is written with six decimals, while the value read from the text keeps its
    // original form, "2.25".
    EXPECT_STREQ(text, "[S]\r\nw=\"1.500000\"\r\nr=\"2.25\"\r\n");
    MemoryManager::Free(text);
    VXQSL_ini_open("compiled.ini");
    VXQSL_ini_write_real("S", "k", 3);
    MemoryManager::Free(VXQSL_ini_close());
    // Even a whole number is written as a real: 3 becomes "3.000000".
    EXPECT_EQ(testsupport::ReadText(Save("compiled.ini")), "[S]\r\nk=\"3.000000\"\r\n");
}

// What the built-ins write reads the same in configparser and crudini; what configparser writes
// reads the same through the built-ins.
TEST_F(IniBuiltins, OutsideReadersAgree)
{
    // The values include a space, ';' and '#', '=' inside a URL, and an empty value, all of which
    // must survive in double quotes.
    const std::vector<std::vector<std::string>> writes = {
        {"Display", "width", "1280"}, {"Display", "name", "My Game"}, {"Audio", "volume", "0.750000"},
        {"Audio", "path", "a;b#c"},   {"Empty", "none", ""},          {"Display", "url", "http://x/y?z=1"},
    };
    Call(F_IniOpen, {"out.ini"});
    for (const auto& w : writes) Call(F_IniWriteString, {w[0].c_str(), w[1].c_str(), w[2].c_str()});
    Call(F_IniClose, {});
    const std::string path = Save("out.ini");
    const Entries parsed = ConfigParserEntries(path);
    size_t count = 0;
    for (const auto& [section, keys] : parsed) count += keys.size();
    // The counts must match as well, so the written file holds no extra entries.
    EXPECT_EQ(count, writes.size());
    for (const auto& w : writes) {
        ASSERT_TRUE(parsed.count(w[0]) && parsed.at(w[0]).count(w[1])) << w[0] << "/" << w[1];
        EXPECT_EQ(parsed.at(w[0]).at(w[1]), w[2]);
        EXPECT_EQ(CrudiniGet(path, w[0], w[1]), w[2]) << w[0] << "/" << w[1];
    }

    // configparser writes "key = value" with spaces around '=' and no quotes, so the built-ins
    // must trim those spaces and read unquoted values.
    testsupport::Python(
        "import configparser,sys\n"
        "p=configparser.ConfigParser(interpolation=None)\n"
        "p.optionxform=str\n"
        "p['Main']={'Name':'Py Game','Scale':'1.5'}\n"
        "p['Second']={'k':'v w'}\n"
        "p.write(open(sys.stdin.readline().strip(),'w'))\n",
        Save("py.ini") + "\n");
    Call(F_IniOpen, {"py.ini"});
    EXPECT_EQ(ReadString("Main", "Name"), "Py Game");
    EXPECT_EQ(Num(Call(F_IniReadReal, {"Main", "Scale", 0})), 1.5);
    EXPECT_EQ(ReadString("Second", "k"), "v w");
}

}  // namespace
