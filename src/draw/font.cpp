#include "draw/font.h"

#include <cmath>
#include <cstdlib>

#include "draw/graphics_perf.h"
#include "gfx/texture_table.h"

int32_t g_Font_SDF_Spread = 8;
bool g_FontAntialias = true;
int32_t g_nFontTextureSize = 1024;
FontSpriteHooks g_FontSpriteHooks;

namespace {
constexpr uint32_t kMissingGlyph = 0x25AF;
}

void CFontQS::ResetFields()
{
    m_pName = nullptr;
    m_pTPE = nullptr;
    m_ownsTPE = false;
    m_alphaLength = 0;
    m_pAlphaBytes = nullptr;
    m_ppGlyphs = nullptr;
    m_ownsGlyphRecords = false;
    m_ownsGlyphArray = true;
    m_pFontFile = nullptr;
    m_glyphCache = VXFTGlyphCache{};
    m_pGlyphSlots = nullptr;
    m_fileSize = 0;
    m_size = 0.0f;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_sdfSpread = g_Font_SDF_Spread;
    m_charset = 0;
    m_antialias = 0;
    m_first = 0;
    m_last = 0;
    m_sprite = -1;
    m_textureWidth = 0;
    m_textureHeight = 0;
    m_lineHeight = 0;
    m_texture = -1;
    m_numGlyphs = 0;
    m_scaleX = 1.0f;
    m_scaleY = 1.0f;
    m_texelInset = 0.5f;
    m_bold = false;
    m_italic = false;
    m_valid = true;
    m_sdfEnabled = false;
}

CFontQS::CFontQS()
{
    ResetFields();
    Clear();
}

void CFontQS::Free(CFontQS* font) { delete font; }

VXGlyph2* CFontQS::GetGlyph(uint32_t character, bool /*flag*/)
{
    const uint16_t code = static_cast<uint16_t>(character);
    int lo = 0;
    int hi = m_numGlyphs - 1;
    int found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint16_t c = m_ppGlyphs[mid]->ch;
        if (c == code) {
            found = mid;
            break;
        }
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A character the font lacks shows as its U+25AF glyph, or as nothing.
    if (found < 0 || character > 0xFFFF) return character == kMissingGlyph ? nullptr : GetGlyph(kMissingGlyph);

    VXGlyph2* glyph = m_ppGlyphs[found];
    if (m_pGlyphSlots != nullptr && glyph->w > 0 && glyph->h > 0) {
        if (glyph->x == -1 && glyph->y == -1)
            m_pGlyphSlots[found] = m_glyphCache.GetLRUSlot(glyph, GraphicsPerf::ms_frameCount, m_antialias != 0);
        if (m_pGlyphSlots[found] != nullptr) m_pGlyphSlots[found]->lastUsedFrame = GraphicsPerf::ms_frameCount;
    }
    return glyph;
}

const VXKerningPair* CFontQS::GetKerning(uint32_t previous, const VXGlyph2* glyph) const
{
    if (glyph == nullptr || glyph->kerningCount <= 0) return nullptr;
    const VXKerningPair* pairs = glyph->Kerning();
    const int16_t other = static_cast<int16_t>(previous);
    int lo = 0;
    int hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (pairs[mid].other == other) return &pairs[mid];
        if (pairs[mid].other < other)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

int CFontQS::GetShift(uint32_t character)
{
    const VXGlyph2* glyph = GetGlyph(character);
    return glyph != nullptr ? glyph->shift : 0;
}

// Whole-pixel steps, so that layout and drawing agree to the pixel.
int CFontQS::TextWidth(const uint32_t* text, float spacing)
{
    if (text == nullptr || text[0] == 0) return 0;
    float r = 0.0f;
    int w = 0;
    for (const uint32_t* c = text; *c != 0; ++c) {
        w = static_cast<int>(static_cast<float>(GetShift(*c)) * m_scaleX + r);
        if (c[1] != 0) r = std::trunc(static_cast<float>(w) + spacing);
    }
    return w;
}

float CFontQS::TextWidthN(const uint32_t* text, int n, float spacing)
{
    if (text == nullptr || n < 1) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n && text[i] != 0; ++i) {
        sum += static_cast<float>(GetShift(text[i])) * m_scaleX;
        if (text[i + 1] != 0) sum += spacing;
    }
    return sum;
}

int CFontQS::TextHeight(const uint32_t* /*text*/) const
{
    return static_cast<int>(static_cast<float>(m_lineHeight) * m_scaleY);
}

intptr_t CFontQS::GetTexture() const
{
    if (m_pTPE != nullptr) return static_cast<intptr_t>(TPageEntry_Handle(const_cast<VXTPageEntry*>(m_pTPE)));
    return m_texture;
}

int CFontQS::GetTextureId() const { return m_pTPE != nullptr ? m_pTPE->tp : m_texture; }
