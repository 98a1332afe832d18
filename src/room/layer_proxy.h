// The collection proxy of a layer: a collected object, in the global container while its layer
// holds it, that marks the collected values the layer keeps (a method as its begin or end script,
// its effect) and stands as their owner for the write barrier while they are stored.
#pragma once

#include "value/object_base.h"

class CLayer;

class CLayerGCProxy : public VXObjectBase {
public:
    // A GC slot in the new-object generation, kind 7, and a place in the global container.
    explicit CLayerGCProxy(CLayer* layer);

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // Marks the proxy; when it was not yet marked, queues every value its layer holds.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Forgets the layer and leaves the global container; the collector frees it when it next
    // sweeps it.
    void Detach();

    CLayer* m_pLayer;
};

// Stores a copy of value into one of the layer's value cells. A collected value gives the layer
// its proxy, which owns the value for the write barrier and keeps it alive.
void Layer_StoreValue(CLayer* layer, RValue* cell, const RValue* value);
