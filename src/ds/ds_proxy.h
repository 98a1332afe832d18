// The collection proxy of a data structure: a collected object, registered as a root while
// attached, that marks every value its structure holds and is the owner the write barrier sees
// while values are stored into the structure.
#pragma once

#include "value/collection_proxy.h"

class DS_GCProxy : public VXCollectionProxy {
public:
    DS_GCProxy(int type, void* structure);

    // Marks the proxy; when it was not yet marked, queues every value of its structure.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;

    // Type -1 and out of the global container; the collector frees it when it next sweeps it.
    void Detach();

    int m_type;
    void* m_pStructure;
};

// Shared by the structures that hold a proxy pointer.
// Makes the structure's proxy unless it already has one.
void DS_MakeProxy(DS_GCProxy*& proxy, int type, void* structure);
// Detaches the proxy (if any) and drops the structure's pointer to it.
void DS_DetachProxy(DS_GCProxy*& proxy);

// Keeps the proxy on top of the context stack while a store runs, so the value copy's write
// barrier sees it as the owner; no proxy pushes nothing.
class DS_ProxyContext {
public:
    explicit DS_ProxyContext(DS_GCProxy* proxy);
    ~DS_ProxyContext();
    DS_ProxyContext(const DS_ProxyContext&) = delete;
    DS_ProxyContext& operator=(const DS_ProxyContext&) = delete;
private:
    bool m_pushed;
};
