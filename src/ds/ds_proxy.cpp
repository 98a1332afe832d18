/*
 * Implements the collection proxy that stands in for a data structure during garbage collection.
 * Marking the proxy forwards the mark to its structure through a cast chosen by m_type, Detach
 * cuts that link, and DS_ProxyContext keeps the proxy pushed on the context stack for the lifetime
 * of a scope.
 */
#include "ds/ds_proxy.h"

#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_pools.h"
#include "value/gc.h"
#include "value/gc_containers.h"

DS_GCProxy::DS_GCProxy(int type, void* structure) : m_type(type), m_pStructure(structure) {}

bool DS_GCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // The structure is walked only when the base call reports a fresh mark, so structures that
    // reach each other are not walked again in the same cycle.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // A detached proxy never reads its structure: it may already be gone.
    switch (m_type) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_pStructure)->Mark4GC(bitmap, bitCount); break;
    default: break;
    }
    return true;
}

void DS_GCProxy::Detach()
{
    // Type -1 falls into the default branch of Mark4GC, so the cleared pointer is never cast.
    m_type = -1;
    m_pStructure = nullptr;
    LeaveGlobalContainer();
}

// A second call keeps the existing proxy and ignores the new type and structure.
void DS_MakeProxy(DS_GCProxy*& proxy, int type, void* structure)
{
    if (proxy == nullptr) proxy = new DS_GCProxy(type, structure);
}

void DS_DetachProxy(DS_GCProxy*& proxy)
{
    if (proxy != nullptr) {
        proxy->Detach();
        proxy = nullptr;
    }
}

// m_pushed records whether a push happened, so the destructor pops only then.
DS_ProxyContext::DS_ProxyContext(DS_GCProxy* proxy) : m_pushed(proxy != nullptr)
{
    if (m_pushed) PushContextStack(proxy);
}

DS_ProxyContext::~DS_ProxyContext()
{
    if (m_pushed) PopContextStack(1);
}
