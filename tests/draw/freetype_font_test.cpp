// Fonts made from a font file: the glyph table, kerning, where the file is read from, and failures.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "freetype_fixture.h"
#include "gfx/texture_table.h"

using fttest::Ceil64;

// The font's glyph table is checked against a separate FreeType face opened on the same file at
// the same size, so both sides share one set of metrics.
TEST_F(FreeTypeFontTest, GlyphTableHoldsEveryCharacterBelowU10000WithFreeTypesMetrics)
{
    auto font = Make();
    ASSERT_TRUE(font->m_valid);
    ASSERT_TRUE(font->IsUsingFreetype());
    fttest::Oracle oracle("DejaVuSans.ttf", 12.0f);
    FT_Face face = oracle.face();

    int below = 0, all = 0;
    FT_UInt index = 0;
    // The loop walks the Unicode charmap and stops when FreeType hands back glyph index 0, and
    // below counts only codes up to U+FFFF.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        ++all;
        below += c <= 0xFFFF;
    }
    // There is one record for each code up to U+FFFF, plus the made-up space, so character 32
    // appears twice.
    EXPECT_EQ(font->m_numGlyphs, 1 + below);
    // Ceil64 rounds 26.6 fixed-point values up to whole pixels; for example, a height of 900
    // (14.06 px) gives 15.
    EXPECT_EQ(font->m_lineHeight, Ceil64(face->size->metrics.height));
    EXPECT_EQ(font->m_texelInset, 0.0f);

    // Records are in non-decreasing character order, so the two spaces sit side by side at the
    // front.
    for (int i = 1; i < font->m_numGlyphs; ++i) ASSERT_LE(font->m_ppGlyphs[i - 1]->ch, font->m_ppGlyphs[i]->ch);
    // The made-up space and the map's own, with one advance.
    ASSERT_EQ(font->m_ppGlyphs[0]->ch, 32u);
    int spaces = 0;
    for (int i = 0; i < font->m_numGlyphs; ++i) spaces += font->m_ppGlyphs[i]->ch == 32;
    EXPECT_EQ(spaces, 2);
    EXPECT_EQ(font->GetShift(32), Ceil64(oracle.Load(32, FT_RENDER_MODE_NORMAL)->advance.x));

    for (uint32_t ch : {U'A', U'g', U'j', U'.', U'\u00E9', U'\u25AF'}) {
        SCOPED_TRACE(static_cast<int>(ch));
        const VXGlyph2* g = Record(*font, ch);
        ASSERT_NE(g, nullptr);
        // An x and y of -1 mark a record that has not yet been rasterised into the cache texture.
        EXPECT_EQ(g->x, -1);
        EXPECT_EQ(g->y, -1);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        EXPECT_EQ(g->shift, Ceil64(face->glyph->advance.x));
        EXPECT_EQ(g->w, Ceil64(m.width));
        EXPECT_EQ(g->offset, Ceil64(m.horiBearingX));
        // From the top of the line to the glyph's bottom.
        EXPECT_EQ(g->h, (m.height + face->size->metrics.ascender + 63 - m.horiBearingY) >> 6);
        EXPECT_LE(g->h, font->m_lineHeight + 2);
    }
    EXPECT_GT(Record(*font, 'g')->h, Record(*font, 'a')->h);  // the descender
    EXPECT_LT(Record(*font, '.')->w, Record(*font, 'W')->w);

    // The cache texture: a square power of two no larger than the limit, white and empty.
    const int side = font->m_glyphCache.textureWidth;
    EXPECT_EQ(font->m_glyphCache.textureHeight, side);
    EXPECT_GT(side, 0);
    EXPECT_LE(side, g_nFontTextureSize);
    // A power of two has a single bit set, so 256 & 255 is 0, while 384 & 383 is 256.
    EXPECT_EQ(side & (side - 1), 0);
    EXPECT_EQ(font->GetTextureId(), font->m_glyphCache.textureId);
    ASSERT_NE(GR_Texture_Get_NoLoad(font->m_texture), nullptr);
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(font->m_glyphCache.backendTexture->pixels);
    EXPECT_TRUE(std::all_of(texels, texels + side * side, [](uint32_t t) { return t == 0x00FFFFFFu; }));
}

TEST_F(FreeTypeFontTest, KerningPairsComeFromFreeTypeForCharactersInTheRange)
{
    fttest::Oracle oracle("DejaVuSans.ttf", 12.0f);
    FT_Face face = oracle.face();
    ASSERT_TRUE(FT_HAS_KERNING(face));
    auto kern = [face](uint32_t a, uint32_t b) {
        FT_Vector v{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &v);
        return v.x;
    };
    // The face must kern A before V, or the comparisons below would prove nothing.
    ASSERT_NE(kern('A', 'V'), 0);

    auto font = Make(kName, 12.0f, 32, 90);  // up to 'Z'
    const VXGlyph2* v = Record(*font, 'V');
    ASSERT_GT(v->kerningCount, 0);
    // Pairs are in strictly ascending order of the other character, so no character is listed
    // twice on one record.
    for (int i = 1; i < v->kerningCount; ++i) EXPECT_LT(v->Kerning()[i - 1].other, v->Kerning()[i].other);
    // Pairs live on the right-hand glyph and are keyed by the left-hand character, here A before
    // V.
    const VXKerningPair* av = font->GetKerning('A', v);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->amount, Ceil64(kern('A', 'V')));
    // Every pair is one FreeType gives, and every non-zero one in the range is there.
    int expected = 0;
    // Only characters with a glyph and a non-zero kern before V are counted, over the same 32 to
    // 90 range the font was made with.
    for (uint32_t p = 32; p <= 90; ++p)
        if (FT_Get_Char_Index(face, p) != 0 && kern(p, 'V') != 0) ++expected;
    EXPECT_EQ(v->kerningCount, expected);
    // A character beyond the range has none, though FreeType kerns it.
    ASSERT_NE(kern('V', 'o'), 0);
    // The glyph table still holds 'o' (111), because the range limits only kerning, so its record
    // exists but has no pairs.
    EXPECT_EQ(Record(*font, 'o')->kerningCount, 0);
}

TEST_F(FreeTypeFontTest, FileIsReadFromTheSaveAreaBeforeTheBundle)
{
    // The bundle holds the proportional font under the name; the save area the monospaced one.
    fttest::Place("DejaVuSansMono.ttf", kName, true);
    auto font = Make();
    ASSERT_TRUE(font->m_valid);
    // Only the monospaced file gives 'i' and 'm' the same advance.
    EXPECT_EQ(font->GetShift('i'), font->GetShift('m'));
    // The file size confirms which copy was read.
    EXPECT_EQ(font->m_fileSize, std::filesystem::file_size(fttest::kDejaVu + "DejaVuSansMono.ttf"));
    // Once the save-area copy is removed, the next font falls back to the bundle copy that SetUp
    // placed.
    std::filesystem::remove(fttest::MappedPath(kName, true));
    auto bundled = Make();
    EXPECT_LT(bundled->GetShift('i'), bundled->GetShift('m'));
}

TEST_F(FreeTypeFontTest, FontsThatCannotBeMadeSayWhyAndAreInvalid)
{
    {
        // A text file under a font name in the bundle can be found but not opened as a font.
        std::ofstream(fttest::MappedPath("broken.ttf", false), std::ios::binary) << "not a font at all";
    }
    struct Case {
        const char* name;
        float size;
        const char* message;
    } cases[] = {
        {"nofont.ttf", 12.0f, "FreeType :: unable to find font file nofont.ttf\n"},
        {"broken.ttf", 12.0f, ":: Unable to open font file broken.ttf\n"},
        // Script sizes that are no size at all.
        {kName, std::nanf(""), "FreeType :: error = 00000017(23) :: Unable to set font pixel size\n"},
        {kName, 1e30f, "FreeType :: error = 00000017(23) :: Unable to set font pixel size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.size);
        testing::internal::CaptureStdout();
        auto font = Make(c.name, c.size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(font->m_valid);
        // Messages are matched as substrings of the captured output, so extra text around them
        // does not matter.
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(font->m_numGlyphs, 0);
        // A font that failed has no glyphs and a texture id of -1.
        EXPECT_EQ(font->m_texture, -1);
    }
}

TEST(FreeTypeFaces, FindFaceIndexMatchesStyleFlags)
{
    // FindFaceIndex needs the FreeType library set up first; the fixture-free test does this
    // itself.
    Font_InitFreeType();
    auto read = [](const std::string& name) {
        std::ifstream in(fttest::kDejaVu + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint8_t> regular = read("DejaVuSans.ttf"), bold = read("DejaVuSans-Bold.ttf"),
                               boldItalic = read("DejaVuSans-BoldOblique.ttf");
    const int n = static_cast<int>(regular.size());
    // The third argument is compared with FreeType's style flags (italic 1, bold 2), so the
    // regular face matches 0 but not 2.
    EXPECT_EQ(FindFaceIndex(regular.data(), n, 0), 0);
    EXPECT_EQ(FindFaceIndex(regular.data(), n, 2), -1);
    EXPECT_EQ(FindFaceIndex(bold.data(), static_cast<int>(bold.size()), 2), 0);
    EXPECT_EQ(FindFaceIndex(boldItalic.data(), static_cast<int>(boldItalic.size()), 3), 0);
    // Data that is not a font, and a null buffer of size 0, both give -1.
    const uint8_t junk[64] = {1, 2, 3};
    EXPECT_EQ(FindFaceIndex(junk, sizeof(junk), 0), -1);
    EXPECT_EQ(FindFaceIndex(nullptr, 0, 0), -1);
}
