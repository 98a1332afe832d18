// First-in-first-out queues of script values: a moving head index over a growable array that is
// compacted once the dead cells before the head grow large.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_native.h"
#include "value/rvalue.h"

class CGCGeneration;
class DS_GCProxy;

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Hands the oldest value over to out (the queue keeps no reference); false when empty.
    bool Dequeue(RValue* out);
    RValue* Head() const { return Empty() ? nullptr : &m_pItems[m_head]; }
    RValue* Tail() const { return Empty() ? nullptr : &m_pItems[m_end - 1]; }
    bool Empty() const { return m_head == m_end; }
    int Size() const { return m_end - m_head; }
    int GetSize() const { return Size(); }
    int HeadIndex() const { return m_head; }
    int EndIndex() const { return m_end; }
    int Capacity() const { return m_capacity; }
    // Any cell of the array, dead ones before the head included (debugger, text form); null outside.
    RValue* CellAt(int i) const { return (i >= 0 && i < m_capacity) ? &m_pItems[i] : nullptr; }
    void Clear();
    void Assign(const CDS_Queue* source);
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);

    // Collector hooks: every live value is marked (children only) or added as a root.
    // Queues every live value for marking with the proxy as owner (the proxy's own marking).
    void Mark4GC(uint32_t* bitmap, int bitCount) const;
    void MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount) const;
    void Add4GC(CGCGeneration* gen) const;
    // Made by the first store of an array, struct or accessor; detached by Clear and the destructor.
    DS_GCProxy* m_pProxy = nullptr;
private:
    void FreeCells();
    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_pItems = nullptr;
};

DS_NATIVE(F_DsQueueCreate);
DS_NATIVE(F_DsQueueDestroy);
DS_NATIVE(F_DsQueueClear);
DS_NATIVE(F_DsQueueCopy);
DS_NATIVE(F_DsQueueSize);
DS_NATIVE(F_DsQueueEmpty);
DS_NATIVE(F_DsQueueEnqueue);
DS_NATIVE(F_DsQueueDequeue);
DS_NATIVE(F_DsQueueHead);
DS_NATIVE(F_DsQueueTail);
DS_NATIVE(F_DsQueueWrite);
DS_NATIVE(F_DsQueueRead);
