// First-in-first-out queues of script values: a moving head index over a growable array that is
// compacted once the dead cells before the head grow large.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_cells.h"
#include "ds/ds_native.h"
#include "value/rvalue.h"

class CDS_Queue : public DS_CellHolder<CDS_Queue, DS_KIND_QUEUE> {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Hands the oldest value over to out (the queue keeps no reference); false when empty.
    bool Dequeue(RValue* out);
    RValue* Head() const { return Empty() ? nullptr : &m_items[m_head]; }
    RValue* Tail() const { return Empty() ? nullptr : &m_items[m_end - 1]; }
    bool Empty() const { return m_head == m_end; }
    int Size() const { return m_end - m_head; }
    int GetSize() const { return Size(); }
    int HeadIndex() const { return m_head; }
    int EndIndex() const { return m_end; }
    int Capacity() const { return m_items.Capacity(); }
    // Any cell of the array, dead ones before the head included (debugger, text form); null outside.
    RValue* CellAt(int i) const { return (i >= 0 && i < Capacity()) ? &m_items[i] : nullptr; }
    void Clear();
    void Assign(const CDS_Queue* source);
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);
    // Calls f(cells, count) on the live cells (the collector hooks' walk).
    template <typename F> void ForLiveCells(F&& f) const
    {
        if (m_end > m_head) f(m_items.Data() + m_head, m_end - m_head);
    }
private:
    void FreeCells();
    int32_t m_end = 0;
    int32_t m_head = 0;
    DS_Cells m_items;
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
