// Base of every garbage-collected script object: variable storage by variable id,
// the prototype link, the property callbacks, weak-reference registration, per-object collector
// state, allocation with per-kind free lists and the freeing paths.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 26,
    OBJECT_KIND_AUDIO_EFFECT = 27,
    OBJECT_KIND_ZIP_FILE = 28,
    // Kinds 0 to 28: one per-kind free list head each.
    OBJECT_KIND_MAX = 29,
};

enum ObjectFlags : uint32_t {
    OBJECT_FLAG_EXTENSIBLE = 0x01,
    OBJECT_FLAG_DISPOSED = 0x02,
    OBJECT_FLAG_CONSTRUCTOR = 0x04,
    OBJECT_FLAG_CLASSNAME_SET = 0x08,
    OBJECT_FLAG_QUEUED = 0x10,
    OBJECT_FLAG_ROOT = 0x20,
};

class VXObjectBase;
class CWeakRef;
class CInstance;
class VXRValue;
struct GCContext;
template <typename K, typename V, int N> class CHashMap;

// Property callbacks of the struct property model.
using JSGetOwnPropertyFunc = void (*)(VXObjectBase* obj, RValue* out, const char* name);
using JSDeletePropertyFunc = bool (*)(VXObjectBase* obj, RValue* out, const char* name, bool strict);
// 1 done, 2 refused with throw set, 0 refused without.
using JSDefineOwnPropertyFunc = int (*)(VXObjectBase* obj, const char* name, RValue* desc, bool throwOnRefusal);

// The compiled-script signature: self, other, result, argument count, array of
// pointers to the arguments. Property getters and setters have it. (The same alias as in
// script/compiled.h, which this header cannot include.)
using PFUNC_VXC_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

using CVariableMap = CHashMap<int, RValue*, 3>;

class VXObjectBase {
public:
    // Flags 0x01; slot count and capacity = slotCount (no slot array is made); no GC slot (the
    // subclass or Alloc takes one); kind 0; creation counter = the mark counter. The first object
    // ever constructed resets the value-cell pool's block allocator.
    VXObjectBase(int slotCount, uint32_t initialKind);
    // Releases the variable cells, the map, the slot array and the weak-reference list. An
    // object deleted while it still holds its GC slot gives the slot back.
    virtual ~VXObjectBase();
    VXObjectBase(const VXObjectBase&) = delete;
    VXObjectBase& operator=(const VXObjectBase&) = delete;

    // ---- The virtual operations, in slot order after the two destructors ----
    // The cell to read variable id: own map, then the prototype chain, else a new own cell of the
    // initial variable kind; a property object's getter result is returned as a temporary.
    virtual RValue* InternalGetVXVarRef(int id);
    // The own cell to write variable id, created (real 0 payload) when absent.
    virtual RValue* InternalGetVXVarRefL(int id);
    virtual bool Mark4GC(uint32_t* bitmap, int bitCount);
    virtual bool MarkThisOnly4GC(uint32_t* bitmap, int bitCount);
    virtual bool MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount);
    // Releases the contents on the main thread: PreFree, then FreeVars.
    virtual void Free(bool keepMap);
    // Releases the contents on the collector thread: FreeVars with the context.
    virtual void ThreadFree(bool keepMap, GCContext* ctx);
    // Clears every weak reference that points at this object and frees the list.
    virtual void PreFree();
    // The "@@Dispose@@" cell when it holds an object and the game is running, else null.
    virtual RValue* GetDispose();

    // ---- Allocation ----
    // A recycled object of the kind from its free list, or a new one; then a GC slot, the
    // new-object generation, the creation counter and flags 0x01.
    static VXObjectBase* Alloc(uint32_t slotCount, int initialKind, int kind, bool withSlotArray);

    // ---- Variable cells by id ----
    // Own cell of id, created (real 0 payload, initial kind) when absent.
    RValue* InternalGetVXVar(int id);
    // Own cell of id or null; never creates.
    RValue* InternalReadVXVar(int id);
    // Replaces the variable map by a new empty one of capacity 8.
    void AllocVars();
    // Gives this object a new map holding a copy of every variable of src (when src has a map).
    void AssignVars(VXObjectBase* src);

    // ---- By name ----
    RValue* FindValue(const char* name);
    RValue* FindOrAllocValue(const char* name);
    bool HasValue(const char* name);
    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // Typed property setters; nothing unless the object is extensible. The cell's old managed
    // payload is released and its flags become propFlags.
    void Add(const char* name, VXObjectBase* obj, int propFlags = 0);
    void Add(const char* name, bool b, int propFlags = 0);
    void Add(const char* name, int i, int propFlags = 0);
    void Add(const char* name, double d, int propFlags = 0);
    void Add(const char* name, long long l, int propFlags = 0);
    void Add(const char* name, const char* s, int propFlags = 0);
    void Add(const char* name, void* p, int propFlags = 0);
    void Add(const char* name, const RValue& v, int propFlags = 0);
    void AddNull(const char* name, int propFlags = 0);

    // The variable becomes a property object bound to this object (or unbound) with the getter and
    // setter, with flags propFlags. A built-in variable's name is stored under its built-in id.
    void SetProperty(const char* name, bool unbound, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter, int propFlags);

    // ---- Weak references ----
    void AddWeakReference(CWeakRef* w);
    void DetachWeakReference(CWeakRef* w);

    // ---- Freeing (static; main thread unless stated) ----
    static void Free(VXObjectBase* obj, bool keepMap);
    // Collector thread.
    static void ThreadFree(VXObjectBase* obj, bool keepMap, GCContext* ctx);
    static void PreFree(VXObjectBase* obj) { obj->PreFree(); }
    static RValue* GetDispose(VXObjectBase* obj) { return obj->GetDispose(); }
    // Deletes every object on the per-kind free lists (end of program).
    static void FreeAll();

    // Per-kind free lists of recycled objects (kinds 0, 2 and 4 are pushed).
    static VXObjectBase* ms_pFreeList[OBJECT_KIND_MAX];
    // Mark counter: 1 at start, one more at the start of every collection.
    static uint32_t ms_currentCounter;

    // ---- Fields, in their fixed order ----
    RValue* m_yyvars = nullptr;             // slot array; null for nearly every object
    VXObjectBase* m_pNextObject = nullptr;  // free-list link
    VXObjectBase* m_pPrevObject = nullptr;  // free-list back link
    VXObjectBase* m_prototype = nullptr;
    const char* m_class = nullptr;          // not owned
    JSGetOwnPropertyFunc m_getOwnProperty = nullptr;
    JSDeletePropertyFunc m_deleteProperty = nullptr;
    JSDefineOwnPropertyFunc m_defineOwnProperty = nullptr;
    CHashMap<int, RValue*, 3>* m_yyvarsMap = nullptr;  // variables by id; pooled cells
    CWeakRef** m_pWeakRefs = nullptr;
    uint32_t m_numWeakRefs = 0;
    uint32_t m_nvars = 0;                   // slot count
    uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t m_capacity = 0;                // slot capacity
    uint32_t m_rootGens = 0;                // bit g: in generation g's root map (the collector's records)
    uint32_t m_visited = 0;                 // mark stamp
    int32_t m_GCgen = 0;
    uint32_t m_GCcreationframe = 0;         // creation counter
    int32_t m_slot = -1;
    int32_t m_kind = OBJECT_KIND_STRUCT;
    uint32_t m_rvalueInitType = VALUE_UNSET;  // initial variable kind
    uint32_t m_reserved1 = 0;

private:
    RValue* NewOwnCell(int id, uint32_t kind);
    RValue* CellForName(int id);
};

// A variable map of capacity 8: a recycled one when there is one, else a new one.
CVariableMap* NewVariableMap();
// Frees a map whose cells are already released. One of capacity 8 is emptied and kept for
// NewVariableMap; with a context (collector thread) it waits on the thread's list until
// TakeBackVariableMaps.
void RecycleVariableMap(CVariableMap* map, GCContext* ctx);
// Main thread, while the collector thread has no pending work: the maps the thread freed become
// available to NewVariableMap.
void TakeBackVariableMaps();

// Disposal on: a struct being freed first has its callable "dispose" property called.
extern bool g_ShouldDispose;
// Whether the game runs, which the frame loop above knows: no object gives a dispose function
// while it does not. Installed at start-up (until then nothing is disposed); returns the query it
// replaced.
using ObjectBase_GameRunning = bool (*)();
ObjectBase_GameRunning ObjectBase_SetGameRunning(ObjectBase_GameRunning query);

// Releases an object's variables (FreeVars). With a context (collector thread) string
// and array cells go to the context's decrement list and the other cells to its cell list.
void FreeVars(VXObjectBase* obj, bool keepMap, GCContext* ctx);

// v becomes an object value holding a new struct; v's old payload is not released, its flags
// are kept.
void VXSetInstance(RValue* v);
// A property object (kind 4, class "Property") with the owner, getter and setter under keys 0,
// 1 and 2 as pointer values.
VXObjectBase* CreateProperty(VXObjectBase* owner, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter);
// The same, stored in v as an object value (flags 0) without releasing v's old payload.
void RValue_AssignProperty(RValue* v, VXObjectBase* owner, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter);

// Marking of values (collector code of other Parts).
void RVALUE_GC(const RValue* v, uint32_t* bitmap, int bitCount);
void RVALUE_GC_THISONLY(const RValue* v, uint32_t* bitmap, int bitCount);
class CGCGeneration;
void RVALUE_GC_ADDROOT(const RValue* v, CGCGeneration* gen);

// Typed readers for native code (found may be null); the numbers and the text are read by
// script/struct_readers.
RValue* GetObjectVar(VXObjectBase* obj, const char* name, bool* found);
RefDynamicArrayOfRValue* GetObjectArray(VXObjectBase* obj, const char* name, bool* found);
// Add(name, value, 0) on obj when obj is non-null.
void AddEntryToStruct(void* obj, const char* name, long long value);

// The cell of variable id: the slot array when it exists and covers the id, else the
// variable map (created when missing).
inline RValue* ObjectVarCell(VXObjectBase* obj, int id)
{
    if (obj->m_yyvars != nullptr && id >= 0 && static_cast<uint32_t>(id) < obj->m_nvars) return &obj->m_yyvars[id];
    return obj->InternalGetVXVar(id);
}

// The same without creating: null when the object has no cell for id.
inline RValue* ObjectVarReadCell(VXObjectBase* obj, int id)
{
    if (obj->m_yyvars != nullptr && id >= 0 && static_cast<uint32_t>(id) < obj->m_nvars) return &obj->m_yyvars[id];
    return obj->InternalReadVXVar(id);
}
