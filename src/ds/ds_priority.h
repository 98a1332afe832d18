// Priority queues: pairs of a value and a priority in two parallel unsorted arrays.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_cells.h"
#include "ds/ds_native.h"
#include "value/rvalue.h"

// Value and priority pairs in two cell arrays of equal capacity; the live pairs occupy indices 0
// to m_count-1 in no particular order.
class CDS_Priority : public DS_CellHolder<CDS_Priority, DS_KIND_PRIORITY> {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void Change(const RValue* value, const RValue* priority);
    // Null when no value compares equal.
    RValue* Find(const RValue* value) const;
    void Delete(const RValue* value);
    // result is overwritten (not released): real 0 when empty, else the removed value.
    void DeleteMin(RValue* result);
    void DeleteMax(RValue* result);
    RValue* FindMin() const;
    RValue* FindMax() const;
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    // Reports the capacity of m_values only; Add, Assign and ReadFromString resize both arrays
    // together.
    int Capacity() const { return m_values.Capacity(); }
    // Positions are not stable: removing a pair moves the last one into its index.
    RValue* ValueAt(int i) const { return (i >= 0 && i < m_count) ? &m_values[i] : nullptr; }
    RValue* PriorityAt(int i) const { return (i >= 0 && i < m_count) ? &m_priorities[i] : nullptr; }
    void Clear();
    void Assign(const CDS_Priority* source);
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);
    // Calls f(cells, count) on the live cells (the collector hooks' walk): values, then priorities.
    template <typename F> void ForLiveCells(F&& f) const
    {
        f(m_values.Data(), m_count);
        f(m_priorities.Data(), m_count);
    }
private:
    int IndexOf(const RValue* value) const;
    int Extreme(int sign) const;
    void RemoveAt(int i);
    // Number of live pairs; the cells past it are unused in both arrays.
    int32_t m_count = 0;
    DS_Cells m_values;
    DS_Cells m_priorities;
};

DS_NATIVE(F_DsPriorityCreate);
DS_NATIVE(F_DsPriorityDestroy);
DS_NATIVE(F_DsPriorityClear);
DS_NATIVE(F_DsPriorityCopy);
DS_NATIVE(F_DsPrioritySize);
DS_NATIVE(F_DsPriorityEmpty);
DS_NATIVE(F_DsPriorityAdd);
DS_NATIVE(F_DsPriorityChangePriority);
DS_NATIVE(F_DsPriorityFindPriority);
DS_NATIVE(F_DsPriorityDeleteValue);
DS_NATIVE(F_DsPriorityFindMin);
DS_NATIVE(F_DsPriorityFindMax);
DS_NATIVE(F_DsPriorityDeleteMin);
DS_NATIVE(F_DsPriorityDeleteMax);
DS_NATIVE(F_DsPriorityWrite);
DS_NATIVE(F_DsPriorityRead);
