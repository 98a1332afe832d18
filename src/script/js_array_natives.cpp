/*
 * Implements isArray and the length getter and setter for Array objects of the struct model. An
 * Array's elements sit in a separate store object whose m_nvars is the length and whose m_yyvars
 * and m_capacity are the cell buffer; the setter keeps the capacity equal to the new length.
 */
#include "script/js_array_natives.h"

#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/js_array.h"
#include "value/object_base.h"

void F_JS_Array_isArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No arguments, a null argument list or a non-object value all give false.
    const bool isArray = argc > 0 && args != nullptr && args[0].kind == VALUE_OBJECT && JS_IsArrayObject(args[0].pObj);
    SetResultBool(result, isArray);
}

void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    FREE_RValue(&result);
    result.val = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (!JS_IsArrayObject(obj)) return;
    if (VXObjectBase* store = JS_ArrayStore(obj)) result.val = store->m_nvars;
}

void F_JS_Array_setLength(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        VXError("Array length :: expects 1 argument, got %d", argc);
        return;
    }
    const uint32_t n = VXGetUint32(args, 0);
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (!JS_IsArrayObject(obj)) return;
    VXObjectBase* store = JS_ArrayStore(obj);
    if (store == nullptr) return;
    // The range is checked before any cell is touched, so a rejected length leaves the array as it
    // was.
    if (n > static_cast<uint32_t>(ARRAY_MAX_LENGTH)) {
        VXError("Array length %u out of range", n);
        return;
    }
    // Shrinking releases cells n up to the capacity and marks them unset; growing fills the new
    // cells from the old capacity with undefined; a length of 0 frees the buffer. Example:
    // capacity 8 set to 3 frees cells 3-7 and reallocates to 3 cells.
    const uint32_t cap = store->m_yyvars != nullptr ? store->m_capacity : 0;
    for (uint32_t i = n; i < cap; ++i) {
        FREE_RValue(&store->m_yyvars[i]);
        SetUnset(&store->m_yyvars[i]);
    }
    if (n != cap) {
        if (n == 0) {
            MemoryManager::Free(store->m_yyvars);
            store->m_yyvars = nullptr;
        } else {
            store->m_yyvars = static_cast<RValue*>(VX_MM_REALLOC(store->m_yyvars, sizeof(RValue) * n));
            for (uint32_t i = cap; i < n; ++i) SetUndefined(&store->m_yyvars[i]);
        }
        store->m_capacity = n;
    }
    store->m_nvars = n;
}
