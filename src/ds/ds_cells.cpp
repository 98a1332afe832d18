/*
 * Allocates, grows and frees the raw value blocks behind the cell-based structures, and walks runs
 * of cells for the collector. DS_GrowCells reallocs and zero-fills any new tail, and
 * DS_Cells::Resize relies on it; the three walkers apply one collector macro to each cell of a
 * run.
 */
#include "ds/ds_cells.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include "value/gc.h"
#include "value/object_base.h"

namespace {
// Upper limit on cells per block, 2^28; it also keeps every accepted capacity inside the int32_t
// that DS_Cells stores.
constexpr int64_t kMaxCells = int64_t(1) << 28;
}  // namespace

RValue* DS_GrowCells(RValue* cells, int32_t oldCapacity, int64_t capacity)
{
    // Negative or oversized requests throw before realloc, so the size_t multiplication below
    // cannot wrap.
    if (capacity > kMaxCells || capacity < 0) throw std::bad_alloc();
    // A zero request still gets one cell, so realloc never sees a zero size; DS_Cells then records
    // a capacity of 0.
    if (capacity == 0) capacity = 1;
    auto* grown = static_cast<RValue*>(std::realloc(cells, static_cast<size_t>(capacity) * sizeof(RValue)));
    if (grown == nullptr) throw std::bad_alloc();
    // When the block shrinks, nothing is zeroed and the dropped cells vanish as bytes, so their
    // values must already be released.
    if (capacity > oldCapacity)
        std::memset(grown + oldCapacity, 0, static_cast<size_t>(capacity - oldCapacity) * sizeof(RValue));
    return grown;
}

void DS_Cells::Resize(int64_t capacity)
{
    m_pItems = DS_GrowCells(m_pItems, m_capacity, capacity);
    m_capacity = static_cast<int32_t>(capacity);
}

void DS_Cells::Free()
{
    std::free(m_pItems);
    m_pItems = nullptr;
    m_capacity = 0;
}

void DS_QueueCells(const RValue* cells, int64_t count, DS_GCProxy* proxy)
{
    for (int64_t i = 0; i < count; ++i) AddGCRefRValue(&cells[i], proxy);
}

void DS_MarkCellsThisOnly(const RValue* cells, int64_t count, uint32_t* bitmap, int bitCount)
{
    for (int64_t i = 0; i < count; ++i) RVALUE_GC_THISONLY(&cells[i], bitmap, bitCount);
}

void DS_AddCellsAsRoots(const RValue* cells, int64_t count, CGCGeneration* gen)
{
    for (int64_t i = 0; i < count; ++i) RVALUE_GC_ADDROOT(&cells[i], gen);
}
