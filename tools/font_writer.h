// "FONT": font records with their glyphs and kerning pairs, in the newer layout (format versions
// above 16) or the older one (16 and below: integer size, no ascender, spread or line height).
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct FontGlyph {
    uint16_t character = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;  // on the font's texture-page entry
    int16_t shift = 0;
    int16_t offset = 0;
    // {other character, amount}, written sorted by other character.
    std::vector<std::pair<int16_t, int16_t>> kerning;
};

// Bits 0-15 first character, 16-23 character set, 24-31 antialiasing + 1 (0: not given).
constexpr uint32_t PackFontFirst(uint32_t first, uint32_t charset = 0, int antialias = -1)
{
    return (first & 0xFFFF) | (charset & 0xFF) << 16 | static_cast<uint32_t>(antialias + 1) << 24;
}

struct FontRecord {
    std::string name;    // the resource name; empty: reference 0
    std::string family;  // empty: reference 0
    float size = 12.0f;  // the older layout writes it truncated to a whole number
    bool bold = false;
    bool italic = false;
    uint32_t packedFirst = 32;
    uint32_t last = 127;
    Label pageEntry;     // invalid: reference 0
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 0;
    int32_t lineHeight = 0;
    std::vector<FontGlyph> glyphs;
};

// Where the writer put a record and its glyphs (for tests that damage them).
struct FontLabels {
    Label record;
    std::vector<Label> glyphs;
};

// Slots without a record are empty.
Chunk& WriteFonts(Writer& w, const std::vector<std::optional<FontRecord>>& fonts, int version = 17,
                  std::vector<FontLabels>* labels = nullptr);

}  // namespace vxdf
