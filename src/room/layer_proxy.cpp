/*
 * Keeps a layer's collected values alive through its proxy and routes stores into a layer's value
 * cells, so that a collected value is copied with the proxy standing as its owner.
 */
#include "room/layer_proxy.h"

#include "room/layer.h"
#include "value/gc.h"
#include "value/gc_containers.h"

bool CLayerGCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // A false result from the base means the proxy is already marked, so its layer's values are
    // not queued again.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // A detached proxy never reads its layer: the pool may have reused it.
    if (m_pLayer != nullptr) {
        AddGCRefRValue(&m_pLayer->m_beginScript, this);
        AddGCRefRValue(&m_pLayer->m_endScript, this);
        AddGCRefRValue(&m_pLayer->m_effect, this);
    }
    return true;
}

void CLayerGCProxy::Detach()
{
    m_pLayer = nullptr;
    LeaveGlobalContainer();
}

void Layer_StoreValue(CLayer* layer, RValue* cell, const RValue* value)
{
    const bool collected = NeedsCollectionProxy(value) && value->ptr != nullptr;
    // The proxy is made on the first collected value; once it exists, plain values also go through
    // it.
    if (collected && layer->m_pProxy == nullptr) layer->m_pProxy = new CLayerGCProxy(layer);
    if (layer->m_pProxy == nullptr) {
        COPY_RValue(cell, value);
        return;
    }
    // The scope puts the proxy as the current owner for the duration of the copy.
    ContextStackScope owner(layer->m_pProxy);
    COPY_RValue(cell, value);
}
