#include "value/gc_remembered.h"

#include <algorithm>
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
    if (list.size() > 2 * s_prunedSize[childGen] + 4096) {
        DropRepeats(list);
        s_prunedSize[childGen] = list.size();
    }
    return true;
}

void GCRemembered_QueueHeld(int gen)
{
    std::vector<Store> moved;
    std::vector<bool> found;
    for (int g = 0; g <= gen && g < kNumGCGenerations; ++g) {
        std::vector<Store>& list = s_stores[g];
        size_t kept = 0;
        moved.clear();
        for (const Store& s : list) {
            const int parentGen = GCEffectiveGen(s.parent);
            if (parentGen <= g) continue;  // the child is no longer younger than the array
            if (parentGen <= gen) {
                // The array is collected too: it keeps its children if it is reached itself.
                list[kept++] = s;
                continue;
            }
            const auto* array = static_cast<const RefDynamicArrayOfRValue*>(s.parent);
            if (s.index < array->length && CellHolds(array->m_Array[s.index], s.child)) {
                AddGCRefObj(s.child, false, s.parent, false);
                list[kept++] = s;
            } else {
                moved.push_back(s);
            }
        }
        list.resize(kept);
        // A cell written over since: the child is looked for in the rest of its array (insertions,
        // deletions and sorts move elements without a store), once per array.
        std::sort(moved.begin(), moved.end(), [](const Store& a, const Store& b) { return a.parent < b.parent; });
        for (size_t i = 0; i < moved.size();) {
            size_t j = i + 1;
            while (j < moved.size() && moved[j].parent == moved[i].parent) ++j;
            FindMoved(static_cast<const RefDynamicArrayOfRValue*>(moved[i].parent), moved.data() + i, moved.data() + j, found);
            for (size_t k = i; k < j; ++k) {
                if (!found[k - i]) continue;
                AddGCRefObj(moved[k].child, false, moved[k].parent, false);
                list.push_back(moved[k]);
            }
            i = j;
        }
        if (list.size() > 2 * s_prunedSize[g] + 4096) DropRepeats(list);
        s_prunedSize[g] = list.size();
    }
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
    for (std::vector<Store>& list : s_stores)
        list.erase(std::remove_if(list.begin(), list.end(), [obj](const Store& s) { return s.parent == obj; }), list.end());
}

void GCRemembered_Reset()
{
    for (int g = 0; g < kNumGCGenerations; ++g) {
        for (const Store& s : s_stores[g]) s.parent->m_rootGens &= ~kGCRememberedBit;
        s_stores[g].clear();
        s_prunedSize[g] = 0;
    }
}

int GCRemembered_Count(int gen)
{
    return gen >= 0 && gen < kNumGCGenerations ? static_cast<int>(s_stores[gen].size()) : 0;
}
