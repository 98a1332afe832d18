// Fonts from any bytes, looked up, measured and drawn (drawing goes to the GL stand-ins, so glyph
// images are made on the CPU side only). The first byte chooses:
//   'T'  a font file that font_add reads: bytes 1-5 are the size (4 + b % 21 points), flags (bit 0
//        bold, bit 1 italic, bit 2 antialiased, bits 3-4 the glyph-cache texture: 64 << n texels),
//        the SDF spread (2 + b % 15), and the first and last character of the kerning range; the
//        rest is the file. Its glyphs are rasterised plain, then as distance fields.
//   'O'  a data file ("FORM" and chunks) whose FONT chunks are read in the older record layout;
//   else the same in the newer layout.
// Nothing crashes or reads out of bounds; a data-file font's glyphs and kerning pairs lie inside
// the file, and every cached glyph image inside its font's cache texture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buffer/load_save.h"
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "draw/text_layout.h"
#include "gfx/gl_api.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "support/temp_dirs.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

constexpr const char* kFontFile = "fuzz.ttf";

struct Setup {
    Setup()
    {
        dbg_csol->m_silent = true;
        rel_csol->m_silent = true;
        init_csol->m_silent = true;
        GL_QuietStandIns(true);
        Font_Init();
        // The page the seeds' texture-page entries name (page 0).
        GR_Texture_Create_Empty(64, 64, false, false, eTextureFormat_A8R8G8B8);
        path = LoadSaveFilePath(kFontFile);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    }
    static std::string LoadSaveFilePath(const char* name)
    {
        char buffer[LoadSave::kPathSize];
        LoadSave::_GetSaveFileName(buffer, sizeof buffer, name);
        return buffer;
    }
    testsupport::SandboxedSaveArea area;
    std::string path;
};

// The code points zero-terminated, as the drawing forms take them.
std::vector<uint32_t> Codes(const std::vector<uint32_t>& text)
{
    std::vector<uint32_t> codes(text);
    codes.push_back(0);
    return codes;
}

// Every drawing form over one line, then the layout's measuring and drawing with wrapping.
void DrawAll(CFontQS& font, int index, const std::vector<uint32_t>& line)
{
    const std::vector<uint32_t> text = Codes(line);
    font.Draw_String(3, 5, text.data(), 0xFFFFFF, 1.0f);
    font.Draw_String_Color(3, 5, text.data(), 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0.5f);
    font.Draw_String_Transformed(3, 5, text.data(), 1.5f, 0.5f, 0.0f, 0xFFFFFF, 1.0f);
    font.Draw_String_Transformed(3, 5, text.data(), 2.0f, 2.0f, 33.0f, 0xFFFFFF, 1.0f);
    font.Draw_String_Transformed_Color(3, 5, text.data(), 1.0f, 1.0f, -90.0f, 1, 2, 3, 4, 1.0f);
    font.Draw_String_IDEstyle(3, 5, text.data(), 0xFFFFFF, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f);
    (void)font.TextWidth(text.data(), 1.0f);
    (void)font.TextWidthN(text.data(), static_cast<int>(line.size()), 0.5f);

    GR_Text_Set_Font(index);
    const char* block = "AV Wg.\nHo #\xE2\x96\xAF wrapped-wooooooooord\r\n\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
    (void)GR_Text_Width(block, -1, 40);
    (void)GR_Text_Height(block, -1, 40);
    GR_Text_Draw(0, 0, block, -1, 60);
    GR_Text_Draw_Transformed_Color(0, 0, block, 12, 30, 2.0f, 1.0f, 45.0f, 1, 2, 3, 4, 1.0f);
    Graphics::Flush();
    Graphics_Text::fontid = -1;
    Graphics_Text::thefont = nullptr;
}

// The characters a font is tried on: some of its own, and some it may lack.
std::vector<uint32_t> Characters(const CFontQS& font, int own)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < font.m_numGlyphs && i < own; ++i) out.push_back(font.m_ppGlyphs[i]->ch);
    for (uint32_t c : {U'A', U'V', U'W', U'g', U'o', U'.', U' ', U'\u25AF', U'\u00E9', U'\U0001F600'}) out.push_back(c);
    for (uint32_t& c : out)
        if (c == 0) c = 1;
    return out;
}

void CheckCachedImages(CFontQS& font, const std::vector<uint32_t>& characters)
{
    const VXFTGlyphCache& cache = font.m_glyphCache;
    for (uint32_t c : characters) {
        const VXGlyph2* g = font.GetGlyph(c);
        if (g == nullptr) continue;
        bool listed = false;
        for (int i = 0; i < font.m_numGlyphs && !listed; ++i) listed = font.m_ppGlyphs[i] == g;
        CHECK(listed);
        if (g->x == -1 && g->y == -1) continue;
        CHECK(g->x >= 0 && g->y >= 0 && g->w >= 0 && g->h >= 0);
        CHECK(g->x + g->w <= cache.textureWidth && g->y + g->h <= cache.textureHeight);
    }
}

void FontFile(const Setup& setup, const uint8_t* data, size_t size)
{
    if (size < 6) return;
    const float points = 4.0f + data[1] % 21;
    const uint8_t flags = data[2];
    const int spread = 2 + data[3] % 15;
    {
        std::ofstream out(setup.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 6), static_cast<std::streamsize>(size - 6));
    }
    g_nFontTextureSize = 64 << ((flags >> 3) & 3);
    g_FontAntialias = (flags & 4) != 0;
    (void)FindFaceIndex(data + 6, static_cast<int>(size - 6), flags & 3);

    const int index = Font_Add(kFontFile, points, (flags & 1) != 0, (flags & 2) != 0, data[4], data[5]);
    if (CFontQS* font = Font_Data(index)) {
        CHECK(font->IsUsingFreetype());
        const std::vector<uint32_t> plain = Characters(*font, 48);
        CheckCachedImages(*font, plain);
        DrawAll(*font, index, plain);
        CheckCachedImages(*font, plain);

        font->EnableSDFRendering(true);
        font->SetSDFSpread(spread);
        Font_Start_Rendering_SDF(font);
        const std::vector<uint32_t> fields = Characters(*font, 6);
        CheckCachedImages(*font, fields);
        DrawAll(*font, index, fields);
        Font_End_Rendering_SDF();
        Font_Delete(index);
    }
    std::remove(setup.path.c_str());
    g_nFontTextureSize = 1024;
    g_FontAntialias = true;
}

bool Inside(const WadSpan& file, const void* p, uint64_t bytes)
{
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= file.base && file.Contains(static_cast<uint64_t>(at - file.base), bytes);
}

void DataFile(std::vector<uint8_t>& bytes, bool older)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0) return;
    const WadSpan file{bytes.data(), bytes.size()};
    g_pWADBaseAddress = bytes.data();
    g_pWADEndAddress = bytes.data() + bytes.size();
    g_wadVersion = older ? 16 : 17;
    uint64_t pos = 8;
    while (pos + 8 <= bytes.size()) {
        uint8_t* header = bytes.data() + pos;
        uint32_t chunkSize;
        std::memcpy(&chunkSize, header + 4, 4);
        if (!file.Contains(pos + 8, chunkSize)) break;
        if (std::memcmp(header, "FONT", 4) == 0 && Font_Load(header + 8, chunkSize, bytes.data())) {
            for (int i = 0; i < Font_Number(); ++i) {
                CFontQS* font = Font_Data(i);
                if (font == nullptr) continue;
                for (int k = 0; k < font->m_numGlyphs; ++k) {
                    const VXGlyph2* g = font->m_ppGlyphs[k];
                    CHECK(Inside(file, g, sizeof(VXGlyph2)));
                    if (g->kerningCount > 0)
                        CHECK(Inside(file, g->Kerning(), sizeof(VXKerningPair) * static_cast<uint64_t>(g->kerningCount)));
                }
                const std::vector<uint32_t> characters = Characters(*font, 64);
                for (size_t k = 1; k < characters.size(); ++k)
                    (void)font->GetKerning(characters[k - 1], font->GetGlyph(characters[k]));
                DrawAll(*font, i, characters);
            }
        }
        pos += 8 + uint64_t(chunkSize);
    }
    Font_EmptyTable();
    g_pWADBaseAddress = nullptr;
    g_pWADEndAddress = nullptr;
    g_wadVersion = 17;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 1 || size > (1u << 20)) return 0;
    LoadError_Clear();
    if (data[0] == 'T') {
        FontFile(setup, data, size);
    } else {
        std::vector<uint8_t> bytes(data + 1, data + size);
        DataFile(bytes, data[0] == 'O');
    }
    LoadError_Clear();
    return 0;
}
