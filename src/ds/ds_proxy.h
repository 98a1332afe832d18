// The collection proxy of a data structure: a collected object, registered as a root while
// attached, that marks every value its structure holds and is the owner the write barrier sees
// while values are stored into the structure.
#pragma once

#include "value/object_base.h"

class DS_GCProxy : public VXObjectBase {
public:
    // A GC slot in the new-object generation, kind 7, and a place in the global container.
    DS_GCProxy(int type, void* structure);

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // Marks the proxy; when it was not yet marked, queues every value of its structure.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Type -1 and out of the global container; the collector frees it when it next sweeps it.
    void Detach();

    int m_type;
    void* m_pStructure;
};
