#include "value/gc.h"

#include <cstdlib>
#include "platform/memory_manager.h"
#include "value/gc_generation.h"
#include "value/gc_remembered.h"
#include "value/grow_array.h"
#include "value/object_base.h"
#include "value/slot_table.h"

int g_NewObjGCgen = 0;

int g_GCstate = 0;
int g_GCcollectinggen = 0;
int g_GCrangestart = 0;
int g_GCrangeend = 0;
int g_MaxGen = 5;
bool g_IgnoreGen = false;
int g_objectstouched = 0;
int g_GCmarkExtraWork = 0;
int g_GCcompactNext = 0;
int g_GCcompactLast = -1;

GCRefEntry* g_pGCRefs = nullptr;
int g_numGCRefs = 0;
int g_maxGCRefs = 0;
int g_consideringGCRef = 0;

GCContext g_GCContext = {};
VXObjectBase* g_pObjectGCFreeList[kNumObjectKinds] = {};
VXObjectBase* g_pObjectGCFreeListTail[kNumObjectKinds] = {};

namespace {
VXObjectBase** g_ContextStack = nullptr;
int g_ContextStackTop = 0;
int g_ContextStackMax = 0;
}  // namespace

void PushContextStack(VXObjectBase* obj)
{
    if (g_ContextStackTop >= g_ContextStackMax) GrowDoubling(g_ContextStack, g_ContextStackMax);
    g_ContextStack[g_ContextStackTop++] = obj;
}

int PopContextStack(int n)
{
    g_ContextStackTop -= n;
    if (g_ContextStackTop < 0) g_ContextStackTop = 0;
    return g_ContextStackTop;
}

VXObjectBase* GetContextStackTop()
{
    return g_ContextStackTop > 0 ? g_ContextStack[g_ContextStackTop - 1] : nullptr;
}

namespace {
inline int EffectiveGen(const VXObjectBase* obj)
{
    const int gen = obj->m_GCgen;
    if (g_GCstate != 3) return gen;
    const int slot = obj->m_slot;
    return slot >= g_GCcompactNext && slot <= g_GCcompactLast && gen < g_GCcollectinggen - 1 ? gen + 1 : gen;
}
}  // namespace

int GCEffectiveGen(const VXObjectBase* obj)
{
    return EffectiveGen(obj);
}

int GetNewObjGCGen()
{
    return g_NewObjGCgen;
}

void GCRegisterNewObject(VXObjectBase* obj)
{
    obj->m_slot = g_slotObjects.allocSlot(obj);
    obj->m_GCgen = GetNewObjGCGen();
    obj->m_GCcreationframe = VXObjectBase::ms_currentCounter;
    g_GCGens[obj->m_GCgen].UpdateRange(obj->m_slot);
}

void RemoveGCRoot(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    const int gen = EffectiveGen(obj);
    for (int g = 0; g <= gen && g < kNumGCGenerations; ++g) g_GCGens[g].RemoveRoot(obj);
}

void DeterminePotentialRoot(VXObjectBase* parent, VXObjectBase* child)
{
    DeterminePotentialRootAt(parent, child, nullptr);
}

void DeterminePotentialRootAt(VXObjectBase* parent, VXObjectBase* child, const RValue* cell)
{
    if (parent == nullptr || child == nullptr) return;

    // Incremental-marking rule: a white child stored into a marked parent, or into one that
    // the collection does not trace, is queued so that the collection in progress keeps it.
    bool white = false;
    bool queued = false;
    if (g_GCstate == 1) {
        const uint32_t counter = VXObjectBase::ms_currentCounter;
        white = child->m_slot >= g_GCrangestart && child->m_slot < g_GCrangeend && child->m_visited < counter &&
                child->m_GCgen <= g_GCcollectinggen;
        if (white) {
            const bool parentMarked = parent->m_visited == counter;
            const bool parentOutside = parent->m_slot < g_GCrangestart || parent->m_slot >= g_GCrangeend;
            if (parentMarked || parentOutside) {
                AddGCRefObj(child, false, parent, false);
                queued = true;
            }
        }
    }

    // Only a store from an older object into a younger one records anything.
    const int parentGen = EffectiveGen(parent);
    const int childGen = EffectiveGen(child);
    if (parentGen <= childGen) return;

    if (g_GCstate == 1 && !queued && white) AddGCRefObj(child, false, parent, false);

    // A store into a value cell remembers the container, not the child, so that a child written
    // over is not kept: an array remembers the store itself, any other container is traced whole.
    if (cell != nullptr) {
        if (GCRemembered_Add(parent, child, cell, childGen)) return;
        for (int g = childGen; g < parentGen; ++g) g_GCGens[g].AddRoot(parent);
        return;
    }

    // Stores the collector is told of without their cell: the child is a root of its own
    // generation, the parent of every generation strictly between the two.
    g_GCGens[childGen].AddRoot(child);
    for (int g = childGen + 1; g < parentGen; ++g) g_GCGens[g].AddRoot(parent);
}

void AddGCRefObj(VXObjectBase* obj, bool force, VXObjectBase* /*parent*/, bool /*unused*/)
{
    if (obj->m_flags & OBJECT_FLAG_QUEUED) return;
    if (obj->m_visited == VXObjectBase::ms_currentCounter) return;
    if (!force && obj->m_GCgen > g_MaxGen) return;
    obj->m_flags |= OBJECT_FLAG_QUEUED;
    if (g_numGCRefs >= g_maxGCRefs) GrowDoubling(g_pGCRefs, g_maxGCRefs);
    GCRefEntry& e = g_pGCRefs[g_numGCRefs++];
    e.obj = obj;
    e.isValuePtr = 0;
    e.force = force ? 1 : 0;
}

void ReserveGCRefs(int count)
{
    while (g_maxGCRefs - g_numGCRefs < count) GrowDoubling(g_pGCRefs, g_maxGCRefs);
}

void AddGCRefRValue(const RValue* value, VXObjectBase* parent)
{
    switch (value->kind & KIND_MASK) {
    case VALUE_ARRAY:
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        if (value->ptr != nullptr) AddGCRefObj(static_cast<VXObjectBase*>(value->pObj), false, parent, false);
        break;
    default:
        break;
    }
}

void GCContext::AddRValToDecRef(RValue* value, bool freeCell)
{
    if (m_numDecRefs >= m_maxDecRefs) {
        int capacity = m_maxDecRefs;
        GrowDoubling(m_pDecRefs, capacity);
        int flagsCapacity = m_maxDecRefs;
        GrowDoubling(m_pDecRefFreeCell, flagsCapacity);
        m_maxDecRefs = capacity;
    }
    m_pDecRefs[m_numDecRefs] = value;
    m_pDecRefFreeCell[m_numDecRefs] = freeCell ? 1 : 0;
    ++m_numDecRefs;
}

void GCContext::AddArrayToFree(RefDynamicArrayOfRValue* array)
{
    if (m_numArraysToFree >= m_maxArraysToFree) GrowDoubling(m_pArraysToFree, m_maxArraysToFree);
    m_pArraysToFree[m_numArraysToFree++] = array;
}
