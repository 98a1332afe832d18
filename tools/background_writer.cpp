/*
 * Writes the "BGND" chunk: a reference table with one slot per entry. For each present record the
 * slot is pointed at the current position before the record is written, so empty slots get no
 * record. The older generation stops after the entry reference; the newer adds a version word, and
 * from version 2 the tileset words and ids.
 */
#include "background_writer.h"

namespace vxdf {

namespace {

void WriteRecord(Chunk& c, const BackgroundRecord& r, bool newer)
{
    TextOrNull(c, r.name);
    c.S32(r.transparent).S32(r.smooth).S32(r.preload).Ref(r.entry);
    if (!newer) return;
    c.S32(r.version);
    if (r.version < 2) return;
    c.S32(r.tileWidth).S32(r.tileHeight).S32(r.hsep).S32(r.vsep).S32(r.tileColumns);
    c.S32(r.framesPerTile).S32(r.tileCount).S32(0).U64(static_cast<uint64_t>(r.frameLength));
    for (const uint32_t id : r.tileIds) c.U32(id);
}

}  // namespace

Chunk& WriteBackgrounds(Writer& w, const std::vector<std::optional<BackgroundRecord>>& backgrounds, bool newer)
{
    Chunk& c = w.Add("BGND");
    RefTable table(w, c, backgrounds.size());
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) continue;
        table.PointHere(i);
        WriteRecord(c, *backgrounds[i], newer);
    }
    return c;
}

}  // namespace vxdf
