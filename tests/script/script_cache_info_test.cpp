// The line index of a source text: line breaks counted in code points, "#line" directives.
#include <gtest/gtest.h>

#include <string>
#include "script/script_cache_info.h"

namespace {

// Maps a null file pointer to "<null>" so that EXPECT_EQ compares text, and so that a missing file
// name reads differently from an empty one.
std::string File(const SScriptLineRecord& r)
{
    return r.file ? r.file : "<null>";
}

TEST(ScriptCacheInfo, ATextWithoutBreaksIsOneLine)
{
    SScriptCacheInfo info("x = 1;");
    EXPECT_EQ(info.m_lineCount, 1);
    EXPECT_EQ(info.m_length, 6);
    ASSERT_EQ(info.m_lines.size(), 2u);
    EXPECT_EQ(info.m_lines[0].position, 0);
    EXPECT_EQ(info.m_lines[0].line, 1);
    EXPECT_EQ(info.m_lines[1].position, 6);
    EXPECT_EQ(info.m_lines[1].line, 1);
    EXPECT_EQ(info.m_lines[1].file, nullptr);
}

TEST(ScriptCacheInfo, BreaksAreCountedInCodePointsAndDirectivesRenumber)
{
    // "é" is two bytes and one code point; the directive opens the line after its break.
    SScriptCacheInfo info("\xC3\xA9\n#line sc_floors.qsl 40\nb\nc");
    EXPECT_EQ(info.m_lineCount, 4);
    ASSERT_EQ(info.m_lines.size(), 5u);
    EXPECT_EQ(info.m_lines[1].position, 1);
    EXPECT_EQ(info.m_lines[1].line, 40);
    EXPECT_EQ(File(info.m_lines[1]), "sc_floors.qsl");
    EXPECT_EQ(info.m_lines[2].line, 41);
    EXPECT_EQ(File(info.m_lines[2]), "sc_floors.qsl");
    EXPECT_EQ(info.m_lines[3].line, 42);
    const SScriptLineRecord& last = info.m_lines.back();
    EXPECT_EQ(last.position, 28);
    EXPECT_EQ(last.line, 42);
    EXPECT_EQ(last.file, nullptr);
}

TEST(ScriptCacheInfo, OnlyADirectiveOpeningItsLineCountsAndACutOffOneReadsNothingPastTheText)
{
    // A leading space keeps the directive from counting, so the next line keeps its plain number 2
    // and has no file.
    SScriptCacheInfo indented("a\n #line x 9\nb");
    EXPECT_EQ(indented.m_lines[1].line, 2);
    EXPECT_EQ(indented.m_lines[1].file, nullptr);
    // A "\r\n" break still lets the directive open the line after it.
    SScriptCacheInfo crlf("a\r\n#line x 9\r\nb");
    EXPECT_EQ(crlf.m_lines[1].line, 9);
    EXPECT_EQ(File(crlf.m_lines[1]), "x");
    SScriptCacheInfo cut("a\n#line ");
    EXPECT_EQ(File(cut.m_lines[1]), "");
    EXPECT_EQ(cut.m_lines[1].line, 0);
}

}  // namespace
