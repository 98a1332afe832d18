/*
 * Writes the "FONT" chunk: a reference table over the font slots, each present record followed by
 * its own table of glyph references and then its glyphs, with labels of what was written handed
 * back to the caller.
 */
#include "font_writer.h"

#include <algorithm>

namespace vxdf {

namespace {

FontLabels WriteRecord(Writer& w, Chunk& c, const FontRecord& f, int version)
{
    FontLabels labels;
    labels.record = c.Here();
    TextOrNull(c, f.name);
    TextOrNull(c, f.family);
    // Versions above 16 store the size as a float, older ones as a truncated integer, so 12.7
    // becomes 12.
    if (version > 16) c.F32(f.size);
    else c.S32(static_cast<int32_t>(f.size));
    c.U32(f.bold).U32(f.italic).U32(f.packedFirst).U32(f.last).Ref(f.pageEntry).F32(f.scaleX).F32(f.scaleY);
    if (version > 16) c.S32(f.ascenderOffset).S32(f.ascender).S32(f.sdfSpread).S32(f.lineHeight);
    c.U32(static_cast<uint32_t>(f.glyphs.size()));
    // Glyph references are reserved first, then each is fixed to its glyph as that glyph is
    // written.
    std::vector<Label> slots;
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        slots.push_back(c.Here());
        c.U32(0);
    }
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        const FontGlyph& g = f.glyphs[i];
        w.FixOffset(slots[i], c.Here());
        labels.glyphs.push_back(c.Here());
        c.U16(g.character).S16(g.x).S16(g.y).S16(g.width).S16(g.height).S16(g.shift).S16(g.offset);
        c.S16(static_cast<int16_t>(g.kerning.size()));
        // A sorted copy, ordered by other character and then amount, leaves the record's own list
        // untouched.
        auto pairs = g.kerning;
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [other, amount] : pairs) c.S16(other).S16(amount);
    }
    return labels;
}

}  // namespace

Chunk& WriteFonts(Writer& w, const std::vector<std::optional<FontRecord>>& fonts, int version,
                  std::vector<FontLabels>* labels)
{
    Chunk& c = w.Add("FONT");
    RefTable table(w, c, fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        FontLabels written;
        if (fonts[i]) {
            table.PointHere(i);
            written = WriteRecord(w, c, *fonts[i], version);
        }
        // Pushed for empty slots too, as invalid labels, so labels stay indexed like fonts.
        if (labels != nullptr) labels->push_back(written);
    }
    return c;
}

}  // namespace vxdf
