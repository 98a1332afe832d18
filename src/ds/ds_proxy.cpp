#include "ds/ds_proxy.h"

#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "value/gc.h"
#include "value/gc_containers.h"

DS_GCProxy::DS_GCProxy(int type, void* structure)
    : VXObjectBase(0, VALUE_UNSET), m_type(type), m_pStructure(structure)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_CONTAINER;
    AddGlobalObject(this);
}

bool DS_GCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // A detached proxy never reads its structure: it may already be gone.
    if (m_type == DS_KIND_MAP) static_cast<CDS_Map*>(m_pStructure)->Mark4GC(bitmap, bitCount);
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void DS_GCProxy::Detach()
{
    m_type = -1;
    m_pStructure = nullptr;
    RemoveGlobalObject(this);
}
