/*
 * Builds a proxy that the collector registers and the global container holds; both free paths
 * release its variables, then delete it.
 */
#include "value/collection_proxy.h"

#include "value/gc.h"
#include "value/gc_containers.h"

VXCollectionProxy::VXCollectionProxy() : VXObjectBase(0, VALUE_UNSET)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_CONTAINER;
    AddGlobalObject(this);
}

void VXCollectionProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void VXCollectionProxy::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void VXCollectionProxy::LeaveGlobalContainer()
{
    RemoveGlobalObject(this);
}
