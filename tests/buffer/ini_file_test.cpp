// Ini files: the parser's rules, and agreement with Python's configparser where the two formats
// overlap.
#include "buffer/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One lookup and its expected result.
struct Expect {
    const char* section;
    const char* key;
    const char* value;  // null: the key is not there
};

TEST(IniFile, ParsingRules)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<Expect> expect;
    };
    // Each case parses a fresh IniFile. Every lookup passes a null default, so an absent key shows
    // as null instead of as a value.
    const Case cases[] = {
        {"key before the first section is not read", "k=1\n[S]\nj=2\n", {{"S", "k", nullptr}, {"S", "j", "2"}}},
        {"comment after a value, space cut", "[S]\nk=value ;note\n", {{"S", "k", "value"}}},
        {"single quotes keep ; and drop the rest of the line", "[S]\nk='a;b' junk\nn=1\n", {{"S", "k", "a;b"}, {"S", "n", "1"}}},
        {"double quotes", "[S]\nk=\"x y\"\n", {{"S", "k", "x y"}}},
        {"empty quotes store an empty value", "[S]\nk=\"\"\n", {{"S", "k", ""}}},
        {"line ending after = drops the key", "[S]\nk=\nn=1\n", {{"S", "k", nullptr}, {"S", "n", "1"}}},
        {"= as the last byte stores an empty value", "[S]\nk=", {{"S", "k", ""}}},
        {"comment line with LF ends keeps the next line whole", "[S]\n;c\nkey=1\n#c\nx=2", {{"S", "key", "1"}, {"S", "x", "2"}}},
        {"CR LF and CR line ends", "[S]\r\n;c\r\nk=1\r\nj=2\rm=3", {{"S", "k", "1"}, {"S", "j", "2"}, {"S", "m", "3"}}},
        {"byte-order mark", "\xEF\xBB\xBF[S]\nk=1\n", {{"S", "k", "1"}}},
        {"names are exact", "[S]\nKey=1\n", {{"S", "key", nullptr}, {"s", "Key", nullptr}, {"S", "Key", "1"}}},
        {"name trailing blanks and comment characters cut", "[S]\nk \t;#= v\n", {{"S", "k", "v"}}},
        {"a line without = joins the next key's name", "[S]\nstray\nk=1\n", {{"S", "stray\nk", "1"}}},
        {"section name untrimmed", "[ S ]\nk=1\n", {{" S ", "k", "1"}, {"S", "k", nullptr}}},
        {"duplicate key: the one read last", "[S]\nk=1\nk=2\n", {{"S", "k", "2"}}},
        {"unclosed section ends the parse", "[S]\nk=1\n[T\nj=2\n", {{"S", "k", "1"}, {"T", "j", nullptr}}},
        {"no section at all", "k=1\n", {{"", "k", nullptr}}},
        {"unclosed quote runs to the line end", "[S]\nk=\"abc\nj=1", {{"S", "k", "abc"}, {"S", "j", "1"}}},
    };
    for (const Case& c : cases) {
        IniFile ini;
        // SetText reports success even when the text ends the parse early or holds no section.
        EXPECT_TRUE(ini.SetText(c.text));
        for (const Expect& e : c.expect) {
            const char* got = ini.ReadString(e.section, e.key, nullptr);
            if (e.value == nullptr) {
                EXPECT_EQ(got, nullptr) << c.what;
            } else {
                ASSERT_NE(got, nullptr) << c.what << ": " << e.section << "/" << e.key;
                EXPECT_STREQ(got, e.value) << c.what;
            }
        }
    }
}

TEST(IniFile, ReadIntAndSectionsInReverseOrder)
{
    IniFile ini;
    // ReadInt takes the leading number of " -12abc", giving -12; "x" has no number and gives 0
    // instead of the default, and only a missing key gives 5.
    ini.SetText("[A]\nn= -12abc\nz=x\n[B]\nm=1\n");
    EXPECT_EQ(ini.ReadInt("A", "n", 5), -12);
    EXPECT_EQ(ini.ReadInt("A", "z", 5), 0);
    EXPECT_EQ(ini.ReadInt("A", "missing", 5), 5);
    // Sections form a singly linked list with the most recently parsed section at its head, so B
    // comes before A.
    ASSERT_NE(ini.m_pSections, nullptr);
    EXPECT_EQ(ini.m_pSections->m_name, "B");
    EXPECT_EQ(ini.m_pSections->m_pNext->m_name, "A");
    // A null section or key name yields null.
    EXPECT_EQ(ini.GetSection(nullptr), nullptr);
    EXPECT_EQ(ini.GetKey("A", nullptr), nullptr);
    // SetText(nullptr) empties the section list.
    ini.SetText(nullptr);
    EXPECT_EQ(ini.m_pSections, nullptr);
}

// Python's configparser as the outside reader: section, key and value of each entry, one a line.
std::string ConfigParserDump(const std::string& text)
{
    // mkstemp fills in the XXXXXX in place and returns an open descriptor; unlink removes the file
    // once configparser has read it.
    char path[] = "/tmp/vx_ini_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "<no temp file>";
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // configparser is configured like the IniFile parser: only '=' as delimiter, ';' and '#' as
    // inline comments, utf-8-sig to drop a byte-order mark, key case kept, and a control-character
    // default section so no real section is treated as DEFAULT.
    const std::string command =
        std::string("python3 -c '") +
        "import configparser,sys\n"
        "p=configparser.ConfigParser(interpolation=None,strict=False,delimiters=(\"=\",),"
        "inline_comment_prefixes=(\";\",\"#\"),default_section=\"\\x01\")\n"
        "p.optionxform=str\n"
        "p.read(sys.argv[1],encoding=\"utf-8-sig\")\n"
        "[print(s+\"\\t\"+k+\"\\t\"+v) for s in p.sections() for k,v in p.items(s)]\n"
        "' " + path;
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // A nonzero exit replaces the output with a marker starting with '<', which the assertion
        // below rejects.
        if (pclose(pipe) != 0) out = "<configparser failed>";
    }
    unlink(path);
    return out;
}

TEST(IniFile, AgreesWithConfigParser)
{
    // The texts add spaces around '=', comment and blank lines, an inline comment, a byte-order
    // mark with CR LF ends, trailing spaces, a duplicate key, '=' inside a value and UTF-8 bytes.
    const char* texts[] = {
        "[Mac]\nDisplayName=My Game\nMajorVersion = 3\n",
        "; options\n[Mac]\n# comment\nOrientLandscape=True\nOrientPortrait = 0 ; inline\n\n[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n",
        "\xEF\xBB\xBF[First Section]\r\nkey with spaces = value with spaces   \r\nk=1\r\nk=2\r\n",
        "[A]\nurl=http://x/y?z=1\n[B]\nx=caf\xC3\xA9\n",
    };
    for (const char* text : texts) {
        const std::string dump = ConfigParserDump(text);
        ASSERT_FALSE(dump.empty()) << text;
        ASSERT_NE(dump[0], '<') << dump;
        IniFile ini;
        ini.SetText(text);
        size_t entries = 0;
        for (size_t start = 0; start < dump.size();) {
            const size_t end = dump.find('\n', start);
            const std::string line = dump.substr(start, end - start);
            start = end + 1;
            const size_t t1 = line.find('\t');
            const size_t t2 = line.find('\t', t1 + 1);
            const std::string section = line.substr(0, t1);
            const std::string key = line.substr(t1 + 1, t2 - t1 - 1);
            const char* ours = ini.ReadString(section.c_str(), key.c_str(), nullptr);
            ASSERT_NE(ours, nullptr) << section << "/" << key;
            // Values must match byte for byte, so spaces around '=' and trailing spaces must be
            // trimmed as configparser trims them.
            EXPECT_EQ(ours, line.substr(t2 + 1)) << section << "/" << key;
            ++entries;
        }
        // Nothing more on our side either.
        size_t ourEntries = 0;
        // Keys are counted by distinct name per section, because the key list can hold a duplicate
        // name such as k=1 and k=2, while configparser keeps one entry.
        for (IniFile::Section* s = ini.m_pSections; s; s = s->m_pNext) {
            std::map<std::string, int> distinct;
            for (IniFile::Key* k = s->m_pKeys; k; k = k->m_pNext) distinct[k->m_name] = 1;
            ourEntries += distinct.size();
        }
        EXPECT_EQ(ourEntries, entries) << text;
    }
}

}  // namespace
