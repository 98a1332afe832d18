// Value cells of stacks, queues, lists, priority queues and grids: the blocks that hold their
// script values, and the base that keeps the collection proxy through which the collector
// reaches the live ones.
#pragma once

#include <cstdint>
#include "ds/ds_pools.h"
#include "ds/ds_proxy.h"
#include "value/rvalue.h"

class CGCGeneration;

// Grows a value array to capacity cells; new cells read as the real 0. Refuses absurd sizes.
RValue* DS_GrowCells(RValue* cells, int32_t oldCapacity, int64_t capacity);

// A block of value cells sized by its structure. The cells the structure does not count as live
// hold nothing that needs releasing, so the block goes without looking at them.
class DS_Cells {
public:
    DS_Cells() = default;
    ~DS_Cells() { Free(); }
    DS_Cells(const DS_Cells&) = delete;
    DS_Cells& operator=(const DS_Cells&) = delete;

    RValue& operator[](int64_t i) const { return m_pItems[i]; }
    RValue* Data() const { return m_pItems; }
    int32_t Capacity() const { return m_capacity; }
    // capacity cells, as DS_GrowCells makes them.
    void Resize(int64_t capacity);
    // Frees the block; the structure has released the live values.
    void Free();

private:
    RValue* m_pItems = nullptr;
    int32_t m_capacity = 0;
};

// Collector hooks over a run of value cells.
void DS_QueueCells(const RValue* cells, int64_t count, DS_GCProxy* proxy);
void DS_MarkCellsThisOnly(const RValue* cells, int64_t count, uint32_t* bitmap, int bitCount);
void DS_AddCellsAsRoots(const RValue* cells, int64_t count, CGCGeneration* gen);

// Base of the structures of kind Kind that hold values in cells. Derived names its live cells by
// ForLiveCells(f), calling f(cells, count) for each run of them; the collector reaches them through
// the proxy, which the stores below make once a value needs it.
template <typename Derived, DsKind Kind> class DS_CellHolder {
public:
    // Collector hooks: every live value is marked (children only) or added as a root.
    // Queues every live value for marking with the proxy as owner (the proxy's own marking).
    void Mark4GC(uint32_t* /*bitmap*/, int /*bitCount*/) const
    {
        Self().ForLiveCells([this](const RValue* cells, int64_t n) { DS_QueueCells(cells, n, m_pProxy); });
    }
    void MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount) const
    {
        Self().ForLiveCells([=](const RValue* cells, int64_t n) { DS_MarkCellsThisOnly(cells, n, bitmap, bitCount); });
    }
    void Add4GC(CGCGeneration* gen) const
    {
        Self().ForLiveCells([=](const RValue* cells, int64_t n) { DS_AddCellsAsRoots(cells, n, gen); });
    }
    // Made by the first store of an array, struct or accessor; detached by Clear and the destructor.
    DS_GCProxy* m_pProxy = nullptr;

protected:
    DS_CellHolder() = default;
    ~DS_CellHolder() = default;

    void MakeProxy() { DS_MakeProxy(m_pProxy, Kind, &Self()); }
    void DetachProxy() { DS_DetachProxy(m_pProxy); }
    // Copies value into cell, whose old content goes, with the proxy as the write barrier's owner.
    void Store(RValue* cell, const RValue* value)
    {
        if (NeedsCollectionProxy(value)) MakeProxy();
        DS_ProxyContext owner(m_pProxy);
        COPY_RValue(cell, value);
    }
    // Copies count cells of source (from) into cells; a proxy on the source says that they may
    // hold values that need one here too.
    void CopyFrom(const Derived& source, RValue* cells, const RValue* from, int64_t count)
    {
        if (source.m_pProxy != nullptr) MakeProxy();
        DS_ProxyContext owner(m_pProxy);
        for (int64_t i = 0; i < count; ++i) COPY_RValue(&cells[i], &from[i]);
    }
    // Moves values a reader produced into cells that hold nothing.
    void MoveRead(RValue* cells, const RValue* read, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i) {
            if (NeedsCollectionProxy(&read[i])) MakeProxy();
            cells[i] = read[i];
        }
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    Derived& Self() { return static_cast<Derived&>(*this); }
};
