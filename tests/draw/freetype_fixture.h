// Fonts rasterised by FreeType from the DejaVu files of the system, placed in a sandboxed save
// area or bundle, with FreeType itself opened beside them as the oracle.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "buffer/load_save.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/draw_fixture.h"
#include "gfx/texture.h"
#include "support/temp_dirs.h"

namespace fttest {

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Where LoadSave looks for a file name in the save area (save) or the bundle.
inline std::string MappedPath(const char* name, bool save)
{
    char path[LoadSave::kPathSize];
    if (save)
        LoadSave::_GetSaveFileName(path, sizeof(path), name);
    else
        LoadSave::_GetBundleFileName(path, sizeof(path), name);
    return path;
}

// The small fonts of tests/draw/fixtures, made by its make_fonts.py from DejaVu Sans.
inline const std::string kFixtures = VX_TEST_DRAW_FIXTURES;

// Copies a font file (a path) to where LoadSave finds name.
inline void PlaceFile(const std::string& path, const char* name, bool save)
{
    const std::filesystem::path to = MappedPath(name, save);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing);
}

inline void Place(const std::string& font, const char* name, bool save) { PlaceFile(kDejaVu + font, name, save); }

inline int Ceil64(long v) { return static_cast<int>(std::ceil(static_cast<double>(v) / 64.0)); }

// FreeType opened by the test on a DejaVu file at the size fonts are made at (96 dpi).
class Oracle {
public:
    Oracle(const std::string& font, float size)
    {
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, (kDejaVu + font).c_str(), 0, &face_);
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96);
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    }
    ~Oracle()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face face() const { return face_; }
    FT_GlyphSlot Load(uint32_t ch, FT_Render_Mode mode) const
    {
        FT_Load_Glyph(face_, FT_Get_Char_Index(face_, ch), FT_LOAD_DEFAULT);
        FT_Render_Glyph(face_->glyph, mode);
        return face_->glyph;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace fttest

class FreeTypeFontTest : public DrawTarget {
protected:
    static constexpr const char* kName = "DejaVuSans.ttf";
    static void SetUpTestSuite() { Font_InitFreeType(); }
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (IsSkipped()) return;
        fttest::Place("DejaVuSans.ttf", kName, false);
    }
    void TearDown() override
    {
        if (!IsSkipped()) DrawTarget::TearDown();
        g_nFontTextureSize = 1024;
    }
    static std::unique_ptr<CFontQS> Make(const char* name = kName, float size = 12.0f, int first = 32, int last = 127)
    {
        return std::make_unique<CFontQS>(name, size, false, false, first, last);
    }
    // The glyph record of a character without rasterising it.
    static VXGlyph2* Record(CFontQS& font, uint32_t ch)
    {
        for (int i = font.m_numGlyphs - 1; i >= 0; --i)
            if (font.m_ppGlyphs[i]->ch == ch) return font.m_ppGlyphs[i];
        return nullptr;
    }
    // Alpha of a cache texel from the CPU copy.
    static int AlphaAt(const CFontQS& font, int x, int y)
    {
        const Texture* t = font.m_glyphCache.backendTexture;
        return t->pixels[(static_cast<size_t>(y) * t->width + x) * 4 + 3];
    }

    testsupport::SandboxedSaveArea area_;
};
