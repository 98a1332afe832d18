#include "room/layer_proxy.h"

#include "room/layer.h"
#include "value/gc.h"
#include "value/gc_containers.h"

CLayerGCProxy::CLayerGCProxy(CLayer* layer) : VXObjectBase(0, VALUE_UNSET), m_pLayer(layer)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_CONTAINER;
    AddGlobalObject(this);
}

bool CLayerGCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // A detached proxy never reads its layer: the pool may have reused it.
    if (m_pLayer != nullptr) {
        AddGCRefRValue(&m_pLayer->m_beginScript, this);
        AddGCRefRValue(&m_pLayer->m_endScript, this);
        AddGCRefRValue(&m_pLayer->m_effect, this);
    }
    return true;
}

void CLayerGCProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CLayerGCProxy::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CLayerGCProxy::Detach()
{
    m_pLayer = nullptr;
    RemoveGlobalObject(this);
}

void Layer_StoreValue(CLayer* layer, RValue* cell, const RValue* value)
{
    const uint32_t kind = value->kind & KIND_MASK;
    const bool collected = (kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->ptr != nullptr;
    if (collected && layer->m_pProxy == nullptr) layer->m_pProxy = new CLayerGCProxy(layer);
    if (layer->m_pProxy == nullptr) {
        COPY_RValue(cell, value);
        return;
    }
    PushContextStack(layer->m_pProxy);
    COPY_RValue(cell, value);
    PopContextStack(1);
}
