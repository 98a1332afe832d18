/*
 * Shared plumbing for the array built-ins. Real offsets and lengths become an ArrayRange clamped
 * to the array, and arguments are fetched as arrays or callables. Script callbacks are invoked on
 * elements, and the current array owner is swapped for a scope. Cells are removed by releasing
 * them and moving the raw RValue bytes of the tail down.
 */
#include "builtin/array_args.h"

#include <cmath>
#include <cstring>
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/method_call.h"

namespace {

// A real truncated toward zero and held inside [lo, hi]; NaN counts as 0.
int Clamped(double d, int lo, int hi)
{
    // The comparisons are made on the double before the cast, so huge or infinite reals clamp
    // instead of overflowing int.
    if (std::isnan(d)) d = 0.0;
    d = std::trunc(d);
    if (d < lo) return lo;
    if (d > hi) return hi;
    return static_cast<int>(d);
}

}  // namespace

ArrayRange Array_RangeOf(int n, double offset, double length)
{
    if (std::isnan(offset)) offset = 0.0;
    if (std::isnan(length)) length = 0.0;
    ArrayRange r;
    // Example: n = 5 and offset -2 give start 3, while offset -9 clamps to 0. Offsets above n
    // clamp to n, one past the end.
    r.start = offset >= 0.0 ? Clamped(offset, 0, n) : Clamped(n + offset, 0, n);
    if (length >= 0.0) {
        r.step = 1;
        // Forward count is min(length, n - start). Example: n = 5, start 3 and length 10 give
        // count 2.
        r.count = Clamped(length < n - r.start ? length : n - r.start, 0, n);
        return r;
    }
    r.step = -1;
    // Backward, only start + 1 positions exist (start down to 0). The upper clamp is n + 1 because
    // start may equal n here.
    r.count = Clamped(-length < r.start + 1.0 ? -length : r.start + 1.0, 0, n + 1);
    // Backward from one past the end: that position counts toward the count but holds nothing.
    if (r.start == n && r.count > 0) {
        r.start = n - 1;
        --r.count;
    }
    return r;
}

ArrayRange Array_Range(int n, const RValue* args, int argc, int offsetArg, int lengthArg)
{
    const double offset = offsetArg < argc ? VXGetReal(args, offsetArg) : 0.0;
    // The default length n takes everything from the offset onward.
    const double length = lengthArg < argc ? VXGetReal(args, lengthArg) : static_cast<double>(n);
    return Array_RangeOf(n, offset, length);
}

bool Array_Arg(const RValue* args, int i, bool writable, RefDynamicArrayOfRValue** out)
{
    *out = nullptr;
    RefDynamicArrayOfRValue* a = VXGetArray(args, i, writable);
    // Errors only return when they are suppressed; the argument then is no array.
    if (a == nullptr && (args == nullptr || KIND_RValue(&args[i]) != VALUE_ARRAY)) return false;
    // A writable request for an immutable array fails here with *out still null.
    if (a != nullptr && writable && (a->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) return false;
    *out = a;
    return true;
}

RValue* Array_FunctionArg(const RValue* args, int i, CInstance* self, CInstance* other)
{
    return VXGetMethod(args, i, self, other);
}

void ArrayCallback::Call(RValue* out, int argc, RValue* args) const
{
    // out is released and blanked first, so whatever it held is dropped and the call writes into
    // an undefined value.
    FREE_RValue(out);
    SetUndefined(out);
    CALL_RValue(self, other, out, function, argc, args);
}

bool ArrayCallback::CallOnElement(RValue* out, RefDynamicArrayOfRValue* a, int i) const
{
    // The bounds are checked on each call because an earlier callback may have shrunk the array.
    if (a == nullptr || i < 0 || i >= a->length) return false;
    // Only v[0], the copied element, is released by the destructor. v[1] is a plain real, and the
    // release also happens on every return path.
    struct Args {
        RValue v[2];
        Args() { SetUndefined(&v[0]); SetUndefined(&v[1]); }
        ~Args() { FREE_RValue(&v[0]); }
    } call;
    COPY_RValue(&call.v[0], &a->m_Array[i]);
    call.v[1] = RealRValue(static_cast<double>(i));
    Call(out, 2, call.v);
    return true;
}

bool ArrayCallback::Test(RefDynamicArrayOfRValue* a, int i) const
{
    HeldRValue returned;
    return CallOnElement(&returned.value, a, i) && BOOL_RValue(&returned.value);
}

ArrayOwnerScope::ArrayOwnerScope(int64_t owner) : m_saved(g_CurrentArrayOwner)
{
    // The previous owner is saved and restored by the destructor, so nested scopes unwind in
    // order.
    g_CurrentArrayOwner = owner;
}

ArrayOwnerScope::~ArrayOwnerScope()
{
    g_CurrentArrayOwner = m_saved;
}

RefDynamicArrayOfRValue* Array_NewResult(RValue& result, int length)
{
    CreateArray(&result, 0);
    if (KIND_RValue(&result) != VALUE_ARRAY || result.pArray == nullptr) return nullptr;
    RefDynamicArrayOfRValue* a = result.pArray;
    a->m_Owner = g_CurrentArrayOwner;
    if (length > 0) Array_SetLength(a, length);
    // Null when the length did not take hold. Length 0 or below expects an empty array.
    return a->length == (length > 0 ? length : 0) ? a : nullptr;
}

void Array_Store(RefDynamicArrayOfRValue* a, int i, const RValue* value)
{
    ContextStackScope scope(a);
    COPY_RValue(&a->m_Array[i], value);
}

void Array_ReleaseCells(RefDynamicArrayOfRValue* a, int from, int count)
{
    // from and count are not checked here; callers must pass a span inside the array.
    for (int i = from; i < from + count; ++i) {
        FREE_RValue(&a->m_Array[i]);
        SetUndefined(&a->m_Array[i]);
    }
}

void Array_RemoveCells(RefDynamicArrayOfRValue* a, int from, int count)
{
    // Example: length 6, from 2 and count 2. Cells 2 and 3 are released, cells 4 and 5 are moved
    // to 2 and 3 (n - from - count = 2 cells), and the vacated cells 4 and 5 are zeroed before the
    // length becomes 4.
    if (a == nullptr || count <= 0) return;
    const int n = a->length;
    Array_ReleaseCells(a, from, count);
    std::memmove(static_cast<void*>(a->m_Array + from), a->m_Array + from + count,
                 sizeof(RValue) * static_cast<size_t>(n - from - count));
    // The cells left behind at the end are moved copies: cleared, never released.
    std::memset(static_cast<void*>(a->m_Array + n - count), 0, sizeof(RValue) * static_cast<size_t>(count));
    Array_SetLength(a, n - count);
}
