// Fonts built by hand for the text tests: glyph records in a block the test owns, installed as
// the default font so that no font table is involved.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "draw/font.h"
#include "draw/text_layout.h"

struct GlyphSpec {
    uint32_t ch;
    int x, y, w, h, shift, offset;
    std::vector<VXKerningPair> kerning = {};
};

class HandFont {
public:
    // Glyphs must be given in ascending character order.
    explicit HandFont(const std::vector<GlyphSpec>& glyphs, int lineHeight = 10) : font(std::make_unique<CFontQS>())
    {
        for (const GlyphSpec& g : glyphs) {
            auto block = std::make_unique<uint8_t[]>(sizeof(VXGlyph2) + g.kerning.size() * sizeof(VXKerningPair));
            auto* r = reinterpret_cast<VXGlyph2*>(block.get());
            *r = {static_cast<uint16_t>(g.ch), static_cast<int16_t>(g.x), static_cast<int16_t>(g.y),
                  static_cast<int16_t>(g.w), static_cast<int16_t>(g.h), static_cast<int16_t>(g.shift),
                  static_cast<int16_t>(g.offset), static_cast<int16_t>(g.kerning.size())};
            if (!g.kerning.empty())
                std::memcpy(r->Kerning(), g.kerning.data(), g.kerning.size() * sizeof(VXKerningPair));
            pointers.push_back(r);
            blocks.push_back(std::move(block));
        }
        font->m_ppGlyphs = pointers.data();
        font->m_numGlyphs = static_cast<int32_t>(pointers.size());
        font->m_lineHeight = lineHeight;
    }
    ~HandFont()
    {
        if (Graphics_Text::deffont == font.get()) Graphics_Text::deffont = nullptr;
        if (Graphics_Text::thefont == font.get()) Graphics_Text::thefont = nullptr;
        font->m_ppGlyphs = nullptr;
        font->m_numGlyphs = 0;
        font->m_pTPE = nullptr;
        font->m_texture = -1;
    }
    HandFont(const HandFont&) = delete;
    HandFont& operator=(const HandFont&) = delete;

    // The font every text call of the test uses.
    CFontQS* Current()
    {
        Graphics_Text::deffont = font.get();
        Graphics_Text::fontid = -1;
        return font.get();
    }

    std::unique_ptr<CFontQS> font;
    std::vector<VXGlyph2*> pointers;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

// Every character of text with the same advance and a 1 x 1 image.
inline std::vector<GlyphSpec> UniformGlyphs(const char* characters, int shift)
{
    std::vector<GlyphSpec> out;
    for (const char* c = characters; *c != 0; ++c)
        out.push_back({static_cast<uint8_t>(*c), 0, 0, 1, 1, shift, 0});
    return out;
}
