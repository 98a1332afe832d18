#include "value/array.h"

#include <cstdarg>
#include "platform/memory_manager.h"
#include "value/gc.h"

bool g_fCopyOnWriteEnabled = true;
int64_t g_CurrentArrayOwner = 0;

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, VALUE_UNSET)
{
    m_kind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int i = 0; i < length; ++i) {
        FREE_RValue(&m_Array[i]);
        SetUndefined(&m_Array[i]);
    }
    MemoryManager::Free(m_Array);
    m_Array = nullptr;
    length = 0;
}

RefDynamicArrayOfRValue* ARRAY_RefAlloc()
{
    auto* a = new RefDynamicArrayOfRValue();
    a->m_refCount = 1;
    a->m_Owner = 0;
    return a;
}

void Array_SetLength(RefDynamicArrayOfRValue* a, int newLength)
{
    if (newLength < 0) newLength = 0;
    for (int i = newLength; i < a->length; ++i) FREE_RValue(&a->m_Array[i]);
    if (newLength == 0) {
        MemoryManager::Free(a->m_Array);
        a->m_Array = nullptr;
    } else {
        a->m_Array = static_cast<RValue*>(
            MemoryManager::ReAlloc(a->m_Array, sizeof(RValue) * static_cast<size_t>(newLength), __FILE__, __LINE__, true));
    }
    a->length = newLength;
}

bool GET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index, bool prepare, bool grow)
{
    if (index == ARRAY_INDEX_NO_INDEX) {
        if ((src->kind & KIND_MASK) == VALUE_ARRAY && src->pArray) Array_SetOwner(src->pArray);
        COPY_RValue(dst, src);
        return true;
    }
    if ((src->kind & KIND_MASK) != VALUE_ARRAY || src->pArray == nullptr) return false;
    RefDynamicArrayOfRValue* a = src->pArray;
    if (index < 0 || index >= a->length) return false;
    COPY_RValue(dst, &a->m_Array[index]);
    return true;
}

void CreateArray(RValue* value, int count, ...)
{
    FREE_RValue(value);
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    value->kind = VALUE_ARRAY;
    value->flags = 0;
    value->pArray = a;
    Array_SetLength(a, count);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        a->m_Array[i].val = va_arg(args, double);
        a->m_Array[i].kind = VALUE_REAL;
    }
    va_end(args);
}

void AddRValueToArray(RValue* arrayValue, RValue* v)
{
    if ((arrayValue->kind & KIND_MASK) != VALUE_ARRAY || arrayValue->pArray == nullptr) return;
    RefDynamicArrayOfRValue* a = arrayValue->pArray;
    int n = a->length;
    Array_SetLength(a, n + 1);
    PushContextStack(a);
    COPY_RValue(&a->m_Array[n], v);
    PopContextStack(1);
}

int ArrayGetLength(RValue* v)
{
    if ((v->kind & KIND_MASK) != VALUE_ARRAY || v->pArray == nullptr) return -1;
    return v->pArray->length;
}
