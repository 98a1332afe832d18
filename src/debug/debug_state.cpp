/*
 * Writes the runner's live state into a DbgWriter for a remote debugger, and applies the edits it
 * sends back to data-structure cells. Heap objects are named by small handles kept in a list and a
 * reverse map; from the first handle on, a collector root marker keeps every named object alive
 * until Clear. Code positions get handles built from a code index and an offset. Variable blocks,
 * instance built-ins, data-structure slices, render states, surfaces and the game-structure
 * description go out in fixed orders that the reader must follow. Counts are reserved as
 * placeholders and patched once the items are known.
 */
#include "debug/debug_state.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "debug/debug_link.h"
#include "debug/debug_wire.h"
#include "datafile/header.h"
#include "datafile/wad_span.h"
#include "buffer/buffer.h"
#include "draw/draw_color.h"
#include "draw/surface.h"
#include "ds/ds_grid.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_priority.h"
#include "ds/ds_proxy.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "room/room.h"
#include "room/room_records.h"
#include "runner/debug_info.h"
#include "room/room_table.h"
#include "script/script.h"
#include "sequence/timeline.h"
#include "platform/system_info.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/collection_proxy.h"
#include "value/gc_collect.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/rvalue.h"
#include "value/variable_names.h"

// Instance variable ids below this go out as plain ids, while ids at or above it also carry their
// name. Debug_WriteGameStructure sets it to one past the last instance-name slot it listed.
int g_DebugVarNamesInst_Max = 100000;

namespace {

// ---- Handles ----
std::vector<VXObjectBase*> g_objects;  // handle n names g_objects[n - 1]
// The reverse map gives an object that is asked for again the handle it already has.
std::unordered_map<VXObjectBase*, uint64_t> g_objectHandles;
// A debugger that keeps asking may not make us pin the whole heap.
constexpr size_t kMaxHandles = 1 << 16;

// Objects named by a handle stay alive: the collector's outside roots include them, after the
// roots of whoever marked before.
GCOutsideRootMarker g_previousMarker = nullptr;
// The marker is installed once, and the marker it replaced is kept in g_previousMarker.
bool g_markerInstalled = false;

void MarkHandles(uint32_t* bitmap, int bitCount)
{
    // Roots marked before this one keep their place by being chained first.
    if (g_previousMarker != nullptr) g_previousMarker(bitmap, bitCount);
    DbgHandles::Mark(bitmap, bitCount);
}

template <typename F> void ForEachCell(const CVariableMap* map, F&& f)
{
    // Cells are the map's slots; a slot with hash 0 or no value is empty and skipped, and a null
    // map or element array visits nothing.
    if (map == nullptr || map->m_elements == nullptr) return;
    for (int i = 0; i < map->m_curSize; ++i) {
        const auto& e = map->m_elements[i];
        if (e.hash != 0 && e.v != nullptr) f(e.k, e.v);
    }
}

// Counts written as placeholders and patched once the items are known.
class PatchedCount {
public:
    // The slot is reserved at construction, so the object must be made just before the items it
    // counts. The destructor patches the slot on every exit, so a disabled or empty listing still
    // writes a zero count.
    explicit PatchedCount(DbgWriter& w) : m_w(w), m_at(w.Placeholder()) {}
    void Add() { ++m_n; }
    ~PatchedCount() { m_w.PatchU32(m_at, m_n); }

private:
    DbgWriter& m_w;
    size_t m_at;
    uint32_t m_n = 0;
};

// The number of a built-in variable through its getter (0 when it has none or fails).
double Builtin(CInstance* self, const char* name)
{
    const int id = Variable_BuiltIn_Find(name);
    // Unknown names and built-ins without a getter yield 0.
    if (id < 0 || id >= builtin_numb || builtin_variables[id].f_getroutine == nullptr) return 0.0;
    RValue v;
    SetUndefined(&v);
    // A real 0 is set before the getter runs, so a getter that stores nothing leaves a number.
    v.val = 0.0;
    v.kind = VALUE_REAL;
    double d = 0.0;
    if (builtin_variables[id].f_getroutine(self, ARRAY_INDEX_NO_INDEX, &v)) {
        const uint32_t k = KIND_RValue(&v);
        // Only numeric kinds are read; strings, arrays and all other kinds count as 0.
        if (k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64) d = REAL_RValue(&v);
    }
    FREE_RValue(&v);
    // NaN and infinities also become 0.
    return std::isfinite(d) ? d : 0.0;
}

// Converting through int64 lets negative values wrap: -1 becomes 0xFFFFFFFF.
uint32_t AsU32(double d) { return static_cast<uint32_t>(static_cast<int64_t>(d)); }

}  // namespace

// ---- Handles ----

uint64_t DbgHandles::ForObject(VXObjectBase* obj)
{
    // A null object gets handle 0, which never names anything.
    if (obj == nullptr) return 0;
    if (auto it = g_objectHandles.find(obj); it != g_objectHandles.end()) return it->second;
    if (!g_markerInstalled) {
        // The root marker goes in with the first handle, so no marker is installed while no handle
        // exists.
        g_previousMarker = GC_SetOutsideRootMarker(&MarkHandles);
        g_markerInstalled = true;
    }
    if (g_objects.size() >= kMaxHandles) Clear();
    g_objects.push_back(obj);
    // The handle is the new list size, so handles start at 1 and handle n names g_objects[n - 1].
    const uint64_t handle = g_objects.size();
    g_objectHandles.emplace(obj, handle);
    return handle;
}

VXObjectBase* DbgHandles::Object(uint64_t handle)
{
    // Handle 0 and handles past the list give null.
    return handle >= 1 && handle <= g_objects.size() ? g_objects[handle - 1] : nullptr;
}

uint64_t DbgHandles::ForCode(const CCode* code, uint32_t offset)
{
    // Code with no bytecode gets handle 0.
    if (code == nullptr || code->m_pVM == nullptr) return 0;
    // The code index plus one fills the upper 32 bits and the offset the lower: index 5 at offset
    // 16 gives 6 << 32 | 16. The plus one keeps every code handle nonzero.
    return (uint64_t(code->m_index) + 1) << 32 | offset;
}

CCode* DbgHandles::CodeEntry(int codeIndex)
{
    // Entries of one code index (an event inherited, a room's code made twice) share its bytecode.
    for (CCode* c = g_pFirstCode; c != nullptr && codeIndex >= 0; c = c->m_pNext)
        if (c->m_index == uint32_t(codeIndex) && c->m_pVM != nullptr) return c;
    return nullptr;
}

bool DbgHandles::Code(uint64_t handle, int* codeIndex, uint32_t* offset)
{
    // The upper half minus one gives the code index back; an upper half of 0 is rejected, as is
    // any index whose code entries all lack bytecode.
    const uint64_t index = (handle >> 32) - 1;
    if ((handle >> 32) == 0 || index > uint64_t(INT32_MAX) || CodeEntry(static_cast<int>(index)) == nullptr)
        return false;
    *codeIndex = static_cast<int>(index);
    *offset = static_cast<uint32_t>(handle);
    return true;
}

void DbgHandles::Clear()
{
    // Clearing the list also takes these objects out of the collector's roots, since Mark walks
    // only this list.
    g_objects.clear();
    g_objectHandles.clear();
}

int DbgHandles::Count() { return static_cast<int>(g_objects.size()); }

void DbgHandles::Mark(uint32_t* bitmap, int bitCount)
{
    for (VXObjectBase* obj : g_objects) obj->Mark4GC(bitmap, bitCount);
}

// ---- Values and variable blocks ----

void VM::WriteRValueToBuffer(const RValue* value, DbgWriter& w)
{
    // The raw kind word goes first, while the switch uses KIND_RValue's kind; kinds not listed
    // send the kind word alone.
    w.U32(value->kind);
    switch (KIND_RValue(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        w.F64(value->val);
        break;
    case VALUE_STRING:
        w.String(StringText(value));
        break;
    case VALUE_ARRAY:
        // Arrays are sent by handle, so the debugger can ask for their contents later.
        w.U64(DbgHandles::ForObject(reinterpret_cast<VXObjectBase*>(value->pArray)));
        break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        w.U64(static_cast<uint64_t>(value->v64));
        break;
    case VALUE_OBJECT:
        w.U64(DbgHandles::ForObject(value->pObj));
        // An object is sent as a handle followed by its object kind, or 0 for a null object.
        w.S32(value->pObj != nullptr ? value->pObj->m_kind : 0);
        break;
    case VALUE_INT32:
        w.S32(value->v32);
        break;
    default:
        break;
    }
}

void VM::WriteInstanceID(DbgWriter& w, VXObjectBase* object)
{
    // Instances are named by their instance id alone.
    if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
        w.U32(static_cast<uint32_t>(static_cast<CInstance*>(object)->i_id));
        return;
    }
    // Anything else writes 0xFFFFFFFF as the id, then an unset kind for null or the object as a
    // value with its handle.
    w.U32(0xFFFFFFFF);
    if (object == nullptr) {
        w.U32(VALUE_UNSET);
        return;
    }
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    WriteRValueToBuffer(&v, w);
}

void VM::GetInstanceVariables(DbgWriter& w, VXObjectBase* object, bool enable)
{
    // The count is written even when disabled or for a null object, as zero.
    PatchedCount count(w);
    if (!enable || object == nullptr) return;
    ForEachCell(object->m_yyvarsMap, [&](int id, const RValue* v) {
        if (KIND_RValue(v) == VALUE_UNSET) return;
        // Ids below g_DebugVarNamesInst_Max go as the id; larger ones go as -1 followed by the
        // name.
        if (id < g_DebugVarNamesInst_Max) {
            w.S32(id);
        } else {
            w.S32(-1);
            w.String(Code_Variable_Find_Name(0, id));
        }
        WriteRValueToBuffer(v, w);
        count.Add();
    });
}

void VM::GetObjectBaseVariables(DbgWriter& w, VXObjectBase* object, bool enable)
{
    PatchedCount count(w);
    if (!enable) return;
    // A prototype cycle is never followed twice.
    for (int depth = 0; object != nullptr && depth < 64; object = object->m_prototype, ++depth) {
        // Each object on the chain writes its own cells, so a name also set on a prototype can
        // appear more than once; method objects are skipped but their prototype is still visited.
        if (object->m_class != nullptr && std::strcmp(object->m_class, "[[Method]]") == 0) continue;
        // The object that holds the cell is kept apart so the property getter below runs against
        // it.
        VXObjectBase* owner = object;
        ForEachCell(object->m_yyvarsMap, [&](int id, const RValue* v) {
            if (KIND_RValue(v) == VALUE_UNSET) return;
            w.String(Code_Variable_Find_Name(0, id));
            count.Add();
            // A property object answers with its getter's value, as a script's read does. Other
            // values go as they are: a read through the array layer would take arrays over.
            if (KIND_RValue(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_PROPERTY)
                return WriteRValueToBuffer(v, w);
            RValue read;
            SetUndefined(&read);
            // A getter that throws gives undefined, and anything it had partly stored is freed
            // first.
            try {
                GET_RValue_Property(&read, const_cast<RValue*>(v), owner, ARRAY_INDEX_NO_INDEX);
            } catch (const VXQSLException&) {
                FREE_RValue(&read);
                SetUndefined(&read);
            }
            WriteRValueToBuffer(&read, w);
            FREE_RValue(&read);
        });
    }
}

void VM::GetGlobalVariables(DbgWriter& w, bool enable)
{
    PatchedCount count(w);
    if (!enable || g_pGlobal == nullptr) return;
    ForEachCell(g_pGlobal->m_yyvarsMap, [&](int id, const RValue* v) {
        const uint32_t k = KIND_RValue(v);
        // Ids below 100000 are skipped; the rest go with 100000 taken off, so id 100003 is sent as
        // 3.
        if (k == VALUE_UNSET || id < 100000) return;
        // Null objects, script references and containers are left out of the listing.
        if (k == VALUE_OBJECT &&
            (v->pObj == nullptr || v->pObj->m_kind == OBJECT_KIND_SCRIPTREF || v->pObj->m_kind == OBJECT_KIND_CONTAINER))
            return;
        w.S32(id - 100000);
        WriteRValueToBuffer(v, w);
        count.Add();
    });
}

void VM::WriteInstanceBuiltInVariables(DbgWriter& w, CInstance* inst)
{
    // f sends a built-in as a float, and u as a uint32 wrapped through AsU32.
    auto f = [&](const char* name) { w.F32(static_cast<float>(Builtin(inst, name))); };
    auto u = [&](const char* name) { w.U32(AsU32(Builtin(inst, name))); };
    // The fields follow a fixed order and count that the reader depends on; the defaults below
    // keep the slots in place when a part is missing.
    w.U32(static_cast<uint32_t>(inst->i_id));
    w.U32(static_cast<uint32_t>(inst->i_objectindex));
    w.F32(inst->i_x);
    w.F32(inst->i_y);
    for (const char* n : {"direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed", "speed",
                          "xprevious", "yprevious"})
        f(n);
    u("sprite_index");
    f("image_alpha");
    f("image_angle");
    u("image_blend");
    f("image_index");
    u("image_number");
    for (const char* n : {"image_speed", "image_xscale", "image_yscale"}) f(n);
    // Twelve timer values, each taken from GetTimer.
    for (int i = 0; i < 12; ++i) w.U32(static_cast<uint32_t>(inst->GetTimer(i)));
    if (inst->m_pPath != nullptr) {
        u("path_index");
        f("path_position");
        f("path_positionprevious");
        u("path_endaction");
        f("path_scale");
        f("path_speed");
        f("path_orientation");
    } else {
        // Without a path the same seven slots get fixed defaults: index 0xFFFFFFFF and scale 1,
        // the rest 0.
        w.U32(0xFFFFFFFF);
        w.F32(0.0f);
        w.F32(0.0f);
        w.U32(0);
        w.F32(1.0f);
        w.F32(0.0f);
        w.F32(0.0f);
    }
    f("xstart");
    f("ystart");
    u("persistent");
    f("depth");
    u("visible");
    // mask_index is written signed, so -1 stays -1.
    w.S32(static_cast<int32_t>(Builtin(inst, "mask_index")));
    u("solid");
    for (const char* n : {"bbox_top", "bbox_bottom", "bbox_left", "bbox_right"}) f(n);
    for (const char* n : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"}) f(n);
    // Items 57 to 74: the phy_* getters' values, or zeros without a body.
    if (inst->m_pPhysicsObject == nullptr) {
        // 18 zero words fill the slots of the 18 values written in the other branch.
        for (int i = 0; i < 18; ++i) w.U32(0);
    } else {
        u("phy_active");
        u("phy_fixed_rotation");
        for (const char* n : {"phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                              "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation"})
            f(n);
        u("phy_bullet");
        f("phy_com_x");
        f("phy_com_y");
        u("phy_dynamic");
        u("phy_kinematic");
        f("phy_inertia");
        f("phy_mass");
        u("phy_sleeping");
    }
    if (inst->m_pPath != nullptr) {
        u("timeline_index");
        u("timeline_running");
        f("timeline_speed");
        f("timeline_position");
        u("timeline_loop");
    } else {
        w.U32(0xFFFFFFFF);
        w.U32(0);
        w.F32(-1.0f);
        w.F32(-1.0f);
        w.U32(0);
    }
    // The layer is sent only when g_isOstrel is set, so the reader must know the same flag.
    if (g_isOstrel) f("layer");
    // The sequence instance goes as an object value, or as undefined when there is none.
    RValue seq;
    if (inst->m_pSequenceInstance != nullptr) {
        seq.pObj = inst->m_pSequenceInstance;
        seq.flags = 0;
        seq.kind = VALUE_OBJECT;
    } else {
        SetUndefined(&seq);
    }
    WriteRValueToBuffer(&seq, w);
    // The instance's own variables close the record, always enabled.
    GetInstanceVariables(w, inst, true);
}

void VM::GetStructureCounts(DbgWriter& w)
{
    using namespace Function_Data_Structures;
    // Six structure counts: lists, stacks, maps, queues, priorities, grids, in that order.
    for (int n : {listnumb, stacknumb, mapnumb, queuenumb, prionumb, gridnumb}) w.U32(static_cast<uint32_t>(n));
}

void VM::GetAllInstanceIDs(DbgWriter& w, bool enable)
{
    PatchedCount count(w);
    if (!enable || Run_Room == nullptr) return;
    // Pairs of instance id and object index, in the order of the room's active list.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        w.U32(static_cast<uint32_t>(i->i_id));
        w.U32(static_cast<uint32_t>(i->i_objectindex));
        count.Add();
    }
}

void VM::GetRuntimeState(DbgWriter& w, int flags)
{
    std::vector<uint8_t> activation;
    // The activation bytes come from a VM hook; with no hook, or when it fails, a 64-bit all-ones
    // word takes their place.
    if (g_DebuggerVMHooks.writeActivation != nullptr && g_DebuggerVMHooks.writeActivation(activation, flags))
        w.Bytes(activation.data(), activation.size());
    else
        w.U64(~uint64_t(0));
    // Flag bits: 8 enables globals, 1 instance ids, 2 render states, 4 surfaces; the output,
    // structure counts and error message are always written.
    GetGlobalVariables(w, (flags & 8) != 0);
    Debug_WriteOutput(w);
    GetStructureCounts(w);
    GetAllInstanceIDs(w, (flags & 1) != 0);
    WriteRenderStates(w, (flags & 2) != 0);
    Debug_WriteSurfaceIds(w, (flags & 4) != 0);
    Debug_WriteErrorMessage(w);
}

void VM::WriteRenderStates(DbgWriter& w, bool enable)
{
    if (enable) {
        Buffer_Standard states(256, eBuffer_Format_Grow, 1);
        const int words = g_States.WriteStatesToBuffer(&states);
        // The word count covers the state words plus the colour and alpha written after them.
        w.U32(static_cast<uint32_t>(words + 3));
        w.Bytes(states.m_Data, static_cast<size_t>(words) * 4);
        w.U32(Draw_Color);
        w.U32(static_cast<uint32_t>(Draw_Alpha));
    }
    // A zero word ends the section, whether or not it was enabled.
    w.U32(0);
}

void VM::GetRuntimeStateRealtime(DbgWriter& w, int flags)
{
    // The realtime form is a subset in a different order: globals, structure counts and instance
    // ids only.
    GetGlobalVariables(w, (flags & 8) != 0);
    GetStructureCounts(w);
    GetAllInstanceIDs(w, (flags & 1) != 0);
}

// ---- Data-structure slices ----

int VM::WriteDSSizeCount(DbgWriter& w, int size, int& start)
{
    int n;
    // A negative start asks for the whole structure: every item when there are 50 or fewer,
    // otherwise none, and start becomes 0. Otherwise up to 50 items are taken from start: size 120
    // with start 100 gives 20, and a start past the end gives 0.
    if (start < 0) {
        n = size <= 50 ? size : 0;
        start = 0;
    } else {
        n = size - start < 50 ? size - start : 50;
        if (n < 0) n = 0;
    }
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(n));
    return n;
}

namespace {
template <typename T> T* Slot(const DsPool<T>& pool, int count, int index)
{
    // An invalid handle for the pool gives null, which every reader and poke below checks first.
    return DS_ValidHandle(pool, count, index) ? pool.m_pEntries[index] : nullptr;
}
CDS_Stack* Stack(int i) { return Slot(Function_Data_Structures::thestacks, Function_Data_Structures::stacknumb, i); }
CDS_Queue* Queue(int i) { return Slot(Function_Data_Structures::thequeues, Function_Data_Structures::queuenumb, i); }
CDS_Grid* Grid(int i) { return Slot(Function_Data_Structures::thegrids, Function_Data_Structures::gridnumb, i); }
CDS_Priority* Prio(int i) { return Slot(Function_Data_Structures::theprio, Function_Data_Structures::prionumb, i); }
CDS_List* List(int i) { return Slot(thelists, listnumb, i); }
CDS_Map* Map(int i) { return Slot(themaps, mapnumb, i); }

// The i-th cell of a stack counted from the top, of a queue from the head.
RValue* StackCell(CDS_Stack* s, int i) { return (i >= 0 && i < s->Size()) ? s->Top() - i : nullptr; }
// The head index plus i is passed to CellAt, so the wrap is left to the queue.
RValue* QueueCell(CDS_Queue* q, int i) { return (i >= 0 && i < q->Size()) ? q->CellAt(q->HeadIndex() + i) : nullptr; }
MapStore* MapEntry(CDS_Map* m, int i)
{
    // The entry is found by walking the map in ForEach order, the same order GetDSMap writes, so
    // an index the debugger saw names the same entry.
    MapStore* found = nullptr;
    int k = 0;
    if (i >= 0 && i < m->Size())
        m->ForEach([&](MapStore* e) {
            if (k++ == i) found = e;
        });
    return found;
}

// Replaces a structure's cell as its own stores do: the old content goes, the proxy owns the copy.
void Replace(DS_GCProxy*& proxy, int kind, void* structure, RValue* cell, const RValue* value)
{
    // The proxy is made before the copy, so it exists while the owner context below is active.
    if (NeedsCollectionProxy(value)) DS_MakeProxy(proxy, kind, structure);
    DS_ProxyContext owner(proxy);
    COPY_RValue(cell, value);
}
}  // namespace

void VM::GetDSList(DbgWriter& w, int index, int start)
{
    CDS_List* l = List(index);
    // An invalid index writes only 0xFFFFFFFF and no size or count.
    if (l == nullptr) return w.U32(0xFFFFFFFF);
    const int n = WriteDSSizeCount(w, l->Size(), start);
    for (int i = 0; i < n; ++i) WriteRValueToBuffer(l->GetValue(start + i), w);
}

void VM::GetDSStack(DbgWriter& w, int index, int start)
{
    CDS_Stack* s = Stack(index);
    if (s == nullptr) return w.U32(0xFFFFFFFF);
    const int n = WriteDSSizeCount(w, s->Size(), start);
    for (int i = 0; i < n; ++i) WriteRValueToBuffer(StackCell(s, start + i), w);
}

void VM::GetDSQueue(DbgWriter& w, int index, int start)
{
    CDS_Queue* q = Queue(index);
    if (q == nullptr) return w.U32(0xFFFFFFFF);
    const int n = WriteDSSizeCount(w, q->Size(), start);
    for (int i = 0; i < n; ++i) WriteRValueToBuffer(QueueCell(q, start + i), w);
}

void VM::GetDSPriority(DbgWriter& w, int index, int start)
{
    CDS_Priority* p = Prio(index);
    if (p == nullptr) return w.U32(0xFFFFFFFF);
    const int n = WriteDSSizeCount(w, p->Size(), start);
    for (int i = 0; i < n; ++i) {
        WriteRValueToBuffer(p->ValueAt(start + i), w);
        w.F64(p->PriorityAt(start + i)->val);
    }
}

void VM::GetDSMap(DbgWriter& w, int index, int start)
{
    // The map mutex is held for both the lookup and the walk.
    DS_AutoMutex lock;
    CDS_Map* m = Map(index);
    if (m == nullptr) return w.U32(0xFFFFFFFF);
    const int n = WriteDSSizeCount(w, m->Size(), start);
    int k = 0;
    m->ForEach([&](MapStore* e) {
        // Every entry is visited, but only those in the start..start + n window are written, as
        // key then value.
        if (k >= start && k < start + n) {
            WriteRValueToBuffer(&e->m_key, w);
            WriteRValueToBuffer(&e->m_value, w);
        }
        ++k;
    });
}

void VM::GetDSGrid(DbgWriter& w, int index, int start)
{
    CDS_Grid* g = Grid(index);
    if (g == nullptr) return w.U32(0xFFFFFFFF);
    const int width = g->Width(), height = g->Height();
    int columns;
    if (start < 0) {
        // A negative start asks for the whole grid when it has 400 cells or fewer, otherwise none;
        // the product is taken in 64 bits so a large grid cannot overflow int. A start of 0 or
        // more asks for one column.
        columns = int64_t(width) * height <= 400 ? width : 0;
        start = 0;
    } else {
        columns = 1;
    }
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    w.U32(static_cast<uint32_t>(columns));
    RValue undefined;
    SetUndefined(&undefined);
    // A start column past the grid announces one column of undefined cells: nothing outside is read.
    for (int c = 0; c < columns; ++c)
        for (int y = 0; y < height; ++y) {
            // Cells go column by column, each column's height cells in turn.
            const RValue* cell = g->Get(start + c, y);
            WriteRValueToBuffer(cell != nullptr ? cell : &undefined, w);
        }
}

bool VM::PokeDSList(int index, int i, const RValue* value)
{
    CDS_List* l = List(index);
    // A poke fails and changes nothing when the handle or the cell index is invalid.
    RValue* cell = l != nullptr ? l->GetValue(i) : nullptr;
    if (cell == nullptr) return false;
    Replace(l->m_pProxy, DS_KIND_LIST, l, cell, value);
    return true;
}

bool VM::PokeDSStack(int index, int i, const RValue* value)
{
    CDS_Stack* s = Stack(index);
    RValue* cell = s != nullptr ? StackCell(s, i) : nullptr;
    if (cell == nullptr) return false;
    Replace(s->m_pProxy, DS_KIND_STACK, s, cell, value);
    return true;
}

bool VM::PokeDSQueue(int index, int i, const RValue* value)
{
    CDS_Queue* q = Queue(index);
    RValue* cell = q != nullptr ? QueueCell(q, i) : nullptr;
    if (cell == nullptr) return false;
    Replace(q->m_pProxy, DS_KIND_QUEUE, q, cell, value);
    return true;
}

bool VM::PokeDSPriority(int index, int i, const RValue* value)
{
    CDS_Priority* p = Prio(index);
    RValue* cell = p != nullptr ? p->ValueAt(i) : nullptr;
    if (cell == nullptr) return false;
    Replace(p->m_pProxy, DS_KIND_PRIORITY, p, cell, value);
    return true;
}

bool VM::PokeDSMap(int index, int i, const RValue* value)
{
    // The mutex covers the lookup and the store, as in GetDSMap.
    DS_AutoMutex lock;
    CDS_Map* m = Map(index);
    MapStore* e = m != nullptr ? MapEntry(m, i) : nullptr;
    if (e == nullptr) return false;
    Replace(m->m_pProxy, DS_KIND_MAP, m, &e->m_value, value);
    return true;
}

bool VM::PokeDSGrid(int index, int x, int y, const RValue* value)
{
    CDS_Grid* g = Grid(index);
    if (g == nullptr || !g->Inside(x, y)) return false;
    // A grid cell is stored through the grid's own Set instead of Replace.
    g->Set(x, y, value);
    return true;
}

// ---- Game structure ----

namespace {
void CodeReference(DbgWriter& w, const CCode* code)
{
    // The code index, or 0xFFFFFFFF with no code, then its handle at offset 0.
    w.U32(code != nullptr ? code->m_index : 0xFFFFFFFF);
    w.U64(DbgHandles::ForCode(code, 0));
}

// The n-th name of the debug-info file's instance-name table (an offset of a word that holds the
// offset of the text), or null past its end, without the file, or when it points outside it.
const char* CreationCodeInstanceName(int n)
{
    if (g_ppDebugInstNames == nullptr || n < 0 || n >= g_DebugInstNameCount) return nullptr;
    const WadSpan file{g_pDEBUGBaseAddress, g_DEBUGLength};
    // WadU32 reads the table word; At checks that four bytes at that offset lie inside the file,
    // and Text reads the text at the offset stored there.
    const uint8_t* ref = file.At(WadU32(reinterpret_cast<const uint8_t*>(g_ppDebugInstNames + n)), 4);
    return ref != nullptr ? file.Text(WadU32(ref)) : nullptr;
}
}  // namespace

void Debug_WriteGameStructure(DbgWriter& w)
{
    // Sections start with a tag word and follow in a fixed order: header with version 17 and the
    // platform, code entries, objects, scripts, functions with instance-variable names, rooms,
    // then timelines.
    w.U32(0x5645525F);
    w.U32(17);
    w.U32(static_cast<uint32_t>(Vexlo_GetPlatform_DoWork()));

    w.U32(0x434F4445);
    {
        PatchedCount count(w);
        for (const CCode* c = g_pFirstCode; c != nullptr; c = c->m_pNext) {
            w.U32(c->m_index);
            w.String(c->m_pName);
            count.Add();
        }
    }

    w.U32(0x4F424A5F);
    {
        PatchedCount count(w);
        for (int i = 0; g_ObjectHash != nullptr && i < g_ObjectNumber; ++i) {
            CObjectQS* o = g_ObjectHash->Find(i);
            if (o == nullptr) continue;
            w.U32(static_cast<uint32_t>(o->m_Index));
            w.U32(o->m_Flags);
            w.U32(static_cast<uint32_t>(o->m_SpriteIndex));
            w.U32(static_cast<uint32_t>(o->m_MaskIndex));
            w.U32(static_cast<uint32_t>(o->m_Depth));
            w.U32(static_cast<uint32_t>(o->m_ParentIndex));
            w.String(o->m_pName);
            // Every object writes 15 event-type groups, each with its own patched count even when
            // empty; each group scans the whole event map for keys of that type.
            for (int type = 0; type < 15; ++type) {
                PatchedCount events(w);
                // Continuing still runs the group's destructor, so an object without events writes
                // 15 zero counts.
                if (o->m_pEventsMap == nullptr || o->m_pEventsMap->m_elements == nullptr) continue;
                for (int s = 0; s < o->m_pEventsMap->m_curSize; ++s) {
                    const auto& e = o->m_pEventsMap->m_elements[s];
                    if (e.hash == 0 || e.v == nullptr || EventKeyType(e.k) != type) continue;
                    w.U32(static_cast<uint32_t>(EventKeySubtype(e.k)));
                    CodeReference(w, e.v->m_pCode);
                    w.String(e.v->m_pCode != nullptr ? e.v->m_pCode->m_pName : nullptr);
                    events.Add();
                }
            }
            count.Add();
        }
    }

    w.U32(0x53435254);
    {
        PatchedCount count(w);
        for (int p = 0; p < Script_Main_number; ++p) {
            const CScript* script = Script_Main_items != nullptr ? Script_Main_items[p] : nullptr;
            const CCode* code = script != nullptr ? script->GetCode() : nullptr;
            if (code == nullptr) {
                w.U32(0xFFFFFFFF);
            } else {
                // The top bit of the index is cleared, and a second handle uses m_isScript as its
                // offset.
                w.U32(code->m_index & 0x7FFFFFFFu);
                w.U64(DbgHandles::ForCode(code, 0));
                w.U64(DbgHandles::ForCode(code, code->m_isScript));
            }
            w.String(Script_Main_names != nullptr ? Script_Main_names[p] : nullptr);
            count.Add();
        }
    }

    w.U32(0x46554E43);
    w.U32(static_cast<uint32_t>(the_numb));
    // Function names go by index after their count, with no placeholder.
    for (int i = 0; i < the_numb; ++i) w.String(the_functions[i].name);
    {
        // The instance variables' names by slot: user id 100000 + slot.
        PatchedCount count(w);
        for (int slot = 0; slot < g_VarNamesInstance.Count; ++slot) {
            if (g_VarNamesInstance.pArray[slot] == nullptr) continue;
            w.S32(slot + 100000);
            w.String(g_VarNamesInstance.pArray[slot]);
            count.Add();
        }
        // Later variable listings send names only for ids past the slots named here.
        g_DebugVarNamesInst_Max = g_VarNamesInstance.Count + 100000;
    }

    w.U32(0x43434F44);
    w.U32(static_cast<uint32_t>(Room_Number()));
    int named = 0;  // placed instances written so far, across rooms: the index of the next name
    for (int i = 0; i < Room_Number(); ++i) {
        const CRoom* room = Room_Data(i);
        w.String(Room_Name(i));
        const CCode* code = room != nullptr ? room->m_pCreationCode : nullptr;
        // A room without creation code writes only 0xFFFFFFFF, with no handle.
        if (code != nullptr) CodeReference(w, code);
        else w.U32(0xFFFFFFFF);
        PatchedCount placed(w);
        const auto* records = room != nullptr ? room->m_pInstanceRecords : nullptr;
        for (int64_t k = 0; records != nullptr && k < records->count; ++k) {
            const VXRoomInstance* r = records->records[k];
            const CCode* creation = r != nullptr && r->id >= 0 ? Code_GetEntry(r->creationCode) : nullptr;
            // Records with a negative id or no creation code are skipped and do not take a name
            // from the table.
            if (creation == nullptr) continue;
            CodeReference(w, creation);
            w.String(CreationCodeInstanceName(named++));
            w.U32(static_cast<uint32_t>(r->id));
            placed.Add();
        }
    }

    w.U32(0x544D4C4E);
    w.U32(static_cast<uint32_t>(TimeLine_Number()));
    for (int i = 0; i < TimeLine_Number(); ++i) {
        const CTimeLine* t = TimeLine_Data(i);
        w.String(TimeLine_Name(i));
        const int moments = t != nullptr ? t->GetCount() : 0;
        w.U32(static_cast<uint32_t>(moments));
        for (int m = 0; m < moments; ++m) {
            // A moment's entry is a handler, or a script id * 2 + 1 (no code entry of its own).
            const uintptr_t e = t->GetEvent(m);
            // Zero and odd entries have no code entry, so they go as 0xFFFFFFFF with handle 0.
            const CCode* code = (e != 0 && (e & 1) == 0) ? reinterpret_cast<const CEvent*>(e)->m_pCode : nullptr;
            w.U32(static_cast<uint32_t>(t->GetStep(m)));
            w.U32(code != nullptr ? code->m_index : 0xFFFFFFFF);
            w.U64(DbgHandles::ForCode(code, 0));
        }
    }
}

void Debug_WriteSurfaceIds(DbgWriter& w, bool all)
{
    // Both count slots come before any ids, so the texture ids and then the surface pairs follow
    // the two counts.
    const size_t textures = w.Placeholder();
    const size_t surfaces = w.Placeholder();
    if (!all) return;
    uint32_t n = 0;
    // Bounded by both tex_numb and the table's length; null texture slots are skipped.
    for (int i = 0; i < tex_numb && i < tex_textures.length; ++i) {
        if (tex_textures.items[i] == nullptr) continue;
        w.S32(i);
        ++n;
    }
    w.PatchU32(textures, n);
    // The writer and the count travel through the context pointer because the callback is a
    // captureless lambda.
    struct Listing {
        DbgWriter& w;
        uint32_t n = 0;
    } listing{w};
    Surface_ForEach(
        [](const RSurface& s, void* context) {
            auto& l = *static_cast<Listing*>(context);
            // Each surface goes as its id followed by its texture.
            l.w.S32(s.id);
            l.w.S32(s.texture);
            ++l.n;
        },
        &listing);
    w.PatchU32(surfaces, listing.n);
}
