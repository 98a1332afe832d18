/*
 * Writes the ROOM chunk. Each room begins with fixed fields and zero placeholder words (Slot) for
 * its sub-lists. Each sub-list is then written in turn: its Slot is first pointed at the current
 * place, then the list follows as a counted reference table with its records (RecordList). Assets
 * layers repeat this pattern with four slots of their own. Fix-ups go through the writer, so a
 * slot may point forward to data written after it.
 */
#include "room_writer.h"

namespace vxdf {

namespace {

// A u32 written as 0 now and made the file offset of a later place by Point.
class Slot {
public:
    // The position is taken before the zero word is written, so Point later overwrites exactly
    // that word.
    explicit Slot(Chunk& c) : m_at(c.Here()) { c.U32(0); }
    void Point(Writer& w, Label target) const { w.FixOffset(m_at, target); }

private:
    Label m_at;
};

// A counted table of references followed by the records it points at.
template <typename T, typename Write>
void RecordList(Writer& w, Chunk& c, const std::vector<T>& records, Write write)
{
    RefTable table(w, c, records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // The entry is pointed just before its record is written, so entry i and record i stay
        // paired.
        table.PointHere(i);
        write(records[i]);
    }
}

void WriteTile(Chunk& c, const RoomTile& t)
{
    c.S32(t.x).S32(t.y).S32(t.index).S32(t.left).S32(t.top).S32(t.width).S32(t.height).S32(t.depth).S32(t.id);
    c.F32(t.xscale).F32(t.yscale).U32(t.colour);
}

// Sprite and sequence records share a shape; a particle-system record stops after the colour.
void WriteAsset(Chunk& c, const RoomLayerAsset& a, bool particle)
{
    TextOrNull(c, a.name);
    c.S32(a.index).S32(a.x).S32(a.y).F32(a.xscale).F32(a.yscale).U32(a.colour);
    // A particle-system record skips speed, speed type and position, but it still gets the angle.
    if (!particle) c.F32(a.speed).S32(a.speedType).F32(a.position);
    c.F32(a.angle);
}

void WriteLayer(Writer& w, Chunk& c, const RoomLayer& l)
{
    TextOrNull(c, l.name);
    c.S32(l.id).S32(l.kind).S32(l.depth).F32(l.xoffset).F32(l.yoffset).F32(l.hspeed).F32(l.vspeed);
    c.S32(l.visible).S32(l.effectEnabled);
    TextOrNull(c, l.effectType);
    c.S32(static_cast<int32_t>(l.params.size()));
    for (const RoomEffectParam& p : l.params) {
        c.S32(p.type);
        TextOrNull(c, p.name);
        TextOrNull(c, p.value);
    }
    // The kind selects the trailing block; kind 0, kind 5 and any unlisted kind write nothing
    // after the effect parameters.
    switch (l.kind) {
    case 1: {
        const RoomLayerBackground& b = l.background;
        c.S32(b.visible).S32(b.foreground).S32(b.spriteIndex).S32(b.htiled).S32(b.vtiled).S32(b.stretch);
        c.U32(b.colour).F32(b.imageIndex).F32(b.imageSpeed).S32(b.speedType);
        break;
    }
    case 2:
        c.S32(static_cast<int32_t>(l.instances.size()));
        for (int32_t id : l.instances) c.S32(id);
        break;
    case 3: {
        // The 16 zero bytes take the place of the four 4-byte slots, so every list offset reads 0
        // and no lists follow.
        if (l.assetListsAbsent) {
            c.Zeros(16);
            break;
        }
        // All four slots are reserved before any list, so each list's offset can be fixed up just
        // before that list is written.
        const Slot tiles(c), sprites(c), sequences(c), particles(c);
        tiles.Point(w, c.Here());
        RecordList(w, c, l.tiles, [&](const RoomTile& t) { WriteTile(c, t); });
        sprites.Point(w, c.Here());
        RecordList(w, c, l.sprites, [&](const RoomLayerAsset& a) { WriteAsset(c, a, false); });
        sequences.Point(w, c.Here());
        RecordList(w, c, l.sequences, [&](const RoomLayerAsset& a) { WriteAsset(c, a, false); });
        particles.Point(w, c.Here());
        RecordList(w, c, l.particles, [&](const RoomLayerAsset& a) { WriteAsset(c, a, true); });
        break;
    }
    case 4:
        c.S32(l.tileset).S32(l.cellsWide).S32(l.cellsHigh);
        // Cells are written exactly as given; their number is never checked against cellsWide
        // times cellsHigh.
        for (uint32_t cell : l.cells) c.U32(cell);
        break;
    default:
        break;
    }
}

void WriteRoom(Writer& w, Chunk& c, const Room& r)
{
    c.Text(r.name);
    TextOrNull(c, r.caption);
    c.S32(r.width).S32(r.height).S32(r.speed).S32(r.persistent).U32(r.colour).S32(r.showColour);
    c.S32(r.creationCode).U32(r.flags);
    const Slot backgrounds(c), views(c), instances(c), tiles(c);
    c.S32(r.physicsWorld).Zeros(16).F32(r.gravityX).F32(r.gravityY).F32(r.pixToMeters);
    const Slot layers(c);
    c.U32(0);  // the sequence block

    backgrounds.Point(w, c.Here());
    RecordList(w, c, r.backgrounds, [&](const RoomBackground& b) {
        c.S32(b.visible).S32(b.foreground).S32(b.index).S32(b.x).S32(b.y).S32(b.htiled).S32(b.vtiled);
        c.S32(b.hspeed).S32(b.vspeed).S32(b.stretch);
    });
    views.Point(w, c.Here());
    RecordList(w, c, r.views, [&](const RoomView& v) {
        c.S32(v.visible).S32(v.xview).S32(v.yview).S32(v.wview).S32(v.hview);
        c.S32(v.xport).S32(v.yport).S32(v.wport).S32(v.hport);
        c.S32(v.hborder).S32(v.vborder).S32(v.hspeed).S32(v.vspeed).S32(v.object);
    });
    instances.Point(w, c.Here());
    RecordList(w, c, r.instances, [&](const RoomInstance& i) {
        c.S32(i.x).S32(i.y).S32(i.objectIndex).S32(i.id).S32(i.creationCode);
        c.F32(i.xscale).F32(i.yscale).F32(i.imageSpeed).S32(i.imageIndex).U32(i.colour).F32(i.angle);
        c.S32(i.preCreateCode);
    });
    tiles.Point(w, c.Here());
    RecordList(w, c, r.tiles, [&](const RoomTile& t) { WriteTile(c, t); });
    // Flags are compared as a signed value. With flags of 0x10000, the layer slot is never pointed
    // and stays 0. Flags with the top bit set read as negative and skip the layers too.
    if (static_cast<int32_t>(r.flags) >= 0x20000) {
        layers.Point(w, c.Here());
        RecordList(w, c, r.layers, [&](const RoomLayer& l) { WriteLayer(w, c, l); });
    }
}

}  // namespace

Chunk& WriteRooms(Writer& w, const std::vector<std::optional<Room>>& rooms, std::vector<Label>* labels)
{
    Chunk& c = w.Add("ROOM");
    RefTable table(w, c, rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i) {
        // An empty Label is pushed here so that labels stays index-aligned with rooms; the table
        // entry for this slot is never pointed.
        if (!rooms[i]) {
            if (labels) labels->push_back(Label{});
            continue;
        }
        table.PointHere(i);
        // The label marks the start of the record, taken before WriteRoom writes the name.
        if (labels) labels->push_back(c.Here());
        WriteRoom(w, c, *rooms[i]);
    }
    return c;
}

}  // namespace vxdf
