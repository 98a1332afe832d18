// Script arrays: reference-counted, copy-on-write blocks of values owned by the collector.
#pragma once

#include <cstdint>
#include "value/object_base.h"

class RefDynamicArrayOfRValue : public VXObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    int32_t m_refCount = 0;
    int32_t m_flags = 0;
    RValue* m_Array = nullptr;
    int64_t m_Owner = 0;
    int32_t m_reserved = 0;
    int32_t length = 0;
};

extern bool g_fCopyOnWriteEnabled;
extern int64_t g_CurrentArrayOwner;

RefDynamicArrayOfRValue* ARRAY_RefAlloc();

inline int Array_GetRef(RefDynamicArrayOfRValue* a) { return a->m_refCount; }
inline void Array_IncRef(RefDynamicArrayOfRValue* a) { ++a->m_refCount; }
// A count reaching 0 frees nothing: arrays are freed only by the collector.
inline void Array_DecRef(RefDynamicArrayOfRValue* a) { --a->m_refCount; }
inline void Array_SetOwner(RefDynamicArrayOfRValue* a) { if (a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner; }
inline int64_t Array_GetOwner(RefDynamicArrayOfRValue* a) { return a->m_Owner; }
inline int Array_GetLength(RefDynamicArrayOfRValue* a) { return a->length; }
inline RValue* Array_GetEntry(RefDynamicArrayOfRValue* a, int i) { return &a->m_Array[i]; }

// Resizes the element block; new cells read as the real 0.
void Array_SetLength(RefDynamicArrayOfRValue* a, int newLength);

constexpr int32_t ARRAY_INDEX_NO_INDEX = INT32_MIN;

// Reads src (whole, or element index) into dst. False when the index is out of range.
bool GET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index, bool prepare = false, bool grow = false);
// Makes value a new array holding count reals.
void CreateArray(RValue* value, int count, ...);
// Appends a copy of v to the array held by arrayValue.
void AddRValueToArray(RValue* arrayValue, RValue* v);
int ArrayGetLength(RValue* v);
