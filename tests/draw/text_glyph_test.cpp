// Glyph strings drawn from a hand-made texture font: pixels read back, and the quads' vertices
// read from the open batch.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "builtin/builtin_call.h"
#include "draw/colour.h"
#include "draw/draw_fixture.h"
#include "draw/table_native.h"
#include "draw/text_box.h"
#include "draw/text_fonts.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu;
constexpr int kImageW = 32, kImageH = 8;

// Every glyph image is 4 x 6 texels with its left column clear, so that a turned glyph shows
// which way it faces.
std::vector<uint8_t> GlyphImage()
{
    std::vector<uint8_t> alpha(kImageW * kImageH, 0);
    for (int gx : {1, 8, 15, 22})
        for (int y = 1; y < 7; ++y)
            for (int x = gx + 1; x < gx + 4; ++x) alpha[y * kImageW + x] = 255;
    return alpha;
}

std::vector<GlyphSpec> TextureGlyphs()
{
    return {
        {'A', 1, 1, 4, 6, 6, 0},
        {'B', 8, 1, 4, 6, 6, 0},
        {'V', 15, 1, 4, 6, 6, 0, {{'A', -3}}},
        {0xE9, 1, 1, 4, 6, 6, 0},
        {0x416, 8, 1, 4, 6, 6, 0},
        {0x20AC, 15, 1, 4, 6, 6, 0},
        {0x25AF, 22, 1, 4, 6, 5, 0},
    };
}

class GlyphDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure()) return;
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        const std::vector<uint8_t> alpha = GlyphImage();
        texture = GR_Texture_Create_Bytes(kImageW, kImageH, alpha.data());
        ASSERT_GE(texture, 0);
        font.font->m_texture = texture;
        font.Current();
    }
    void TearDown() override
    {
        if (texture >= 0) {
            Graphics::Flush();
            GR_Texture_Free(texture);
        }
        g_MarkVerts = false;
        DrawTarget::TearDown();
    }
    // The vertices of the last n glyph quads in the open batch.
    const Vertex_PosColourUV* LastQuads(int n) const
    {
        auto* end = static_cast<Vertex_PosColourUV*>(
            Graphics::AllocVerts(ePrim_TriangleList, GR_Texture_Get(texture)->texture, kVertexFormat_PosColourUV, 0));
        return end - 6 * n;
    }
    int texture = -1;
    HandFont font{TextureGlyphs(), 8};
};

// A code-point line from ASCII.
std::vector<uint32_t> Line(const char* text)
{
    std::vector<uint32_t> out(text, text + std::strlen(text));
    out.push_back(0);
    return out;
}

TEST_F(GlyphDraw, GlyphsLandAtThePenWithTheirImages)
{
    font.font->Draw_String(10, 10, Line("AB").data(), 0x0000FF, 1.0f);
    Show("/tmp/vx_text_plain.png");
    for (auto [x, y] : {std::pair{11, 10}, {13, 15}, {17, 10}, {19, 15}}) EXPECT_EQ(At(x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{10, 12}, {14, 12}, {16, 12}, {12, 9}, {12, 16}, {20, 12}})
        EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
}

TEST_F(GlyphDraw, TransformedTextTurnsCounterClockwiseAndScales)
{
    Draw_Color = kRed;
    builtintest::CallArgs(TableNative("draw_text_ext_transformed"), {20, 40, "A", -1, -1, 2, 2, 90});
    Show("/tmp/vx_text_turned.png");
    // The glyph runs upwards from (20, 40): its 6 rows across x 20..32, its columns 1..3 up y 32..38
    // (edges softened by filtering), its clear column 0 at the bottom.
    for (auto [x, y] : {std::pair{21, 34}, {30, 35}, {25, 33}, {25, 36}}) EXPECT_EQ(At(x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{25, 39}, {34, 35}, {18, 35}, {25, 30}, {25, 41}})
        EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
}

TEST_F(GlyphDraw, AKerningPairMovesTheGlyphAfterItsOtherCharacter)
{
    font.font->Draw_String(10, 10, Line("AV").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + 6 - 3);
    font.font->Draw_String(10, 10, Line("BV").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + 6);
    font.font->Draw_String_Transformed(10, 10, Line("AV").data(), 2, 2, 0, 0xFFFFFF, 1.0f);
    EXPECT_EQ(LastQuads(1)[0].x, 10 + 12 - 6 - 2);
}

TEST_F(GlyphDraw, AMissingCharacterShowsTheFallbackGlyphOrNothing)
{
    const int before = g_CurrentVertexCount;
    font.font->Draw_String(10, 10, Line("A?B").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(g_CurrentVertexCount - before, 18);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + 6 + 5);
    font.font->m_numGlyphs -= 1;  // without U+25AF
    const int without = g_CurrentVertexCount;
    font.font->Draw_String(10, 10, Line("A?B").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(g_CurrentVertexCount - without, 12);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + 6);
    EXPECT_EQ(GR_Text_Width("A?B", -1, -1), 12);
}

TEST_F(GlyphDraw, Utf8TextFindsGlyphsAcrossTheFontsRange)
{
    EXPECT_EQ(GR_Text_Width("A\xC3\xA9\xD0\x96\xE2\x82\xAC", -1, -1), 24);
    const int before = g_CurrentVertexCount;
    GR_Text_Draw(0, 0, "A\xC3\xA9\xD0\x96\xE2\x82\xAC", -1, -1);
    EXPECT_EQ(g_CurrentVertexCount - before, 24);
    const Vertex_PosColourUV* v = LastQuads(1);
    const TextureTableEntry* page = GR_Texture_Get(texture);
    EXPECT_FLOAT_EQ(v[0].u, 14 * page->texelWidth);  // the euro sign's image, with its border texel
    EXPECT_EQ(v[0].x, 17);
}

TEST_F(GlyphDraw, TheColourFormBlendsTheCornersAcrossTheWholeLine)
{
    const uint32_t c1 = 0x0000FF, c2 = 0xFF0000, c3 = 0x00FF00, c4 = 0xFFFFFF;
    font.font->Draw_String_Color(10, 10, Line("AB").data(), c1, c2, c3, c4, 1.0f);
    const Vertex_PosColourUV* a = LastQuads(2);
    const Vertex_PosColourUV* b = a + 6;
    const uint32_t half = 0xFF000000u | Color_Merge(c1, c2, 0.5f), halfBottom = 0xFF000000u | Color_Merge(c4, c3, 0.5f);
    EXPECT_EQ(a[0].colour, 0xFF000000u | c1);
    EXPECT_EQ(a[1].colour, half);
    EXPECT_EQ(a[4].colour, 0xFF000000u | c4);
    EXPECT_EQ(b[0].colour, half);
    EXPECT_EQ(b[1].colour, 0xFF000000u | c2);
    EXPECT_EQ(b[2].colour, 0xFF000000u | c3);
    EXPECT_EQ(b[4].colour, halfBottom);
    Show("/tmp/vx_text_gradient.png");
}

TEST_F(GlyphDraw, CornerIdentificationMarksEveryGlyphQuad)
{
    g_MarkVerts = true;
    const auto check = [&](const char* form) {
        const Vertex_PosColourUV* v = LastQuads(1);
        EXPECT_EQ(v[0].colour & 0x10001u, 0u) << form;
        EXPECT_EQ(v[1].colour & 0x10001u, 0x1u) << form;
        EXPECT_EQ(v[2].colour & 0x10001u, 0x10000u) << form;
        EXPECT_EQ(v[4].colour & 0x10001u, 0x10001u) << form;
        EXPECT_EQ(v[0].colour >> 24, 0x7Fu) << form;
    };
    font.font->Draw_String(10, 10, Line("A").data(), 0xFFFFFF, 0.5f);
    check("plain");
    font.font->Draw_String_Transformed(10, 10, Line("A").data(), 1, 1, 30, 0xFFFFFF, 0.5f);
    check("turned");
    font.font->Draw_String_IDEstyle(10, 10, Line("A").data(), 0xFFFFFF, 0.5f, 0, 0, 0, 0);
    check("text box");
}

TEST_F(GlyphDraw, TheTextBoxFormAddsCharacterAndWordSpacing)
{
    font.font->Draw_String_IDEstyle(10, 0, Line("A?A").data(), 0xFFFFFF, 1.0f, 2, 0, 0, 0);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + (6 + 2) + (5 + 2));
    font.font->m_numGlyphs -= 1;
    font.font->Draw_String_IDEstyle(10, 0, Line("A?A").data(), 0xFFFFFF, 1.0f, 2, 0, 0, 0);
    EXPECT_EQ(LastQuads(1)[0].x, 9 + (6 + 2) + 2);  // a missing character still moves by the spacing
    EXPECT_EQ(LastQuads(1)[0].y, 8 - 1);  // the line box's top: line height 8 above the pen
}

// The columns of a row that the text lit.
std::vector<int> LitColumns(int y)
{
    std::vector<int> out;
    for (int x = 0; x < 64; ++x)
        if (testsupport::PixelAt(x, y) == kRed) out.push_back(x);
    return out;
}

TEST_F(GlyphDraw, AJustifiedBoxReachesBothEdgesExceptOnAParagraphsLastLine)
{
    std::vector<GlyphSpec> glyphs = TextureGlyphs();
    glyphs.insert(glyphs.begin(), GlyphSpec{' ', 0, 0, 0, 6, 6, 0});
    HandFont spaced{glyphs, 8};
    spaced.font->m_texture = texture;
    spaced.Current();
    Draw_Color = kRed;
    // "AA" is 12 wide and a space 6: in a 40-wide box the first line takes two words and its one
    // space grows by 10, so its last A's advance ends where the box does (x 50); the paragraph's
    // last line keeps its natural spacing, as does a line ended by a line feed.
    TStringList list;
    Split_TextBlock_IDEstyle("AA AA AA\nAB B", &list, 40, 60, 3, true, 0, 0, 0, nullptr, nullptr);
    GR_StringList_Draw_IDEstyle(10, 10, &list, 0, 0, 0);
    Show("/tmp/vx_text_box_justified.png");
    // Each A lights texels 1-3 of its 6-wide advance; the lines' glyph rows start 8 apart.
    const std::vector<int> aa = {11, 12, 13, 17, 18, 19};
    auto with = [](std::vector<int> cols, std::initializer_list<int> more) {
        cols.insert(cols.end(), more);
        return cols;
    };
    const struct {
        int y;
        std::vector<int> lit;
    } rows[] = {
        {17, {}},
        {18, with(aa, {39, 40, 41, 45, 46, 47})},  // stretched over the box
        {23, with(aa, {39, 40, 41, 45, 46, 47})},
        {24, {}},
        {26, aa},                                  // the paragraph's last line
        {34, with(aa, {29, 30, 31})},              // ended by a line feed: not stretched
        {40, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(LitColumns(row.y), row.lit) << "row " << row.y;
}

}  // namespace
