// The collection proxy of a layer: a collected object, in the global container while its layer
// holds it, that marks the collected values the layer keeps (a method as its begin or end script,
// its effect) and stands as their owner for the write barrier while they are stored.
#pragma once

#include "value/collection_proxy.h"

class CLayer;

class CLayerGCProxy : public VXCollectionProxy {
public:
    explicit CLayerGCProxy(CLayer* layer) : m_pLayer(layer) {}

    // Marks the proxy; when it was not yet marked, queues every value its layer holds.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;

    // Forgets the layer and leaves the global container; the collector frees it when it next
    // sweeps it.
    void Detach();

    CLayer* m_pLayer;
};

// Stores a copy of value into one of the layer's value cells. A collected value gives the layer
// its proxy, which owns the value for the write barrier and keeps it alive.
void Layer_StoreValue(CLayer* layer, RValue* cell, const RValue* value);
