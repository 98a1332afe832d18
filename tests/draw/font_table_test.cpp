// The FONT chunk in both record layouts, the damaged chunks it refuses, and the font table's
// indices, names, additions, replacements and deletions.
#include <cmath>
#include <functional>

#include "font_fixture.h"
#include "runner/data_load.h"

using namespace fonttest;

namespace {

// Adds nothing to FontFixture; each test writes a data image through it and loads it.
class FontTable : public FontFixture {};

vxdf::FontGlyph Glyph(char c, int16_t x, int16_t y, int16_t w, int16_t h, int16_t shift,
                      std::vector<std::pair<int16_t, int16_t>> kerning = {})
{
    vxdf::FontGlyph g;
    g.character = static_cast<uint16_t>(c);
    // The offset is fixed at 1 for every glyph the tests build.
    g.x = x, g.y = y, g.width = w, g.height = h, g.shift = shift, g.offset = 1;
    g.kerning = std::move(kerning);
    return g;
}

// A newer-layout record; lineHeight is left unset, and the -12 size is read back as 12.
vxdf::FontRecord Score()
{
    vxdf::FontRecord f;
    f.name = "fntScore";
    f.family = "Test Sans";
    f.size = -12.0f;
    f.bold = true;
    f.packedFirst = vxdf::PackFontFirst(32, 1, 2);
    f.last = 127;
    f.pageEntry = FontFixture::Entry(0);
    f.scaleX = 1.5f;
    f.scaleY = 2.0f;
    f.ascenderOffset = 3;
    f.ascender = 11;
    f.sdfSpread = 6;
    // Only 'B' carries kerning, with pairs for 'V' and 'A', so lookups of any other character in
    // it fail.
    f.glyphs = {Glyph(' ', 0, 0, 0, 0, 5), Glyph('A', 2, 3, 8, 12, 9), Glyph('B', 12, 3, 7, 13, 8, {{'V', 1}, {'A', -2}})};
    return f;
}

TEST_F(FontTable, NewerRecordIsReadInPlaceWithEveryField)
{
    // The empty middle entry leaves slot 1 undefined while the table still counts three fonts.
    ASSERT_TRUE(Load({Score(), std::nullopt, Score()})) << LoadError_Text();
    ASSERT_EQ(Font_Number(), 3);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_EQ(Font_Data(1), nullptr);
    EXPECT_STREQ(Font_Name(2), "fntScore");
    // Find is case-sensitive and returns the first match, 0, although slot 2 has the same name.
    EXPECT_EQ(Font_Find("fntScore"), 0);
    EXPECT_EQ(Font_Find("fntscore"), -1);

    CFontQS* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), "Test Sans");
    EXPECT_EQ(f->GetSize(), 12.0f);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->m_charset, 1);
    EXPECT_EQ(f->m_antialias, 2);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->m_scaleX, 1.5f);
    EXPECT_EQ(f->m_scaleY, 2.0f);
    EXPECT_EQ(f->m_ascenderOffset, 3);
    EXPECT_EQ(f->m_ascender, 11);
    EXPECT_EQ(f->GetSDFSpread(), 6);
    EXPECT_TRUE(f->IsSDFRenderingEnabled());
    EXPECT_EQ(f->m_lineHeight, 13);  // 0 in the record: the tallest glyph
    EXPECT_EQ(f->m_textureWidth, 64);
    EXPECT_EQ(f->m_textureHeight, 32);
    // Both the page entry and the glyphs are pointers into the loaded image, not copies.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f->m_pTPE), m_image.data() + m_entries[0]);
    EXPECT_FALSE(f->IsUsingFreetype());

    VXGlyph2* b = f->GetGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b), m_image.data() + m_glyphs[0][2]);
    EXPECT_EQ(b->x, 12);
    EXPECT_EQ(b->h, 13);
    const VXKerningPair* pair = f->GetKerning('A', b);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->amount, -2);
    EXPECT_EQ(f->GetKerning('B', b), nullptr);
    // Whole-pixel steps: 9 x 1.5 = 13, then 13 + trunc(8 x 1.5 + 13) = 25.
    const uint32_t ab[] = {'A', 'B', 0};
    EXPECT_EQ(f->TextWidth(ab, 0.0f), 25);
}

TEST_F(FontTable, OlderRecordHasWholeSizeAndTallestGlyphLines)
{
    vxdf::FontRecord f = Score();
    f.size = 14.0f;
    f.lineHeight = 40;  // not in this layout
    f.glyphs.clear();
    const int16_t heights[] = {10, 14, 12, 9, 14};
    for (int i = 0; i < 5; ++i) f.glyphs.push_back(Glyph(static_cast<char>('a' + i), 0, 0, 4, heights[i], 4));
    // Writes the older layout with an explicit 64 by 32 page entry.
    Write({f}, {{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0}}, 16);
    ASSERT_TRUE(Load()) << LoadError_Text();
    CFontQS* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), 14.0f);
    // The tallest of 10, 14, 12, 9 and 14; the record's 40 is not read.
    EXPECT_EQ(font->m_lineHeight, 14);
    EXPECT_EQ(font->m_ascender, 0);
    // The older layout gives no spread, so the global default stands and SDF stays off.
    EXPECT_EQ(font->GetSDFSpread(), g_Font_SDF_Spread);
    EXPECT_FALSE(font->IsSDFRenderingEnabled());
    EXPECT_EQ(font->m_numGlyphs, 5);
    EXPECT_EQ(font->GetGlyph('e')->h, 14);
}

TEST_F(FontTable, RecordLineHeightAndUnsetPackedBitsAreKept)
{
    vxdf::FontRecord f = Score();
    f.lineHeight = 20;
    f.packedFirst = 48;  // no character set, no antialiasing given
    f.sdfSpread = 0;
    ASSERT_TRUE(Load({f})) << LoadError_Text();
    CFontQS* font = Font_Data(0);
    // A nonzero line height in the record is kept instead of the tallest glyph's 13.
    EXPECT_EQ(font->m_lineHeight, 20);
    EXPECT_EQ(font->GetFirst(), 48);
    EXPECT_EQ(font->m_charset, 0);
    EXPECT_EQ(font->m_antialias, 0);
    EXPECT_FALSE(font->IsSDFRenderingEnabled());
}

TEST_F(FontTable, TheFullLoadHandsTheChunkToFontLoad)
{
    const ChunkHandler* handler = DataFile_FindChunk(DataFile_Tag("FONT"));
    ASSERT_NE(handler, nullptr);
    // The FONT tag must map to Font_Load, so a full data load reads fonts through the code tested
    // here.
    EXPECT_EQ(handler->read, &Font_Load);
}

// Each damage names the font (or its index before the name can be read) and leaves the table as it was.
TEST_F(FontTable, DamagedChunksAreRefusedWithTheFontNamed)
{
    // what names the case in traces, damage patches the written image in place, and message must
    // appear in the load error.
    struct Case {
        const char* what;
        std::function<void(FontTable&)> damage;
        const char* message;
    };
    // Offsets the lambdas patch: in a record, name at 0, family at 4, page entry at 28, glyph
    // count at 56 and glyph offsets from 60; in a glyph, x at 2, y at 4, height at 8, kerning
    // count at 14. 0xFFFFFFFF is read as the count -1, x 60 plus width 8 overruns 64, and height
    // 33 overruns 32.
    const Case cases[] = {
        {"font count past the chunk", [](FontTable& t) { t.Put(t.m_chunk, 1000); }, "FONT chunk lists 1000 fonts"},
        {"record past the data", [](FontTable& t) { t.Put(t.m_chunk + 4, static_cast<uint32_t>(t.m_image.size()) - 8); },
         "the record of font 0"},
        {"misaligned record", [](FontTable& t) { t.Put(t.m_chunk + 4, t.m_records[0] + 2); }, "the record of font 0"},
        {"name past the data", [](FontTable& t) { t.Put(t.m_records[0], 0xFFFFFF00u); }, "the name of font 0"},
        {"family past the data", [](FontTable& t) { t.Put(t.m_records[0] + 4, 0xFFFFFF00u); },
         "font 0 (fntScore): its family name"},
        {"page entry past the data", [](FontTable& t) { t.Put(t.m_records[0] + 28, static_cast<uint32_t>(t.m_image.size()) - 4); },
         "font 0 (fntScore): its texture-page entry"},
        {"glyph count past the data", [](FontTable& t) { t.Put(t.m_records[0] + 56, 0x40000000u); },
         "font 0 (fntScore): its glyph list of 1073741824 glyphs"},
        {"negative glyph count", [](FontTable& t) { t.Put(t.m_records[0] + 56, 0xFFFFFFFFu); },
         "font 0 (fntScore): its glyph list of -1 glyphs"},
        {"glyph past the data", [](FontTable& t) { t.Put(t.m_records[0] + 60 + 4, static_cast<uint32_t>(t.m_image.size()) - 6); },
         "font 0 (fntScore): glyph 1 at offset"},
        {"glyph offset 0", [](FontTable& t) { t.Put(t.m_records[0] + 60 + 8, 0); }, "font 0 (fntScore): glyph 2 at offset 0"},
        {"kerning past the data", [](FontTable& t) { t.Put16(t.m_glyphs[0][2] + 14, 30000); },
         "font 0 (fntScore): glyph 2's 30000 kerning pairs"},
        {"glyph right of its entry", [](FontTable& t) { t.Put16(t.m_glyphs[0][1] + 2, 60); },
         "font 0 (fntScore): glyph 1 (character 65) at 60,3 sized 8x12 lies outside its texture-page entry's 64x32"},
        {"glyph above its entry", [](FontTable& t) { t.Put16(t.m_glyphs[0][2] + 4, -1); }, "glyph 2 (character 66) at 12,-1"},
        {"glyph taller than its entry", [](FontTable& t) { t.Put16(t.m_glyphs[0][1] + 8, 33); }, "sized 8x33"},
    };
    // Each case rewrites a fresh image because the damage changes it, and clears the error text so
    // only this load's message is searched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadError_Clear();
        Write({Score()});
        c.damage(*this);
        EXPECT_FALSE(Load());
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << LoadError_Text();
        // The refused load leaves the table empty, as it was before the load.
        EXPECT_EQ(Font_Number(), 0);
    }
}

TEST_F(FontTable, AFontWithoutPageEntryHasNoRectangleToKeepTo)
{
    vxdf::FontRecord f = Score();
    f.pageEntry = vxdf::Label{};
    ASSERT_TRUE(Load({f})) << LoadError_Text();
    // With no page entry there is no rectangle to check glyphs against, and the texture width
    // stays 0.
    EXPECT_EQ(Font_Data(0)->m_pTPE, nullptr);
    EXPECT_EQ(Font_Data(0)->m_textureWidth, 0);
}

TEST_F(FontTable, AdditionsFollowTheChunkAndIndicesAreNeverReused)
{
    Sprites()[4] = FakeSprite{"sprDigits", 10, 8, 9, {}};
    ASSERT_TRUE(Load({Score(), std::nullopt, Score()}));
    // The capacity starts at the chunk's three slots and is 8 after the first addition.
    EXPECT_EQ(Font_Main::capacity, 3);
    EXPECT_EQ(Font_AddSprite(4, '0', false, 1), 3);
    EXPECT_EQ(Font_Main::capacity, 8);
    EXPECT_STREQ(Font_Name(3), "__newfont3");
    // Ten frames from '0' cover the digits; the added space makes eleven, and '9' takes frame 9.
    EXPECT_EQ(Font_Data(3)->m_numGlyphs, 11);  // ten digits and a space
    EXPECT_EQ(Font_Data(3)->GetGlyph('9')->w, 9);
    EXPECT_EQ(Font_AddSpriteExt(4, "xyz", true, 0), 4);

    // A failed addition changes nothing.
    EXPECT_EQ(Font_AddSprite(99, 'a', false, 0), -1);
    EXPECT_EQ(Font_Add("no_such_font.ttf", 12.0f, false, false, 32, 127), -1);
    // The two failed additions took no index: three loaded slots plus two added fonts.
    EXPECT_EQ(Font_Number(), 5);

    EXPECT_TRUE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_Name(3), "<undefined>");
    // Index 3, though freed, is not handed out again; the next font gets 5.
    EXPECT_EQ(Font_AddSpriteExt(4, "q", true, 0), 5);
    EXPECT_FALSE(Font_Delete(-1));
    // -1 and 6 lie outside the six indices in use, so deletion refuses them.
    EXPECT_FALSE(Font_Delete(6));
}

TEST_F(FontTable, ReplacingKeepsTheSlotNameAndAFailureKeepsTheOldFont)
{
    Sprites()[4] = FakeSprite{"sprDigits", 3, 8, 9, {}};
    ASSERT_TRUE(Load({Score()}));
    CFontQS* old = Font_Data(0);
    EXPECT_FALSE(Font_ReplaceSprite(0, 99, 'a', false, 0));
    // A failed replacement leaves the very same font object in the slot.
    EXPECT_EQ(Font_Data(0), old);
    // Slot 1 was never loaded, so there is nothing to replace.
    EXPECT_FALSE(Font_ReplaceSprite(1, 4, 'a', false, 0));
    EXPECT_TRUE(Font_ReplaceSprite(0, 4, 'a', false, 0));
    EXPECT_STREQ(Font_Name(0), "fntScore");
    EXPECT_STREQ(Font_Data(0)->GetName(), "sprDigits");
    // The text starts at 'a', so 'c' takes frame 2.
    EXPECT_EQ(Font_Data(0)->GetGlyph('c')->w, 2);
    EXPECT_TRUE(Font_ReplaceSpriteExt(0, 4, "\xC3\xA9", false, 0));
    EXPECT_NE(Font_Data(0)->GetGlyph(0xE9), nullptr);
    EXPECT_EQ(Font_Find("fntScore"), 0);
}

TEST_F(FontTable, FinalizingEmptiesTheTable)
{
    ASSERT_TRUE(Load({Score(), Score()}));
    FINALIZE_Font_Main();
    EXPECT_EQ(Font_Number(), 0);
    // Finalizing releases the storage as well as the entries.
    EXPECT_EQ(Font_Main::capacity, 0);
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_TRUE(CheckAttrib(0));
}

}  // namespace
