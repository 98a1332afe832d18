#include "value/object_base.h"

#include <cstring>
#include <exception>
#include "platform/console.h"
#include "platform/hash_map.h"
#include "platform/memory_manager.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/method_call.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/slot_table.h"
#include "value/struct_property.h"
#include "value/value_pool.h"
#include "value/variable_names.h"
#include "value/weak_ref.h"

VXObjectBase* VXObjectBase::ms_pFreeList[OBJECT_KIND_MAX] = {};
uint32_t VXObjectBase::ms_currentCounter = 1;
bool g_ShouldDispose = true;

namespace {
ObjectBase_GameRunning g_gameRunning = nullptr;
}

ObjectBase_GameRunning ObjectBase_SetGameRunning(ObjectBase_GameRunning query)
{
    const ObjectBase_GameRunning previous = g_gameRunning;
    g_gameRunning = query;
    return previous;
}

namespace {

// Releases a cell's managed payload and leaves it undefined.
inline void ReleaseCell(RValue* cell)
{
    FREE_RValue(cell);
    SetUndefined(cell);
}

// The own map's cell of id: found (set) and the cell (possibly null).
inline RValue* FindInMap(CVariableMap* map, int id, bool& found)
{
    // Variable ids are non-negative, so the 31-bit hash is exact: no key comparison.
    CVariableMap::Element* e = map->Find(id);
    found = e != nullptr;
    return found ? e->v : nullptr;
}

inline bool IsRecycledKind(int kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

inline void SetMarkBit(uint32_t* bitmap, int bitCount, int slot)
{
    if (slot >= 0 && slot < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}

inline VXObjectBase* ObjectOfCell(const RValue* cell)
{
    const uint32_t k = cell->kind & KIND_MASK;
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && cell->pObj != nullptr) return cell->pObj;
    return nullptr;
}

// Releases every cell of the map to the pool and frees the map.
void DestroyMap(CVariableMap* map)
{
    for (int i = 0; i < map->m_curSize; ++i) {
        CVariableMap::Element& e = map->m_elements[i];
        if (e.hash == 0 || e.v == nullptr) continue;
        ReleaseCell(e.v);
        FreeRValue(e.v, nullptr);
    }
    RecycleVariableMap(map, nullptr);
}

// Freed maps of the default capacity, kept so that the next object to need a map takes one
// without touching the allocator (nearly every struct has one, and most die young). The
// collector thread keeps its own list, handed back with the per-kind object lists. A map on a
// list is empty; its first element's value word links to the next map.
constexpr int kRecycledMapCapacity = 8;
CVariableMap* g_pVariableMapFreeList = nullptr;
CVariableMap* g_pVariableMapGCFreeList = nullptr;
CVariableMap* g_pVariableMapGCFreeListTail = nullptr;

inline CVariableMap* NextMap(const CVariableMap* map)
{
    CVariableMap* next;
    std::memcpy(&next, &map->m_elements[0].v, sizeof next);
    return next;
}

inline void SetNextMap(CVariableMap* map, CVariableMap* next)
{
    std::memcpy(&map->m_elements[0].v, &next, sizeof next);
}

} // namespace

CVariableMap* NewVariableMap()
{
    CVariableMap* map = g_pVariableMapFreeList;
    if (map == nullptr) return new CVariableMap();
    g_pVariableMapFreeList = NextMap(map);
    SetNextMap(map, nullptr);
    return map;
}

void RecycleVariableMap(CVariableMap* map, GCContext* ctx)
{
    if (map->m_curSize != kRecycledMapCapacity || map->m_deleter != nullptr) {
        delete map;
        return;
    }
    std::memset(static_cast<void*>(map->m_elements), 0, sizeof(CVariableMap::Element) * kRecycledMapCapacity);
    map->m_numUsed = 0;
    if (ctx == nullptr) {
        SetNextMap(map, g_pVariableMapFreeList);
        g_pVariableMapFreeList = map;
        return;
    }
    SetNextMap(map, g_pVariableMapGCFreeList);
    if (g_pVariableMapGCFreeList == nullptr) g_pVariableMapGCFreeListTail = map;
    g_pVariableMapGCFreeList = map;
}

void TakeBackVariableMaps()
{
    if (g_pVariableMapGCFreeList == nullptr) return;
    SetNextMap(g_pVariableMapGCFreeListTail, g_pVariableMapFreeList);
    g_pVariableMapFreeList = g_pVariableMapGCFreeList;
    g_pVariableMapGCFreeList = nullptr;
    g_pVariableMapGCFreeListTail = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

VXObjectBase::VXObjectBase(int slotCount, uint32_t initialKind)
{
    // The first object ever constructed resets the value-cell pool's block allocator.
    InitRValuePool();
    const uint32_t n = static_cast<uint32_t>(slotCount < 0 ? 0 : slotCount);
    m_nvars = n;
    m_capacity = n;
    m_rvalueInitType = initialKind;
    m_flags = OBJECT_FLAG_EXTENSIBLE;
    m_slot = -1;
    m_kind = OBJECT_KIND_STRUCT;
    m_visited = 0;
    m_GCgen = 0;
    m_GCcreationframe = ms_currentCounter;
}

VXObjectBase::~VXObjectBase()
{
    // A root map must never keep the address of a deleted object.
    if (m_rootGens != 0) RemoveFromAllRootMaps(this);
    if (m_yyvarsMap != nullptr) {
        DestroyMap(m_yyvarsMap);
        m_yyvarsMap = nullptr;
    }
    if (m_yyvars != nullptr) {
        for (uint32_t i = 0; i < m_nvars; ++i) FREE_RValue(&m_yyvars[i]);
        MemoryManager::Free(m_yyvars);
        m_yyvars = nullptr;
    }
    MemoryManager::Free(m_pWeakRefs);
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
    m_nvars = 0;
    m_prototype = nullptr;
    // The collector releases the slot before it deletes an object; an object deleted by its
    // owner while still in the table must not leave a dangling entry there.
    if (m_slot >= 0 && g_slotObjects.Get(m_slot) == this) g_slotObjects.freeSlot(m_slot);
    m_slot = -1;
}

VXObjectBase* VXObjectBase::Alloc(uint32_t slotCount, int initialKind, int kind, bool withSlotArray)
{
    VXObjectBase* obj = (kind >= 0 && kind < OBJECT_KIND_MAX) ? ms_pFreeList[kind] : nullptr;
    if (obj != nullptr) {
        // 1. Recycle the head of the kind's free list.
        ms_pFreeList[kind] = obj->m_pNextObject;
        if (ms_pFreeList[kind] != nullptr) ms_pFreeList[kind]->m_pPrevObject = nullptr;
        if (obj->m_capacity < slotCount) {
            if (withSlotArray && obj->m_yyvars != nullptr) {
                obj->m_yyvars = static_cast<RValue*>(MemoryManager::ReAlloc(
                    obj->m_yyvars, sizeof(RValue) * slotCount, __FILE__, __LINE__, true));
            }
            obj->m_capacity = slotCount;
        }
        obj->m_nvars = slotCount;
        obj->m_rvalueInitType = static_cast<uint32_t>(initialKind);
        obj->m_kind = kind;
        obj->m_pNextObject = nullptr;
        obj->m_pPrevObject = nullptr;
        obj->m_prototype = nullptr;
        // Nothing of the previous life's class or property callbacks either (an array object's
        // would make a plain struct act as an array; the collector thread's freeing keeps them).
        obj->m_class = nullptr;
        obj->m_getOwnProperty = nullptr;
        obj->m_deleteProperty = nullptr;
        obj->m_defineOwnProperty = nullptr;
        if (obj->m_yyvars != nullptr && static_cast<uint32_t>(initialKind) != VALUE_UNDEFINED) {
            for (uint32_t i = 0; i < slotCount; ++i) obj->m_yyvars[i].kind = static_cast<uint32_t>(initialKind);
        }
    } else {
        // 2. A new object.
        obj = new VXObjectBase(static_cast<int>(slotCount), static_cast<uint32_t>(initialKind));
        obj->m_kind = kind;
    }
    // 3. The slot array, when asked for.
    if (withSlotArray && obj->m_yyvars == nullptr) {
        obj->m_yyvars = static_cast<RValue*>(VX_MM_ALLOC(sizeof(RValue) * (slotCount == 0 ? 1 : slotCount), true));
        obj->m_capacity = slotCount;
        if (static_cast<uint32_t>(initialKind) != VALUE_UNDEFINED) {
            for (uint32_t i = 0; i < slotCount; ++i) obj->m_yyvars[i].kind = static_cast<uint32_t>(initialKind);
        }
    }
    // 4. Slot, generation, creation counter, flags; the generation's range takes the slot.
    GCRegisterNewObject(obj);
    obj->m_flags = OBJECT_FLAG_EXTENSIBLE;
    return obj;
}

// ---------------------------------------------------------------------------------------------
// Variable cells

RValue* VXObjectBase::NewOwnCell(int id, uint32_t kind)
{
    RValue* cell = GetRValue();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = kind;
    m_yyvarsMap->Insert(id, cell);
    return cell;
}

RValue* VXObjectBase::InternalGetVXVarRef(int id)
{
    // 1.
    if (m_yyvarsMap == nullptr) m_yyvarsMap = NewVariableMap();
    // 2. Own map.
    bool found = false;
    RValue* cell = FindInMap(m_yyvarsMap, id, found);
    if (found) {
        if (cell == nullptr) return nullptr;
    } else {
        // 3. The prototype chain: the first prototype that has it gives its own cell.
        for (VXObjectBase* p = m_prototype; p != nullptr; p = p->m_prototype) {
            if (p->m_yyvarsMap == nullptr) continue;
            cell = FindInMap(p->m_yyvarsMap, id, found);
            if (found) break;
        }
        if (found) {
            if (cell == nullptr) return nullptr;
        } else {
            // 4. Nowhere: a new own cell of the initial variable kind.
            cell = NewOwnCell(id, m_rvalueInitType);
        }
    }
    // 5. A property object: its getter's result, in a temporary of the per-frame scratch area.
    if (cell->kind == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_PROPERTY) {
        auto* temp = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
        SetUnset(temp);
        GET_RValue(temp, cell, this, ARRAY_INDEX_NO_INDEX);
        return temp;
    }
    return cell;
}

RValue* VXObjectBase::InternalGetVXVarRefL(int id)
{
    return InternalGetVXVar(id);
}

RValue* VXObjectBase::InternalGetVXVar(int id)
{
    if (m_yyvarsMap == nullptr) m_yyvarsMap = NewVariableMap();
    bool found = false;
    RValue* cell = FindInMap(m_yyvarsMap, id, found);
    if (found) return cell;
    // The payload is the real 0 (all bits clear) under the initial variable kind.
    return NewOwnCell(id, m_rvalueInitType);
}

RValue* VXObjectBase::InternalReadVXVar(int id)
{
    if (m_yyvarsMap == nullptr) return nullptr;
    bool found = false;
    return FindInMap(m_yyvarsMap, id, found);
}

void VXObjectBase::AllocVars()
{
    // The old map's cells go back to the pool rather than being lost with it.
    if (m_yyvarsMap != nullptr) DestroyMap(m_yyvarsMap);
    m_yyvarsMap = NewVariableMap();
}

void VXObjectBase::AssignVars(VXObjectBase* src)
{
    if (src == nullptr || src->m_yyvarsMap == nullptr) return;
    AllocVars();
    // This object is the parent of every reference the copies make.
    PushContextStack(this);
    CVariableMap* from = src->m_yyvarsMap;
    for (int i = 0; i < from->m_curSize; ++i) {
        const CVariableMap::Element& e = from->m_elements[i];
        if (e.hash == 0 || e.v == nullptr) continue;
        RValue* cell = GetRValue();
        SetUnset(cell);
        COPY_RValue(cell, e.v);
        m_yyvarsMap->Insert(e.k, cell);
    }
    PopContextStack(1);
}

// The cell of id for the by-name operations: the slot array when it exists and covers the id,
// else the own map (created when absent).
RValue* VXObjectBase::CellForName(int id)
{
    if (m_yyvars != nullptr && id >= 0 && static_cast<uint32_t>(id) < m_nvars) return &m_yyvars[id];
    return InternalGetVXVar(id);
}

RValue* VXObjectBase::FindValue(const char* name)
{
    const int id = Code_Variable_Find_Slot_From_Name(this, name);
    if (id < 0) return nullptr;
    return CellForName(id);
}

RValue* VXObjectBase::FindOrAllocValue(const char* name)
{
    const int id = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    if (id < 0) VXAssertFailed("slot != -1", __FILE__, __LINE__);
    return CellForName(id);
}

bool VXObjectBase::HasValue(const char* name)
{
    if (m_yyvarsMap == nullptr) return false;
    const int id = Code_Variable_Find_Slot_From_Name(this, name);
    if (id < 0) return false;
    bool found = false;
    RValue* cell = FindInMap(m_yyvarsMap, id, found);
    return cell != nullptr && (cell->kind & KIND_MASK) != VALUE_UNSET;
}

// ---------------------------------------------------------------------------------------------
// Typed property setters

void VXObjectBase::Add(const char* name, VXObjectBase* obj, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->pObj = obj;
    cell->kind = VALUE_OBJECT;
    DeterminePotentialRoot(this, obj);
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, bool b, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    *cell = BoolRValue(b, static_cast<uint32_t>(propFlags));
}

void VXObjectBase::Add(const char* name, int i, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->val = static_cast<double>(i);
    cell->kind = VALUE_REAL;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, double d, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->val = d;
    cell->kind = VALUE_REAL;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, long long l, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->v64 = l;
    cell->kind = VALUE_INT64;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, const char* s, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    // The record is made before the release: s may be the cell's own old text.
    RefString* record = RefString::Create(s);
    ReleaseCell(cell);
    cell->pRefString = record;
    cell->kind = VALUE_STRING;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, void* p, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->ptr = p;
    cell->kind = VALUE_PTR;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::Add(const char* name, const RValue& v, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    if (cell == &v) {
        cell->flags = static_cast<uint32_t>(propFlags);
        return;
    }
    ReleaseCell(cell);
    // The copy's write barrier sees this object as the parent.
    PushContextStack(this);
    COPY_RValue(cell, &v);
    PopContextStack(1);
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::AddNull(const char* name, int propFlags)
{
    if (!IsExtensible()) return;
    RValue* cell = FindOrAllocValue(name);
    ReleaseCell(cell);
    cell->v64 = 0;
    cell->kind = VALUE_NULL;
    cell->flags = static_cast<uint32_t>(propFlags);
}

void VXObjectBase::SetProperty(const char* name, bool unbound, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter, int propFlags)
{
    // A built-in variable's name keeps its built-in id even when it also took a user id before the
    // built-in table was built: compiled code reads the name under the built-in id.
    int id = Code_Variable_Find_BuiltIn(name);
    if (id < 0) id = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    if (id < 0) VXAssertFailed("slot != -1", __FILE__, __LINE__);
    RValue* cell = CellForName(id);
    ReleaseCell(cell);
    VXObjectBase* property = CreateProperty(unbound ? nullptr : this, getter, setter);
    cell->pObj = property;
    cell->kind = VALUE_OBJECT;
    cell->flags = static_cast<uint32_t>(propFlags);
    DeterminePotentialRoot(this, property);
}

// ---------------------------------------------------------------------------------------------
// Property objects

namespace {
void SetPointerVar(VXObjectBase* obj, int key, void* p)
{
    RValue* cell = obj->InternalGetVXVar(key);
    cell->ptr = p;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}
}

VXObjectBase* CreateProperty(VXObjectBase* owner, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter)
{
    VXObjectBase* property = VXObjectBase::Alloc(3, static_cast<int>(VALUE_UNSET), OBJECT_KIND_PROPERTY, false);
    property->m_class = "Property";
    property->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    property->m_getOwnProperty = JS_DefaultGetOwnProperty;
    property->m_deleteProperty = JS_DeleteProperty;
    property->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    SetPointerVar(property, 0, owner);
    SetPointerVar(property, 1, reinterpret_cast<void*>(getter));
    SetPointerVar(property, 2, reinterpret_cast<void*>(setter));
    return property;
}

void RValue_AssignProperty(RValue* v, VXObjectBase* owner, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter)
{
    v->pObj = CreateProperty(owner, getter, setter);
    v->flags = 0;
    v->kind = VALUE_OBJECT;
}

void VXSetInstance(RValue* v)
{
    v->pObj = VXObjectBase::Alloc(static_cast<uint32_t>(g_nInstanceVariables < 0 ? 0 : g_nInstanceVariables),
                                  static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    v->kind = VALUE_OBJECT;
}

// ---------------------------------------------------------------------------------------------
// Weak references

void VXObjectBase::AddWeakReference(CWeakRef* w)
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_pWeakRefs[i] == w) VXAssertFailed("false", __FILE__, __LINE__);
    }
    m_pWeakRefs = static_cast<CWeakRef**>(MemoryManager::ReAlloc(
        m_pWeakRefs, sizeof(CWeakRef*) * (static_cast<size_t>(m_numWeakRefs) + 1), __FILE__, __LINE__, true));
    m_pWeakRefs[m_numWeakRefs++] = w;
    DeterminePotentialRoot(this, w);
}

void VXObjectBase::DetachWeakReference(CWeakRef* w)
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_pWeakRefs[i] == w) {
            m_pWeakRefs[i] = m_pWeakRefs[m_numWeakRefs - 1];
            --m_numWeakRefs;
            return;
        }
    }
}

void VXObjectBase::PreFree()
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) m_pWeakRefs[i]->DetachReference(this);
    MemoryManager::Free(m_pWeakRefs);
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
}

// ---------------------------------------------------------------------------------------------
// Dispose

RValue* VXObjectBase::GetDispose()
{
    if (g_gameRunning == nullptr || !g_gameRunning()) return nullptr;
    // Ids are never taken back, so a found id is kept; a name that has no id yet is looked up
    // again next time.
    static int s_disposeId = -1;
    if (s_disposeId < 0) s_disposeId = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    if (s_disposeId < 0) return nullptr;
    RValue* cell = nullptr;
    if (m_yyvars != nullptr && static_cast<uint32_t>(s_disposeId) < m_nvars) {
        cell = &m_yyvars[s_disposeId];
    } else if (m_yyvarsMap != nullptr) {
        bool found = false;
        cell = FindInMap(m_yyvarsMap, s_disposeId, found);
    }
    if (cell != nullptr && (cell->kind & KIND_MASK) == VALUE_OBJECT) return cell;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Marking

bool VXObjectBase::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // 1.
    if (!g_IgnoreGen && m_GCgen > g_MaxGen) return false;
    g_IgnoreGen = false;
    // 2.
    if (!(m_visited < ms_currentCounter)) return false;
    m_visited = ms_currentCounter;
    ++g_objectstouched;
    m_flags &= ~static_cast<uint32_t>(OBJECT_FLAG_DISPOSED);
    // 3. Only real method objects have the fields: an object merely labelled kind 3 has none.
    if (m_kind == OBJECT_KIND_SCRIPTREF) {
        if (auto* method = dynamic_cast<CScriptRef*>(this)) {
            AddGCRefRValue(&method->m_scope, this);
            AddGCRefRValue(&method->m_boundThis, this);
            if (method->m_pStaticObject != nullptr) AddGCRefObj(method->m_pStaticObject, false, this, false);
        }
    }
    // 4.
    SetMarkBit(bitmap, bitCount, m_slot);
    // 5.
    if (m_prototype != nullptr) AddGCRefObj(m_prototype, false, this, false);
    if (m_yyvarsMap != nullptr) {
        for (int i = 0; i < m_yyvarsMap->m_curSize; ++i) {
            const CVariableMap::Element& e = m_yyvarsMap->m_elements[i];
            if (e.hash != 0 && e.v != nullptr) AddGCRefRValue(e.v, this);
        }
    }
    if (m_yyvars != nullptr) {
        for (uint32_t i = 0; i < m_nvars; ++i) AddGCRefRValue(&m_yyvars[i], this);
    }
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) AddGCRefObj(m_pWeakRefs[i], false, this, false);
    return true;
}

bool VXObjectBase::MarkThisOnly4GC(uint32_t* bitmap, int bitCount)
{
    if (!(m_visited < ms_currentCounter)) return false;
    m_visited = ms_currentCounter;
    SetMarkBit(bitmap, bitCount, m_slot);
    return true;
}

bool VXObjectBase::MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount)
{
    if (m_prototype != nullptr) m_prototype->MarkThisOnly4GC(bitmap, bitCount);
    if (m_yyvarsMap != nullptr) {
        for (int i = 0; i < m_yyvarsMap->m_curSize; ++i) {
            const CVariableMap::Element& e = m_yyvarsMap->m_elements[i];
            if (e.hash == 0 || e.v == nullptr) continue;
            if (VXObjectBase* child = ObjectOfCell(e.v)) child->MarkThisOnly4GC(bitmap, bitCount);
        }
    }
    if (m_yyvars != nullptr) {
        for (uint32_t i = 0; i < m_nvars; ++i) {
            if (VXObjectBase* child = ObjectOfCell(&m_yyvars[i])) child->MarkThisOnly4GC(bitmap, bitCount);
        }
    }
    return true;
}

void RVALUE_GC(const RValue* v, uint32_t* /*bitmap*/, int /*bitCount*/)
{
    const uint32_t k = v->kind & KIND_MASK;
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->ptr != nullptr)
        AddGCRefObj(v->pObj, false, nullptr, false);
}

void RVALUE_GC_THISONLY(const RValue* v, uint32_t* bitmap, int bitCount)
{
    if (VXObjectBase* obj = ObjectOfCell(v)) obj->MarkThisOnly4GC(bitmap, bitCount);
}

void RVALUE_GC_ADDROOT(const RValue* v, CGCGeneration* gen)
{
    if (VXObjectBase* obj = ObjectOfCell(v)) gen->AddDynamicRoot(obj, true);
}

// ---------------------------------------------------------------------------------------------
// Freeing

void VXObjectBase::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
}

void VXObjectBase::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
}

void VXObjectBase::Free(VXObjectBase* obj, bool keepMap)
{
    // 1. Method objects are never recycled.
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        if (obj->m_slot != -1) g_slotObjects.freeSlot(obj->m_slot);
        obj->m_slot = -1;
        obj->PreFree();
        delete obj;
        return;
    }
    // 2. A recycled object must not stay a root under its next life.
    if (obj->m_slot != -1) g_slotObjects.freeSlot(obj->m_slot);
    obj->m_slot = -1;
    if (obj->m_rootGens != 0) RemoveFromAllRootMaps(obj);
    obj->m_GCgen = 0;
    // 3. A script error in the dispose function must not leave the object half freed (no slot,
    // on no free list): the free is finished first and the error passed on afterwards.
    std::exception_ptr disposeError;
    if (obj->m_kind == OBJECT_KIND_STRUCT && obj->m_yyvars == nullptr && g_ShouldDispose) {
        RValue dispose;
        JS_GetProperty(obj, &dispose, "dispose");
        if (KIND_RValue(&dispose) == VALUE_OBJECT && JS_IsCallable(dispose)) {
            HeldRValue result;
            try {
                Call_RValue(obj, &result.value, &dispose, 0, nullptr);
            } catch (...) {
                disposeError = std::current_exception();
            }
        }
    }
    // 4.
    obj->m_prototype = nullptr;
    obj->m_class = nullptr;
    obj->m_flags = OBJECT_FLAG_EXTENSIBLE;
    // 5. Kinds other than 0, 2 and 4 may delete themselves here.
    const int kind = obj->m_kind;
    obj->Free(keepMap);
    // 6.
    if (IsRecycledKind(kind)) {
        VXObjectBase* head = ms_pFreeList[kind];
        obj->m_pNextObject = head;
        obj->m_pPrevObject = nullptr;
        if (head != nullptr) head->m_pPrevObject = obj;
        ms_pFreeList[kind] = obj;
    }
    if (disposeError) std::rethrow_exception(disposeError);
}

void VXObjectBase::ThreadFree(VXObjectBase* obj, bool keepMap, GCContext* ctx)
{
    const int kind = obj->m_kind;
    if (!IsRecycledKind(kind)) {
        obj->ThreadFree(keepMap, ctx);
        return;
    }
    obj->ThreadFree(keepMap, ctx);
    if (g_pObjectGCFreeList[kind] == nullptr) g_pObjectGCFreeListTail[kind] = obj;
    obj->m_pNextObject = g_pObjectGCFreeList[kind];
    obj->m_pPrevObject = nullptr;
    g_pObjectGCFreeList[kind] = obj;
}

void VXObjectBase::FreeAll()
{
    for (int kind = 0; kind < OBJECT_KIND_MAX; ++kind) {
        VXObjectBase* obj = ms_pFreeList[kind];
        ms_pFreeList[kind] = nullptr;
        while (obj != nullptr) {
            VXObjectBase* next = obj->m_pNextObject;
            delete obj;
            obj = next;
        }
    }
    // Last: the deleted objects' maps came back to the list.
    while (CVariableMap* map = g_pVariableMapFreeList) {
        g_pVariableMapFreeList = NextMap(map);
        SetNextMap(map, nullptr);
        delete map;
    }
}

void FreeVars(VXObjectBase* obj, bool keepMap, GCContext* ctx)
{
    // 1. The slot array.
    if (obj->m_yyvars != nullptr) {
        for (uint32_t i = 0; i < obj->m_nvars; ++i) ReleaseCell(&obj->m_yyvars[i]);
        MemoryManager::Free(obj->m_yyvars);
        obj->m_yyvars = nullptr;
        obj->m_capacity = 0;
        obj->m_nvars = 0;
    }
    // 2. The variable map.
    if (CVariableMap* map = obj->m_yyvarsMap) {
        for (int i = 0; i < map->m_curSize; ++i) {
            CVariableMap::Element& e = map->m_elements[i];
            if (e.hash == 0) continue;
            RValue* cell = e.v;
            if (cell != nullptr) {
                const uint32_t k = cell->kind & KIND_MASK;
                if (ctx != nullptr && (k == VALUE_STRING || k == VALUE_ARRAY)) {
                    // The thread changes no reference count: the main thread drops the reference
                    // and recycles the cell.
                    ctx->AddRValToDecRef(cell, true);
                } else {
                    ReleaseCell(cell);
                    FreeRValue(cell, ctx);
                }
            }
            if (keepMap) {
                std::memset(static_cast<void*>(&e), 0, sizeof(e));
                --map->m_numUsed;
            }
        }
        if (keepMap && map->m_curSize <= 8) {
            // The emptied small map stays for reuse.
        } else {
            RecycleVariableMap(map, ctx);
            obj->m_yyvarsMap = nullptr;
        }
    }
    // 3.
    obj->m_prototype = nullptr;
    // 4.
    if (obj->m_pWeakRefs != nullptr) VXAssertFailed("_pO->m_pWeakRefs == NULL", __FILE__, __LINE__);
    if (obj->m_numWeakRefs != 0) VXAssertFailed("_pO->m_numWeakRefs == 0", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Typed readers

RValue* GetObjectVar(VXObjectBase* obj, const char* name, bool* found)
{
    RValue* cell = (obj != nullptr && obj->HasValue(name)) ? obj->FindValue(name) : nullptr;
    if (found != nullptr) *found = cell != nullptr;
    return cell;
}

RefDynamicArrayOfRValue* GetObjectArray(VXObjectBase* obj, const char* name, bool* found)
{
    RValue* cell = GetObjectVar(obj, name, nullptr);
    RefDynamicArrayOfRValue* array =
        (cell != nullptr && (cell->kind & KIND_MASK) == VALUE_ARRAY) ? cell->pArray : nullptr;
    if (found != nullptr) *found = cell != nullptr;
    return array;
}

void AddEntryToStruct(void* obj, const char* name, long long value)
{
    if (obj != nullptr) static_cast<VXObjectBase*>(obj)->Add(name, value, 0);
}
