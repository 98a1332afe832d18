/*
 * Writes two chunks. "TGIN" holds a version word, a reference table and, for each group, its name,
 * directory, extension, load mode and four list references. Each reference is patched to point at
 * its count-prefixed list written right after it. "EMBI" holds a version, a count and
 * name/reference pairs with no reference table.
 */
#include "texture_group_writer.h"

namespace vxdf {

Chunk& WriteTextureGroups(Writer& w, const std::vector<TextureGroupRecord>& groups, int32_t version)
{
    Chunk& c = w.Add("TGIN");
    c.S32(version);
    RefTable table(w, c, groups.size());
    // Each record's four list references point at the lists written right after it.
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupRecord& g = groups[i];
        table.PointHere(i);
        c.Text(g.name);
        TextOrNull(c, g.directory);
        TextOrNull(c, g.extension);
        c.S32(g.loadMode);
        // This marks where the four zeroed reference words start, so each one can be patched once
        // its list is placed.
        const uint32_t refs = c.Here().offset;
        c.Zeros(16);
        const std::vector<int32_t>* lists[] = {&g.pages, &g.sprites, &g.fonts, &g.tilesets};
        for (size_t l = 0; l < 4; ++l) {
            // List l's word is at refs + 4·l, so the fonts list (l = 2) patches refs + 8.
            w.FixOffset(Label{c.Index(), refs + 4 * static_cast<uint32_t>(l)}, c.Here());
            c.S32(static_cast<int32_t>(lists[l]->size()));
            for (int32_t v : *lists[l]) c.S32(v);
        }
    }
    return c;
}

Chunk& WriteEmbeddedImages(Writer& w, const std::vector<EmbeddedImageRecord>& images, int32_t version)
{
    Chunk& c = w.Add("EMBI");
    c.S32(version).S32(static_cast<int32_t>(images.size()));
    for (const EmbeddedImageRecord& image : images) c.Text(image.name).Ref(image.entry);
    return c;
}

}  // namespace vxdf
