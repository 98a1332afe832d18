#include "value/gc_remembered.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/object_base.h"

namespace {

struct Store {
    VXObjectBase* parent;
    VXObjectBase* child;
    int32_t index;  // where the child went; the array may have moved it since
};

std::vector<Store> s_stores[kNumGCGenerations];
// Size of each list after it was last pruned: a list that doubles beyond it loses its repeats.
size_t s_prunedSize[kNumGCGenerations] = {};

// The scan of the collection in progress: list `list` of lists 0 to `gen`, read up to `read`,
// the stores kept so far packed below `write`; the stores whose cell was written over wait in
// `moved` until the list is read to its end. Stores the barrier appends meanwhile are read too.
struct Scan {
    bool active = false;
    int gen = -1;
    int list = 0;
    size_t read = 0;
    size_t write = 0;
    // The list's length when its reading began: stores the barrier appends later were queued by
    // the barrier itself (marking is in progress) and stay unread.
    size_t end = SIZE_MAX;
    std::vector<Store> moved;
    std::vector<bool> found;
};
Scan s_scan;


RefDynamicArrayOfRValue* AsArray(VXObjectBase* obj)
{
    return obj->m_kind == OBJECT_KIND_ARRAY ? static_cast<RefDynamicArrayOfRValue*>(obj) : nullptr;
}

inline bool CellHolds(const RValue& cell, const VXObjectBase* child)
{
    const uint32_t kind = cell.kind & KIND_MASK;
    return (kind == VALUE_OBJECT || kind == VALUE_ARRAY || kind == VALUE_ACCESSOR) && cell.pObj == child;
}

// Looks for the children of stores [first, last), all into one array, among its cells: one pass
// over the cells, which are read but not followed. Found stores get their new index; true for each
// found in found[].
void FindMoved(const RefDynamicArrayOfRValue* array, Store* first, Store* last, std::vector<bool>& found)
{
    const size_t n = static_cast<size_t>(last - first);
    found.assign(n, false);
    std::sort(first, last, [](const Store& a, const Store& b) { return a.child < b.child; });
    const RValue* cells = array->m_Array;
    for (int i = 0; i < array->length; ++i) {
        const uint32_t kind = cells[i].kind & KIND_MASK;
        if (kind != VALUE_OBJECT && kind != VALUE_ARRAY && kind != VALUE_ACCESSOR) continue;
        const VXObjectBase* held = static_cast<const VXObjectBase*>(cells[i].pObj);
        Store* at = std::lower_bound(first, last, held, [](const Store& s, const VXObjectBase* c) { return s.child < c; });
        for (; at != last && at->child == held; ++at) {
            const size_t k = static_cast<size_t>(at - first);
            if (!found[k]) {
                found[k] = true;
                at->index = i;
            }
        }
    }
}

void DropRepeats(std::vector<Store>& list)
{
    std::sort(list.begin(), list.end(), [](const Store& a, const Store& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.child < b.child;
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const Store& a, const Store& b) { return a.parent == b.parent && a.child == b.child; }),
               list.end());
}

}  // namespace

bool GCRemembered_Add(VXObjectBase* parent, VXObjectBase* child, const RValue* cell, int childGen)
{
    RefDynamicArrayOfRValue* array = AsArray(parent);
    if (array == nullptr || cell == nullptr || childGen < 0 || childGen >= kNumGCGenerations) return false;
    if (cell < array->m_Array || cell >= array->m_Array + array->length) return false;
    std::vector<Store>& list = s_stores[childGen];
    const int32_t index = static_cast<int32_t>(cell - array->m_Array);
    // The same store again (a loop writing one cell) needs no second entry.
    if (!list.empty() && list.back().parent == parent && list.back().child == child && list.back().index == index)
        return true;
    list.push_back(Store{parent, child, index});
    parent->m_rootGens |= kGCRememberedBit;
    if (list.size() > 2 * s_prunedSize[childGen] + 4096 && !(s_scan.active && s_scan.list == childGen)) {
        DropRepeats(list);
        s_prunedSize[childGen] = list.size();
    }
    return true;
}

namespace {

// Reads the store at s_scan.read: queues its child where its array still holds it there, sets
// it aside where the cell was written over, forgets it where the child is no longer younger.
void ReadStore(std::vector<Store>& list, int g)
{
    const size_t i = s_scan.read++;
    const size_t count = list.size();
    // Each store reads its array, the cell and the child, all far apart: later stores' reads are
    // requested ahead, each a stage deeper, so that the misses overlap.
    if (i + 8 < count && list[i + 8].parent != nullptr) {
        __builtin_prefetch(list[i + 8].parent);
        __builtin_prefetch(&list[i + 8].child->m_flags);
    }
    if (i + 4 < count && list[i + 4].parent != nullptr) {
        const Store& ahead = list[i + 4];
        const auto* a = static_cast<const RefDynamicArrayOfRValue*>(ahead.parent);
        if (ahead.index < a->length) __builtin_prefetch(&a->m_Array[ahead.index]);
    }
    const Store s = list[i];
    if (s.parent == nullptr) return;  // its array was freed meanwhile
    const int parentGen = GCEffectiveGen(s.parent);
    if (parentGen <= g) return;  // the child is no longer younger than the array
    if (parentGen <= s_scan.gen) {
        // The array is collected too: it keeps its children if it is reached itself.
        list[s_scan.write++] = s;
        return;
    }
    const auto* array = static_cast<const RefDynamicArrayOfRValue*>(s.parent);
    if (s.index < array->length && CellHolds(array->m_Array[s.index], s.child)) {
        AddGCRefObj(s.child, false, s.parent, false);
        list[s_scan.write++] = s;
    } else {
        s_scan.moved.push_back(s);
    }
}

// The list is read: the stores whose cell was written over are looked for in the rest of their
// array (insertions, deletions and sorts move elements without a store), once per array.
void FinishList(std::vector<Store>& list, int g, bool lookForMoved)
{
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(s_scan.write),
               list.begin() + static_cast<std::ptrdiff_t>(std::min(s_scan.read, list.size())));
    std::vector<Store>& moved = s_scan.moved;
    std::sort(moved.begin(), moved.end(), [](const Store& a, const Store& b) { return a.parent < b.parent; });
    for (size_t i = 0; i < moved.size();) {
        size_t j = i + 1;
        while (j < moved.size() && moved[j].parent == moved[i].parent) ++j;
        if (moved[i].parent != nullptr) {
            if (lookForMoved) {
                FindMoved(static_cast<const RefDynamicArrayOfRValue*>(moved[i].parent), moved.data() + i,
                          moved.data() + j, s_scan.found);
            } else {
                s_scan.found.assign(j - i, true);  // not looked for: kept, as not proven dropped
            }
            for (size_t k = i; k < j; ++k) {
                if (!s_scan.found[k - i]) continue;
                if (lookForMoved) AddGCRefObj(moved[k].child, false, moved[k].parent, false);
                list.push_back(moved[k]);
            }
        }
        i = j;
    }
    moved.clear();
    if (list.size() > 2 * s_prunedSize[g] + 4096) DropRepeats(list);
    s_prunedSize[g] = list.size();
    s_scan.read = 0;
    s_scan.write = 0;
    s_scan.end = SIZE_MAX;
}

// Stores into arrays freed while a scan was reading the lists.
void DropBlanks()
{
    for (std::vector<Store>& l : s_stores)
        l.erase(std::remove_if(l.begin(), l.end(), [](const Store& st) { return st.parent == nullptr; }), l.end());
}

}  // namespace

void GCRemembered_BeginScan(int gen)
{
    GCRemembered_AbandonScan();
    s_scan.active = true;
    s_scan.gen = std::min(gen, kNumGCGenerations - 1);
    s_scan.list = 0;
    s_scan.read = 0;
    s_scan.write = 0;
    s_scan.end = SIZE_MAX;
}

bool GCRemembered_ScanStep(bool complete, int64_t deadline, int64_t (*now)())
{
    constexpr size_t kStoresPerLook = 256;
    size_t sinceLook = 0;
    while (s_scan.active) {
        std::vector<Store>& list = s_stores[s_scan.list];
        if (s_scan.end == SIZE_MAX) s_scan.end = list.size();
        while (s_scan.read < s_scan.end) {
            ReadStore(list, s_scan.list);
            if (!complete && ++sinceLook >= kStoresPerLook) {
                sinceLook = 0;
                if (now() > deadline) return false;
            }
        }
        FinishList(list, s_scan.list, true);
        if (++s_scan.list > s_scan.gen) {
            s_scan.active = false;
            DropBlanks();
        }
    }
    return true;
}

void GCRemembered_AbandonScan()
{
    if (!s_scan.active) return;
    // What was not read yet stays, and so does every store set aside: nothing is forgotten
    // without proof.
    FinishList(s_stores[s_scan.list], s_scan.list, false);
    s_scan.active = false;
    DropBlanks();
}

void GCRemembered_ForgetCondemned(bool (*condemned)(const VXObjectBase*))
{
    for (std::vector<Store>& list : s_stores) {
        for (const Store& s : list)
            if (condemned(s.parent)) s.parent->m_rootGens &= ~kGCRememberedBit;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Store& s) { return (s.parent->m_rootGens & kGCRememberedBit) == 0; }),
                   list.end());
    }
}

void GCRemembered_Promote(int gen)
{
    for (int k = gen - 2; k >= 0; --k) {
        std::vector<Store>& from = s_stores[k];
        std::vector<Store>& to = s_stores[k + 1];
        if (from.size() > to.size()) from.swap(to);
        to.insert(to.end(), from.begin(), from.end());
        from.clear();
        s_prunedSize[k + 1] = to.size();
        s_prunedSize[k] = 0;
    }
}

void GCRemembered_Forget(VXObjectBase* obj)
{
    if ((obj->m_rootGens & kGCRememberedBit) == 0) return;
    obj->m_rootGens &= ~kGCRememberedBit;
    if (s_scan.active) {
        // A scan is reading the lists by position: the stores are blanked, and dropped when read.
        for (std::vector<Store>& list : s_stores)
            for (Store& st : list)
                if (st.parent == obj) st.parent = nullptr;
        for (Store& st : s_scan.moved)
            if (st.parent == obj) st.parent = nullptr;
        return;
    }
    for (std::vector<Store>& list : s_stores)
        list.erase(std::remove_if(list.begin(), list.end(), [obj](const Store& s) { return s.parent == obj; }), list.end());
}

void GCRemembered_Reset()
{
    s_scan.active = false;
    s_scan.moved.clear();
    s_scan.read = 0;
    s_scan.write = 0;
    s_scan.end = SIZE_MAX;
    for (int g = 0; g < kNumGCGenerations; ++g) {
        for (const Store& s : s_stores[g])
            if (s.parent != nullptr) s.parent->m_rootGens &= ~kGCRememberedBit;
        s_stores[g].clear();
        s_prunedSize[g] = 0;
    }
}

int GCRemembered_Count(int gen)
{
    return gen >= 0 && gen < kNumGCGenerations ? static_cast<int>(s_stores[gen].size()) : 0;
}
