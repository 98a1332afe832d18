#include "builtin/array_walks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "builtin/array_args.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/value_hash.h"
#include "value/vx_rvalue.h"

namespace {

bool Equal(const RValue& a, const RValue& b)
{
    return VXCompareVal(a, b, g_QSLMathEpsilon, false) == 0;
}

bool IsRealOrBool(const RValue* v)
{
    const uint32_t kind = v->kind & KIND_MASK;
    return kind == VALUE_REAL || kind == VALUE_BOOL;
}

// Distinct values by equality of value: two values are one when their HASH_RValue hashes agree
// and they compare equal with the maths epsilon. The values are numbered in the order they were
// added; the table points at them, in the arrays they were read from, which outlive the call.
// Open addressing over one flat block of slots, so that a lookup in a long array's table costs
// about one cache miss instead of a node allocation and the misses of following a chain. A slot
// keeps a real's value beside its number, so that finding a real again reads no other memory;
// and the loops below ask for the slot of the value some places ahead, so that on tables larger
// than the caches the misses overlap instead of following one another.
class ValueTable {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // A table for at most capacity values (at most three quarters of the slots are ever used).
    explicit ValueTable(size_t capacity) : m_mask(SlotsFor(capacity) - 1), m_slots(m_mask + 1)
    {
        // Every byte 0xFF: every slot's number reads kAbsent.
        std::memset(static_cast<void*>(m_slots.get()), 0xFF, sizeof(Slot) * (m_mask + 1));
        m_shift = 64 - static_cast<unsigned>(__builtin_ctzll(m_mask + 1));
        m_values.reserve(capacity);
    }

    // Adds v unless a value in the table equals it; whether it was added.
    bool Insert(const RValue* v)
    {
        const uint32_t hash = HASH_RValue(v);
        Slot* slot = Probe(v, hash);
        if (slot->number != kAbsent) return false;
        slot->hash = hash;
        slot->number = static_cast<uint32_t>(m_values.size()) | (IsRealOrBool(v) ? kReal : 0);
        slot->real = v->val;
        m_values.push_back(v);
        return true;
    }
    // The number of the value equal to v, or kAbsent.
    uint32_t Find(const RValue* v)
    {
        const uint32_t number = Probe(v, HASH_RValue(v))->number;
        return number == kAbsent ? kAbsent : number & ~kReal;
    }
    // Inserts the n cells in order; inserted(number) for each one added.
    template <typename Inserted> void InsertAll(const RValue* cells, int n, Inserted inserted)
    {
        for (int i = 0; i < n; ++i) {
            if (i + kAhead < n) Prefetch(&cells[i + kAhead]);
            if (Insert(&cells[i])) inserted();
        }
    }
    void InsertAll(const RValue* cells, int n)
    {
        InsertAll(cells, n, [] {});
    }
    // found(i, number) for each of the n cells in order, number kAbsent when absent.
    template <typename Found> void FindAll(const RValue* cells, int n, Found found)
    {
        for (int i = 0; i < n; ++i) {
            if (i + kAhead < n) Prefetch(&cells[i + kAhead]);
            found(i, Find(&cells[i]));
        }
    }
    void Prefetch(const RValue* v) const { __builtin_prefetch(&m_slots.get()[Home(HASH_RValue(v))]); }
    // The values in the order they were added.
    const std::vector<const RValue*>& Values() const { return m_values; }

    // How many values ahead the loops ask for a slot.
    static constexpr int kAhead = 16;

private:
    // Marks a number whose value is a real (or bool) kept in the slot.
    static constexpr uint32_t kReal = 0x80000000u;

    struct Slot {
        uint32_t hash;
        uint32_t number;
        double real;
    };

    static size_t SlotsFor(size_t capacity)
    {
        size_t slots = 16;
        while (slots * 3 < capacity * 4) slots *= 2;
        return slots;
    }
    // Fibonacci hashing spreads hashes that are small integers (those of whole reals) over the
    // table.
    size_t Home(uint32_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }

    bool Same(const Slot& slot, const RValue* v) const
    {
        if ((slot.number & kReal) != 0 && IsRealOrBool(v)) return CompareRealReal(v->val, slot.real, g_QSLMathEpsilon) == 0;
        return Equal(*v, *m_values[slot.number & ~kReal]);
    }

    // The slot holding the value equal to v, or the empty slot where v belongs.
    Slot* Probe(const RValue* v, uint32_t hash)
    {
        for (size_t i = Home(hash);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots.get()[i];
            if (slot.number == kAbsent || (slot.hash == hash && Same(slot, v))) return &slot;
        }
    }

    size_t m_mask;
    ArrayScratch<Slot> m_slots;
    std::vector<const RValue*> m_values;
    unsigned m_shift = 0;
};

// A walk over the range of an array argument. A callback may shorten the array: the walk stops at
// the first position no longer inside it, so nothing outside the array is read or written.
struct Walk {
    RefDynamicArrayOfRValue* array = nullptr;
    ArrayRange range;
    bool ok = false;

    Walk(const RValue* args, int argc, bool writable, int offsetArg)
    {
        ok = Array_Arg(args, 0, writable, &array);
        if (ok) range = Array_Range(Array_Length(array), args, argc, offsetArg, offsetArg + 1);
    }
    // Position of the k-th visit, or -1 when it is outside the array now.
    int At(int k) const
    {
        const int i = range.At(k);
        return i >= 0 && i < Array_Length(array) ? i : -1;
    }
    const RValue* Cell(int i) const { return &array->m_Array[i]; }
};

// A walk with a callback in argument 1 and the range from argument 2.
struct CallbackWalk : Walk {
    ArrayCallback callback{};
    CallbackWalk(CInstance* self, CInstance* other, RValue* args, int argc, bool writable)
        : Walk(args, argc, writable, 2)
    {
        if (!ok) return;
        RValue* function = Array_FunctionArg(args, 1, self, other);
        ok = function != nullptr;
        callback = ArrayCallback{self, other, function};
    }
};

// The first visit whose element equals value, as its position; -1 when none does.
int FindValue(const Walk& walk, const RValue& value)
{
    for (int k = 0; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        if (Equal(*walk.Cell(i), value)) return i;
    }
    return -1;
}

// The first visit whose element the predicate holds true for (or false, with wanted false).
int FindByPredicate(const CallbackWalk& walk, bool wanted)
{
    for (int k = 0; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        if (walk.callback.Test(walk.array, i) == wanted) return i;
    }
    return -1;
}

// The distinct values of the range in visiting order (first occurrences).
std::vector<const RValue*> DistinctValues(const Walk& walk)
{
    ValueTable seen(static_cast<size_t>(walk.range.count));
    for (int k = 0; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        if (k + ValueTable::kAhead < walk.range.count) {
            const int ahead = walk.At(k + ValueTable::kAhead);
            if (ahead >= 0) seen.Prefetch(walk.Cell(ahead));
        }
        seen.Insert(walk.Cell(i));
    }
    return seen.Values();
}

// Writes the values at the range's positions in visiting order, as far as the array reaches.
void WriteInVisitingOrder(const Walk& walk, const std::vector<VXRValue>& values)
{
    ArrayOwnerScope owner(walk.array->m_Owner);
    for (size_t k = 0; k < values.size(); ++k) {
        const int i = walk.At(static_cast<int>(k));
        if (i >= 0) Array_Store(walk.array, i, &values[k]);
    }
}

// Walks the range testing each element with the predicate; each one kept goes to keep(n, element),
// n being the number kept before it. untilFalse stops at the first element refused. The number
// kept.
template <typename Keep> int WalkKept(const CallbackWalk& walk, bool untilFalse, Keep keep)
{
    int kept = 0;
    for (int k = 0; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        HeldRValue element;
        COPY_RValue(&element.value, walk.Cell(i));
        if (walk.callback.Test(walk.array, i)) {
            keep(kept++, &element.value);
        } else if (untilFalse) {
            break;
        }
    }
    return kept;
}

// Elements kept by a filter or copy-while, into a new result array cut to the number kept.
void CollectKept(RValue& result, CallbackWalk& walk, bool untilFalse)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result, walk.range.count);
    if (out == nullptr) return;
    const int kept = WalkKept(walk, untilFalse, [out](int n, const RValue* element) { Array_Store(out, n, element); });
    Array_SetLength(out, kept);
}

// The arrays of a concatenation, union or intersection: at least two, each an array.
bool ArrayArguments(const RValue* args, int argc, const char* name, std::vector<RefDynamicArrayOfRValue*>& arrays)
{
    if (argc < 2) {
        VXError("%s :: needs at least 2 arguments to operate on", name);
        return false;
    }
    arrays.assign(static_cast<size_t>(argc), nullptr);
    for (int i = 0; i < argc; ++i)
        if (!Array_Arg(args, i, false, &arrays[static_cast<size_t>(i)])) return false;
    return true;
}

// A new result holding the values, written from the last to the first.
void ResultOf(RValue& result, const std::vector<const RValue*>& values)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result, static_cast<int>(values.size()));
    if (out == nullptr) return;
    ContextStackScope scope(out);
    for (int k = static_cast<int>(values.size()) - 1; k >= 0; --k)
        COPY_RValue(&out->m_Array[k], values[static_cast<size_t>(k)]);
}

}  // namespace

void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, true);
    if (!walk.ok) return;
    // Kept elements close up toward the range's start, at positions the walk has passed.
    const int kept = WalkKept(walk, false, [&walk](int n, const RValue* element) {
        const int to = walk.At(n);
        if (to >= 0) Array_Store(walk.array, to, element);
    });
    SetResultReal(result, kept);
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, true);
    if (!walk.ok) return;
    int visited = 0;
    for (int k = 0; k < walk.range.count; ++k, ++visited) {
        const int i = walk.At(k);
        if (i < 0) break;
        HeldRValue mapped;
        walk.callback.CallOnElement(&mapped.value, walk.array, i);
        if (i < Array_Length(walk.array)) Array_Store(walk.array, i, &mapped.value);
    }
    SetResultReal(result, visited);
}

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, true, 1);
    if (!walk.ok) return;
    // Held while the array's cells are overwritten with them.
    std::vector<VXRValue> distinct;
    for (const RValue* v : DistinctValues(walk)) distinct.emplace_back(*v);
    WriteInVisitingOrder(walk, distinct);
    SetResultReal(result, static_cast<double>(distinct.size()));
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, true, 1);
    if (!walk.ok) return;
    for (int k = 0; k < walk.range.count / 2; ++k) {
        const int i = walk.At(k);
        const int j = walk.At(walk.range.count - 1 - k);
        if (i >= 0 && j >= 0) std::swap(walk.array->m_Array[i], walk.array->m_Array[j]);
    }
    SetResultReal(result, walk.range.count);
}

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (walk.ok) SetResultReal(result, FindByPredicate(walk, true));
}

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, false, 2);
    if (walk.ok && argc > 1) SetResultReal(result, FindValue(walk, args[1]));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, false, 2);
    if (walk.ok && argc > 1) SetResultBool(result, FindValue(walk, args[1]) >= 0);
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, false, 3);
    RefDynamicArrayOfRValue* values = nullptr;
    if (!walk.ok || !Array_Arg(args, 1, false, &values)) return;
    const bool all = argc > 2 && VXGetBool(args, 2);
    const int wanted = Array_Length(values);
    if (wanted == 0) {
        SetResultBool(result, true);
        return;
    }
    int matches = 0;
    for (int k = 0; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        bool equalsOne = false;
        for (int v = 0; !equalsOne && v < Array_Length(values); ++v) equalsOne = Equal(*walk.Cell(i), values->m_Array[v]);
        if (!equalsOne) continue;
        if (!all) {
            SetResultBool(result, true);
            return;
        }
        ++matches;
    }
    SetResultBool(result, all && matches == wanted);
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (walk.ok) SetResultBool(result, FindByPredicate(walk, true) >= 0);
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (walk.ok) SetResultBool(result, FindByPredicate(walk, false) < 0);
}

void F_ArrayForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (!walk.ok) return;
    for (int k = 0; k < walk.range.count; ++k) {
        HeldRValue ignored;
        const int i = walk.At(k);
        if (i < 0 || !walk.callback.CallOnElement(&ignored.value, walk.array, i)) break;
    }
}

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Walk walk(args, argc, false, 3);
    if (!walk.ok) return;
    RValue* function = Array_FunctionArg(args, 1, self, other);
    if (function == nullptr) return;
    const ArrayCallback callback{self, other, function};
    HeldRValue accumulator;
    int k = 0;
    if (argc >= 3) {
        COPY_RValue(&accumulator.value, &args[2]);
    } else {
        const int first = walk.range.count > 0 ? walk.At(0) : -1;
        if (first < 0) {
            VXError("array_reduce :: called with both empty array and no initial value");
            return;
        }
        COPY_RValue(&accumulator.value, walk.Cell(first));
        k = 1;
    }
    for (; k < walk.range.count; ++k) {
        const int i = walk.At(k);
        if (i < 0) break;
        struct Args {
            RValue v[3];
            Args() { SetUndefined(&v[0]); SetUndefined(&v[1]); SetUndefined(&v[2]); }
            ~Args() { FREE_RValue(&v[0]); FREE_RValue(&v[1]); }
        } call;
        COPY_RValue(&call.v[0], &accumulator.value);
        COPY_RValue(&call.v[1], walk.Cell(i));
        call.v[2] = RealRValue(i);
        callback.Call(&accumulator.value, 3, call.v);
    }
    FREE_RValue(&result);
    result = accumulator.value;
    SetUndefined(&accumulator.value);
}

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (walk.ok) CollectKept(result, walk, false);
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (walk.ok) CollectKept(result, walk, true);
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CallbackWalk walk(self, other, args, argc, false);
    if (!walk.ok) return;
    RefDynamicArrayOfRValue* out = Array_NewResult(result, walk.range.count);
    if (out == nullptr) return;
    int visited = 0;
    for (; visited < walk.range.count; ++visited) {
        const int i = walk.At(visited);
        if (i < 0) break;
        HeldRValue mapped;
        walk.callback.CallOnElement(&mapped.value, walk.array, i);
        Array_Store(out, visited, &mapped.value);
    }
    Array_SetLength(out, visited);
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, false, 1);
    if (walk.ok) ResultOf(result, DistinctValues(walk));
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Walk walk(args, argc, false, 1);
    if (!walk.ok) return;
    RefDynamicArrayOfRValue* out = Array_NewResult(result, walk.range.count);
    if (out == nullptr) return;
    for (int k = 0; k < walk.range.count; ++k) Array_Store(out, walk.range.count - 1 - k, walk.Cell(walk.range.At(k)));
}

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ArrayArguments(args, argc, "array_concat", arrays)) return;
    int64_t total = 0;
    for (RefDynamicArrayOfRValue* a : arrays) total += Array_Length(a);
    if (total > ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    RefDynamicArrayOfRValue* out = Array_NewResult(result, static_cast<int>(total));
    if (out == nullptr) return;
    int at = static_cast<int>(total);
    for (auto a = arrays.rbegin(); a != arrays.rend(); ++a)
        for (int i = Array_Length(*a) - 1; i >= 0; --i) Array_Store(out, --at, &(*a)->m_Array[i]);
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ArrayArguments(args, argc, "array_union", arrays)) return;
    size_t total = 0;
    for (RefDynamicArrayOfRValue* a : arrays) total += static_cast<size_t>(Array_Length(a));
    ValueTable seen(total);
    for (RefDynamicArrayOfRValue* a : arrays)
        seen.InsertAll(a->m_Array, Array_Length(a));
    ResultOf(result, seen.Values());
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ArrayArguments(args, argc, "array_intersection", arrays)) return;
    // A value's count is the number of arguments after the first, in order, that hold it.
    ValueTable table(static_cast<size_t>(Array_Length(arrays[1])));
    std::vector<int32_t> counts;
    table.InsertAll(arrays[1]->m_Array, Array_Length(arrays[1]), [&] { counts.push_back(1); });
    for (size_t k = 2; k < arrays.size(); ++k) {
        table.FindAll(arrays[k]->m_Array, Array_Length(arrays[k]), [&](int, uint32_t found) {
            if (found != ValueTable::kAbsent && counts[found] == static_cast<int32_t>(k) - 1)
                counts[found] = static_cast<int32_t>(k);
        });
    }
    const int32_t everywhere = argc - 1;
    std::vector<const RValue*> kept;
    table.FindAll(arrays[0]->m_Array, Array_Length(arrays[0]), [&](int i, uint32_t found) {
        if (found == ValueTable::kAbsent || counts[found] != everywhere) return;
        kept.push_back(&arrays[0]->m_Array[i]);
        counts[found] = -1;  // a value repeated in the first array is taken once
    });
    ResultOf(result, kept);
}
