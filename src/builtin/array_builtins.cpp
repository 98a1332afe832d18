/*
 * Script built-ins over arrays: length queries, 1D and 2D element access, equality, creation,
 * copying, push, pop, shift, insert, delete, sort and shuffle, plus VXQSL_ entry points that take
 * VXRValue directly. The set family comes in plain, _pre (returns the new value) and _post
 * (returns the old one) forms. Writes go through SET_RValue_Array, whose index failures show only
 * in the global g_fIndexOutOfRange flag. Helpers therefore clear that flag before each access and
 * test it after. Arguments that are pointer values are followed once, so a reference made by
 * array_get(..., true) can be handed back to the set family.
 */
#include "builtin/array_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include "builtin/array_args.h"
#include "builtin/array_sort.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

// The value a pointer value points at (followed once), else the value itself.
RValue* Followed(RValue* v)
{
    // Only one level is followed. A pointer value with a null pointer is kept as it is.
    return KIND_RValue(v) == VALUE_PTR && v->ptr != nullptr ? static_cast<RValue*>(v->ptr) : v;
}

bool IsArray(const RValue* v)
{
    return KIND_RValue(v) == VALUE_ARRAY;
}

void ClearIndexError()
{
    // The flag is only ever set by the accesses, so a stale true would report a later, successful
    // write as a failure.
    g_fIndexOutOfRange = false;
}

// The messages of one member of the array_set and array_set_2D families.
struct SetNames {
    const char* name;       // in the out-of-range and count messages
    const char* firstName;  // in the "first referenced entry" message
};
// The 2D entries use different capitalisation in their two messages, which is why each member
// carries two names.
const SetNames kSet{"array_set", "array_set"};
const SetNames kSetPre{"array_set_pre", "array_set_pre"};
const SetNames kSet2D{"array_set_2d", "array_set_2D"};
const SetNames kSet2DPre{"array_set_2d_pre", "array_set_2D_pre"};
const SetNames kSet2DPost{"array_set_2d_post", "array_set_2D_post"};

void RaiseOutOfRange(const char* name)
{
    // The numbers come from the globals left by the failing access, not from the caller's
    // arguments.
    VXError("%s :: variable Index [%d] out of range [%d]", name, g_nIndexOutOfRange1, g_nMaxIndexRange1);
}

// Writes value at index of the array arrayValue holds (growing it); false after an error.
bool WriteElement(RValue* arrayValue, int index, const RValue* value, const char* name)
{
    ClearIndexError();
    SET_RValue_Array(arrayValue, const_cast<RValue*>(value), nullptr, index);
    if (!g_fIndexOutOfRange) return true;
    RaiseOutOfRange(name);
    return false;
}

// array_set and array_set_pre: the count and kind checks, then the write.
bool SetChecked(int argc, RValue* args, const SetNames& names)
{
    RValue* target = argc > 0 ? Followed(&args[0]) : nullptr;
    // A wrong count, or an array value that holds no array, gives "takes 3 arguments" when
    // argument 0 is an array; anything else gives "not an array". Example: array_set(a, 1) with a
    // an array reports the count.
    if (argc != 3 || target == nullptr || !IsArray(target) || target->pArray == nullptr) {
        if (target != nullptr && IsArray(target)) VXError("%s :: takes 3 arguments", names.name);
        else VXError("%s :: argument 0 is not an array", names.name);
        return false;
    }
    return WriteElement(target, VXGetInt32(args, 1), &args[2], names.name);
}

// The array_set_2D family: element i of the outer array fetched for writing (grown, copied when
// another owner's, made an array), then element j written. old, when given, first gets the
// previous element j. Index errors of either access are raised after the write.
void Set2D(RValue* target, int i, int j, const RValue* value, const SetNames& names, RValue* old)
{
    // Immutability is checked before element i is fetched, since that fetch may grow the outer
    // array.
    if (target->pArray != nullptr && (target->pArray->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        VXError("Unable to write to immutable array");
        return;
    }
    ClearIndexError();
    HeldRValue cell;
    // Element i grows into place and becomes an array; only an index before the start fails.
    if (!GET_RValue(&cell.value, target, nullptr, i, true, true) || KIND_RValue(&cell.value) != VALUE_PTR) {
        VXError("%s :: first referenced entry is not an array", names.firstName);
        return;
    }
    auto* inner = static_cast<RValue*>(cell.value.ptr);
    bool missed = false;
    int missedIndex = 0, missedLength = 0;
    // The old element is read before the write. A failed read does not stop the write; its numbers
    // are kept and reported only after the write succeeds.
    if (old != nullptr && !GET_RValue(old, inner, nullptr, j)) {
        missed = true;
        missedIndex = g_nIndexOutOfRange1;
        missedLength = g_nMaxIndexRange1;
    }
    // Cleared again because the read of old may have set the flag.
    ClearIndexError();
    SET_RValue_Array(inner, const_cast<RValue*>(value), nullptr, j);
    if (g_fIndexOutOfRange) {
        RaiseOutOfRange(names.name);
        return;
    }
    if (missed) VXError("%s :: variable Index [%d] out of range [%d]", names.name, missedIndex, missedLength);
}

bool Set2DChecked(int argc, RValue* args, const SetNames& names, RValue* old)
{
    RValue* target = argc > 0 ? Followed(&args[0]) : nullptr;
    // The count is checked before the kind, unlike SetChecked.
    if (argc != 4) {
        VXError("%s :: takes 4 arguments", names.name);
        return false;
    }
    if (!IsArray(target)) {
        VXError("%s :: argument 0 is not an array", names.name);
        return false;
    }
    // i is read into a local so arguments 1 and 2 are converted in order, since the evaluation
    // order of function arguments is unspecified.
    const int i = VXGetInt32(args, 1);
    Set2D(target, i, VXGetInt32(args, 2), &args[3], names, old);
    return true;
}

// The element of array_get once the array is known: by value, or by reference to its cell.
void GetElement(RValue& result, RefDynamicArrayOfRValue* a, int index, bool byReference)
{
    if (index < 0 || index >= a->length) {
        VXError("array_get :: Index [%d] out of range [%d]", index, a->length);
        return;
    }
    RValue* cell = &a->m_Array[index];
    // By value, the result gets a copy of the cell.
    if (!byReference) {
        COPY_RValue(&result, cell);
        return;
    }
    if ((a->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        VXError("Unable to write to immutable array");
        return;
    }
    // For a reference, a cell that is not an array is first replaced with a new empty array. The
    // result then points at the cell itself, so Followed resolves it when it is passed back.
    if (!IsArray(cell) || cell->pArray == nullptr) {
        HeldRValue fresh;
        CreateArray(&fresh.value, 0);
        Array_Store(a, index, &fresh.value);
    }
    // The result's fields are written directly, so its old contents are released first.
    FREE_RValue(&result);
    result.ptr = cell;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// Arrays equal element by element, nested arrays by the same rule. A pair of arrays already being
// compared further up counts as equal, so arrays that contain themselves end.
bool ArraysEqual(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b,
                 std::set<std::pair<RefDynamicArrayOfRValue*, RefDynamicArrayOfRValue*>>& path)
{
    // The same pointer is equal, which covers two null arrays.
    if (a == b) return true;
    // A null array counts as empty, so it equals only another empty one.
    if (a == nullptr || b == nullptr) return Array_Length(a) == Array_Length(b);
    if (a->length != b->length) return false;
    // A pair already on the path reads as equal so self-containing arrays end. The pair is erased
    // again below, so the same pair met in a sibling branch is compared in full.
    if (!path.insert({a, b}).second) return true;
    bool equal = true;
    for (int i = 0; equal && i < a->length && i < b->length; ++i) {
        const RValue& x = a->m_Array[i];
        const RValue& y = b->m_Array[i];
        if (IsArray(&x) && IsArray(&y)) equal = ArraysEqual(x.pArray, y.pArray, path);
        else equal = VXCompareVal(x, y, g_QSLMathEpsilon, false) == 0;
    }
    path.erase({a, b});
    return equal;
}

// Writes values[0 .. count) at index, index + 1, ... from the last to the first, with the array's
// own owner current so that no write copies it.
void WriteRun(RValue* arrayValue, int index, const RValue* values, int count)
{
    // Writing the highest index first grows the array once to index + count.
    ArrayOwnerScope owner(arrayValue->pArray->m_Owner);
    for (int k = count - 1; k >= 0; --k) SET_RValue_Array(arrayValue, const_cast<RValue*>(&values[k]), nullptr, index + k);
}

void Shuffle(RefDynamicArrayOfRValue* a, int start, int count)
{
    if (count <= 0) return;
    // There are 8 × count swaps over [start, start + count); each picks two offsets with
    // VXRandom(count), and the two may coincide.
    const int64_t swaps = std::max<int64_t>(1, int64_t{8} * count);
    for (int64_t s = 0; s < swaps; ++s) {
        const int x = VXRandom(count);
        const int y = VXRandom(count);
        std::swap(a->m_Array[start + x], a->m_Array[start + y]);
    }
}

// Removes the first or last element into the result.
void TakeEnd(RValue& result, RValue* args, bool last)
{
    RefDynamicArrayOfRValue* a = nullptr;
    // On a failed fetch or an empty array the result is left untouched.
    if (!Array_Arg(args, 0, true, &a) || Array_Length(a) == 0) return;
    const int at = last ? a->length - 1 : 0;
    // The element is copied out before the removal releases its cell.
    COPY_RValue(&result, &a->m_Array[at]);
    Array_RemoveCells(a, at, 1);
}

void FirstOrLast(RValue& result, RValue* args, bool last)
{
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, false, &a) || Array_Length(a) == 0) return;
    COPY_RValue(&result, &a->m_Array[last ? a->length - 1 : 0]);
}

}  // namespace

void F_ArrayLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result stays as it was when argument 0 is not an array.
    if (argc < 1 || !IsArray(&args[0])) return;
    SetResultReal(result, Array_Length(args[0].pArray));
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (argc < 2 || !IsArray(&args[0])) return;
    const RValue* element = ARRAY_RVAL_RValue(&args[0], VXGetInt32(args, 1));
    // The result stays 0 unless element i is itself an array.
    if (element != nullptr && IsArray(element)) SetResultReal(result, Array_Length(element->pArray));
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Any count other than exactly one argument gives 0.
    SetResultReal(result, argc == 1 && IsArray(&args[0]) ? Array_Length(args[0].pArray) : 0);
}

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue* source = argc > 0 ? Followed(&args[0]) : nullptr;
    if (source == nullptr || !IsArray(source)) {
        const uint32_t kind = source != nullptr ? source->kind : VALUE_UNDEFINED;
        VXError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(kind), kind);
        return;
    }
    if (source->pArray == nullptr) {
        VXError("array_get :: takes 2 arguments");
        return;
    }
    const int index = VXGetInt32(args, 1);
    // A third argument that is true asks for a reference to the cell instead of a copy.
    GetElement(result, source->pArray, index, argc > 2 && BOOL_RValue(&args[2]));
}

void F_ArraySet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetChecked(argc, args, kSet);
}

void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (SetChecked(argc, args, kSetPre)) COPY_RValue(&result, &args[2]);
}

void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue* target = Followed(&args[0]);
    const int index = VXGetInt32(args, 1);
    HeldRValue old;
    ClearIndexError();
    if (!IsArray(target)) {
        // The read raises the kind error.
        GET_RValue(&old.value, target, nullptr, index);
        return;
    }
    // A failed read raises the range error and returns before any write, so array_set_post never
    // extends the array.
    if (!GET_RValue(&old.value, target, nullptr, index)) {
        VXError("array_set_post :: variable Index [%d] out of range [%d]", index, Array_Length(target->pArray));
        return;
    }
    if (!WriteElement(target, index, &args[2], "array_set_post")) return;
    FREE_RValue(&result);
    // The result takes old's contents by plain assignment; old is then blanked so only the result
    // holds them.
    result = old.value;
    SetUndefined(&old.value);
}

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 3) {
        VXError("array_get_2D :: takes 3 arguments");
        return;
    }
    RValue* source = Followed(&args[0]);
    if (!IsArray(source)) {
        VXError("array_get_2D :: argument 0 is not an array");
        return;
    }
    const int i = VXGetInt32(args, 1);
    const int j = VXGetInt32(args, 2);
    HeldRValue element;
    {
        // Element i is read with the source array's own owner current (the global one when it
        // holds no array), and the previous owner comes back when the block closes.
        ArrayOwnerScope owner(source->pArray != nullptr ? source->pArray->m_Owner : g_CurrentArrayOwner);
        GET_RValue(&element.value, source, nullptr, i);
    }
    if (!IsArray(&element.value) || element.value.pArray == nullptr) {
        VXError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    RefDynamicArrayOfRValue* inner = element.value.pArray;
    if (j < 0 || j >= inner->length) {
        VXError("array_get_2d :: variable Index [%d] out of range [%d]", j, inner->length);
        return;
    }
    COPY_RValue(&result, &inner->m_Array[j]);
}

void F_ArraySet2D(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Set2DChecked(argc, args, kSet2D, nullptr);
}

void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Set2DChecked(argc, args, kSet2DPre, nullptr)) COPY_RValue(&result, &args[3]);
}

void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is passed as old, so the post form returns the previous element j.
    Set2DChecked(argc, args, kSet2DPost, &result);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        VXError("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* a = nullptr;
    RefDynamicArrayOfRValue* b = nullptr;
    if (!Array_Arg(args, 0, false, &a) || !Array_Arg(args, 1, false, &b)) return;
    std::set<std::pair<RefDynamicArrayOfRValue*, RefDynamicArrayOfRValue*>> path;
    SetResultBool(result, ArraysEqual(a, b, path));
}

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int size = argc > 0 ? VXGetInt32(args, 0) : 0;
    // A negative size gives an empty array.
    RefDynamicArrayOfRValue* a = Array_NewResult(result, size > 0 ? size : 0);
    if (a == nullptr || argc < 2) return;
    // Each cell gets its own copy of args[1], filled from the last cell down.
    for (int i = a->length - 1; i >= 0; --i) Array_Store(a, i, &args[1]);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int size = VXGetInt32(args, 0);
    RValue* function = Array_FunctionArg(args, 1, self, other);
    if (function == nullptr) return;
    RefDynamicArrayOfRValue* a = Array_NewResult(result, size > 0 ? size : 0);
    if (a == nullptr) return;
    const ArrayCallback callback{self, other, function};
    // The callback sees indices in descending order. Example: size 3 calls it with 2, then 1, then
    // 0.
    for (int k = a->length - 1; k >= 0; --k) {
        RValue index = RealRValue(k);
        HeldRValue returned;
        callback.Call(&returned.value, 1, &index);
        Array_Store(a, k, &returned.value);
    }
}

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        VXError("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = nullptr;
    RefDynamicArrayOfRValue* src = nullptr;
    if (!Array_Arg(args, 0, true, &dest) || !Array_Arg(args, 2, false, &src)) return;
    // An array value holding no array, on either side, copies nothing.
    if (dest == nullptr || src == nullptr) return;
    const double destIndex = VXGetReal(args, 1);
    const ArrayRange range = Array_Range(src->length, args, argc, 3, 4);
    const double m = dest->length;
    double start = std::isnan(destIndex) ? 0.0 : destIndex;
    // A negative destination index counts from the end and clamps to 0. Example: a length of 4
    // maps -1 to 3 and -9 to 0.
    if (start < 0.0) start = m + std::max(start, -m);
    // NaN becomes 0; the start is truncated and capped at ARRAY_MAX_LENGTH.
    start = std::min(std::trunc(start), static_cast<double>(ARRAY_MAX_LENGTH));
    const int first = static_cast<int>(start);
    // From the last element to the first: the destination grows once, and a copy within one
    // array toward higher indices reads each source element before it is overwritten.
    for (int k = range.count - 1; k >= 0; --k) {
        const int from = range.At(k);
        if (from >= src->length) continue;
        ClearIndexError();
        // The flag is cleared but not tested, so a failed write raises nothing here.
        SET_RValue_Array(&args[0], &src->m_Array[from], nullptr, first + k);
    }
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FirstOrLast(result, args, false);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FirstOrLast(result, args, true);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The owner is set outright, with no scope to restore it.
    g_CurrentArrayOwner = VXGetInt64(args, 0);
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a)) return;
    const int size = VXGetInt32(args, 1);
    // A negative size empties the array.
    if (a != nullptr) Array_SetLength(a, size > 0 ? size : 0);
}

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a) || a == nullptr || argc < 2) return;
    // The values are appended from the current length. Example: length 3 and push(a, x, y) put x
    // at 3 and y at 4.
    WriteRun(&args[0], a->length, args + 1, argc - 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TakeEnd(result, args, true);
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TakeEnd(result, args, false);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        VXError("array_insert :: takes at least 3 arguments");
        return;
    }
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a) || a == nullptr) return;
    const int n = a->length;
    const int k = argc - 2;
    int64_t index = VXGetInt32(args, 1);
    // Example: n = 4 maps -1 to 3 and -10 to 0. An index at or past n skips the shift and writes
    // beyond the end.
    if (index < -n) index = -n;
    if (index < 0) index += n;
    if (index < n) {
        // The sum is computed in 64 bits so it cannot overflow before the comparison.
        if (int64_t{n} + k > ARRAY_MAX_LENGTH) {
            VXError("array size too large");
            return;
        }
        Array_SetLength(a, n + k);
        if (a->length != n + k) return;
        const int at = static_cast<int>(index);
        // Example: n = 4, k = 2 and index 1. Cells 1 to 3 move to 3 to 5, and cells 1 and 2 are
        // cleared, then written by WriteRun.
        std::memmove(static_cast<void*>(a->m_Array + at + k), a->m_Array + at, sizeof(RValue) * static_cast<size_t>(n - at));
        // The cells opened at the index hold moved copies: cleared, never released.
        std::memset(static_cast<void*>(a->m_Array + at), 0, sizeof(RValue) * static_cast<size_t>(k));
    }
    // For an index past the end, the last written index must still fit.
    if (index + k > ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    WriteRun(&args[0], static_cast<int>(index), args + 2, k);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 3) {
        VXError("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a) || a == nullptr) return;
    const ArrayRange span = Array_Range(a->length, args, argc, 1, 2);
    // Low turns a backward range into a span. Example: length 6 and delete(a, 4, -2) give start 4
    // and count 2, so cells 3 and 4 are removed.
    Array_RemoveCells(a, span.Low(), span.count);
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a)) return;
    // A boolean second argument goes to the built-in sort with its truth value; anything else must
    // be callable.
    if (args[1].kind == VALUE_BOOL) {
        Array_SortBuiltin(a, args[1].val != 0.0);
        return;
    }
    RValue* function = Array_FunctionArg(args, 1, self, other);
    if (function != nullptr) Array_SortWith(a, ArrayCallback{self, other, function});
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = nullptr;
    if (!Array_Arg(args, 0, true, &a) || a == nullptr) return;
    const ArrayRange span = Array_Range(a->length, args, argc, 1, 2);
    Shuffle(a, span.Low(), span.count);
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* source = nullptr;
    if (!Array_Arg(args, 0, false, &source)) return;
    const ArrayRange span = Array_Range(Array_Length(source), args, argc, 1, 2);
    // The source is left alone: the range is copied into a new array in ascending order, and that
    // copy is shuffled. A source holding no array yields count 0, so the source is never read.
    RefDynamicArrayOfRValue* a = Array_NewResult(result, span.count);
    if (a == nullptr) return;
    for (int k = 0; k < span.count; ++k) Array_Store(a, k, &source->m_Array[span.Low() + k]);
    Shuffle(a, 0, span.count);
}

VXRValue& VXQSL_array_get(VXRValue& result, const VXRValue& array, int index, bool byReference)
{
    // Followed needs a non-const pointer, but the source is only read.
    const RValue* source = Followed(const_cast<VXRValue*>(&array));
    FREE_RValue(&result);
    // The result is reset first, so it stays undefined, with no error raised, when the argument
    // holds no array.
    SetUndefined(&result);
    if (!IsArray(source) || source->pArray == nullptr) return result;
    GetElement(result, source->pArray, index, byReference);
    return result;
}

void VXQSL_array_set(VXRValue& array, int index, const VXRValue& value)
{
    RValue* target = Followed(&array);
    if (!IsArray(target)) {
        VXError("array_set :: argument 0 is not an array");
        return;
    }
    if (target->pArray == nullptr) {
        VXError("array_set :: takes 3 arguments");
        return;
    }
    WriteElement(target, index, &value, "array_set");
}

void VXQSL_array_set_2D(VXRValue& array, int i, int j, const VXRValue& value)
{
    RValue* target = Followed(&array);
    if (!IsArray(target)) {
        VXError("array_set_2d :: argument 0 is not an array");
        return;
    }
    // An array value holding no array returns silently here, unlike VXQSL_array_set.
    if (target->pArray == nullptr) return;
    Set2D(target, i, j, &value, kSet2D, nullptr);
}
