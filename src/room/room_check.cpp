// Room records are checked whole before any room is built from them, so a damaged chunk loads no
// room at all and every pointer the rooms keep into the image is known to be inside it.
#include <cstring>
#include <iterator>
#include "room/room.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "datafile/wad_span.h"

namespace {

class RecordCheck {
public:
    RecordCheck(int room, uint64_t chunkStart, uint64_t chunkEnd, RoomBlocks* blocks)
        : m_wad(Wad()), m_room(room), m_start(chunkStart), m_end(chunkEnd), m_blocks(blocks)
    {
    }

    // n bytes at a 4-byte aligned offset inside the chunk; noted when blocks are gathered.
    bool Block(uint64_t offset, uint64_t n, const char* what) const
    {
        // The subtraction n <= m_end - offset runs only after offset <= m_end has passed, so it
        // cannot wrap. For example, with the chunk running from 100 to 200, offset 196 and n 8 is
        // refused because 8 is more than 4. A zero-length block passes without being added to the
        // overlap map, so empty lists never collide there.
        if (offset % 4 == 0 && offset >= m_start && offset <= m_end && n <= m_end - offset)
            return m_blocks == nullptr || n == 0 || m_blocks->Add(offset, offset + n, m_room, what);
        LoadError("ROOM chunk: room %d's %s (%llu bytes at offset %llu) does not fit the chunk", m_room, what,
                  static_cast<unsigned long long>(n), static_cast<unsigned long long>(offset));
        return false;
    }

    // A text offset: 0 when allowed, else a NUL-terminated text inside the file.
    bool Text(uint32_t offset, bool optional, const char* what) const
    {
        // A text offset is accepted when it is 0 and the text is optional, or when it is nonzero
        // and the span's Text lookup returns a pointer. A required text at offset 0 gets the "is
        // missing" message.
        if (offset == 0 && optional) return true;
        if (offset != 0 && m_wad.Text(offset) != nullptr) return true;
        LoadError("ROOM chunk: room %d's %s %s", m_room, what,
                  offset == 0 ? "is missing" : "lies outside the data file");
        return false;
    }

    // Does no bounds check of its own, so use it only on ranges that Block has already accepted.
    const uint8_t* At(uint64_t offset) const { return m_wad.base + offset; }

    // A counted list of record offsets at `offset`, each leading to `recordSize` bytes; `check`
    // runs on every record. A count below 0 is refused unless `negativeIsEmpty`.
    template <typename Check>
    bool List(uint32_t offset, uint32_t recordSize, int32_t limit, bool negativeIsEmpty, const char* what,
              Check check) const
    {
        // The 4-byte count is read only after its own bytes are accepted. The offset table is then
        // checked as one block of 4 * count bytes, and each record is checked for size and
        // alignment before `check` sees it. For example, a count of 3 at offset 0x40 makes the
        // table 0x44 to 0x50. When blocks are gathered, the header, the table and every record are
        // registered, so a record that two rooms share is refused.
        if (!Block(offset, 4, what)) return false;
        int32_t count = WadS32(At(offset));
        // A negative count that is treated as empty registers only the 4-byte header and reads no
        // table.
        if (count < 0 && negativeIsEmpty) return true;
        if (count < 0 || count > limit) {
            LoadError("ROOM chunk: room %d's %s holds %d records (at most %d)", m_room, what, count, limit);
            return false;
        }
        // This cannot overflow, because count has already been held to limit, which is at most the
        // largest int32.
        if (!Block(offset + 4ull, 4ull * static_cast<uint64_t>(count), what)) return false;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t record = WadU32(At(offset + 4ull + 4ull * static_cast<uint64_t>(i)));
            if (!Block(record, recordSize, what) || !check(At(record))) return false;
        }
        return true;
    }

    bool Layers(uint32_t offset) const;

private:
    bool Layer(const uint8_t* p) const;

    WadSpan m_wad;
    int m_room;
    uint64_t m_start;
    uint64_t m_end;
    RoomBlocks* m_blocks;
};

// The largest int32, so a List limit of kAny refuses only negative counts.
constexpr int32_t kAny = 0x7FFFFFFF;

// The check used for records with no inner offsets: only their size and placement are verified.
bool Always(const uint8_t*)
{
    return true;
}

bool RecordCheck::Layers(uint32_t offset) const
{
    // Layer records vary in length. The record size here covers only the fixed header, and Layer
    // checks the effect parameters and kind-specific data that follow it.
    return List(offset, sizeof(VXRoomLayer), kAny, false, "layer block", [this](const uint8_t* p) { return Layer(p); });
}

bool RecordCheck::Layer(const uint8_t* p) const
{
    // The header is copied out of the image before its fields are read.
    VXRoomLayer layer;
    std::memcpy(&layer, p, sizeof layer);
    // Turns the pointer back into a file offset, so the parts after the header can go through
    // Block.
    const uint64_t at = static_cast<uint64_t>(p - m_wad.base);
    if (!Text(layer.name, true, "layer name") || !Text(layer.effectType, true, "layer effect type")) return false;
    // A negative count is refused here, before it is widened to uint64 and multiplied into a huge
    // byte count.
    if (layer.effectParamCount < 0) {
        LoadError("ROOM chunk: room %d's layer %d has %d effect parameters", m_room, layer.id, layer.effectParamCount);
        return false;
    }
    // The parameters follow the header directly, and the kind-specific data follows the
    // parameters. A header at 0x100 with 2 parameters puts the data at 0x100 + sizeof(VXRoomLayer)
    // + 2 * sizeof(VXRoomEffectParam).
    const uint64_t params = at + sizeof(VXRoomLayer);
    const uint64_t paramBytes = sizeof(VXRoomEffectParam) * static_cast<uint64_t>(layer.effectParamCount);
    if (!Block(params, paramBytes, "layer effect parameters")) return false;
    for (int32_t i = 0; i < layer.effectParamCount; ++i) {
        VXRoomEffectParam param;
        std::memcpy(&param, At(params + sizeof param * static_cast<uint64_t>(i)), sizeof param);
        if (!Text(param.name, true, "effect parameter name") || !Text(param.value, true, "effect parameter value"))
            return false;
    }
    const uint64_t data = params + paramBytes;
    // The first u32 of each sprite, sequence or particle record is an optional name offset;
    // nothing else in these records is checked.
    auto named = [this](const uint8_t* record) { return Text(WadU32(record), true, "layer element name"); };
    // A kind not listed here passes with only its header and parameters checked.
    switch (layer.kind) {
    case ROOM_LAYER_BACKGROUND:
        return Block(data, sizeof(VXRoomLayerBackground), "background layer");
    case ROOM_LAYER_INSTANCES: {
        if (!Block(data, 4, "instance layer")) return false;
        const int32_t count = WadS32(At(data));
        if (count < 0) {
            LoadError("ROOM chunk: room %d's layer %d lists %d instances", m_room, layer.id, count);
            return false;
        }
        // Instance layers hold count entries of 4 bytes each; only their placement is checked, not
        // their values.
        return Block(data + 4, 4ull * static_cast<uint64_t>(count), "instance layer");
    }
    case ROOM_LAYER_ASSETS: {
        if (!Block(data, sizeof(VXRoomLayerAssets), "assets layer")) return false;
        VXRoomLayerAssets assets;
        std::memcpy(&assets, At(data), sizeof assets);
        // An asset list offset of 0 means the list is absent. Here a negative count is taken as an
        // empty list, unlike the room's top-level lists.
        return (assets.tiles == 0 || List(assets.tiles, sizeof(VXRoomTile), kAny, true, "layer tiles", Always)) &&
               (assets.sprites == 0 ||
                List(assets.sprites, sizeof(VXRoomLayerSprite), kAny, true, "layer sprites", named)) &&
               (assets.sequences == 0 ||
                List(assets.sequences, sizeof(VXRoomLayerSequence), kAny, true, "layer sequences", named)) &&
               (assets.particles == 0 ||
                List(assets.particles, sizeof(VXRoomLayerParticle), kAny, true, "layer particle systems", named));
    }
    case ROOM_LAYER_TILEMAP: {
        if (!Block(data, sizeof(VXRoomLayerTilemap), "tilemap layer")) return false;
        VXRoomLayerTilemap map;
        std::memcpy(&map, At(data), sizeof map);
        // A tilemap with a negative tileset is accepted without checking its size or cells.
        if (map.tileset < 0) return true;
        if (map.width < 0 || map.height < 0) {
            LoadError("ROOM chunk: room %d's layer %d is a tilemap of %d x %d cells", m_room, layer.id, map.width,
                      map.height);
            return false;
        }
        // Both sides are non-negative int32, so the 64-bit product stays below 2^62 and 4 * cells
        // cannot wrap. A 20 x 15 map gives 300 cells, which is 1200 bytes after the tilemap
        // header.
        const uint64_t cells = static_cast<uint64_t>(map.width) * static_cast<uint64_t>(map.height);
        return Block(data + sizeof map, 4 * cells, "tilemap cells");
    }
    default:
        return true;
    }
}

}  // namespace

// Checks in a fixed order: the fixed record, then the required name and optional caption, the
// background and view lists (at most 8 records each), the instance list (0 allowed), the tile
// list, and finally the layer and sequence blocks, but only when the flags value reaches their
// thresholds. It logs through LoadError and returns false at the first failure. Passing a null
// `blocks` skips overlap tracking.
bool Room_CheckRecord(int index, uint32_t offset, uint64_t chunkStart, uint64_t chunkEnd,
                      RoomBlocks* blocks)
{
    const RecordCheck check(index, chunkStart, chunkEnd, blocks);
    if (!check.Block(offset, sizeof(VXRoom), "record")) return false;
    VXRoom room;
    std::memcpy(&room, check.At(offset), sizeof room);
    if (!check.Text(room.name, false, "name") || !check.Text(room.caption, true, "caption")) return false;
    if (!check.List(room.backgrounds, sizeof(VXRoomBackground), 8, false, "background list", Always) ||
        !check.List(room.views, sizeof(VXRoomView), 8, false, "view list", Always) ||
        // A loaded room without instances leaves 0 here, so reading the image again still works.
        (room.instances != 0 &&
         !check.List(room.instances, sizeof(VXRoomInstance), kAny, false, "instance list", Always)) ||
        !check.List(room.tiles, sizeof(VXRoomTile), kAny, false, "tile list", Always))
        return false;
    // Flags is compared as a signed number against thresholds, not tested bit by bit.
    if (static_cast<int32_t>(room.flags) >= ROOM_FLAGS_LAYERS && room.layers != 0 && !check.Layers(room.layers))
        return false;
    if (static_cast<int32_t>(room.flags) >= ROOM_FLAGS_SEQUENCES && room.sequences != 0) {
        if (!check.Block(room.sequences, 4, "sequence block")) return false;
        int32_t count = 0;
        std::memcpy(&count, check.At(room.sequences), 4);
        if (count < 0) {
            LoadError("ROOM chunk: room %d's sequence block holds %d sequences", index, count);
            return false;
        }
        // The sequence block holds count 4-byte entries after its count; the entries themselves
        // are not followed.
        if (!check.Block(static_cast<uint64_t>(room.sequences) + 4, 4 * static_cast<uint64_t>(count), "sequence block"))
            return false;
    }
    return true;
}

// m_blocks maps each start offset to a half-open range [start, end). Stored ranges never overlap,
// so only two neighbours need testing: the first block starting at or after `start` (it overlaps
// if it begins before `end`) and the block just before it (it overlaps if it ends after `start`).
// With [16,32) stored, adding [24,40) hits the earlier block, while [32,48) only touches it and is
// accepted.
bool RoomBlocks::Add(uint64_t start, uint64_t end, int room, const char* what)
{
    auto next = m_blocks.lower_bound(start);
    const Block* other = nullptr;
    uint64_t at = 0;
    if (next != m_blocks.end() && next->first < end) other = &next->second, at = next->first;
    if (other == nullptr && next != m_blocks.begin() && std::prev(next)->second.end > start)
        other = &std::prev(next)->second, at = std::prev(next)->first;
    if (other != nullptr) {
        LoadError("ROOM chunk: room %d's %s (offset %llu) overlaps room %d's %s (offset %llu)", room, what,
                  static_cast<unsigned long long>(start), other->room, other->what,
                  static_cast<unsigned long long>(at));
        return false;
    }
    // `next` is the first block after the new start, which makes it the right insertion hint.
    m_blocks.emplace_hint(next, start, Block{end, room, what});
    return true;
}
