// What every array built-in shares: how it takes its array and function arguments, the range an
// offset and a length select, calls of script callbacks, and writes that keep the array's owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/memory_manager.h"
#include "value/array.h"
#include "value/rvalue.h"

class CInstance;

// The positions a member visits, in order: start, start + step, ... (count of them), every one
// inside the array the range was made for.
struct ArrayRange {
    int start = 0;
    int count = 0;
    int step = 1;
    int At(int k) const { return start + k * step; }
    // The lowest position: where a member that takes the range as a span starts.
    int Low() const { return step > 0 ? start : start - count + 1; }
};

// The range of an offset and a length over n elements. A negative offset counts from the end; a
// negative length walks backward from the offset. Both are truncated toward zero.
ArrayRange Array_RangeOf(int n, double offset, double length);
// The same with the offset and the length read as reals from args[offsetArg] and args[lengthArg]
// when given (offset 0 and length n when not).
ArrayRange Array_Range(int n, const RValue* args, int argc, int offsetArg, int lengthArg);

// Argument i as an array: false after the error (not an array; immutable when writable). *out is
// null for an array value that holds no array, which members treat as empty.
bool Array_Arg(const RValue* args, int i, bool writable, RefDynamicArrayOfRValue** out);
inline int Array_Length(const RefDynamicArrayOfRValue* a) { return a == nullptr ? 0 : a->length; }

// Argument i as a callable value (a method, or a function index made a method bound to self);
// null after the error.
RValue* Array_FunctionArg(const RValue* args, int i, CInstance* self, CInstance* other);

// A script callback with the caller's self and other.
struct ArrayCallback {
    CInstance* self;
    CInstance* other;
    RValue* function;
    // Calls the function with the arguments; its result replaces *out.
    void Call(RValue* out, int argc, RValue* args) const;
    // Calls it with (element i of a, i); false, with nothing called, when i is no longer inside a
    // (a callback shortened the array).
    bool CallOnElement(RValue* out, RefDynamicArrayOfRValue* a, int i) const;
    // CallOnElement's result as a truth value; false as well when i is outside a.
    bool Test(RefDynamicArrayOfRValue* a, int i) const;
};

// The current array owner is the array's own while the scope lasts, so its writes never copy.
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(int64_t owner);
    ~ArrayOwnerScope();
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// result becomes a new array of length cells (each the real 0) stamped with the current owner;
// null when it cannot be had (the error is raised).
RefDynamicArrayOfRValue* Array_NewResult(RValue& result, int length);
// Copies value into cell i of a, which must be inside it (the old cell is released).
void Array_Store(RefDynamicArrayOfRValue* a, int i, const RValue* value);
// Releases cells [from, from + count) and leaves them undefined.
void Array_ReleaseCells(RefDynamicArrayOfRValue* a, int from, int count);
// Removes cells [from, from + count): they are released, the tail moves down and the array
// shrinks.
void Array_RemoveCells(RefDynamicArrayOfRValue* a, int from, int count);

// Uninitialised room for count values of a plain type for the length of a call, from the memory
// manager: a long array's scratch is as long as the array, and the manager gives its largest
// blocks huge pages, which fault in far faster than a fresh mapping of small ones.
template <typename T> class ArrayScratch {
public:
    explicit ArrayScratch(size_t count) : m_data(static_cast<T*>(VX_MM_ALLOC(sizeof(T) * count, false))) {}
    ~ArrayScratch() { VX_MM_FREE(m_data); }
    ArrayScratch(const ArrayScratch&) = delete;
    ArrayScratch& operator=(const ArrayScratch&) = delete;
    T* get() const { return m_data; }

private:
    T* m_data;
};
