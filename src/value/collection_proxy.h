// The base of collection proxies: a collected object that stands, in the global container, for
// a runtime structure holding collected values (a data structure, a layer). It marks what the
// structure holds and is the owner the write barrier sees while values are stored into it.
#pragma once

#include "value/object_base.h"

// Whether a value of this kind needs a proxy to be kept alive where it is stored (array, object,
// accessor).
inline bool NeedsCollectionProxy(const RValue* v)
{
    const uint32_t k = v->kind & KIND_MASK;
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

class VXCollectionProxy : public VXObjectBase {
public:
    // A GC slot in the new-object generation, kind 7, and a place in the global container.
    VXCollectionProxy();

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

protected:
    // Leaves the global container; the collector frees the proxy when it next sweeps it.
    void LeaveGlobalContainer();
};
