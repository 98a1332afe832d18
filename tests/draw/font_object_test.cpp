// The ways a font is made (sprite, debug table, embedded record, font file), what it owns and how
// Assign hands its glyph table over.
#include <algorithm>

#include "font_fixture.h"
#include "gfx/texture_table.h"
#include "page_formats.h"
#include "platform/memory_manager.h"
#include "support/gl_context.h"

using namespace fonttest;

namespace {

// Adds nothing to FontFixture; each test fills the fixture's Sprites() table before it builds a
// sprite font from it.
class FontObject : public FontFixture {};

// One row per expected glyph; frame is compared with the glyph's w, which for a sprite font holds
// the frame index taken from the character's position in the text, not a width in pixels.
struct Expected {
    uint32_t ch;
    int frame, shift, offset;
};

// Compares glyphs in stored order, so the expected rows must be sorted by character as the font
// keeps them; a count mismatch returns before any glyph is indexed.
void ExpectGlyphs(CFontQS& font, const std::vector<Expected>& expected)
{
    ASSERT_EQ(font.m_numGlyphs, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const VXGlyph2* g = font.m_ppGlyphs[i];
        EXPECT_EQ(g->ch, expected[i].ch);
        EXPECT_EQ(g->w, expected[i].frame);
        EXPECT_EQ(g->shift, expected[i].shift);
        EXPECT_EQ(g->offset, expected[i].offset);
        // None of the sprite fonts built here carries kerning pairs.
        EXPECT_EQ(g->kerningCount, 0);
    }
}

TEST_F(FontObject, ProportionalSpriteFontGetsASpaceAsWideAsItsWidestGlyph)
{
    // Three frames, so the added space takes frame 3, one past the last; its shift of 10 matches
    // 'A', the widest glyph in this proportional font.
    Sprites()[2] = FakeSprite{"sprABC", 3, 10, 12, {{1.0f, 7.0f}, {0.0f, 9.0f}, {2.5f, 6.0f}}};
    CFontQS font(2, "CAB", true, 1);
    ASSERT_TRUE(font.m_valid);
    EXPECT_STREQ(font.GetName(), "sprABC");
    EXPECT_EQ(font.m_sprite, 2);
    // Sorted by character; the frame stays the one of the character's position in the text.
    ExpectGlyphs(font, {{' ', 3, 10, 0}, {'A', 1, 10, 0}, {'B', 2, 4, -2}, {'C', 0, 7, -1}});
    // The line height is the sprite's fourth field, 12, not a size taken from any frame.
    EXPECT_EQ(font.m_lineHeight, 12);
    EXPECT_EQ(font.GetFirst(), 32);
    EXPECT_EQ(font.GetLast(), 36);
    // GetShift returns the same shift that the glyph table holds for 'B'.
    EXPECT_EQ(font.GetShift('B'), 4);
}

TEST_F(FontObject, SpriteFontCharactersBeyondTheFramesAreDropped)
{
    Sprites()[2] = FakeSprite{"spr4", 4, 10, 12, {}};
    // Not proportional, so every shift is the sprite's 10 plus the separation 2, giving 12; 'e'
    // and 'f' have no frame among the four and are dropped, while the space gets frame 4.
    CFontQS six(2, "abcdef", false, 2);
    ExpectGlyphs(six, {{' ', 4, 12, 0}, {'a', 0, 12, 0}, {'b', 1, 12, 0}, {'c', 2, 12, 0}, {'d', 3, 12, 0}});
    // A space anywhere in the text means none is added, even one past the frames.
    CFontQS spaced(2, "abcd ", false, 0);
    ExpectGlyphs(spaced, {{'a', 0, 10, 0}, {'b', 1, 10, 0}, {'c', 2, 10, 0}, {'d', 3, 10, 0}});
    // The text's own space fell past the frames and was dropped, and no other space was added, so
    // neither the lookup nor the shift finds one.
    EXPECT_EQ(spaced.GetGlyph(' '), nullptr);
    EXPECT_EQ(spaced.GetShift(' '), 0);
}

TEST_F(FontObject, SpriteFontOfAMissingOrEmptySpriteIsInvalid)
{
    Sprites()[3] = FakeSprite{"sprEmpty", 0, 10, 12, {}};
    // Sprite 7 is absent from the table, and sprite 3 has zero frames.
    EXPECT_FALSE(CFontQS(7, "abc", true, 0).m_valid);
    EXPECT_FALSE(CFontQS(3, "abc", true, 0).m_valid);
    // The font must also be invalid once g_FontSpriteHooks holds a default-constructed value.
    g_FontSpriteHooks = FontSpriteHooks{};
    EXPECT_FALSE(CFontQS(3, "abc", true, 0).m_valid);
}

TEST_F(FontObject, DebugFontComesFromItsTable)
{
    const uint8_t table[] = {255, 2, 7, 13, 14, 32, 11, 15, 11, 65, 9, 14};
    // The range 32 to 34 is inclusive, so the twelve bytes make three glyphs of four bytes each; 5
    // becomes the page entry's tp and the font's texture id.
    CFontQS font(table, 32, 34, 5);
    EXPECT_STREQ(font.GetName(), "debug");
    // Name, size, antialiasing and texel inset are the same for every debug font, whatever the
    // table holds.
    EXPECT_EQ(font.GetSize(), 10.0f);
    EXPECT_EQ(font.m_antialias, 3);
    EXPECT_EQ(font.m_texelInset, 0.5f);
    ASSERT_EQ(font.m_numGlyphs, 3);
    const VXGlyph2* g = font.GetGlyph(33);
    ASSERT_NE(g, nullptr);
    // Character 33 is the second four-byte group: 14, 32, 11, 15.
    EXPECT_EQ(g->x, 14);
    EXPECT_EQ(g->y, 32);
    EXPECT_EQ(g->w, 11);
    EXPECT_EQ(g->h, 15);
    EXPECT_EQ(g->shift, 11);
    EXPECT_EQ(font.GetGlyph(32)->x, 255);
    // The tallest of the three heights 13, 15 and 14.
    EXPECT_EQ(font.m_lineHeight, 15);
    ASSERT_NE(font.m_pTPE, nullptr);
    // The page entry is 256 by 128 for any debug table.
    EXPECT_EQ(font.m_pTPE->w, 256);
    EXPECT_EQ(font.m_pTPE->h, 128);
    EXPECT_EQ(font.m_pTPE->ow, 256);
    EXPECT_EQ(font.m_pTPE->tp, 5);
    EXPECT_EQ(font.GetTextureId(), 5);
    EXPECT_EQ(font.m_texture, -1);  // the overlay's image is not the font's to free
}

TEST_F(FontObject, FontFileFontKeepsItsRangeInBounds)
{
    g_FontAntialias = false;
    // The range -5 to 1000 is clamped to 0 to 255; the file does not exist, so the font is invalid
    // but keeps its name, bold flag and range.
    CFontQS font("no_such_font.ttf", 12.0f, true, false, -5, 1000);
    // Antialiasing is read from the global during construction, so it is set back at once; the
    // second font, built with it on, gets 3.
    g_FontAntialias = true;
    EXPECT_STREQ(font.GetName(), "no_such_font.ttf");
    EXPECT_EQ(font.GetFirst(), 0);
    EXPECT_EQ(font.GetLast(), 255);
    EXPECT_TRUE(font.GetBold());
    EXPECT_EQ(font.m_antialias, 0);
    EXPECT_FALSE(font.m_valid);
    EXPECT_EQ(CFontQS("no_such_font.ttf", 12.0f, false, false, 32, 127).m_antialias, 3);
}

TEST_F(FontObject, ClearPutsTheDefaultsBack)
{
    const uint8_t table[] = {1, 2, 3, 4};
    // A one-character debug font, so Clear has a glyph table and page entry to drop.
    CFontQS font(table, 65, 65, 0);
    font.m_bold = true;
    font.Clear();
    EXPECT_EQ(font.GetName(), nullptr);
    EXPECT_EQ(font.m_numGlyphs, 0);
    EXPECT_EQ(font.m_ppGlyphs, nullptr);
    EXPECT_EQ(font.m_pTPE, nullptr);
    // Clear returns size 12, range 32 to 128 and no inset, whatever the font held before.
    EXPECT_EQ(font.GetSize(), 12.0f);
    EXPECT_EQ(font.GetFirst(), 32);
    EXPECT_EQ(font.GetLast(), 128);
    EXPECT_EQ(font.m_texelInset, 0.0f);
    EXPECT_FALSE(font.GetBold());
    EXPECT_EQ(font.GetGlyph('A'), nullptr);
}

// The receiver takes the table over: the source may go first, and neither frees it twice (the
// sanitizer sees both).
TEST_F(FontObject, AssignHandsTheGlyphTableToExactlyOneOwner)
{
    Sprites()[2] = FakeSprite{"sprABC", 3, 10, 12, {}};
    // Made on the heap so the source can be freed while the copy still uses the table.
    auto* source = new CFontQS(2, "ABC", false, 0);
    CFontQS copy;
    copy.Assign(source);
    EXPECT_EQ(copy.m_ppGlyphs, source->m_ppGlyphs);
    EXPECT_TRUE(copy.m_ownsGlyphArray);
    EXPECT_FALSE(source->m_ownsGlyphArray);
    CFontQS::Free(source);
    EXPECT_STREQ(copy.GetName(), "sprABC");
    EXPECT_EQ(copy.m_sprite, 2);
    // The three letters plus the added space; the shift of 'C' is the sprite's 10 with separation
    // 0.
    EXPECT_EQ(copy.m_numGlyphs, 4);
    EXPECT_EQ(copy.GetShift('C'), 10);
    EXPECT_EQ(copy.m_texture, -1);  // a sprite font has no texture of its own
    // Free accepts a null font.
    CFontQS::Free(nullptr);

    // Assigning again releases the first table.
    const uint8_t table[] = {1, 2, 3, 4};
    CFontQS debug(table, 65, 65, 0);
    copy.Assign(&debug);
    // The same pointer shows the copy now shares the debug font's table.
    EXPECT_EQ(copy.GetGlyph('A'), debug.GetGlyph('A'));
}

class FontTexture : public FontFixture {
protected:
    void SetUp() override
    {
        // Checks for a GL context before the fixture's own set-up runs.
        VX_REQUIRE_GL();
        FontFixture::SetUp();
    }
};

TEST_F(FontTexture, AssignMakesATextureFromTheAlphaBytes)
{
    const uint8_t table[] = {0, 0, 2, 2};
    CFontQS source(table, 65, 65, 0);
    source.m_textureWidth = 2;
    source.m_textureHeight = 2;
    // The sizes agree: 2 by 2 texels make the 4 alpha bytes set below.
    source.m_alphaLength = 4;
    source.m_pAlphaBytes = static_cast<uint8_t*>(VX_MM_ALLOC(4, false));
    const uint8_t alphas[] = {0, 64, 128, 255};
    std::memcpy(source.m_pAlphaBytes, alphas, 4);

    CFontQS copy;
    copy.Assign(&source);
    ASSERT_GE(copy.m_texture, 0);
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(copy.m_texture);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 2);
    EXPECT_EQ(entry->height, 2);
    const int id = copy.m_texture;
    // Freeing removes the texture-table entry and sets the id back to -1.
    copy.FreeTexture();
    EXPECT_EQ(copy.m_texture, -1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(id), nullptr);
}

TEST_F(FontTexture, EmbeddedFontCoversItsWholeImage)
{
    // A 40 by 20 RGBA page, every byte 255, encoded as the font's PNG.
    std::vector<uint8_t> pixels(40 * 20 * 4, 255);
    const std::vector<uint8_t> png = vxdf::EncodePNGPage(pixels.data(), 40, 20);
    const VXKerningPair pairs[] = {{'A', -1}, {'C', 2}};
    const VXEmbeddedGlyph glyphs[] = {
        {{'A', 0, 0, 6, 9, 7, 0, 0}, nullptr},
        {{'B', 6, 0, 6, 11, 7, 1, 2}, pairs},
    };
    // packedFirst puts first 32 in the low 16 bits, charset 1 in the next byte and a top byte of
    // 3, which the font reads as antialias 2.
    const VXEmbeddedFont record{"builtin", "Test Mono", 11, 1, 0, 32u | 1u << 16 | 3u << 24, 127, 1.0f, 1.0f,
                                2, glyphs, 2, static_cast<int32_t>(png.size()), png.data()};
    int texture = -1;
    {
        CFontQS font(&record);
        EXPECT_STREQ(font.GetName(), "Test Mono");
        EXPECT_EQ(font.GetSize(), 11.0f);
        EXPECT_TRUE(font.GetBold());
        EXPECT_EQ(font.m_charset, 1);
        EXPECT_EQ(font.m_antialias, 2);
        EXPECT_EQ(font.GetFirst(), 32);
        EXPECT_EQ(font.GetLast(), 127);
        EXPECT_EQ(font.m_lineHeight, 11);
        ASSERT_NE(font.m_pTPE, nullptr);
        EXPECT_EQ(font.m_pTPE->w, 40);
        EXPECT_EQ(font.m_pTPE->h, 20);
        // The crop width is the whole 40-texel image, not the extent of the two glyphs.
        EXPECT_EQ(font.m_pTPE->CropWidth, 40);
        EXPECT_EQ(font.m_pTPE->tp, font.m_texture);
        EXPECT_EQ(font.m_textureWidth, 40);
        const VXGlyph2* b = font.GetGlyph('B');
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b, &glyphs[1].glyph);  // a copy of its own
        ASSERT_EQ(b->kerningCount, 2);
        // Kerning is looked up by the following character, 'C', among the pairs of the glyph
        // before it.
        EXPECT_EQ(font.GetKerning('C', b)->amount, 2);
        EXPECT_EQ(font.GetKerning('A', font.GetGlyph('A')), nullptr);
        texture = font.m_texture;
        ASSERT_NE(GR_Texture_Get_NoLoad(texture), nullptr);
    }
    // The texture went with the font.
    EXPECT_EQ(GR_Texture_Get_NoLoad(texture), nullptr);
}

}  // namespace
