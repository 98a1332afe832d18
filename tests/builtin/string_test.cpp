// String built-ins of characters, positions and edits: one table per family, the errors, case
// mapping under another locale, and searches, edits and splits against Python on random text.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>
#include <vector>
#include "builtin/string_builtins.h"
#include "builtin/string_format.h"
#include "string_call.h"

namespace {

using namespace strtest;

// The euro sign in UTF-8, three bytes; rows use it so that character positions and byte offsets
// differ.
const char* const kEuro = "\xE2\x82\xAC";

// Turns a literal into a std::string so that + can join it with kEuro, which two char pointers
// cannot do.
std::string S(const std::string& text) { return text; }
// Makes a value argument from a joined std::string through its c_str, for rows whose text is built
// in place.
VXRValue T(const std::string& text) { return VXRValue(text.c_str()); }

TEST(StringBuiltins, CharactersAndLengths)
{
    // Each row gives a built-in's name, its function, its arguments and the shown result it must
    // give. chr takes the whole part of its number, so 66.9 gives "B", and 0 gives empty text.
    // ansi_char keeps only the low byte, so 0x141 gives "A" and 0x100 gives empty text. ord of the
    // number 5 reads its text "5". string_length counts characters of a number's text, so 1.5
    // counts the four characters of "1.50". The é rows count four characters but five bytes.
    RunTable({
        {"chr", F_Chr, {65}, "A"},
        {"chr", F_Chr, {0x20AC}, kEuro},
        {"chr", F_Chr, {0x1F600}, "\xF0\x9F\x98\x80"},
        {"chr", F_Chr, {0}, ""},
        {"chr", F_Chr, {66.9}, "B"},
        {"ansi_char", F_AnsiChar, {0x141}, "A"},
        {"ansi_char", F_AnsiChar, {0xE9}, "\xE9"},
        {"ansi_char", F_AnsiChar, {0x100}, ""},
        {"ord", F_Ord, {""}, Real(0)},
        {"ord", F_Ord, {"A"}, Real(65)},
        {"ord", F_Ord, {T(S(kEuro) + "x")}, Real(0x20AC)},
        {"ord", F_Ord, {5}, Real('5')},
        {"string_length", F_StringLength, {"\xC3\xA9" "abc"}, Real(4)},
        {"string_length", F_StringLength, {""}, Real(0)},
        {"string_length", F_StringLength, {1.5}, Real(4)},  // "1.50"
        {"string_byte_length", F_StringByteLength, {"\xC3\xA9" "abc"}, Real(5)},
        {"string_byte_length", F_StringByteLength, {123}, Real(3)},
    });
}

TEST(StringBuiltins, PositionSearches)
{
    // Characters 1 to 4 of eab start at bytes 0, 3, 4 and 7, so a byte search and a character
    // search give different answers.
    const std::string eab = S(kEuro) + "a" + kEuro + "b";  // €a€b
    // string_pos takes the needle first and gives the 1-based character position of the first
    // match, or 0. An empty needle gives 1, and a needle longer than the text gives 0.
    // string_pos_ext searches from the given character inclusively: 0 acts as 1, while a negative
    // start or a start past every match finds nothing. string_last_pos_ext takes the last match
    // that starts at or before its start. A start past the end is clamped, and 0 still finds "h"
    // at 1. A match may run past the start: "lo" from 5 gives 4.
    RunTable({
        {"string_pos", F_StringPos, {"lo", "hello"}, Real(4)},
        {"string_pos", F_StringPos, {"", "abc"}, Real(1)},
        {"string_pos", F_StringPos, {"abcd", "abc"}, Real(0)},
        {"string_pos", F_StringPos, {"z", "hello"}, Real(0)},
        {"string_pos", F_StringPos, {"b", eab.c_str()}, Real(4)},
        {"string_pos", F_StringPos, {(S(kEuro) + "b").c_str(), eab.c_str()}, Real(3)},
        // Only character starts are candidates: the euro sign's second byte is never one.
        {"string_pos", F_StringPos, {"\x82", eab.c_str()}, Real(0)},
        {"string_pos_ext", F_StringPosExt, {"l", "hello", 4}, Real(4)},
        {"string_pos_ext", F_StringPosExt, {"l", "hello", 5}, Real(0)},
        {"string_pos_ext", F_StringPosExt, {"l", "hello", 0}, Real(3)},
        {"string_pos_ext", F_StringPosExt, {"h", "hello", 1}, Real(1)},
        {"string_pos_ext", F_StringPosExt, {"l", "hello", -1}, Real(0)},
        {"string_pos_ext", F_StringPosExt, {kEuro, eab.c_str(), 2}, Real(3)},
        {"string_pos_ext", F_StringPosExt, {"l", "hello", 99}, Real(0)},
        {"string_last_pos", F_StringLastPos, {"l", "hello"}, Real(4)},
        {"string_last_pos", F_StringLastPos, {"", "abc"}, Real(3)},
        {"string_last_pos", F_StringLastPos, {"x", ""}, Real(0)},
        {"string_last_pos", F_StringLastPos, {kEuro, eab.c_str()}, Real(3)},
        {"string_last_pos", F_StringLastPos, {"abcd", "abc"}, Real(0)},
        {"string_last_pos_ext", F_StringLastPosExt, {"l", "hello", 3}, Real(3)},
        {"string_last_pos_ext", F_StringLastPosExt, {"o", "hello", 99}, Real(5)},
        {"string_last_pos_ext", F_StringLastPosExt, {"l", "hello", 2}, Real(0)},
        {"string_last_pos_ext", F_StringLastPosExt, {"h", "hello", 0}, Real(1)},
        {"string_last_pos_ext", F_StringLastPosExt, {"h", "hello", -1}, Real(0)},
        {"string_last_pos_ext", F_StringLastPosExt, {"lo", "hello", 5}, Real(4)},
        {"string_last_pos_ext", F_StringLastPosExt, {kEuro, eab.c_str(), 2}, Real(1)},
    });
}

TEST(StringBuiltins, ExtractionAndEditing)
{
    // h€llo has five characters in seven bytes, so its euro sign is character 2 but bytes 1 to 3.
    const std::string hello = S("h") + kEuro + "llo";  // h€llo
    // string_copy counts in characters: start 0 acts as 1, the count is cut at the end, and a
    // start past the end or a count of 0 or less gives empty text. string_ord_at clamps a negative
    // position to the first character. string_byte_at counts in bytes and clamps at both ends: 99
    // gives the last byte, and position 2 of the euro sign is its second byte, 0x82.
    // string_set_byte_at writes only the low byte, so 0x100 + '!' writes '!'. Writing 0 ends the
    // text there, so "abc" becomes "a". string_delete with h€llo, 2, 1 removes all three bytes of
    // the euro sign. string_insert puts its text before the given character, and 99 appends it.
    RunTable({
        {"string_copy", F_StringCopy, {"hello", 0, 2}, "he"},
        {"string_copy", F_StringCopy, {"hello", 4, 10}, "lo"},
        {"string_copy", F_StringCopy, {"hello", 9, 2}, ""},
        {"string_copy", F_StringCopy, {"hello", 2, 0}, ""},
        {"string_copy", F_StringCopy, {"hello", 2, -3}, ""},
        {"string_copy", F_StringCopy, {hello.c_str(), 2, 2}, S(kEuro) + "l"},
        {"string_char_at", F_StringCharAt, {"hello", 6}, ""},
        {"string_char_at", F_StringCharAt, {"hello", 0}, "h"},
        {"string_char_at", F_StringCharAt, {hello.c_str(), 2}, kEuro},
        {"string_char_at", F_StringCharAt, {"", 1}, ""},
        {"string_ord_at", F_StringOrdAt, {"hello", 6}, Real(0)},
        {"string_ord_at", F_StringOrdAt, {"hello", 7}, Real(-1)},
        {"string_ord_at", F_StringOrdAt, {"hello", -5}, Real('h')},
        {"string_ord_at", F_StringOrdAt, {hello.c_str(), 2}, Real(0x20AC)},
        {"string_ord_at", F_StringOrdAt, {"", 1}, Real(0)},
        {"string_byte_at", F_StringByteAt, {"hello", 99}, Real('o')},
        {"string_byte_at", F_StringByteAt, {"hello", 0}, Real('h')},
        {"string_byte_at", F_StringByteAt, {kEuro, 2}, Real(0x82)},
        {"string_byte_at", F_StringByteAt, {"", 1}, Real(0)},
        {"string_set_byte_at", F_StringSetByteAt, {"hello", 1, 'J'}, "Jello"},
        {"string_set_byte_at", F_StringSetByteAt, {"hello", 5, 0x100 + '!'}, "hell!"},
        {"string_set_byte_at", F_StringSetByteAt, {"abc", 2, 0}, "a"},
        {"string_delete", F_StringDelete, {"hello", 0, 2}, "hello"},
        {"string_delete", F_StringDelete, {"hello", 2, 99}, "h"},
        {"string_delete", F_StringDelete, {"hello", 2, 2}, "hlo"},
        {"string_delete", F_StringDelete, {"hello", 6, 1}, "hello"},
        {"string_delete", F_StringDelete, {"hello", 1, 0}, "hello"},
        {"string_delete", F_StringDelete, {hello.c_str(), 2, 1}, "hllo"},
        {"string_insert", F_StringInsert, {"X", "abc", 99}, "abcX"},
        {"string_insert", F_StringInsert, {"X", "abc", 2}, "aXbc"},
        {"string_insert", F_StringInsert, {"X", "abc", 0}, "Xabc"},
        {"string_insert", F_StringInsert, {"X", hello.c_str(), 3}, S("h") + kEuro + "Xllo"},
        {"string_repeat", F_StringRepeat, {"ab", 3}, "ababab"},
        {"string_repeat", F_StringRepeat, {"ab", 0}, ""},
        {"string_repeat", F_StringRepeat, {kEuro, 2}, S(kEuro) + kEuro},
        {"string_repeat", F_StringRepeat, {"", 5}, ""},
    });
    // The direct entry clamps byte positions the same way: past the end gives the last byte, a
    // negative position gives the first, and empty text gives 0.
    EXPECT_EQ(VXQSL_StringByteAt("hello", 99), 'o');
    EXPECT_EQ(VXQSL_StringByteAt("hello", -3), 'h');
    EXPECT_EQ(VXQSL_StringByteAt("", 1), 0);
}

TEST(StringBuiltins, CaseClassesAndSubstitutions)
{
    // Case mapping is per character and may change byte length: İ becomes one byte and ß becomes
    // three. The letter and digit filters keep ASCII only, so é, "_" and Arabic-Indic digits are
    // dropped. string_replace changes only the first match. string_replace_all works left to right
    // without overlap, so "aaa" with "aa" gives "ba", and an empty needle changes nothing.
    // string_count takes the needle first and counts overlapping matches: "aa" is found three
    // times in "aaaa", and an empty needle counts once per character. A lone 0x82 is never matched
    // inside a euro sign. In string_hash_to_newline a backslash escapes only a following "#"; any
    // other backslash stays. So two backslashes and "#" give one backslash and "#".
    RunTable({
        // À É Î Ж -> à é î ж
        {"string_lower", F_StringLower, {"\xC3\x80\xC3\x89\xC3\x8E ABC \xD0\x96"}, "\xC3\xA0\xC3\xA9\xC3\xAE abc \xD0\xB6"},
        // İ (two bytes) lower-cases to i (one byte).
        {"string_lower", F_StringLower, {"\xC4\xB0X"}, "ix"},
        // The tables' one-character mappings: ß becomes ẞ (two bytes to three), ǆ becomes Ǆ, ı (two
        // bytes) becomes I.
        {"string_upper", F_StringUpper, {"stra\xC3\x9F" "e \xC7\x86 \xC4\xB1"}, "STRA\xE1\xBA\x9E" "E \xC7\x84 I"},
        {"string_upper", F_StringUpper, {"\xF0\x90\x90\xA8"}, "\xF0\x90\x90\x80"},  // Deseret 𐐨 -> 𐐀
        // Damaged bytes are kept as they are.
        {"string_upper", F_StringUpper, {"a\xFF" "b\xC3"}, "A\xFF" "B\xC3"},
        {"string_letters", F_StringLetters, {"a\xC3\xA9" "1b_Z"}, "abZ"},
        {"string_digits", F_StringDigits, {"a1b2"}, "12"},
        {"string_digits", F_StringDigits, {"\xD9\xA1\xD9\xA2" "3"}, "3"},  // Arabic-Indic digits are dropped
        {"string_lettersdigits", F_StringLettersdigits, {"a1\xC3\xA9_2"}, "a12"},
        {"string_replace", F_StringReplace, {"a.b.c", ".", ""}, "ab.c"},
        {"string_replace", F_StringReplace, {"abc", "abcd", "x"}, "abc"},
        {"string_replace_all", F_StringReplaceAll, {"aaa", "aa", "b"}, "ba"},
        {"string_replace_all", F_StringReplaceAll, {"a.b.c", ".", "--"}, "a--b--c"},
        {"string_replace_all", F_StringReplaceAll, {"abc", "", "x"}, "abc"},
        {"string_replace_all", F_StringReplaceAll, {T(S(kEuro) + "a" + kEuro), kEuro, "e"}, "eae"},
        {"string_replace_all", F_StringReplaceAll, {kEuro, "\x82", "x"}, kEuro},
        {"string_count", F_StringCount, {"aa", "aaaa"}, Real(3)},
        {"string_count", F_StringCount, {"", "abc"}, Real(3)},
        {"string_count", F_StringCount, {kEuro, T(S(kEuro) + "a" + kEuro)}, Real(2)},
        {"string_count", F_StringCount, {"x", ""}, Real(0)},
        {"string_count", F_StringCount, {"\x82", kEuro}, Real(0)},
        {"string_hash_to_newline", F_StringHashToNewline, {"a#b"}, "a\r\nb"},
        {"string_hash_to_newline", F_StringHashToNewline, {"a\\#b"}, "a#b"},
        {"string_hash_to_newline", F_StringHashToNewline, {"##"}, "\r\n\r\n"},
        {"string_hash_to_newline", F_StringHashToNewline, {"\\\\#"}, "\\#"},
        {"string_hash_to_newline", F_StringHashToNewline, {"\\a#"}, "\\a\r\n"},
        {"string_starts_with", F_StringStartsWith, {"hello", "he"}, "true"},
        {"string_starts_with", F_StringStartsWith, {"hello", ""}, "true"},
        {"string_starts_with", F_StringStartsWith, {"he", "hello"}, "false"},
        {"string_ends_with", F_StringEndsWith, {"hello", "lo"}, "true"},
        {"string_ends_with", F_StringEndsWith, {"hello", ""}, "true"},
        {"string_ends_with", F_StringEndsWith, {"lo", "hello"}, "false"},
        {"string_ends_with", F_StringEndsWith, {T(S("h") + kEuro), kEuro}, "true"},
    });
}

TEST(StringBuiltins, Errors)
{
    // string_set_byte_at refuses positions that string_byte_at would clamp. For "abc", index 0, 4
    // (one past its third byte) and -1 each raise the same error.
    for (int index : {0, 4, -1}) {
        EXPECT_EQ(ErrorOfCall("string_set_byte_at", F_StringSetByteAt, {"abc", index, 1}),
                  "string_set_byte_at : index beyond end of string")
            << index;
    }
    EXPECT_EQ(ErrorOfCall("string_set_byte_at", F_StringSetByteAt, {"", 1, 1}),
              "string_set_byte_at : index beyond end of string");
    // A missing argument is named "missing" in the type error, and a default value is named
    // "unknown".
    EXPECT_EQ(ErrorOfCall("string_pos", F_StringPos, {"a"}),
              "string_pos argument 2 incorrect type (missing) expecting a String (VXGS)");
    EXPECT_EQ(ErrorOfCall("string_length", F_StringLength, {VXRValue()}),
              "string_length argument 1 incorrect type (unknown) expecting a String (VXGS)");
    // Text is not read as a number here, even when the function expects a number.
    EXPECT_EQ(ErrorOfCall("string_copy", F_StringCopy, {"abc", "x", 1}),
              "string_copy argument 2 incorrect type (string) expecting a Number (VXGI32)");
}

// Case mapping follows the Unicode tables, whatever the process locale, and leaves it alone.
TEST(StringBuiltins, CaseMappingIgnoresTheProcessLocale)
{
    // The texts hold ß, Ä, dotted and dotless i, Greek and Cyrillic letters, and plain ASCII as a
    // control.
    const std::vector<std::string> texts = {"Stra\xC3\x9F" "e \xC3\x84rger", "i\xC4\xB1I\xC4\xB0", "\xCE\xA3\xCE\xB1 \xD0\x96\xD0\xB6",
                                            "plain ASCII"};
    // For each text in turn this collects its lower form, then its upper form, under the starting
    // locale. So elements 2k and 2k+1 belong to text k.
    auto mapped = [&] {
        std::vector<std::string> out;
        for (const std::string& t : texts) {
            out.push_back(Shown(Call("string_lower", F_StringLower, {t.c_str()})));
            out.push_back(Shown(Call("string_upper", F_StringUpper, {t.c_str()})));
        }
        return out;
    }();
    // Lower case leaves ß alone, while upper case turns it into the three-byte ẞ.
    ASSERT_EQ(mapped[0], "stra\xC3\x9F" "e \xC3\xA4rger");
    ASSERT_EQ(mapped[1], "STRA\xE1\xBA\x9E" "E \xC3\x84RGER");

    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Tries a German UTF-8 locale and falls back to C.UTF-8. If neither exists, the test fails
    // rather than running under the starting locale.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr) german = std::setlocale(LC_ALL, "C.UTF-8");
    ASSERT_NE(german, nullptr) << "no UTF-8 locale on this machine";
    const std::string chosen = german;
    std::vector<std::string> again;
    for (const std::string& t : texts) {
        again.push_back(Shown(Call("string_lower", F_StringLower, {t.c_str()})));
        again.push_back(Shown(Call("string_upper", F_StringUpper, {t.c_str()})));
        // No call may change the process locale.
        EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), chosen);
    }
    // Puts the starting locale back before the comparison, so later tests run under it.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(again, mapped);
}

// Random text from Python: character positions of the first and last occurrence, overlapping
// counts, copies, replace-all and splits agree with Python's str on the same text.
TEST(StringBuiltins, SearchesEditsAndSplitsAsPythonDoes)
{
    // The Python script draws each text from a pool of one- to four-byte characters plus a comma.
    // About one needle in five is a pool character followed by "x". Texts are printed in hex, with
    // "-" for empty text, so each line splits on spaces. find + 1 and rfind + 1 give 1-based
    // positions, and a miss (-1) becomes 0. count tries startswith at every index, so overlapping
    // matches are counted.
    const std::string out = strtest::Python(
        "import random\n"
        "random.seed(5)\n"
        "pool = [\"a\", \"b\", \",\", \"\\u00e9\", \"\\u20ac\", \"\\U0001f600\", \"\\u4e2d\"]\n"
        "h = lambda t: t.encode().hex() or \"-\"\n"
        "for n in range(1, 120):\n"
        "    s = \"\".join(random.choice(pool) for _ in range(n))\n"
        "    i = random.randrange(len(s))\n"
        "    sub = s[i:i + random.randint(1, 3)] if random.random() < 0.8 else random.choice(pool) + \"x\"\n"
        "    d = random.choice(pool)\n"
        "    count = sum(1 for k in range(len(s)) if s.startswith(sub, k))\n"
        "    print(h(s), h(sub), h(d), s.find(sub) + 1, s.rfind(sub) + 1, count, i + 1, h(s[i:i + 4]),"
        " h(s.replace(sub, \"<>\")), \",\".join(h(p) for p in s.split(d)))\n");
    // Empty output means python3 gave nothing, and no record would be checked.
    ASSERT_FALSE(out.empty()) << "python3 did not run";
    // A hex field of "-" stands for empty text, since an empty field would shift every field after
    // it.
    auto text = [](const std::string& hex) { return hex == "-" ? std::string() : strtest::FromHex(hex); };
    std::istringstream lines(out);
    int records = 0;
    for (std::string line; std::getline(lines, line); ++records) {
        std::istringstream f(line);
        std::string s, sub, d, copied, replaced, pieces;
        double first = 0, last = 0, count = 0, index = 0;
        // The field order is: text, needle, delimiter, first, last, count, 1-based copy start, the
        // copy, the replaced text, then the split pieces.
        f >> s >> sub >> d >> first >> last >> count >> index >> copied >> replaced >> pieces;
        s = text(s);
        sub = text(sub);
        d = text(d);
        SCOPED_TRACE(line);
        EXPECT_EQ(Shown(Call("string_pos", F_StringPos, {sub.c_str(), s.c_str()})), Real(first));
        EXPECT_EQ(Shown(Call("string_last_pos", F_StringLastPos, {sub.c_str(), s.c_str()})), Real(last));
        EXPECT_EQ(Shown(Call("string_count", F_StringCount, {sub.c_str(), s.c_str()})), Real(count));
        // The copy starts at character i + 1 and takes four characters, matching Python's s[i:i +
        // 4] cut at the end.
        EXPECT_EQ(Shown(Call("string_copy", F_StringCopy, {s.c_str(), index, 4})), text(copied));
        EXPECT_EQ(Shown(Call("string_replace_all", F_StringReplaceAll, {s.c_str(), sub.c_str(), "<>"})), text(replaced));
        strtest::Arrays arrays;
        std::vector<std::string> expected;
        std::istringstream pieceList(pieces);
        // Each comma-separated hex piece becomes one expected element, and "-" is an empty piece.
        for (std::string piece; std::getline(pieceList, piece, ',');) expected.push_back(text(piece));
        // getline yields nothing after a final comma, so an empty last piece would otherwise be
        // lost.
        if (!pieces.empty() && pieces.back() == ',') expected.emplace_back();
        EXPECT_EQ(arrays.Elements(Call("string_split", F_StringSplit, {s.c_str(), d.c_str()})), expected);
    }
    // One record for each text length from 1 to 119.
    EXPECT_EQ(records, 119);
}

}  // namespace
