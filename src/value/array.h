// Script arrays: reference-counted, copy-on-write blocks of values owned by the collector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include "value/object_base.h"

class CInstance;
class VXRValue;

class RefDynamicArrayOfRValue : public VXObjectBase {
public:
    RefDynamicArrayOfRValue();
    // Every element is released; then the block is freed.
    ~RefDynamicArrayOfRValue() override;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // The base marking; once the array is marked, every element is queued.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    // Releases the variables, then deletes the array (arrays are never weak-reference targets).
    void Free(bool keepMap) override;
    // Collector thread: string and array elements go to the context's decrement list, and the
    // array waits on the context's delete list while that list still points into its block.
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    int32_t m_refCount = 0;
    int32_t m_flags = 0;
    RValue* m_Array = nullptr;
    int64_t m_Owner = 0;
    // Cells allocated; those past the length are kept zero, so growth within it costs no copy.
    int32_t m_capacity = 0;
    int32_t length = 0;
};

// Array flags bit: writes raise an error.
constexpr int32_t ARRAY_FLAG_IMMUTABLE = 0x01;
// The index that means "the whole value".
constexpr int32_t ARRAY_INDEX_NO_INDEX = INT32_MIN;
// Longest array the runner makes (4 GiB of cells): a script index or size beyond it is an error,
// never a wrapped length or a giant allocation.
constexpr int32_t ARRAY_MAX_LENGTH = 1 << 28;
// CopyRefArrayAndUnref's count for "the whole array".
constexpr int32_t ARRAY_COPY_ALL = 0x7FFFFFFF;

extern bool g_fCopyOnWriteEnabled;
extern int64_t g_CurrentArrayOwner;
// The object whose cell is being read; arrays a read creates are registered under it.
extern VXObjectBase* g_pGetRValueContainer;
// The array holding the element last returned for a nested write.
extern VXObjectBase* g_pArraySetContainer;

// Index error record: set by a failed read or a negative write index, reported by the caller.
extern bool g_fIndexOutOfRange;
extern int g_nIndexOutOfRange1;
extern int g_nIndexOutOfRange2;
extern int g_nMaxIndexRange1;
extern int g_nMaxIndexRange2;

RefDynamicArrayOfRValue* ARRAY_RefAlloc();

inline int Array_GetRef(RefDynamicArrayOfRValue* a) { return a->m_refCount; }
inline void Array_IncRef(RefDynamicArrayOfRValue* a) { ++a->m_refCount; }
// A count reaching 0 frees nothing: arrays are freed only by the collector.
inline void Array_DecRef(RefDynamicArrayOfRValue* a) { --a->m_refCount; }
inline void Array_SetOwner(RefDynamicArrayOfRValue* a) { if (a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner; }
inline int64_t Array_GetOwner(RefDynamicArrayOfRValue* a) { return a->m_Owner; }
inline int Array_GetLength(RefDynamicArrayOfRValue* a) { return a->length; }
inline RValue* Array_GetEntry(RefDynamicArrayOfRValue* a, int i) { return &a->m_Array[i]; }

// Resizes the element block; new cells read as the real 0, cells cut off are released.
// A length above ARRAY_MAX_LENGTH raises "array size too large" and changes nothing.
void Array_SetLength(RefDynamicArrayOfRValue* a, int newLength);

// Reads src (whole, or element index) into dst. With prepare, dst instead becomes a pointer to
// the element cell for a nested write, arrays being created on the way; grow lets it extend the
// array. False when the index is out of range (the index error record is set, dst is 0).
bool GET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index, bool prepare = false, bool grow = false);
// Assigns src to the cell dst (whole) or to element index of the array it holds.
void SET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index);
// Writes src into element index of the array dst holds, growing it.
void SET_RValue_Array(RValue* dst, RValue* src, VXObjectBase* self, int index);
// Element cell for reading, or null when v holds no array or index is outside it.
RValue* ARRAY_RVAL_RValue(const RValue* v, int index);
// Element cell for writing (copied first when shared), or null for a negative index.
RValue* ARRAY_LVAL_RValue(VXRValue* v, int index);
// The final read and write of a single cell, calling a property object's getter or setter.
void GET_RValue_Property(RValue* dst, RValue* src, VXObjectBase* self, int index);
void SET_RValue_Property(RValue* dst, RValue* src, VXObjectBase* self, int index);

// A new array (count 1, the given owner) with copies of src's elements start .. start+count-1;
// src loses one reference. Null for a null src.
RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count);
// Copies src into dst without releasing dst; an array becomes a copy (src's array loses a reference).
void DEEP_COPY_RValue(RValue* dst, const RValue* src);

// Clone record of Variable_Clone: source values to their clones.
struct hashRValue {
    size_t operator()(const RValue& v) const;
};
struct equalsRValue {
    bool operator()(const RValue& a, const RValue& b) const;
};
extern std::unordered_map<RValue, RValue, hashRValue, equalsRValue> g_recursiveReferenceMap;
// Deep clone of src down to depth; references already cloned resolve to the same clone.
void Variable_Clone(RValue& dst, CInstance* self, CInstance* other, RValue* src, double depth);

// Makes value a new array holding count reals.
void CreateArray(RValue* value, int count, ...);
// Appends a copy of v to the array; nothing when either is missing or arrayValue holds no array.
void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* v);
void AddRValueToArray(RValue* arrayValue, RValue* v);
// Sets the array's length (negative counts as 0): elements cut off are released, new ones read 0.
void ResizeArray(RefDynamicArrayOfRValue* array, int length);
// Length of v's array; -1 when v holds no array.
int ArrayGetLength(RValue* v);

// Comparators of the array sort (qsort convention, over value cells).
int cmp_ascending(const void* a, const void* b);
int cmp_descending(const void* a, const void* b);

// v (a count) becomes text's string repeated INT32_RValue(v) times.
void VXDuplicateMultiply(VXRValue* v, const VXRValue& text);
