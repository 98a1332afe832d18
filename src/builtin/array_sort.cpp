#include "builtin/array_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

// One entry per sort with a script comparator that is running; comparisons use the top one.
std::vector<ArrayCallback> g_comparatorStack;

class ComparatorScope {
public:
    explicit ComparatorScope(const ArrayCallback& c) { g_comparatorStack.push_back(c); }
    ~ComparatorScope() { g_comparatorStack.pop_back(); }
    ComparatorScope(const ComparatorScope&) = delete;
    ComparatorScope& operator=(const ComparatorScope&) = delete;
};

int CompareByComparator(const RValue& x, const RValue& y)
{
    struct Args {
        RValue v[2];
        Args() { SetUndefined(&v[0]); SetUndefined(&v[1]); }
        ~Args() { FREE_RValue(&v[0]); FREE_RValue(&v[1]); }
    } call;
    COPY_RValue(&call.v[0], &x);
    COPY_RValue(&call.v[1], &y);
    HeldRValue returned;
    g_comparatorStack.back().Call(&returned.value, 2, call.v);
    return INT32_RValue(&returned.value);
}

// The order of cells[0 .. n) as a stable bottom-up merge sort of their positions. The cells are
// only read: whatever the comparison answers (even inconsistently, or by throwing), no index
// leaves the block and no cell is moved or lost.
template <typename Compare> std::vector<int> SortedOrder(const RValue* cells, int n, Compare compare)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::vector<int> merged(static_cast<size_t>(n));
    const size_t count = order.size();
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * width) {
            const size_t mid = std::min(lo + width, count);
            const size_t hi = std::min(lo + 2 * width, count);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                merged[k++] = compare(cells[order[i]], cells[order[j]]) <= 0 ? order[i++] : order[j++];
            while (i < mid) merged[k++] = order[i++];
            while (j < hi) merged[k++] = order[j++];
        }
        order.swap(merged);
    }
    return order;
}

// The same merge sort over the cells themselves, moved bitwise between the block and a buffer: each
// pass reads and writes both in sequence, where sorting positions reads the cells all over a long
// block. Only for comparisons that cannot fail or change the array; every pass still writes
// exactly the cells it reads, whatever the comparison answers.
template <typename Compare> void MergeCells(RValue* cells, int n, Compare compare)
{
    ArrayScratch<RValue> buffer(static_cast<size_t>(n));
    RValue* from = cells;
    RValue* to = buffer.get();
    const size_t count = static_cast<size_t>(n);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t lo = 0; lo < count; lo += 2 * width) {
            const size_t mid = std::min(lo + width, count);
            const size_t hi = std::min(lo + 2 * width, count);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = compare(from[i], from[j]) <= 0 ? from[i++] : from[j++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != cells) std::memcpy(static_cast<void*>(cells), from, sizeof(RValue) * count);
}

bool AllReals(const RValue* cells, int n)
{
    for (int i = 0; i < n; ++i)
        if (KIND_RValue(&cells[i]) != VALUE_REAL) return false;
    return true;
}

// Puts the cells in the order given, moving them bitwise.
void Permute(RValue* cells, const std::vector<int>& order)
{
    std::vector<RValue> moved(order.size());
    for (size_t k = 0; k < order.size(); ++k) moved[k] = cells[order[k]];
    std::memcpy(static_cast<void*>(cells), moved.data(), sizeof(RValue) * moved.size());
}

}  // namespace

void Array_SortBuiltin(RefDynamicArrayOfRValue* a, bool ascending)
{
    if (a == nullptr || a->length < 2) return;
    const double epsilon = g_QSLMathEpsilon;
    const int sign = ascending ? 1 : -1;
    if (AllReals(a->m_Array, a->length)) {
        // Two reals compare without any call or error, so the cells can be sorted where they are.
        MergeCells(a->m_Array, a->length, [epsilon, sign](const RValue& x, const RValue& y) {
            return sign * CompareRealReal(x.val, y.val, epsilon);
        });
        return;
    }
    Permute(a->m_Array, SortedOrder(a->m_Array, a->length, [epsilon, sign](const RValue& x, const RValue& y) {
                return sign * VXCompareVal(x, y, epsilon, false);
            }));
}

void Array_SortWith(RefDynamicArrayOfRValue* a, const ArrayCallback& comparator)
{
    if (a == nullptr || a->length < 2) return;
    // The comparator may change the array while it runs: the sort compares its own references.
    struct Snapshot {
        std::vector<RValue> cells;
        ~Snapshot()
        {
            for (RValue& v : cells) FREE_RValue(&v);
        }
    } snapshot;
    const int n = a->length;
    snapshot.cells.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SetUndefined(&snapshot.cells[static_cast<size_t>(i)]);
        COPY_RValue(&snapshot.cells[static_cast<size_t>(i)], &a->m_Array[i]);
    }
    std::vector<int> order;
    {
        ComparatorScope scope(comparator);
        order = SortedOrder(snapshot.cells.data(), n, CompareByComparator);
    }
    // A comparator that resized the array has made the order meaningless: the array stays as the
    // comparator left it.
    if (a->length != n) return;
    Permute(snapshot.cells.data(), order);
    for (int i = 0; i < n; ++i) {
        FREE_RValue(&a->m_Array[i]);
        a->m_Array[i] = snapshot.cells[static_cast<size_t>(i)];
        SetUndefined(&snapshot.cells[static_cast<size_t>(i)]);
    }
}
