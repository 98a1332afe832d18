/*
 * Writes the "SPRT" chunk: a reference slot per input entry, then for each present sprite a record
 * from WriteRecord. WriteRecord writes the common header words, then branches on old versus
 * extended form and, in the extended form, on kind and generation. Frames become reference words
 * to page-entry labels, and masks are raw bitmaps padded to a word boundary.
 */
#include "sprite_writer.h"

namespace vxdf {

namespace {

void Pages(Chunk& c, const std::vector<Label>& frames)
{
    // Each label writes one reference word.
    for (const Label& l : frames) c.Ref(l);
}

void Masks(Chunk& c, const SpriteRecord& r)
{
    // The masks follow the count back to back; the padding comes only after the last one.
    c.S32(static_cast<int32_t>(r.masks.size()));
    for (const std::vector<uint8_t>& m : r.masks) c.Bytes(m.data(), m.size());
    c.Align4();
}

void WriteRecord(Chunk& c, const SpriteRecord& r, bool newer)
{
    TextOrNull(c, r.name);
    c.S32(r.width).S32(r.height).S32(r.bboxLeft).S32(r.bboxRight).S32(r.bboxBottom).S32(r.bboxTop);
    c.S32(r.transparent).S32(r.smooth).S32(r.preload).S32(r.bboxMode).S32(r.collisionCheck);
    c.S32(r.xOrigin).S32(r.yOrigin);
    const auto frames = static_cast<int32_t>(r.frames.size());
    if (!r.extended) {
        if (r.zeroFrameWord) c.S32(0);
        c.S32(frames);
        Pages(c, r.frames);
        Masks(c, r);
        return;
    }
    // The -1 sits where the old form puts its frame count, marking the extended layout.
    c.S32(-1).S32(r.version).S32(r.kind);
    if (newer) {
        c.F32(r.playbackSpeed).S32(r.playbackSpeedType);
        if (r.version >= 2) c.Ref(r.sequence);
        if (r.version >= 3) c.Ref(r.nineSlice);
    }
    switch (r.kind) {
    case 0:
        // An older-generation bitmap writes no frames or masks here, only the tail below.
        if (!newer) break;
        c.S32(frames);
        Pages(c, r.frames);
        Masks(c, r);
        break;
    case 1:
        c.S32(r.vectorVersion);
        // Vector versions below 8 write no frame count or pages.
        if (r.vectorVersion >= 8) {
            c.S32(frames);
            Pages(c, r.frames);
        }
        break;
    case 2:
        c.S32(frames);
        Pages(c, r.frames);
        break;
    default:
        break;
    }
    // The tail is appended for every kind in the extended form, then padded.
    c.Bytes(r.tail.data(), r.tail.size()).Align4();
}

}  // namespace

std::vector<uint8_t> MaskFromRows(int width, const std::vector<std::string>& rows)
{
    // Rows are rounded up to whole bytes, so width 10 gives (10 + 7) >> 3 = 2 bytes per row.
    const size_t pitch = static_cast<size_t>((width + 7) >> 3);
    std::vector<uint8_t> mask(pitch * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size() && x < static_cast<size_t>(width); ++x)
            if (rows[y][x] == '#') mask[y * pitch + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
    return mask;
}

Chunk& WriteSprites(Writer& w, const std::vector<std::optional<SpriteRecord>>& sprites, bool newer)
{
    Chunk& c = w.Add("SPRT");
    RefTable table(w, c, sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        table.PointHere(i);
        WriteRecord(c, *sprites[i], newer);
    }
    return c;
}

}  // namespace vxdf
