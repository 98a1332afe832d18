/*
 * Turns the room's live managed instances, the input state and the random state into one byte
 * state and back. SaveGameState writes the frame, the room and each instance record through
 * InstanceSerializingContext. That context writes instance references as positions in the saved
 * list and shares repeated arrays and structs by reference id; the instance ids go into a separate
 * table. LoadGameState first checks the whole state by reading it into detached instances. It then
 * matches records to live instances through that table, destroying, updating or recreating them,
 * and resolves instance references once every record is in. A reader's first failure sticks, and
 * later reads give zeros.
 */
#include "rollback/save_state.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include "builtin/method.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "platform/random_generator.h"
#include "rollback/input_definition.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

namespace Rollback {

namespace {

// Optional frame and record hooks. Without a frame getter, CurrentFrame falls back to the rollback
// frame functions.
SaveStateHooks g_hooks;

constexpr uint32_t kLiveManagedMask = INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;
// Layer and collision-tree membership are left out of saved flags, because they describe this
// room's lists.
constexpr uint32_t kNotSavedFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE;
// List memberships of the instance read into: the room's bookkeeping, never the record's.
constexpr uint32_t kKeptOnRead = kNotSavedFlags | INSTANCE_FLAG_IN_DEACTIVE_LIST;
// Number of bytes after the input section, taken by the random state. CheckState and the summary
// rely on this length.
constexpr int kRandomBytes = 72;
// A record without path state or variables.
constexpr size_t kMinRecordBytes = 4 * 3 + 4 * 9 + 4 * 2 + 4 * 18 + 4 + 4 * 12 + 4 + 2 + 4 + 4;
// A value's kind word written in place of an instance reference outside the state: reads back as
// undefined.
constexpr uint32_t kLostReference = VALUE_UNDEFINED;

// Markers put before an array or struct. New carries a fresh id and the body, seen carries only an
// earlier id, self stands for the owner, and null-array for an absent array.
enum RefKind : uint8_t { kRefNew = 0, kRefSeen = 1, kRefSelf = 2, kRefNullArray = 3 };

int64_t CurrentFrame() { return g_hooks.getFrame != nullptr ? g_hooks.getFrame() : GetCurrentRollbackFrame(); }

constexpr const char* kPlayerLocal = "player_local";

// The variables of an object's map that are set, by ascending id.
std::vector<std::pair<int, RValue*>> SortedVariables(VXObjectBase* object)
{
    std::vector<std::pair<int, RValue*>> vars;
    CVariableMap* map = object->m_yyvarsMap;
    if (map == nullptr || map->m_elements == nullptr) return vars;
    for (int i = 0; i < map->m_curSize; ++i) {
        const auto& e = map->m_elements[i];
        if (e.hash != 0 && e.v != nullptr && e.v->kind != VALUE_UNSET) vars.emplace_back(e.k, e.v);
    }
    // Sorting by id makes the written order independent of the hash map's layout, so equal games
    // give equal bytes. Empty slots, missing cells and unset values were skipped above.
    std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return vars;
}


std::string Format(const char* format, long long a, long long b = 0)
{
    char text[256];
    // The text is cut to 255 characters; callers pass at most two numbers.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

void SetSaveStateHooks(const SaveStateHooks& hooks) { g_hooks = hooks; }

// ---- Byte buffers ----

void StateWriter::Raw(const void* bytes, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    _bytes.insert(_bytes.end(), p, p + n);
}

void StateWriter::Text(const char* text)
{
    // A null text is written as a fixed placeholder string, so every text keeps its terminating
    // zero.
    static const char kMissing[] = {4, 0};
    if (text == nullptr) text = kMissing;
    Raw(text, std::strlen(text) + 1);
}

bool StateReader::Raw(void* out, size_t n)
{
    // An empty field may come with no buffer at all (a game without inputs).
    if (n == 0) return _ok;
    // Once failed, and on a short read, the output is zero-filled. For example, 4 bytes asked for
    // with 2 left fail the reader and give 0, and every later read also gives zeros.
    if (!_ok || n > _size - _pos) {
        if (_ok) Fail("the state ends early");
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, _data + _pos, n);
    _pos += n;
    return true;
}

// Each typed read gives 0 after a failure, because Raw zero-fills.
uint8_t StateReader::U8() { uint8_t v; Raw(&v, 1); return v; }
int16_t StateReader::I16() { int16_t v; Raw(&v, 2); return v; }
uint32_t StateReader::U32() { uint32_t v; Raw(&v, 4); return v; }
int32_t StateReader::I32() { int32_t v; Raw(&v, 4); return v; }
uint64_t StateReader::U64() { uint64_t v; Raw(&v, 8); return v; }
float StateReader::F32() { float v; Raw(&v, 4); return v; }
double StateReader::F64() { double v; Raw(&v, 8); return v; }

std::string StateReader::Text()
{
    if (!_ok) return {};
    // Texts end at a zero byte; if none comes before the end of the buffer, the reader fails.
    const void* end = std::memchr(_data + _pos, 0, _size - _pos);
    if (end == nullptr) {
        Fail("a text of the state has no end");
        return {};
    }
    const size_t n = static_cast<const uint8_t*>(end) - (_data + _pos);
    std::string text(reinterpret_cast<const char*>(_data + _pos), n);
    _pos += n + 1;
    return text;
}

int32_t StateReader::Count(const char* what, size_t minBytes)
{
    const int32_t n = I32();
    // Rejects negative counts and counts whose minimum size exceeds what is left. For example,
    // 1000 variables at 5 bytes each need 5000 bytes, so with 3000 left the count fails and 0 is
    // returned.
    if (_ok && (n < 0 || static_cast<uint64_t>(n) * minBytes > Remaining())) {
        Fail(std::string("The ") + what + " count " + std::to_string(n) + " does not fit the state.");
        return 0;
    }
    return _ok ? n : 0;
}

void StateReader::Fail(const std::string& why)
{
    // Only the first reason is kept.
    if (!_ok) return;
    _ok = false;
    _error = why;
}

// ---- Writing ----

InstanceSerializingContext::InstanceSerializingContext(const std::vector<CInstance*>& instances)
{
    // Maps each instance id to its position in the saved list; SerializeRValue writes these
    // positions, not the ids.
    _positions.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) _positions.emplace(instances[i]->i_id, int32_t(i));
}

bool InstanceSerializingContext::SerializeInstance(StateWriter& out, CInstance* inst)
{
    // The bounding box is brought up to date before its corners are written.
    if ((inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
    out.U32(inst->m_Instflags & ~kNotSavedFlags);
    out.I32(inst->i_objectindex);
    out.I32(inst->i_spriteindex);
    for (float f : {inst->i_sequencePos, inst->i_lastSequencePos, inst->i_sequenceDir, inst->i_imageindex,
                    inst->i_imagespeed, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle, inst->i_imagealpha})
        out.F32(f);
    out.U32(inst->i_imageblend);
    out.I32(inst->i_maskindex);
    for (float f : {inst->i_depth, inst->i_x, inst->i_y, inst->i_xstart, inst->i_ystart, inst->i_xprevious,
                    inst->i_yprevious, inst->i_direction, inst->i_speed, inst->i_friction, inst->i_gravitydir,
                    inst->i_gravity, inst->i_hspeed, inst->i_vspeed, inst->i_bbox[0], inst->i_bbox[2], inst->i_bbox[1],
                    inst->i_bbox[3]})
        out.F32(f);
    // Persistence is written both in the flags and as its own word, and the reader sets the flag
    // from this word.
    out.I32((inst->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0);
    for (int32_t t : inst->i_timer) out.I32(t);
    // This word tells the reader whether a path block follows.
    out.I32(inst->m_pPath != nullptr ? 1 : 0);
    if (const CInstancePathState* p = inst->m_pPath) {
        out.I32(p->i_pathindex);
        for (float f : {p->i_pathposition, p->i_pathpositionprevious, p->i_pathspeed, p->i_pathscale, p->i_pathorientation})
            out.F32(f);
        out.I32(p->i_pathend);
        out.F32(p->i_pathxstart);
        out.F32(p->i_pathystart);
        out.I32(p->i_timelineindex);
        for (float f : {p->i_timelineprevposition, p->i_timelineposition, p->i_timelinespeed}) out.F32(f);
    }
    out.I16(inst->m_nMouseOver);
    out.F32(inst->i_lastImageNumber);
    // The instance is its own owner, so a reference back to it is written as self.
    SerializeVariables(out, inst, inst, true);
    return true;
}

void InstanceSerializingContext::SerializeVariables(StateWriter& out, VXObjectBase* owner, VXObjectBase* object,
                                                    bool instanceRecord)
{
    auto vars = SortedVariables(object);
    // Peers compare and hand over states, so a value that differs between them stays out.
    if (instanceRecord)
        std::erase_if(vars, [](const auto& v) { return std::strcmp(Code_Variable_Find_Name(0, v.first), kPlayerLocal) == 0; });
    // The count is taken after player_local is removed, so it matches the names that follow.
    out.I32(int32_t(vars.size()));
    for (const auto& [id, cell] : vars) {
        out.Text(Code_Variable_Find_Name(0, id));
        SerializeRValue(out, owner, *cell);
    }
}

void InstanceSerializingContext::SerializeRValue(StateWriter& out, VXObjectBase* owner, const RValue& value)
{
    const uint32_t kind = value.kind & KIND_MASK;
    // With a saved list, references are written as list positions, which a loading peer maps back
    // through its id table. With no list, the raw id is written.
    if (kind == VALUE_REF && !_positions.empty()) {
        const auto at = _positions.find(int32_t(value.v64 & 0xffffffff));
        // A reference to an instance outside the saved list becomes a bare undefined kind word
        // with no payload.
        if (at == _positions.end()) {
            out.U32(kLostReference);
            return;
        }
        out.U32(value.kind);
        out.I32(at->second);
        return;
    }
    out.U32(value.kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: out.F64(value.val); break;
    case VALUE_STRING: out.Text(StringText(&value)); break;
    case VALUE_ARRAY: SerializeVXArray(out, owner, value.pArray); break;
    case VALUE_PTR:
    case VALUE_INT64: out.U64(uint64_t(value.v64)); break;
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    case VALUE_OBJECT: SerializeVXObject(out, owner, value.pObj); break;
    case VALUE_INT32: out.I32(value.v32); break;
    case VALUE_REF: out.I32(int32_t(value.v64 & 0xffffffff)); break;
    // Kinds without a case raise a script error, and nothing is written after the kind word.
    default: VXError("Can't serialize RValue with kind=%d (%s).", int(value.kind), KindName(&value)); break;
    }
}

void InstanceSerializingContext::SerializeVXArray(StateWriter& out, VXObjectBase* owner, RefDynamicArrayOfRValue* array)
{
    // A null array is written as the null-array marker and a zero length; the reader makes a new
    // empty array from it.
    if (array == nullptr) {
        out.U8(kRefNullArray);
        out.I32(0);
        return;
    }
    // A repeated or self array is written as its marker only, with no body.
    if (SerializeRef(out, owner, array)) return;
    out.I32(array->length);
    for (int i = 0; i < array->length; ++i) SerializeRValue(out, owner, array->m_Array[i]);
}

bool InstanceSerializingContext::SerializeRef(StateWriter& out, VXObjectBase* owner, VXObjectBase* object)
{
    if (object == owner) {
        out.U8(kRefSelf);
        return true;
    }
    // emplace gives out the next id only on the first sighting, so shared and cyclic arrays and
    // structs are written once and read back shared. For example, a struct held in two variables
    // is written as id 0 with its body, then as seen 0.
    const auto [at, added] = _refs.emplace(object, _nextRef);
    if (!added) {
        out.U8(kRefSeen);
        out.I32(at->second);
        return true;
    }
    out.U8(kRefNew);
    out.I32(_nextRef++);
    return false;
}

void InstanceSerializingContext::SerializeVXObject(StateWriter& out, VXObjectBase* owner, VXObjectBase* object)
{
    // A leading 1 marks a null object and 0 a present one.
    out.I32(object == nullptr ? 1 : 0);
    if (object == nullptr) return;
    out.I32(object->m_kind);
    // Instances are never written inline: only their id (or -1 for the owner) and their object
    // index, which the reader resolves at once or defers.
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        auto* inst = static_cast<CInstance*>(object);
        out.I32(object == owner ? -1 : inst->i_id);
        out.I32(inst->i_objectindex);
        return;
    }
    if (SerializeRef(out, owner, object)) return;
    switch (object->m_kind) {
    case OBJECT_KIND_SCRIPTREF: {
        auto* method = static_cast<CScriptRef*>(object);
        // A method is written as its function index and, when bound, its bound self value.
        out.I32(MethodGetIndex(ObjectRValue(object)));
        const bool bound = method->m_boundThis.kind != VALUE_UNSET;
        out.I32(bound ? 1 : 0);
        if (bound) SerializeRValue(out, owner, method->m_boundThis);
        break;
    }
    case OBJECT_KIND_ANIMCURVE: Serialize(out, static_cast<CAnimCurve*>(object)); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL: Serialize(out, static_cast<CAnimCurveChannel*>(object)); break;
    case OBJECT_KIND_ANIMCURVE_POINT: Serialize(out, static_cast<CCurvePoint*>(object)); break;
    default: break;
    }
    // Every object that isn't an instance ends with its own variables, after any fields of its
    // kind.
    SerializeVariables(out, owner, object);
}

void InstanceSerializingContext::Serialize(StateWriter& out, CAnimCurve* curve)
{
    out.Text(curve->m_pName);
    out.I32(int32_t(curve->m_channels.size()));
    out.I32(curve->m_fromWAD != 0 ? 1 : 0);
    for (CAnimCurveChannel* channel : curve->m_channels) Serialize(out, channel);
}

void InstanceSerializingContext::Serialize(StateWriter& out, CAnimCurveChannel* channel)
{
    out.Text(channel->m_pName);
    out.I32(channel->m_curveType);
    out.I32(channel->m_iterations);
    out.I32(int32_t(channel->m_points.size()));
    for (CCurvePoint* point : channel->m_points) Serialize(out, point);
}

void InstanceSerializingContext::Serialize(StateWriter& out, CCurvePoint* p)
{
    for (float f : {p->m_x, p->m_value, p->m_inX, p->m_inY, p->m_outX, p->m_outY}) out.F32(f);
}

// ---- Reading ----

InstanceDeserializingContext::InstanceDeserializingContext(std::vector<int32_t> ids) : _ids(std::move(ids)) {}

void InstanceDeserializingContext::MoveValue(VXObjectBase* container, RValue& from, RValue* to)
{
    // A fix-up waiting on the temporary moves with it.
    for (InstanceFixup& f : _fixups)
        if (f.target == &from) f.target = to;
    // The target's old value is freed before the bitwise move, and the temporary is then dropped
    // without a free.
    FREE_RValue(to);
    *to = from;
    // Managed values other than strings are tied to their container for the collector.
    if (IsManaged(to) && (to->kind & KIND_MASK) != VALUE_STRING) DeterminePotentialRoot(container, to->pObj);
}

CInstance* InstanceDeserializingContext::findInstance(int32_t id) { return g_ID2Instance.Find(id); }

bool InstanceDeserializingContext::DeserializeInstance(StateReader& in, CInstance* inst, bool resurrect)
{
    const uint32_t flags = in.U32();
    const int32_t object = in.I32();
    if (in.Ok() && !Object_Exists(object)) in.Fail(Format("Object %lld of a rollback record does not exist.", object));
    // Only live managed instances are saved: other flags would break the room's removal counts.
    if (in.Ok() && (flags & kLiveManagedMask) != INSTANCE_FLAG_MANAGED)
        in.Fail(Format("Instance flags 0x%llx of a rollback record are not those of a live managed instance.", flags));
    if (!in.Ok()) return false;
    // Only a resurrected instance takes its object from the record; a matched instance keeps its
    // own object.
    if (resurrect) inst->SetObjectIndex(object, (flags & INSTANCE_FLAG_DEACTIVATED) == 0 && inst->i_id >= 0);
    // Layer and collision-tree membership belong to this room, not to the record.
    inst->m_Instflags = (flags & ~kKeptOnRead) | (inst->m_Instflags & kKeptOnRead);
    inst->i_spriteindex = in.I32();
    for (float* f : {&inst->i_sequencePos, &inst->i_lastSequencePos, &inst->i_sequenceDir, &inst->i_imageindex,
                     &inst->i_imagespeed, &inst->i_imagescalex, &inst->i_imagescaley, &inst->i_imageangle,
                     &inst->i_imagealpha})
        *f = in.F32();
    inst->i_imageblend = in.U32();
    inst->i_maskindex = in.I32();
    for (float* f : {&inst->i_depth, &inst->i_x, &inst->i_y, &inst->i_xstart, &inst->i_ystart, &inst->i_xprevious,
                     &inst->i_yprevious, &inst->i_direction, &inst->i_speed, &inst->i_friction, &inst->i_gravitydir,
                     &inst->i_gravity, &inst->i_hspeed, &inst->i_vspeed, &inst->i_bbox[0], &inst->i_bbox[2],
                     &inst->i_bbox[1], &inst->i_bbox[3]})
        *f = in.F32();
    // The persistence word overrides the persistent bit just copied from the flags.
    if (in.I32() != 0) inst->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    else inst->m_Instflags &= ~INSTANCE_FLAG_PERSISTENT;
    for (int32_t& t : inst->i_timer) t = in.I32();
    // The path block is read only when it is flagged and the reader is still healthy; positions go
    // through their setters.
    if (in.I32() != 0 && in.Ok()) {
        CInstancePathState& p = *inst->PathState();
        p.i_pathindex = in.I32();
        inst->SetPathPosition(in.F32());
        inst->SetPathPositionPrevious(in.F32());
        for (float* f : {&p.i_pathspeed, &p.i_pathscale, &p.i_pathorientation}) *f = in.F32();
        p.i_pathend = in.I32();
        p.i_pathxstart = in.F32();
        p.i_pathystart = in.F32();
        p.i_timelineindex = in.I32();
        for (float* f : {&p.i_timelineprevposition, &p.i_timelineposition, &p.i_timelinespeed}) *f = in.F32();
    }
    inst->m_nMouseOver = in.I16();
    inst->i_lastImageNumber = in.F32();
    return DeserializeVariables(in, inst, inst);
}

bool InstanceDeserializingContext::DeserializeVariables(StateReader& in, VXObjectBase* owner, VXObjectBase* object)
{
    // Each variable takes at least an empty name and a kind word.
    const int32_t count = in.Count("variable", 5);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        const std::string name = in.Text();
        RValue value;
        SetUndefined(&value);
        // On a failed value, the partly built value is freed and the variable is not set.
        if (!DeserializeRValue(in, owner, object, value)) {
            FREE_RValue(&value);
            return false;
        }
        // FindOrAllocValue gives the variable's cell, and MoveValue retargets any fix-up that
        // points at the temporary.
        MoveValue(object, value, object->FindOrAllocValue(name.c_str()));
    }
    return in.Ok();
}

bool InstanceDeserializingContext::DeserializeRValue(StateReader& in, VXObjectBase* owner, VXObjectBase* container,
                                                     RValue& value)
{
    // The target is freed and zeroed first, so each path leaves a value that can be freed again.
    FREE_RValue(&value);
    value.v64 = 0;
    value.flags = 0;
    value.kind = in.U32();
    if (!in.Ok()) return false;
    switch (value.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: value.val = in.F64(); break;
    case VALUE_STRING: {
        const std::string text = in.Text();
        // The value stays undefined until the text is read, so a failed read leaves no string
        // behind.
        value.kind = VALUE_UNDEFINED;
        if (in.Ok()) VXCreateString(&value, text.c_str());
        break;
    }
    case VALUE_ARRAY: return DeserializeVXArray(in, owner, container, value);
    case VALUE_PTR:
    case VALUE_INT64: value.v64 = int64_t(in.U64()); break;
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    case VALUE_OBJECT: return DeserializeVXObject(in, owner, container, value);
    case VALUE_INT32: value.v32 = in.I32(); break;
    case VALUE_REF: {
        int32_t id = in.I32();
        // With an id table, the written list position is turned back into an instance id. For
        // example, position 2 with the table {7, 9, 12} gives id 12. Without a table, the number
        // is kept as an id.
        if (in.Ok() && !_ids.empty()) {
            if (id < 0 || size_t(id) >= _ids.size()) {
                in.Fail(Format("Instance mapping is enabled but we tried to deserialise an out of range index. %lld is "
                               "not in [0, %lld].",
                               id, (long long)_ids.size()));
            } else {
                id = _ids[size_t(id)];
            }
        }
        value.v64 = int64_t((uint64_t(0x7FF80000u) << 32) | uint32_t(id));
        break;
    }
    default:
        value.kind = VALUE_UNDEFINED;
        in.Fail("Invalid RValue in deserialisation.");
        break;
    }
    return in.Ok();
}

bool InstanceDeserializingContext::DeserializeRef(StateReader& in, VXObjectBase* owner, VXObjectBase* container,
                                                  RValue& value, int kind)
{
    const uint8_t ref = in.U8();
    if (!in.Ok()) return false;
    switch (ref) {
    case kRefNew: {
        const int32_t index = in.I32();
        // A new id must be unused, because ids index _objects for later seen markers.
        if (in.Ok() && (index < 0 || _objects.count(index) != 0))
            in.Fail(Format("RefID %lld has no object (malformed input?).", index));
        if (!in.Ok()) return false;
        const bool made = kind == OBJECT_KIND_SCRIPTREF ? MakeMethod(in, container, value)
                                                        : CreateObjectBase(in, value, kind, container);
        if (!made) return false;
        // Arrays are stored by their array pointer, other objects by pObj.
        _objects.emplace(index, value.kind == VALUE_ARRAY ? static_cast<VXObjectBase*>(value.pArray) : value.pObj);
        // A method's bound self is read after the method is registered, so the bound value may
        // refer back to it.
        if (kind == OBJECT_KIND_SCRIPTREF && !ReadBoundSelf(in, owner, static_cast<CScriptRef*>(value.pObj))) return false;
        // _isNew tells the caller whether a body follows.
        _isNew = true;
        return true;
    }
    case kRefSeen: {
        const int32_t index = in.I32();
        const auto at = _objects.find(index);
        if (in.Ok() && at == _objects.end()) in.Fail(Format("RefID %lld has no object (malformed input?).", index));
        if (!in.Ok()) return false;
        VXObjectBase* object = at->second;
        // A seen id must match array against non-array; an array marker that names a struct fails.
        if ((kind == OBJECT_KIND_ARRAY) != (object->m_kind == OBJECT_KIND_ARRAY)) {
            in.Fail(Format("RefID %lld has no object (malformed input?).", index));
            return false;
        }
        value.kind = kind == OBJECT_KIND_ARRAY ? VALUE_ARRAY : VALUE_OBJECT;
        value.pObj = object;
        // Only arrays take a reference count here.
        if (value.kind == VALUE_ARRAY) Array_IncRef(value.pArray);
        _isNew = false;
        return true;
    }
    case kRefSelf:
        if (owner == nullptr || kind == OBJECT_KIND_ARRAY) {
            in.Fail(Format("Invalid ReferenceKind %lld (malformed input?).", ref));
            return false;
        }
        value.kind = VALUE_OBJECT;
        value.pObj = owner;
        _isNew = false;
        return true;
    // The null-array marker gives a new empty array, which is read with the zero length that
    // follows it.
    case kRefNullArray:
        if (kind != OBJECT_KIND_ARRAY) {
            in.Fail(Format("Invalid ReferenceKind %lld (malformed input?).", ref));
            return false;
        }
        if (!CreateObjectBase(in, value, kind, container)) return false;
        _isNew = true;
        return true;
    default:
        in.Fail(Format("Invalid ReferenceKind %lld (malformed input?).", ref));
        return false;
    }
}

bool InstanceDeserializingContext::MakeMethod(StateReader& in, VXObjectBase* container, RValue& value)
{
    const int32_t function = in.I32();
    if (!in.Ok()) return false;
    RValue args[2];
    if (container != nullptr) args[0] = ObjectRValue(container);
    else SetUndefined(&args[0]);
    args[1] = RealRValue(function);
    SetUndefined(&value);
    // A negative function index is never looked up and ends in the error below.
    if (function >= 0) F_Method(value, nullptr, nullptr, 2, args);
    if ((value.kind & KIND_MASK) != VALUE_OBJECT || value.pObj == nullptr ||
        value.pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        SetUndefined(&value);
        in.Fail(Format("Method function %lld of a rollback state does not exist.", function));
        return false;
    }
    // An unbound method comes from a shared cache: this one gets its own object.
    if (container == nullptr) value.pObj = RebindMethod(static_cast<CScriptRef*>(value.pObj), nullptr);
    return true;
}

bool InstanceDeserializingContext::ReadBoundSelf(StateReader& in, VXObjectBase* owner, CScriptRef* method)
{
    const int32_t bound = in.I32();
    if (!in.Ok()) return false;
    // 0 leaves the method unbound.
    if (bound == 0) {
        SetUnset(&method->m_boundThis);
        return true;
    }
    RValue self;
    SetUndefined(&self);
    if (!DeserializeRValue(in, owner, method, self)) {
        FREE_RValue(&self);
        return false;
    }
    MoveValue(method, self, &method->m_boundThis);
    return true;
}

bool InstanceDeserializingContext::CreateObjectBase(StateReader& in, RValue& value, int kind, VXObjectBase* container)
{
    VXObjectBase* object = nullptr;
    switch (kind) {
    case OBJECT_KIND_STRUCT: {
        object = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        RValue v = ObjectRValue(object);
        JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
        // Structs read back carry the plain struct class name.
        object->m_class = "___struct___";
        break;
    }
    case OBJECT_KIND_ARRAY: {
        RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
        value.kind = VALUE_ARRAY;
        value.pArray = array;
        // New arrays and objects are registered with their container for the collector when they
        // are made.
        DeterminePotentialRoot(container, array);
        return true;
    }
    case OBJECT_KIND_ANIMCURVE: object = g_AnimCurveManager.GetNewCurve(); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL: object = new CAnimCurveChannel(); break;
    case OBJECT_KIND_ANIMCURVE_POINT: object = new CCurvePoint(); break;
    default:
        in.Fail(Format("No idea how to create OBJECT_KIND=%lld.", kind));
        return false;
    }
    value.kind = VALUE_OBJECT;
    value.pObj = object;
    DeterminePotentialRoot(container, object);
    return true;
}

bool InstanceDeserializingContext::DeserializeVXArray(StateReader& in, VXObjectBase* owner, VXObjectBase* container,
                                                      RValue& value)
{
    if (!DeserializeRef(in, owner, container, value, OBJECT_KIND_ARRAY)) return false;
    if (!_isNew) return true;
    RefDynamicArrayOfRValue* array = value.pArray;
    // Each element takes at least its kind word.
    const int32_t length = in.Count("array length", 4);
    if (!in.Ok()) return false;
    if (length > ARRAY_MAX_LENGTH) {
        in.Fail(Format("The array length %lld does not fit the state.", length));
        return false;
    }
    // The length is set before the fill, so element addresses recorded in fix-ups stay valid while
    // the array is read.
    Array_SetLength(array, length);
    for (int32_t i = 0; i < length; ++i) {
        if (!DeserializeRValue(in, owner, array, array->m_Array[i])) return false;
    }
    return true;
}

bool InstanceDeserializingContext::DeserializeVXObject(StateReader& in, VXObjectBase* owner, VXObjectBase* container,
                                                       RValue& value)
{
    value.kind = VALUE_OBJECT;
    value.pObj = nullptr;
    const int32_t isNull = in.I32();
    // A null object reads back as a VALUE_OBJECT with a null pointer.
    if (!in.Ok() || isNull == 1) return in.Ok();
    const int32_t kind = in.I32();
    if (!in.Ok()) return false;
    if (kind == OBJECT_KIND_INSTANCE) {
        const int32_t id = in.I32();
        const int32_t object = in.I32();
        if (!in.Ok()) return false;
        // -1 means the owning instance, and only an instance owner is accepted.
        if (id == -1) {
            if (owner == nullptr || owner->m_kind != OBJECT_KIND_INSTANCE) {
                in.Fail("Invalid RValue in deserialisation.");
                return false;
            }
            value.pObj = owner;
            return true;
        }
        if (CInstance* found = findInstance(id)) {
            value.pObj = found;
        } else {
            // An instance that is not yet present is resolved by PerformPostfix once all records
            // are in; until then the value stays a null object.
            _fixups.push_back(InstanceFixup{&value, id, object});
        }
        return true;
    }
    if (!DeserializeRef(in, owner, container, value, kind)) return false;
    if (!_isNew) return true;
    VXObjectBase* object = value.pObj;
    switch (kind) {
    case OBJECT_KIND_ANIMCURVE:
        if (!Deserialize(in, static_cast<CAnimCurve*>(object))) return false;
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        if (!Deserialize(in, static_cast<CAnimCurveChannel*>(object))) return false;
        break;
    // A point's fields can fail only through the reader, which DeserializeVariables checks next.
    case OBJECT_KIND_ANIMCURVE_POINT: Deserialize(in, static_cast<CCurvePoint*>(object)); break;
    default: break;
    }
    return DeserializeVariables(in, owner, object);
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CAnimCurve* curve)
{
    const std::string name = in.Text();
    // Each channel takes at least an empty name and three counts.
    const int32_t channels = in.Count("curve channel", 13);
    const int32_t fromWAD = in.I32();
    if (!in.Ok()) return false;
    curve->SetName(name.c_str());
    curve->m_fromWAD = fromWAD != 0 ? 1 : 0;
    for (int32_t i = 0; i < channels && in.Ok(); ++i) {
        auto* channel = new CAnimCurveChannel();
        curve->m_channels.push_back(channel);
        // The channel is attached before its fields are read, so the curve holds it even if
        // reading fails.
        DeterminePotentialRoot(curve, channel);
        Deserialize(in, channel);
    }
    return in.Ok();
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CAnimCurveChannel* channel)
{
    const std::string name = in.Text();
    const int32_t type = in.I32();
    const int32_t iterations = in.I32();
    // Each point needs six floats, 24 bytes.
    const int32_t points = in.Count("curve point", 24);
    if (!in.Ok()) return false;
    channel->SetName(name.c_str());
    channel->m_curveType = type;
    channel->m_iterations = iterations;
    channel->m_points.reserve(size_t(points));
    for (int32_t i = 0; i < points && in.Ok(); ++i) {
        auto* point = new CCurvePoint();
        channel->m_points.push_back(point);
        DeterminePotentialRoot(channel, point);
        Deserialize(in, point);
    }
    return in.Ok();
}

bool InstanceDeserializingContext::Deserialize(StateReader& in, CCurvePoint* p)
{
    for (float* f : {&p->m_x, &p->m_value, &p->m_inX, &p->m_inY, &p->m_outX, &p->m_outY}) *f = in.F32();
    return in.Ok();
}

void InstanceDeserializingContext::PerformPostfix()
{
    std::vector<InstanceFixup> fixups;
    // The list is swapped out first, so it is empty again after the pass.
    fixups.swap(_fixups);
    for (const InstanceFixup& f : fixups) {
        if (CInstance* inst = findInstance(f.id)) {
            f.target->kind = VALUE_OBJECT;
            f.target->pObj = inst;
            continue;
        }
        // An id that is still unknown raises an error, and the value stays a null object.
        VXError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", f.id, f.objectIndex,
                Object_Name(f.objectIndex));
    }
}

// ---- The room's managed instances ----

std::vector<CInstance*> CollectManagedInstances()
{
    std::vector<CInstance*> list;
    if (Run_Room == nullptr) return list;
    // Only the active list, in its own order; this order fixes both the record order and the id
    // table.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if ((i->m_Instflags & kLiveManagedMask) == INSTANCE_FLAG_MANAGED) list.push_back(i);
    return list;
}

bool SaveManagedInstances(StateWriter& out, unsigned char*& ids, int& ids_size, int& count)
{
    const std::vector<CInstance*> list = CollectManagedInstances();
    count = int(list.size());
    out.I32(count);
    InstanceSerializingContext context(list);
    // The records first: a value that cannot be saved raises its error before anything is handed out.
    for (CInstance* inst : list) context.SerializeInstance(out, inst);
    // The id table is a count word followed by each id. For example, 3 instances give 4 + 12 = 16
    // bytes.
    ids_size = 4 + 4 * count;
    ids = new unsigned char[size_t(ids_size)];
    const uint32_t n = uint32_t(count);
    std::memcpy(ids, &n, 4);
    for (int i = 0; i < count; ++i) std::memcpy(ids + 4 + 4 * i, &list[size_t(i)]->i_id, 4);
    return true;
}

namespace {

// The id table as a list; false (with the reason) when it is damaged.
bool ReadIdTable(const unsigned char* ids, int ids_size, std::vector<int32_t>& out, std::string& why)
{
    out.clear();
    // No table means a full load: the room is switched and cleared instead of matched by id.
    if (ids == nullptr || ids_size <= 0) return true;
    uint32_t n = 0;
    if (ids_size < 4) {
        why = "The instance-id table of the state is damaged.";
        return false;
    }
    std::memcpy(&n, ids, 4);
    // The size must be exactly 4 + 4n; for example, n = 2 needs 12 bytes.
    if (uint64_t(ids_size) != 4 + 4 * uint64_t(n)) {
        why = "The instance-id table of the state is damaged.";
        return false;
    }
    out.resize(n);
    if (n > 0) std::memcpy(out.data(), ids + 4, 4 * size_t(n));
    std::unordered_set<int32_t> seen(out.begin(), out.end());
    if (seen.size() != out.size()) {
        why = "The instance-id table of the state names an instance twice.";
        return false;
    }
    return true;
}

CInstance* NewDetached()
{
    // Detached instances live outside the room and are freed with FreeDetachedInstances.
    return new CInstance(0.0f, 0.0f, -1, g_DummyObjectIndex, false);
}

// The whole state read into detached instances: every count, length, index and kind checked.
bool CheckState(const unsigned char* state, int size, const std::vector<int32_t>& ids, std::string& why)
{
    // A dry run that changes nothing in the room, so a damaged state fails before any live
    // instance is touched.
    StateReader in(state, size_t(std::max(size, 0)));
    in.U64();
    const int32_t room = in.I32();
    // The room is checked only for a full load, where LoadGameState switches to it.
    if (in.Ok() && ids.empty() && !Room_Exists(room)) in.Fail(Format("Room %lld of the state does not exist.", room));
    InstanceDeserializingContext context(ids);
    const int32_t count = in.Count("instance", kMinRecordBytes);
    // With a table, the record count must equal the number of ids.
    if (in.Ok() && !ids.empty() && size_t(count) != ids.size())
        in.Fail("The instance count of the state differs from its instance-id table.");
    std::vector<CInstance*> detached;
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        detached.push_back(NewDetached());
        context.DeserializeInstance(in, detached.back(), true);
    }
    FreeDetachedInstances(detached);
    // After the records, exactly the input buffer and the random bytes must remain. For example,
    // 16 input bytes need 16 + 72 = 88.
    const size_t tail = size_t(GetInputState().GetSize()) + kRandomBytes;
    if (in.Ok() && in.Remaining() != tail) in.Fail("The state's input and random sections do not fit it.");
    why = in.Error();
    return in.Ok();
}

// Destroys a managed instance that the loaded frame did not have: only its Clean Up event.
void DestroyUnsaved(CInstance* inst)
{
    // Clearing the flag first takes the instance out of the provisionally dead count.
    if ((inst->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) != 0) --CInstance::ms_provisionallyDeadCount;
    inst->m_Instflags &= ~INSTANCE_FLAG_DESTROY_DEFERRED;
    DoDestroy(inst, false, true);
}

}  // namespace

void RestoreInstanceLayer(CInstance* inst)
{
    if (inst->m_nLayerID == -1 || Run_Room == nullptr) return;
    CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, inst->m_nLayerID);
    if (layer == nullptr) return;
    const int actual = CLayerManager::GetLayerIDForInstance(Run_Room, inst->i_id);
    // When the room's layer manager already lists the instance on that layer, it is left alone.
    if (actual == inst->m_nLayerID) return;
    inst->m_nLayerID = actual;
    CLayerManager::AddInstanceToLayer(Run_Room, layer, inst);
}

CInstance* ResurrectManagedInstance(StateReader& in, InstanceDeserializingContext& context)
{
    // A resurrected instance starts as the dummy object and takes its object and fields from the
    // record.
    CInstance* inst = Run_Room->AddInstance(0.0f, 0.0f, g_DummyObjectIndex);
    if (inst != nullptr) context.DeserializeInstance(in, inst, true);
    return inst;
}

bool LoadManagedInstances(StateReader& in, const unsigned char* ids, int ids_size)
{
    std::vector<int32_t> list;
    std::string why;
    if (!ReadIdTable(ids, ids_size, list, why)) {
        in.Fail(why);
        return false;
    }
    std::unordered_map<int32_t, CInstance*> present;
    if (Run_Room != nullptr) {
        const std::unordered_set<int32_t> saved(list.begin(), list.end());
        // LoadGameState sets the current frame before this runs, so frame is the loaded frame.
        const int64_t frame = GetCurrentRollbackFrame();
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            if ((i->m_Instflags & INSTANCE_FLAG_MANAGED) != 0 && (i->m_Instflags & INSTANCE_FLAG_MARKED) == 0) {
                const bool deferred = (i->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) != 0;
                if (saved.count(i->i_id) != 0) {
                    present.emplace(i->i_id, i);
                } else if (!deferred || i->m_rollbackDestroyFrame > frame) {
                    DestroyUnsaved(i);
                }
            }
            i = next;
        }
    }
    InstanceDeserializingContext context(list);
    const int32_t count = in.Count("instance", kMinRecordBytes);
    if (!in.Ok()) return false;
    // Records follow id-table order, so each id takes the next record. With no table and some
    // records, every record becomes a new instance instead.
    if (!list.empty() || count == 0) {
        for (int32_t id : list) {
            const auto at = present.find(id);
            if (at == present.end()) {
                ResurrectManagedInstance(in, context);
                continue;
            }
            CInstance* inst = at->second;
            const bool wasDeferred = (inst->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) != 0;
            // An existing instance keeps its object and takes only the record's fields.
            context.DeserializeInstance(in, inst, false);
            // The frame it was destroyed in is undone: it lives again.
            if (wasDeferred && (inst->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) == 0) {
                --CInstance::ms_provisionallyDeadCount;
                inst->m_rollbackDestroyFrame = -1;
            }
            RestoreInstanceLayer(inst);
        }
    } else {
        for (int32_t i = 0; i < count && in.Ok(); ++i) ResurrectManagedInstance(in, context);
    }
    // Instance references are resolved only after every record is in, so a record can point at a
    // later one.
    context.PerformPostfix();
    return in.Ok();
}

bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out)
{
    // No id table, so references keep their raw numbers.
    InstanceDeserializingContext context({});
    const int32_t count = in.Count("instance", kMinRecordBytes);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        out.push_back(NewDetached());
        context.DeserializeInstance(in, out.back(), true);
    }
    return in.Ok();
}

void FreeDetachedInstances(std::vector<CInstance*>& instances)
{
    for (CInstance* inst : instances) {
        // In no object's lists: the object's walk over its instances to take it out is skipped.
        inst->m_pObject = nullptr;
        delete inst;
    }
    instances.clear();
}

// ---- The listener's operations ----

void SaveGameState(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size)
{
    StateWriter out;
    out.Bytes().reserve(128);
    // Layout: frame, room, instance count and records, input bytes, then the random state words,
    // index and seed.
    out.U64(uint64_t(CurrentFrame()));
    out.I32(Current_Room);
    const size_t before = out.Size();
    int count = 0;
    SaveManagedInstances(out, extra, extra_size, count);
    // The hook gets the size of the instance section, count word included, and the record count.
    if (g_hooks.noteSaved != nullptr) g_hooks.noteSaved(int(out.Size() - before), count);
    const InputBuffer& input = GetInputState();
    out.Raw(input.GetBuffer(), size_t(input.GetSize()));
    RndState rnd;
    GetRndState(rnd);
    for (uint32_t w : rnd.state) out.U32(w);
    out.U32(rnd.index);
    out.U32(rnd.seed);
    size = int(out.Size());
    // The caller owns state and extra, and both come from new[].
    state = new unsigned char[out.Size()];
    std::memcpy(state, out.Bytes().data(), out.Size());
}

bool LoadGameState(unsigned char* state, int size, unsigned char* extra, int extra_size)
{
    std::vector<int32_t> ids;
    std::string why;
    // The id table and a full dry read are checked before anything changes. On failure the reason
    // is raised as a script error.
    if (state == nullptr || !ReadIdTable(extra, extra_size, ids, why) || !CheckState(state, size, ids, why)) {
        if (why.empty()) why = "The state is empty.";
        VXErrorC(why.c_str());
        return false;
    }
    StateReader in(state, size_t(size));
    const int64_t frame = int64_t(in.U64());
    // The frame is set before the instances load, because loading uses it to decide deferred
    // destroys.
    if (g_hooks.setFrame != nullptr) g_hooks.setFrame(frame);
    SetCurrentRollbackFrame(frame);
    const int32_t room = in.I32();
    // Without an id table, the room is switched if needed and its managed instances are cleared,
    // so every record is made again.
    if (ids.empty()) {
        if (room != Current_Room) SwitchRoom(room);
        if (Run_Room != nullptr) Run_Room->ClearManagedInstances();
    }
    LoadManagedInstances(in, extra, extra_size);
    InputBuffer& input = GetInputState();
    // The input state is overwritten in place at its own size, which CheckState has verified.
    in.Raw(input.GetBuffer(), size_t(input.GetSize()));
    RndState rnd;
    for (uint32_t& w : rnd.state) w = in.U32();
    rnd.index = in.U32();
    rnd.seed = in.U32();
    SetRndState(rnd);
    return true;
}

void LogGameState(const char*, unsigned char* state, int size)
{
    rel_csol->Output("--------------------------\n");
    log_game_state_summary(state, size);
    rel_csol->Output("\n");
    for (int i = 0; i < size; ++i) {
        rel_csol->Output("%02x ", state[i]);
        // 32 bytes per line.
        if ((i + 1) % 32 == 0) rel_csol->Output("\n");
    }
    rel_csol->Output("\n--------------------------\n");
}

// ---- Summary ----

void log_instance_info(CInstance* inst)
{
    rel_csol->Output("- %s, x: %4f, y: %4f\n", Object_Name(inst->i_objectindex), double(inst->i_x), double(inst->i_y));
}

void log_game_state_summary(const unsigned char* state, int size)
{
    StateReader in(state, size_t(std::max(size, 0)));
    const uint64_t frame = in.U64();
    const int32_t room = in.I32();
    rel_csol->Output("** state summary **\n");
    rel_csol->Output("current frame: %d, current room: %d\n", int(frame), room);
    rel_csol->Output("size: %d bytes\n\n", size);
    std::vector<CInstance*> instances;
    const bool ok = DeserializeInstances(in, instances);
    rel_csol->Output("number of instances: %d\n", int(instances.size()));
    for (CInstance* inst : instances) log_instance_info(inst);
    FreeDetachedInstances(instances);
    rel_csol->Output("\n");
    if (!ok) {
        rel_csol->Output("%s\n", in.Error().c_str());
        return;
    }
    rel_csol->Output("\ninput data:\n");
    // Every byte between the records and the random section is shown as input.
    const size_t inputBytes = in.Remaining() >= kRandomBytes ? in.Remaining() - kRandomBytes : 0;
    for (size_t i = 0; i < inputBytes; ++i) rel_csol->Output("%02x ", in.U8());
    rel_csol->Output("\n");
    RndState rnd;
    for (uint32_t& w : rnd.state) w = in.U32();
    rnd.index = in.U32();
    rnd.seed = in.U32();
    rel_csol->Output("random state:\n");
    rel_csol->Output("seed: %d\n", int(rnd.seed));
    rel_csol->Output("index: %d\n", int(rnd.index));
    rel_csol->Output("state: ");
    for (uint32_t w : rnd.state) rel_csol->Output("%04x ", w);
    rel_csol->Output("\n");
}

// ---- Single values ----

std::vector<uint8_t> EncodeValue(const RValue& value)
{
    StateWriter out;
    // No instance list, so references keep their raw ids.
    InstanceSerializingContext context({});
    context.SerializeRValue(out, nullptr, value);
    return std::move(out.Bytes());
}

bool DecodeValue(const uint8_t* data, int size, RValue& out)
{
    StateReader in(data, size_t(std::max(size, 0)));
    InstanceDeserializingContext context({});
    SetUndefined(&out);
    // The value must use the whole buffer; trailing bytes fail it and leave it undefined.
    if (!context.DeserializeRValue(in, nullptr, nullptr, out) || in.Remaining() != 0) {
        FREE_RValue(&out);
        SetUndefined(&out);
        return false;
    }
    // Instance objects found by id are filled in, and unknown ones raise an error.
    context.PerformPostfix();
    return true;
}

}  // namespace Rollback
