/*
 * Keeps script objects alive for native code. A container is itself a collected object whose
 * member set is a hash map keyed by each object's pointer. When the collector marks the container,
 * every member is queued for marking. The free functions go through the single global container,
 * and removal first hands the object to the installed body remover.
 */
#include "value/gc_containers.h"

#include "value/gc.h"
#include "platform/hash_map.h"
#include "value/object_hash_keys.h"
#include "value/variable_names.h"

GCObjectContainer* g_pGCObjectContainer = nullptr;

GCObjectContainer::GCObjectContainer()
    : VXObjectBase(g_nInstanceVariables, VALUE_UNSET), m_pObjects(new CHashMap<VXObjectBase*, VXObjectBase*, 3>())
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer()
{
    delete m_pObjects;
}

// Members are queued only on the call that newly marks the container, so each member set is walked
// at most once per collection.
bool GCObjectContainer::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked) {
        for (int i = 0; i < m_pObjects->m_curSize; ++i) {
            const auto& e = m_pObjects->m_elements[i];
            // Buckets with hash 0 are empty and are skipped.
            if (e.hash != 0 && e.v != nullptr) AddGCRefObj(e.v, false);
        }
    }
    return marked;
}

void GCObjectContainer::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void GCObjectContainer::AddObject(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    m_pObjects->Insert(obj, obj);
    DeterminePotentialRoot(this, obj);
}

void GCObjectContainer::RemoveObject(VXObjectBase* obj)
{
    if (obj != nullptr) m_pObjects->DeleteCheckKey(obj);
    // Example: 15 used of 64 buckets gives 60 < 64, so the set shrinks.
    if (4 * m_pObjects->m_numUsed < m_pObjects->m_curSize) m_pObjects->Shrink();
}

bool GCObjectContainer::HasObject(VXObjectBase* obj) const
{
    return m_pObjects->FindPositionCheckKey(obj) >= 0;
}

int GCObjectContainer::Count() const
{
    return m_pObjects->m_numUsed;
}

void AddGlobalObject(VXObjectBase* obj)
{
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->AddObject(obj);
}

namespace {
// This stays null until GC_SetBodyRemover installs a remover.
void (*g_pfnRemoveBody)(VXObjectBase*) = nullptr;
}

void GC_SetBodyRemover(void (*remover)(VXObjectBase* obj))
{
    g_pfnRemoveBody = remover;
}

void RemoveGlobalObject(VXObjectBase* obj)
{
    // An instance's physics body goes with it, even after the container is gone.
    if (g_pfnRemoveBody != nullptr) g_pfnRemoveBody(obj);
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->RemoveObject(obj);
}
