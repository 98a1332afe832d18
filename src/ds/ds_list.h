// Lists: growable arrays of script values addressed by position from 0.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_cells.h"
#include "ds/ds_native.h"
#include "value/rvalue.h"

// Nesting flags of an entry's kind word: the entry holds the handle of a map or of a list.
constexpr uint32_t DS_FLAG_NESTED_MAP = 0x80000000u;
constexpr uint32_t DS_FLAG_NESTED_LIST = 0x40000000u;

class CDS_List : public DS_CellHolder<CDS_List, DS_KIND_LIST> {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    void Insert(int pos, const RValue* value);
    // False for a negative position (nothing stored); old receives the cell's previous content.
    bool Set(int pos, const RValue* value, RValue* old = nullptr);
    void Replace(int pos, const RValue* value);
    void Delete(int pos);
    int Find(const RValue* value) const;
    RValue* GetValue(int pos) const { return (pos >= 0 && pos < m_count) ? &m_items[pos] : nullptr; }
    int Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int Capacity() const { return m_items.Capacity(); }
    void Sort(bool ascending);
    // 8 x count swaps of two positions drawn from the runner's generator (repeatable by seed).
    void Shuffle();
    void Assign(const CDS_List* source);
    // Destroys the maps and lists that flagged entries name, then releases every entry.
    void Clear();
    // True while Clear runs: a nesting cycle that leads back here must not destroy this list.
    bool Clearing() const { return m_clearing; }

    void WriteToString(std::string& out) const;
    // False (list unchanged) when the header is not a list's or the body is impossible.
    bool ReadFromString(const char* text, bool legacy);
    // Calls f(cells, count) on the live cells (the collector hooks' walk).
    template <typename F> void ForLiveCells(F&& f) const { f(m_items.Data(), m_count); }
private:
    void Reserve(int64_t capacity);
    int32_t m_count = 0;
    DS_Cells m_items;
    uint32_t m_clearStamp = 0;
    bool m_clearing = false;
};

// Process-wide direction of the running sort, +1 or -1.
extern int g_DsListSortDirection;

// The list of a valid handle; otherwise raises the handle error and gives null.
CDS_List* F_DsListGetCDS(int handle);
// The count of a valid handle; otherwise raises the handle error and gives 0.
int F_DsListSize_Internal(int handle);

DS_NATIVE(F_DsListCreate);
DS_NATIVE(F_DsListDestroy);
DS_NATIVE(F_DsListClear);
DS_NATIVE(F_DsListCopy);
DS_NATIVE(F_DsListSize);
DS_NATIVE(F_DsListEmpty);
DS_NATIVE(F_DsListAdd);
DS_NATIVE(F_DsListInsert);
DS_NATIVE(F_DsListReplace);
DS_NATIVE(F_DsListDelete);
DS_NATIVE(F_DsListFindIndex);
DS_NATIVE(F_DsListFindValue);
DS_NATIVE(F_DsListIsMap);
DS_NATIVE(F_DsListIsList);
DS_NATIVE(F_DsListMarkAsMap);
DS_NATIVE(F_DsListMarkAsList);
DS_NATIVE(F_DsListSort);
DS_NATIVE(F_DsListShuffle);
DS_NATIVE(F_DsListWrite);
DS_NATIVE(F_DsListRead);
DS_NATIVE(F_DsListSet);
DS_NATIVE(F_DsListSetPre);
DS_NATIVE(F_DsListSetPost);
