// The glyph cache: lazy rasterisation into cells, slot reuse and batch flushes, cell growth, SDF
// glyphs and spread, the SDF drawing bracket, and the conversion of bitmap rows.
#include <ft2build.h>
#include FT_MODULE_H

#include <algorithm>
#include <utility>
#include <cstring>
#include <vector>

#include "draw/graphics_perf.h"
#include "freetype_fixture.h"
#include "gfx/gl_api.h"
#include "gfx/render_state.h"
#include "gfx/shader_resource.h"
#include "gfx/vertex_batch.h"

namespace {

// The cell of a cached glyph from the CPU pixels: rows of alpha, cell width x cell height.
std::vector<int> CellAlpha(const CFontQS& font, const VXGlyph2* g)
{
    const VXFTGlyphCache& c = font.m_glyphCache;
    std::vector<int> out;
    for (int y = 0; y < c.cellHeight; ++y)
        for (int x = 0; x < c.cellWidth; ++x) {
            const uint8_t* t = c.backendTexture->pixels + ((static_cast<size_t>(g->y + y)) * c.textureWidth + g->x + x) * 4;
            out.push_back(t[3]);
        }
    return out;
}

void PutVertices()
{
    auto* v = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColour, 3));
    for (int i = 0; i < 3; ++i) v[i] = {static_cast<float>(i), 0, 0, 0xFFFFFFFFu};
}

}  // namespace

TEST_F(FreeTypeFontTest, LookupRasterisesIntoACellAndUploadsIt)
{
    auto font = Make();
    Texture* tex = font->m_glyphCache.backendTexture;
    Graphics::SetTexture(0, tex);  // the GPU copy exists before the glyph arrives
    fttest::Oracle oracle("DejaVuSans.ttf", 12.0f);

    GraphicsPerf::ms_frameCount = 7;
    VXGlyph2* a = font->GetGlyph('A');
    ASSERT_NE(a->x, -1);
    const VXFTGlyphCache& c = font->m_glyphCache;
    // The first glyph takes the tail, the cell laid out last, and moves it to the head.
    EXPECT_EQ(c.head->glyph, a);
    EXPECT_EQ(a->x, c.head->x);
    EXPECT_EQ(a->y, c.head->y);
    EXPECT_GT(a->y, c.textureHeight / 2);
    EXPECT_LE(a->x + c.cellWidth + 2, c.textureWidth);
    EXPECT_LE(a->y + c.cellHeight + 2, c.textureHeight);
    EXPECT_EQ(c.head->lastUsedFrame, 7u);

    // The cell holds FreeType's own coverage, from the glyph's top offset down; the rest is clear.
    const FT_GlyphSlot g = oracle.Load('A', FT_RENDER_MODE_NORMAL);
    const int top = fttest::Ceil64(oracle.face()->size->metrics.ascender - g->bitmap_top * 64);
    EXPECT_EQ(a->w, static_cast<int>(g->bitmap.width));
    EXPECT_EQ(a->h, top + static_cast<int>(g->bitmap.rows));
    EXPECT_EQ(a->offset, g->bitmap_left);
    const std::vector<int> cell = CellAlpha(*font, a);
    for (int y = 0; y < c.cellHeight; ++y)
        for (int x = 0; x < c.cellWidth; ++x) {
            const bool inside = y >= top && y < top + static_cast<int>(g->bitmap.rows) && x < static_cast<int>(g->bitmap.width);
            const int want = inside ? g->bitmap.buffer[(y - top) * g->bitmap.pitch + x] : 0;
            ASSERT_EQ(cell[y * c.cellWidth + x], want) << x << "," << y;
        }
    // The margin ring stays clear.
    for (int x = -2; x < c.cellWidth + 2; ++x) {
        EXPECT_EQ(AlphaAt(*font, a->x + x, a->y - 1), 0);
        EXPECT_EQ(AlphaAt(*font, a->x + x, a->y + c.cellHeight + 1), 0);
    }

    // The GPU copy received the cell.
    const int side = c.textureWidth;
    std::vector<uint8_t> gpu(static_cast<size_t>(side) * side * 4);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex->textureName));
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
    SetLastTextureDirty();
    EXPECT_EQ(std::memcmp(gpu.data(), tex->pixels, gpu.size()), 0);
    std::vector<uint8_t> shown(64 * 64 * 4);
    const int x0 = std::max(0, a->x - 8), y0 = std::max(0, a->y - 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x0 + x < side && y0 + y < side;
            const uint8_t alpha = in ? gpu[(static_cast<size_t>(y0 + y) * side + x0 + x) * 4 + 3] : 0;
            for (int k = 0; k < 3; ++k) shown[(y * 64 + x) * 4 + k] = alpha;
            shown[(y * 64 + x) * 4 + 3] = 255;
        }
    testsupport::SavePNG("/tmp/freetype_cache_A.png", shown, 64, 64);

    // A second lookup reuses the cell and only stamps the frame.
    GraphicsPerf::ms_frameCount = 9;
    EXPECT_EQ(font->GetGlyph('A'), a);
    EXPECT_EQ(c.head->lastUsedFrame, 9u);
    EXPECT_EQ(c.head->glyph, a);
    // A glyph with no image is never cached.
    EXPECT_EQ(font->GetGlyph(' ')->x, -1);
}

TEST_F(FreeTypeFontTest, SlotsAreReusedInAssignmentOrderFlushingOnlyForThisFramesSlots)
{
    g_nFontTextureSize = 64;
    auto font = Make();
    VXFTGlyphCache& c = font->m_glyphCache;
    // A cell large enough for every glyph below, so that no growth rebuilds the slots.
    c.cellWidth = 16;
    c.cellHeight = 20;
    c.BuildGlyphSlotList();
    ASSERT_EQ(c.slotCount, (64 / 20) * (64 / 24));
    const char* text = "ABCDEFGHIJKLMNOP";
    std::vector<VXGlyph2*> glyphs;
    for (int i = 0; i <= c.slotCount; ++i) glyphs.push_back(Record(*font, text[i]));

    auto assign = [&](VXGlyph2* g, uint32_t frame) {
        VXFTGlyphSlot* s = c.GetLRUSlot(g, frame, true);
        s->lastUsedFrame = frame;
        return s;
    };
    std::vector<VXFTGlyphSlot*> slots;
    for (int i = 0; i < c.slotCount; ++i) slots.push_back(assign(glyphs[i], 1));
    for (int i = 0; i < c.slotCount; ++i) EXPECT_NE(glyphs[i]->x, -1);
    EXPECT_EQ(c.cellWidth, 16);

    // One more in a later frame takes the slot assigned longest ago; the batch is left alone.
    PutVertices();
    VXFTGlyphSlot* reused = assign(glyphs[c.slotCount], 2);
    EXPECT_EQ(reused, slots[0]);
    EXPECT_EQ(glyphs[0]->x, -1);
    EXPECT_EQ(glyphs[0]->y, -1);
    EXPECT_EQ(glyphs[c.slotCount]->x, slots[0]->x);
    EXPECT_EQ(c.head, reused);
    EXPECT_EQ(g_CurrentVertexCount, 3);

    // Re-looking a glyph up does not change the order: the next reuse is slot 1, whose image was
    // used this frame, so the batch is drawn first.
    slots[1]->lastUsedFrame = 2;
    EXPECT_EQ(assign(glyphs[0], 2), slots[1]);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    EXPECT_EQ(glyphs[1]->x, -1);
}

TEST_F(FreeTypeFontTest, SlotLayoutFillsTheTextureRowByRowWithEveryMarginInside)
{
    g_nFontTextureSize = 64;
    auto font = Make();
    VXFTGlyphCache& c = font->m_glyphCache;
    ASSERT_EQ(c.textureWidth, 64);
    for (auto [w, h] : {std::pair{9, 9}, {16, 20}, {28, 11}, {60, 60}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        c.cellWidth = w;
        c.cellHeight = h;
        c.BuildGlyphSlotList();
        EXPECT_EQ(c.slotCount, (64 / (w + 4)) * (64 / (h + 4)));
        int n = 0, x = 2, y = 2;
        for (const VXFTGlyphSlot* s = c.head; s != nullptr; s = s->next, ++n) {
            EXPECT_EQ(s->x, x);
            EXPECT_EQ(s->y, y);
            EXPECT_LE(s->x + w + 2, 64);
            EXPECT_LE(s->y + h + 2, 64);
            x += w + 4;
            if (x + w + 2 > 64) x = 2, y += h + 4;
        }
        EXPECT_EQ(n, c.slotCount);
        EXPECT_EQ(c.tail->next, nullptr);
    }
}

TEST_F(FreeTypeFontTest, ALargerGlyphGrowsTheCellAndDropsEveryCachedImage)
{
    auto font = Make();
    VXFTGlyphCache& c = font->m_glyphCache;
    EXPECT_EQ(c.cellWidth, -1);
    EXPECT_EQ(c.head, nullptr);
    VXGlyph2* dot = font->GetGlyph('.');
    ASSERT_NE(dot->x, -1);
    const int smallCells = c.slotCount;
    const int dotWidth = c.cellWidth, dotHeight = c.cellHeight;
    EXPECT_EQ(dotWidth, dot->w);

    VXGlyph2* g = font->GetGlyph('g');  // wider, and reaching below the baseline
    EXPECT_GT(c.cellWidth, dotWidth);
    EXPECT_GT(c.cellHeight, dotHeight);
    EXPECT_EQ(c.cellWidth, g->w);
    EXPECT_EQ(c.cellHeight, g->h);
    EXPECT_LT(c.slotCount, smallCells);
    EXPECT_EQ(c.slotCount, (c.textureWidth / (c.cellWidth + 4)) * (c.textureHeight / (c.cellHeight + 4)));
    EXPECT_EQ(dot->x, -1);  // dropped, made again on its next use
    EXPECT_EQ(c.head->glyph, g);
    EXPECT_EQ(c.head->next->glyph, nullptr);  // the only slot in use is the one laid out last
    font->GetGlyph('.');
    EXPECT_NE(dot->x, -1);
    EXPECT_EQ(c.head->glyph, dot);
    EXPECT_EQ(c.head->next->glyph, g);
    EXPECT_EQ(c.head->x, c.head->next->x - (c.cellWidth + 4));  // the cell laid out before it
}

TEST_F(FreeTypeFontTest, SwitchingToDistanceFieldsReRasterisesWithTheSpread)
{
    auto font = Make(kName, 24.0f);
    VXGlyph2* a = font->GetGlyph('A');
    const int plainWidth = a->w, plainOffset = a->offset;
    ASSERT_NE(a->x, -1);

    font->EnableSDFRendering(true);
    EXPECT_TRUE(font->IsSDFRenderingEnabled());
    EXPECT_TRUE(font->m_glyphCache.sdf);
    EXPECT_EQ(a->x, -1);
    Font_Start_Rendering_SDF(font.get());  // FreeType's spread becomes the font's
    font->GetGlyph('A');
    ASSERT_NE(a->x, -1);
    EXPECT_EQ(a->w, plainWidth + 2 * font->GetSDFSpread());
    // The field reaches the spread beyond the outline on every side, and stays centred on it.
    EXPECT_EQ(a->offset, plainOffset - font->GetSDFSpread());
    // A distance field: graded values around the outline, not coverage with a clear surround.
    const std::vector<int> cell = CellAlpha(*font, a);
    const VXFTGlyphCache& c = font->m_glyphCache;
    std::vector<uint8_t> shown(cell.size() * 4, 255);
    for (size_t i = 0; i < cell.size(); ++i) shown[4 * i] = shown[4 * i + 1] = shown[4 * i + 2] = static_cast<uint8_t>(cell[i]);
    testsupport::SavePNG("/tmp/freetype_sdf_A.png", shown, c.cellWidth, c.cellHeight);
    int graded = 0;
    for (int v : cell) graded += v > 0 && v < 255;
    EXPECT_GT(graded, static_cast<int>(cell.size()) / 4);

    // Switching again to the same state keeps the cache.
    font->EnableSDFRendering(true);
    EXPECT_NE(a->x, -1);
    font->EnableSDFRendering(false);
    EXPECT_EQ(a->x, -1);
    font->GetGlyph('A');
    EXPECT_EQ(a->w, plainWidth);

    // A font that FreeType does not rasterise ignores both switches.
    CFontQS plain;
    plain.EnableSDFRendering(true);
    plain.SetSDFSpread(3);
    EXPECT_FALSE(plain.IsSDFRenderingEnabled());
    EXPECT_EQ(plain.GetSDFSpread(), g_Font_SDF_Spread);
}

TEST_F(FreeTypeFontTest, SpreadChangesRebuildSdfCachesAndReachFreeTypeWithinItsRange)
{
    auto spreadInFreeType = [] {
        FT_Int v = 0;
        FT_Property_Get(g_FreeTypeLibrary, "bsdf", "spread", &v);
        return static_cast<int>(v);
    };
    auto font = Make(kName, 24.0f);
    VXGlyph2* a = font->GetGlyph('A');
    const int plainWidth = a->w;

    // Not an SDF font: the spread is stored but nothing is dropped.
    font->SetSDFSpread(6);
    EXPECT_EQ(font->GetSDFSpread(), 6);
    EXPECT_EQ(font->m_glyphCache.sdfSpread, 6);
    EXPECT_NE(a->x, -1);

    font->EnableSDFRendering(true);
    font->SetSDFSpread(4);
    EXPECT_EQ(a->x, -1);
    Font_Start_Rendering_SDF(font.get());
    EXPECT_EQ(g_Font_SDF_Spread, 4);
    EXPECT_EQ(spreadInFreeType(), 4);
    font->GetGlyph('A');
    EXPECT_EQ(a->w, plainWidth + 8);
    Font_End_Rendering_SDF();

    // Outside FreeType's range: a message, and glyphs keep the spread last set.
    for (int bad : {1, 100}) {
        font->SetSDFSpread(bad);
        testing::internal::CaptureStdout();
        Font_Start_Rendering_SDF(font.get());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Could not set spread value of " + std::to_string(bad) +
                           " for SDF rendering of font DejaVuSans.ttf\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(g_Font_SDF_Spread, 4);
        EXPECT_EQ(spreadInFreeType(), 4);
        font->GetGlyph('A');
        EXPECT_EQ(a->w, plainWidth + 8);
    }
}

TEST_F(FreeTypeFontTest, SdfBracketSwitchesToTheSdfShaderWithLinearFiltering)
{
    // The table as the data file gives it: the SDF shader is found by its name, not its place.
    Shader* other = new Shader;
    Shader* sdf = new Shader;
    other->name = "sh_other";
    sdf->name = "__vx_sdf_shader";
    sdf->index = 1;
    sdf->baseTextureStage = 1;
    g_ShaderArray = new Shader*[2]{other, sdf};
    g_ShaderTotal = 2;
    Font_Setup_SDF_Shader();
    g_States.SetSamplerState(1, eSS_MagFilter, 0);
    g_States.SetSamplerState(1, eSS_MinFilter, 0);

    auto font = Make();
    Font_Start_Rendering_SDF(font.get());
    EXPECT_TRUE(Font_SDF_Rendering_Active());
    EXPECT_EQ(g_ActiveUserShader, sdf);
    EXPECT_EQ(g_DefaultTextureStage, 1);
    EXPECT_EQ(g_States.GetSamplerState(1, eSS_MagFilter), 1u);
    EXPECT_EQ(g_States.GetSamplerState(1, eSS_MinFilter), 1u);
    Font_Start_Rendering_SDF(font.get());  // already active
    EXPECT_EQ(g_ActiveUserShader, sdf);
    Font_End_Rendering_SDF();
    EXPECT_FALSE(Font_SDF_Rendering_Active());
    EXPECT_EQ(g_ActiveUserShader, nullptr);
    EXPECT_EQ(g_DefaultTextureStage, 0);
    EXPECT_EQ(g_States.GetSamplerState(1, eSS_MagFilter), 0u);
    EXPECT_EQ(g_States.GetSamplerState(1, eSS_MinFilter), 0u);
    Font_End_Rendering_SDF();  // not active: nothing
    EXPECT_FALSE(g_ShaderDirty);

    // A game shader in force draws the text itself; the filters stay.
    VXQSL_shader_set(0);
    Font_Start_Rendering_SDF(font.get());
    EXPECT_FALSE(Font_SDF_Rendering_Active());
    EXPECT_EQ(g_ActiveUserShader, other);
    EXPECT_EQ(g_States.GetSamplerState(1, eSS_MagFilter), 0u);
    VXQSL_shader_reset();

    // A game without the shader: nothing to switch to.
    Shader_FreeTable();
    Font_Setup_SDF_Shader();
    Font_Start_Rendering_SDF(font.get());
    EXPECT_FALSE(Font_SDF_Rendering_Active());
}

TEST_F(FreeTypeFontTest, WithoutAntialiasingCellsAreMonochrome)
{
    g_FontAntialias = false;
    auto font = Make(kName, 20.0f);
    g_FontAntialias = true;
    VXGlyph2* s = font->GetGlyph('S');
    ASSERT_NE(s->x, -1);
    int ink = 0;
    for (int v : CellAlpha(*font, s)) {
        ASSERT_TRUE(v == 0 || v == 255) << v;
        ink += v == 255;
    }
    EXPECT_GT(ink, 20);
}

// A glyph whose image the cache cannot take: a damaged outline (the fixture moved one point of 'H'
// 15 em out, so that its distance field at 48 points alone took a second and a half, and one of
// 'W' 4 em out, which a texture could hold but no sound glyph of the size spans), or a sound glyph
// taller than a small texture. Its lookup answers the missing-character glyph, decided from the
// outline before anything is rendered, once: the second lookup neither loads nor renders.
TEST_F(FreeTypeFontTest, AGlyphTooLargeForTheCacheIsDrawnAsMissingDecidedOnceWithoutRendering)
{
    fttest::PlaceFile(fttest::kFixtures + "damaged_glyph.ttf", "damaged.ttf", false);
    struct Case {
        const char* file;
        float size;
        int textureSize;
        bool sdf;
        uint32_t ch;
        int width, height;  // the cell the glyph would need, from the line's top
        bool textureTakesIt;
    } cases[] = {
        {"damaged.ttf", 12.0f, 1024, false, 'H', 249, 235, false},
        {"damaged.ttf", 12.0f, 1024, true, 'H', 265, 251, false},
        {"damaged.ttf", 48.0f, 1024, true, 'H', 1010, 954, false},
        {"damaged.ttf", 12.0f, 1024, false, 'W', 77, 15, true},
        {"damaged.ttf", 12.0f, 1024, true, 'W', 93, 28, true},
        // From the top of the line to below the baseline, taller than the texture with its margins.
        {kName, 40.0f, 64, false, 'g', 27, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.size << (c.sdf ? " sdf " : " ") << char(c.ch));
        g_nFontTextureSize = c.textureSize;
        auto font = Make(c.file, c.size);
        ASSERT_TRUE(font->m_valid);
        if (c.sdf) {
            font->EnableSDFRendering(true);
            font->SetSDFSpread(8);
            Font_Start_Rendering_SDF(font.get());
        }
        const VXFTGlyphCache& cache = font->m_glyphCache;
        EXPECT_EQ(c.width + 4 <= cache.textureWidth && c.height + 4 <= cache.textureHeight, c.textureTakesIt);
        const VXGlyph2* box = font->GetGlyph(0x25AF);
        ASSERT_NE(box, nullptr);
        VXGlyph2* dot = font->GetGlyph('.');
        ASSERT_NE(box->x, -1);
        ASSERT_NE(dot->x, -1);
        const int cellWidth = cache.cellWidth, cellHeight = cache.cellHeight;
        FT_Face face = cache.face;

        testing::internal::CaptureStdout();
        EXPECT_EQ(font->GetGlyph(c.ch), box);
        // Loaded to be measured, but never rendered.
        EXPECT_EQ(face->glyph->glyph_index, FT_Get_Char_Index(face, c.ch));
        EXPECT_EQ(face->glyph->format, FT_GLYPH_FORMAT_OUTLINE);
        // Another glyph in FreeType's slot: a lookup that loaded or rendered again would replace it.
        ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'A'), FT_LOAD_DEFAULT), 0);
        EXPECT_EQ(font->GetGlyph(c.ch), box);
        EXPECT_EQ(font->GetShift(c.ch), box->shift);
        EXPECT_EQ(face->glyph->glyph_index, FT_Get_Char_Index(face, 'A'));
        const std::string out = testing::internal::GetCapturedStdout();
        char line[200];
        std::snprintf(line, sizeof line,
                      "FreeType :: font %s: the image of character U+%04X would be %d x %d texels, too large for "
                      "its glyph cache: it is drawn as missing\n",
                      c.file, static_cast<unsigned>(c.ch), c.width, c.height);
        EXPECT_EQ(out, line);

        // The refused glyph took no cell and grew none: what was cached stays.
        EXPECT_EQ(Record(*font, c.ch)->x, -1);
        EXPECT_EQ(cache.cellWidth, cellWidth);
        EXPECT_EQ(cache.cellHeight, cellHeight);
        EXPECT_NE(dot->x, -1);
        EXPECT_NE(box->x, -1);
        Font_End_Rendering_SDF();
    }

    // The same glyphs intact, in the same sizes and modes, are cached as usual.
    fttest::PlaceFile(fttest::kFixtures + "subset.ttf", "subset.ttf", false);
    g_nFontTextureSize = 1024;
    for (const Case& c : cases) {
        if (std::string(c.file) != "damaged.ttf") continue;
        SCOPED_TRACE(testing::Message() << "intact " << c.size << (c.sdf ? " sdf " : " ") << char(c.ch));
        auto font = Make("subset.ttf", c.size);
        font->EnableSDFRendering(c.sdf);
        font->SetSDFSpread(8);
        Font_Start_Rendering_SDF(font.get());
        testing::internal::CaptureStdout();
        const VXGlyph2* g = font->GetGlyph(c.ch);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(g, Record(*font, c.ch));
        EXPECT_NE(g->x, -1);
    }
}

// Drawn, a line with the damaged glyphs looks exactly as the same line with the missing-character
// box in their place, and is as wide.
TEST_F(FreeTypeFontTest, DamagedGlyphsDrawAsTheMissingCharacterBox)
{
    fttest::PlaceFile(fttest::kFixtures + "damaged_glyph.ttf", "damaged.ttf", false);
    auto font = Make("damaged.ttf", 12.0f);
    const uint32_t damaged[] = {'A', 'H', 'o', 'W', '.', 0};
    const uint32_t boxed[] = {'A', 0x25AF, 'o', 0x25AF, '.', 0};
    testing::internal::CaptureStdout();
    font->Draw_String(2, 4, damaged, 0xFFFFFF, 1.0f);
    font->Draw_String(2, 36, boxed, 0xFFFFFF, 1.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(font->TextWidth(damaged, 0), font->TextWidth(boxed, 0));
    Show("/tmp/freetype_damaged_glyphs.png");
    const std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, 64, 64);
    int ink = 0;
    for (size_t i = 0; i < 32 * 64 * 4; ++i) {
        ASSERT_EQ(pixels[i], pixels[i + 32 * 64 * 4]) << "texel " << i / 4 % 64 << "," << i / 4 / 64;
        ink += i % 4 == 0 && pixels[i] > 128;
    }
    EXPECT_GT(ink, 60);
}

TEST(FreeTypeBitmapRows, EveryPixelModeBecomesWhiteTexelsWithCoverageAlpha)
{
    struct Case {
        int mode;
        std::vector<uint8_t> row;
        std::vector<int> alpha;
    } cases[] = {
        {eFontPixel_Mono, {0b10100000, 0b10000000}, {255, 0, 255, 0, 0, 0, 0, 0, 255}},
        {eFontPixel_Gray, {0, 17, 128, 255}, {0, 17, 128, 255}},
        {eFontPixel_Gray2, {0b11100100, 0b01000000}, {255, 170, 85, 0, 85}},
        {eFontPixel_Gray4, {0xF0, 0x7A}, {255, 0, 119, 170}},
        {eFontPixel_LCD, {3, 200, 90}, {3, 200, 90}},
        {eFontPixel_LCD_V, {44}, {44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> texels(c.alpha.size() * 4, 7);
        ASSERT_TRUE(Font_BitmapRowToTexels(c.row.data(), c.mode, static_cast<int>(c.alpha.size()), texels.data()));
        for (size_t i = 0; i < c.alpha.size(); ++i) {
            EXPECT_EQ(texels[4 * i], 255);
            EXPECT_EQ(texels[4 * i + 1], 255);
            EXPECT_EQ(texels[4 * i + 2], 255);
            EXPECT_EQ(texels[4 * i + 3], c.alpha[i]) << i;
        }
    }
    // Other modes (BGRA colour glyphs) leave the row clear.
    uint8_t row[4] = {9, 9, 9, 9}, texels[4] = {0, 0, 0, 0};
    EXPECT_FALSE(Font_BitmapRowToTexels(row, 7, 1, texels));
    EXPECT_EQ(texels[3], 0);
}
