/*
 * Lays out an OBJT chunk: an object count and one offset slot per object, then each present
 * object's record with its nested event table. Every offset list is first written as zeroed
 * placeholders. Each placeholder is patched through Writer::FixOffset just before the item it
 * points to is written, so items always follow their list. WriteObjects drives the slots and hands
 * each filled one to WriteRecord.
 */
#include "objt_writer.h"

namespace vxdf {

namespace {

// The action record a handler names: only its code index at byte 32 is read.
constexpr int kActionWordsBeforeCode = 8;

void WriteRecord(Writer& w, Chunk& c, const ObjectRecord& r, int version)
{
    if (r.name.empty()) c.U32(0);
    else c.Text(r.name);
    c.S32(r.sprite).S32(r.visible).S32(r.managed).S32(r.solid).S32(r.depth).S32(r.persistent).S32(r.parent).S32(r.mask);
    if (version >= 6) {
        c.S32(r.usesPhysics).S32(r.sensor).S32(r.shape).F32(r.density).F32(r.restitution).S32(r.group);
        c.F32(r.linearDamping).F32(r.angularDamping).S32(static_cast<int32_t>(r.points.size() / 2));
        // Friction, awake and kinematic sit between the point count and the points themselves.
        if (version >= 9) c.F32(r.friction).S32(r.awake).S32(r.kinematic);
        for (size_t i = 0; i + 1 < r.points.size(); i += 2) c.F32(r.points[i]).F32(r.points[i + 1]);
    }
    // The map is ordered, so its last key is the highest type; keys {0, 3} give 4 lists, with
    // types 1 and 2 written as empty ones.
    const int types = r.events.empty() ? 0 : r.events.rbegin()->first + 1;
    c.U32(static_cast<uint32_t>(types));
    std::vector<Label> lists;
    for (int t = 0; t < types; ++t) {
        lists.push_back(c.Here());
        c.U32(0);
    }
    for (int t = 0; t < types; ++t) {
        auto it = r.events.find(t);
        const size_t count = it != r.events.end() ? it->second.size() : 0;
        w.FixOffset(lists[static_cast<size_t>(t)], c.Here());
        c.U32(static_cast<uint32_t>(count));
        std::vector<Label> slots;
        for (size_t e = 0; e < count; ++e) {
            slots.push_back(c.Here());
            c.U32(0);
        }
        for (size_t e = 0; e < count; ++e) {
            const ObjectEvent& event = it->second[e];
            // The action is written before its event record, so its label exists when the record's
            // reference to it is written, and the event's slot points past it.
            const Label action = c.Here();
            c.Zeros(4 * kActionWordsBeforeCode).S32(event.codeIndex);
            w.FixOffset(slots[e], c.Here());
            c.S32(event.subtype).U32(1).Ref(action);
        }
    }
}

}  // namespace

Chunk& WriteObjects(Writer& w, const std::vector<std::optional<ObjectRecord>>& objects, int version)
{
    Chunk& c = w.Add("OBJT");
    c.U32(static_cast<uint32_t>(objects.size()));
    std::vector<Label> slots;
    for (size_t i = 0; i < objects.size(); ++i) {
        slots.push_back(c.Here());
        c.U32(0);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        // An empty slot's placeholder is never patched and stays 0.
        if (!objects[i]) continue;
        w.FixOffset(slots[i], c.Here());
        WriteRecord(w, c, *objects[i], version);
    }
    return c;
}

}  // namespace vxdf
