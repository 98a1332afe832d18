// The UTF-8 primitives: decoding and encoding, counting against Python, comparison and search,
// white space, and damaged text that must never be read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "builtin/string_builtins.h"
#include "value/utf8.h"
#include "string_call.h"
#include "value/str_builder.h"

namespace {

// A copy of text in a block of exactly its size, so that reading past the terminator is caught.
std::unique_ptr<char[]> Exact(const std::string& text)
{
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

// The code points a walk decodes, and the byte length of each character.
std::vector<std::pair<uint32_t, int>> Walk(const std::string& text)
{
    auto block = Exact(text);
    std::vector<std::pair<uint32_t, int>> out;
    for (const char* p = block.get(); *p != '\0';) {
        const char* start = p;
        const uint32_t c = utf8_extract_char(&p);
        EXPECT_EQ(p - start, utf8_char_size(start));
        EXPECT_EQ(c, utf8_get_char(start));
        out.emplace_back(c, static_cast<int>(p - start));
    }
    return out;
}

TEST(Utf8, DecodesEachLengthAndEncodesBack)
{
    struct Row {
        uint32_t c;
        std::string bytes;
    };
    const Row rows[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Row& r : rows) {
        char buffer[4];
        const int n = utf8_set_char(buffer, r.c);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), r.bytes) << std::hex << r.c;
        EXPECT_EQ(utf8_char_size(r.c), n) << std::hex << r.c;
        const auto walked = Walk(r.bytes);
        ASSERT_EQ(walked.size(), 1u) << std::hex << r.c;
        EXPECT_EQ(walked[0].first, r.c);
    }
    // Bits above bit 20 are dropped; there is no range check.
    char buffer[4];
    EXPECT_EQ(utf8_set_char(buffer, 0x12345678), 4);
    EXPECT_EQ(std::string(buffer, 4), "\xF5\x85\x99\xB8");

    VXStrBuilder builder;
    utf8_add_char(builder, 'a');
    utf8_add_char(builder, 0x20AC);
    utf8_add_char(builder, 0x1F600);
    EXPECT_STREQ(builder.c_str(), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(builder.m_len, 8);
}

// Damaged sequences are one-byte characters decoding as U+FFFD; a lead byte is never followed past
// the terminator (the exact-size blocks let the sanitizer see any such read).
TEST(Utf8, DamagedTextDecodesByteByByteAndStopsAtTheEnd)
{
    constexpr uint32_t R = UTF8_REPLACEMENT;
    struct Row {
        std::string text;
        std::vector<std::pair<uint32_t, int>> walk;
    };
    const Row rows[] = {
        {"\xC3", {{R, 1}}},
        {"\xE2\x82", {{R, 1}, {R, 1}}},
        {"\xF0\x9F\x98", {{R, 1}, {R, 1}, {R, 1}}},
        {"\xC3" "a", {{R, 1}, {'a', 1}}},
        {"\xE2" "ab", {{R, 1}, {'a', 1}, {'b', 1}}},
        {"\x80\xBF", {{R, 1}, {R, 1}}},
        {"\xF8\x80\x80", {{R, 1}, {R, 1}, {R, 1}}},
        {"\xFF" "a", {{R, 1}, {'a', 1}}},
        // Overlong forms and surrogates are not refused.
        {"\xC0\x80", {{0, 2}}},
        {"\xED\xA0\x80", {{0xD800, 3}}},
    };
    for (const Row& r : rows) EXPECT_EQ(Walk(r.text), r.walk) << testing::PrintToString(r.text);

    // At the terminator nothing moves.
    const char* end = "";
    EXPECT_EQ(utf8_extract_char(&end), 0u);
    EXPECT_EQ(utf8_next_char(&end), end);
}

TEST(Utf8, CharacterSizes)
{
    const std::pair<uint32_t, int> rows[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}};
    for (const auto& [c, n] : rows) EXPECT_EQ(utf8_char_size(c), n) << std::hex << c;
}

// The word-at-a-time count against a byte-by-byte count, for every start alignment and length
// around the word size, over random bytes.
TEST(Utf8, WordCountMatchesByteCountAtEveryAlignment)
{
    std::mt19937 random(7);
    std::string bytes(700, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 255 + 1);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{63}, size_t{64},
                              size_t{65}, size_t{255 * 8 + 3}, size_t{600}}) {
            if (offset + length > bytes.size()) continue;
            int64_t expected = 0;
            for (size_t i = offset; i < offset + length; ++i)
                expected += (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80;
            EXPECT_EQ(utf8_count(bytes.data() + offset, length), expected) << offset << " " << length;
        }
    }
    auto long_text = Exact(bytes);
    EXPECT_EQ(utf8_strlen(long_text.get()), utf8_count(bytes.data(), bytes.size()));
}

// Random UTF-8 text from Python with its character count, byte count and a few code points.
TEST(Utf8, CountsAndDecodesAsPythonDoes)
{
    const std::string out = strtest::Python(
        "import random\n"
        "random.seed(11)\n"
        "pool = [0x41, 0x7A, 0x20, 0xE9, 0xDF, 0x416, 0x7FF, 0x800, 0x20AC, 0x4E2D, 0xFFFD, 0xFFFF, 0x10000,"
        " 0x1F600, 0x1D11E, 0x10FFFF]\n"
        "def cp():\n"
        "    if random.random() < 0.5: return random.choice(pool)\n"
        "    c = random.choice([random.randrange(1, 0x80), random.randrange(0x80, 0x800),"
        " random.randrange(0x800, 0xD800), random.randrange(0xE000, 0x10000), random.randrange(0x10000, 0x110000)])\n"
        "    return c\n"
        "for n in list(range(0, 40)) + [1000, 5000]:\n"
        "    s = \"\".join(chr(cp()) for _ in range(n))\n"
        "    picks = [random.randrange(len(s)) for _ in range(3)] if s else []\n"
        "    print(s.encode().hex(), len(s), len(s.encode()), \",\".join(\"%d:%d\" % (i, ord(s[i])) for i in picks))\n");
    ASSERT_FALSE(out.empty()) << "python3 did not run";
    std::istringstream lines(out);
    std::string hex, picks;
    int64_t chars = 0, bytes = 0;
    int records = 0;
    for (std::string line; std::getline(lines, line); ++records) {
        std::istringstream fields(line);
        picks.clear();
        fields >> hex >> chars >> bytes >> picks;
        const std::string text = strtest::FromHex(hex);
        auto block = Exact(text);
        EXPECT_EQ(utf8_strlen(block.get()), chars) << hex;
        EXPECT_EQ(static_cast<int64_t>(Walk(text).size()), chars) << hex;
        EXPECT_EQ(strtest::Shown(strtest::Call("string_length", F_StringLength, {VXRValue(block.get())})),
                  strtest::Real(static_cast<double>(chars)));
        EXPECT_EQ(strtest::Shown(strtest::Call("string_byte_length", F_StringByteLength, {VXRValue(block.get())})),
                  strtest::Real(static_cast<double>(bytes)));
        std::istringstream pickList(picks);
        for (std::string pick; std::getline(pickList, pick, ',');) {
            const int index = std::stoi(pick.substr(0, pick.find(':')));
            const double code = std::stod(pick.substr(pick.find(':') + 1));
            EXPECT_EQ(strtest::Shown(strtest::Call("string_ord_at", F_StringOrdAt, {VXRValue(block.get()), index + 1})),
                      strtest::Real(code));
        }
    }
    EXPECT_EQ(records, 42);
}

TEST(Utf8, Compare)
{
    struct Row {
        const char* a;
        const char* b;
        int n;   // utf8_strncmp's count
        int cmp;  // sign of utf8_strcmp
        int ncmp;  // sign of utf8_strncmp
        int icmp;  // sign of utf8_stricmp
    };
    const Row rows[] = {
        {"abc", "abd", 2, -1, 0, -1},
        {"abc", "abd", 3, -1, -1, -1},
        {"x", "y", 0, -1, -1, -1},
        {"x", "x", 0, 0, 0, 0},
        {"abc", "ab", 5, 1, 1, 1},
        {"ab", "abc", 5, -1, -1, -1},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 9, 1, 1, 0},   // été against ÉTÉ
        {"\xD0\x96", "\xD0\xB6", 1, -1, -1, 0},                  // Ж against ж
        {"\xE2\x82\xAC", "\xE2\x82\xAC", 1, 0, 0, 0},
        {"", "", 1, 0, 0, 0},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Row& r : rows) {
        EXPECT_EQ(sign(utf8_strcmp(r.a, r.b)), r.cmp) << r.a << " " << r.b;
        EXPECT_EQ(sign(utf8_strncmp(r.a, r.b, r.n)), r.ncmp) << r.a << " " << r.b << " " << r.n;
        EXPECT_EQ(sign(utf8_stricmp(r.a, r.b)), r.icmp) << r.a << " " << r.b;
    }
    // The result is the difference of the last pair's code points, unmapped.
    EXPECT_EQ(utf8_strcmp("a\xE2\x82\xAC", "a\xC3\xA9"), 0x20AC - 0xE9);
    EXPECT_EQ(utf8_stricmp("A", "b"), 'A' - 'b');
}

TEST(Utf8, SearchForwardAndBackward)
{
    const char* hay = "aXbX";
    EXPECT_EQ(utf8_strstr(hay, "X"), hay + 1);
    EXPECT_EQ(utf8_strstr(hay, "bX"), hay + 2);
    EXPECT_EQ(utf8_strstr(hay, "Xc"), nullptr);
    EXPECT_EQ(utf8_strstr(hay, ""), nullptr);
    EXPECT_EQ(utf8_strstr("", "a"), nullptr);
    const char* euro = "\xE2\x82\xAC" "a\xE2\x82\xAC";
    EXPECT_EQ(utf8_strstr(euro, "a\xE2\x82\xAC"), euro + 3);

    const char* path = "a/b\\c";
    EXPECT_EQ(utf8_strrchr(path, '/', '\\'), path + 3);
    EXPECT_EQ(utf8_strrchr(path, '/', '/'), path + 1);
    EXPECT_EQ(utf8_strrchr(path, 'z', 'y'), nullptr);
    EXPECT_EQ(utf8_strrchr(path, 0, 'z'), path + 5);
    // U+0101 is 0xC4 0x81: its second byte is never taken for the character 0x81, nor is its
    // code point found through its bytes.
    const char* multi = "\xC4\x81" "b";
    EXPECT_EQ(utf8_strrchr(multi, 0x81, 0xC4), nullptr);
    EXPECT_EQ(utf8_strrchr(multi, 0x101, 'z'), multi);
}

TEST(Utf8, WhiteSpaceSet)
{
    const uint32_t spaces[] = {9, 10, 11, 12, 13, 32, 0x85, 0xA0, 0x1680, 0x180E, 0x2000, 0x2005, 0x200D,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
    const uint32_t others[] = {0, 8, 14, 31, 'a', 0x84, 0xA1, 0x1FFF, 0x200E, 0x2027, 0x202A, 0x2061, 0xFFFD};
    for (uint32_t c : spaces) {
        char text[5] = {};
        utf8_set_char(text, c);
        EXPECT_TRUE(utf8_is_space(text)) << std::hex << c;
    }
    for (uint32_t c : others) {
        char text[5] = {};
        utf8_set_char(text, c);
        EXPECT_FALSE(utf8_is_space(text)) << std::hex << c;
    }
}

TEST(Utf8, WideLength)
{
    const uint32_t text[] = {0x20AC, 'a', 0x1F600, 0, 'b', 0};
    EXPECT_EQ(vxwcslen(text), 3u);
    EXPECT_EQ(vxwcslen(text + 3), 0u);
}

}  // namespace
