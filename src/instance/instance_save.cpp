// The instance record of the game-state save: written and read field by field in one order.
#include <algorithm>
#include <cassert>
#include <string>
#include "buffer/buffer.h"
#include "buffer/save_stream.h"
#include "buffer/value_serialise.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/hash_map.h"
#include "value/object_base.h"

namespace {

// The variables of the instance's map, in the map's slot order.
template <typename F> void ForEachVariable(CInstance* instance, F&& visit)
{
    // A missing map or element array means no variables; a slot whose hash is 0 is skipped as
    // empty.
    auto* map = instance->m_yyvarsMap;
    if (map == nullptr || map->m_elements == nullptr) return;
    for (int i = 0; i < map->m_curSize; ++i) {
        if (map->m_elements[i].hash != 0) visit(map->m_elements[i].k);
    }
}

}  // namespace

int CInstance::SaveRecordMinBytes()
{
    // id, flags, object and sprite; six image floats, blend and mask; eighteen motion and box
    // floats; persistence; the alarms; the path flag, layer and variable count. The writer checks
    // every record against this, so a field added to one and not the other cannot go unnoticed.
    constexpr int alarms = sizeof(CInstance::i_timer) / sizeof(CInstance::i_timer[0]);
    // Four bytes per field: 4 header, 8 image, 18 motion and box, 1 persistence, one per alarm,
    // and 3 more; with twelve alarms that is 4 × 46 = 184 bytes.
    return 4 * (4 + 8 + 18 + 1 + alarms + 3);
}

void CInstance::Serialise(IBuffer* buffer)
{
    // The box is brought up to date first, because its four sides are written as plain stored
    // fields.
    if ((m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
    SaveWriter w(buffer);
    w.S32(i_id);
    w.U32(m_Instflags);
    w.S32(i_objectindex);
    w.S32(i_spriteindex);
    for (float f : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha}) w.F32(f);
    w.U32(i_imageblend);
    w.S32(i_maskindex);
    // The box sides go out as indices 0, 2, 1, 3, which the bbox getters read as left, right, top
    // and bottom; the reader takes them in the same order.
    for (float f : {i_depth, i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                    i_gravitydir, i_gravity, i_hspeed, i_vspeed, i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]})
        w.F32(f);
    w.Bool((m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0);
    for (int32_t t : i_timer) w.S32(t);
    w.Bool(m_pPath != nullptr);
    // Words are counted around the optional path block so that its size can be left out of the
    // fixed-size check below.
    const int64_t beforePath = w.Words();
    if (m_pPath != nullptr) {
        const CInstancePathState& p = *m_pPath;
        w.S32(p.i_pathindex);
        for (float f : {p.i_pathposition, p.i_pathpositionprevious, p.i_pathspeed, p.i_pathscale, p.i_pathorientation})
            w.F32(f);
        w.S32(p.i_pathend);
        w.F32(p.i_pathxstart);
        w.F32(p.i_pathystart);
        w.S32(p.i_timelineindex);
        for (float f : {p.i_timelineprevposition, p.i_timelineposition, p.i_timelinespeed}) w.F32(f);
    }
    const int64_t pathWords = w.Words() - beforePath;
    w.S32(m_nLayerID);
    int count = 0;
    ForEachVariable(this, [&](int) { ++count; });
    w.S32(count);
    // Everything written so far, minus the path block, must equal SaveRecordMinBytes; the variable
    // count is already out, the variables themselves are not.
    assert(4 * (w.Words() - pathWords) == SaveRecordMinBytes());
    ForEachVariable(this, [&](int id) {
        w.S32(id);
        const RValue* cell = ObjectVarReadCell(this, id);
        // A variable listed by the map whose cell cannot be read is written as an unset value, so
        // the count written above still matches the entries that follow.
        RValue unset;
        SetUnset(&unset);
        RValue_Serialise(cell != nullptr ? cell : &unset, buffer);
    });
}

bool CInstance::DeSerialise(IBuffer* buffer, bool addToObjectLists)
{
    SaveReader reader(buffer);
    return DeSerialise(reader, addToObjectLists);
}

bool CInstance::DeSerialise(SaveReader& r, bool addToObjectLists)
{
    i_id = r.S32();
    const uint32_t flags = r.U32();
    const int32_t object = r.S32();
    // The object is checked before any field but the id is stored, so a record naming no object
    // leaves the rest of the instance as it was.
    if (r.Ok() && !Object_Exists(object)) r.Fail("instance " + std::to_string(i_id) + " names no object");
    if (!r.Ok()) return false;
    // The on-layer bit is kept from the instance's current flags; every other bit comes from the
    // record.
    m_Instflags = (flags & ~INSTANCE_FLAG_ON_LAYER) | (m_Instflags & INSTANCE_FLAG_ON_LAYER);
    // The second argument is false for a record flagged deactivated, and whenever the caller
    // passes addToObjectLists as false.
    SetObjectIndex(object, addToObjectLists && (flags & INSTANCE_FLAG_DEACTIVATED) == 0);
    i_lastImageNumber = -1.0f;
    i_spriteindex = r.S32();
    for (float* f : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
        *f = r.F32();
    i_imageblend = r.U32();
    i_maskindex = r.S32();
    for (float* f : {&i_depth, &i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed,
                     &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed, &i_bbox[0], &i_bbox[2], &i_bbox[1],
                     &i_bbox[3]})
        *f = r.F32();
    if (r.Bool()) {
        m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    } else {
        m_Instflags &= ~INSTANCE_FLAG_PERSISTENT;
    }
    for (int32_t& t : i_timer) t = r.S32();
    // The path block is present only when the writer had a path record; reading it creates the
    // record through PathState, and both positions are clamped to 0..1, so a stored 1.5 becomes 1.
    if (r.Bool()) {
        CInstancePathState& p = *PathState();
        p.i_pathindex = r.S32();
        p.i_pathposition = std::clamp(r.F32(), 0.0f, 1.0f);
        p.i_pathpositionprevious = std::clamp(r.F32(), 0.0f, 1.0f);
        for (float* f : {&p.i_pathspeed, &p.i_pathscale, &p.i_pathorientation}) *f = r.F32();
        p.i_pathend = r.S32();
        p.i_pathxstart = r.F32();
        p.i_pathystart = r.F32();
        p.i_timelineindex = r.S32();
        for (float* f : {&p.i_timelineprevposition, &p.i_timelineposition, &p.i_timelinespeed}) *f = r.F32();
    }
    m_nLayerID = r.S32();
    // Each variable takes at least its id and a kind word.
    const int32_t count = r.Count("variable", 8);
    // Stops at the first failure; variables already applied before it stay applied.
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        const int32_t id = r.S32();
        // Negative ids fail the read; no upper bound is checked here.
        if (r.Ok() && id < 0) r.Fail("variable id " + std::to_string(id) + " is out of range");
        if (!r.Ok()) break;
        RValue value;
        SetUndefined(&value);
        // The value is read straight from the buffer rather than through the reader, so its
        // failure is copied into the reader to make the final result report it.
        if (!RValue_DeSerialise(&value, r.Buffer(), this)) {
            r.Fail("a variable value is damaged");
            break;
        }
        // The cell's previous contents are freed before the loaded value is stored into it.
        RValue* cell = ObjectVarCell(this, id);
        FREE_RValue(cell);
        *cell = value;
    }
    return r.Ok();
}
