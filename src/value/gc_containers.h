// Object containers: native code keeps script objects it owns alive by putting them in one. The
// runner has one, the global container, held by the global object.
#pragma once

#include "value/object_base.h"

template <typename K, typename V, int N> class CHashMap;

class GCObjectContainer : public VXObjectBase {
public:
    // As many slots as an instance, unset initial kind, an empty member set; kind 7; then a GC
    // slot in the new-object generation.
    GCObjectContainer();
    ~GCObjectContainer() override;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // The base marking; when that marked the container just now, every member is queued.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    // Containers are never recycled: both release the variables and delete the object.
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Members are not owned; adding a present member keeps one entry.
    void AddObject(VXObjectBase* obj);
    // Removing does not free obj; the set shrinks once it is less than a quarter full.
    void RemoveObject(VXObjectBase* obj);
    bool HasObject(VXObjectBase* obj) const;
    int Count() const;

    CHashMap<VXObjectBase*, VXObjectBase*, 3>* m_pObjects;
};

// The global container, stored in the global object's "ObjectContainer"; null before the data
// file loads and after the objects are freed at quit.
extern GCObjectContainer* g_pGCObjectContainer;

// Keeps obj alive for as long as it stays registered; nothing without the global container.
void AddGlobalObject(VXObjectBase* obj);
// Lets the collector free obj once nothing else reaches it.
void RemoveGlobalObject(VXObjectBase* obj);
// What RemoveGlobalObject does first for every object: the physics floor drops an instance's body.
void GC_SetBodyRemover(void (*remover)(VXObjectBase* obj));
