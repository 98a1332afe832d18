// Freeing a freshly parsed value (a tree of structs and arrays) where no collector runs.
#pragma once

#include "platform/hash_map.h"
#include "value/array.h"
#include "value/object_base.h"

namespace testsupport {

// Recursive teardown for a value tree with no collector behind it: children go first, then the
// container's own block, so no element is left pointing into freed memory.
inline void FreeValueTree(RValue* v)
{
    if (KIND_RValue(v) == VALUE_ARRAY && v->pArray != nullptr) {
        RefDynamicArrayOfRValue* array = v->pArray;
        for (int i = 0; i < array->length; ++i) FreeValueTree(&array->m_Array[i]);
        // The array value's own hold is dropped before the block itself is freed.
        FREE_RValue(v);
        VXObjectBase::Free(array, false);
    } else if (KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr) {
        VXObjectBase* obj = v->pObj;
        // Only occupied map slots are followed: a nonzero hash and a non-null value.
        if (obj->m_yyvarsMap != nullptr)
            for (int i = 0; i < obj->m_yyvarsMap->m_curSize; ++i)
                if (obj->m_yyvarsMap->m_elements[i].hash != 0 && obj->m_yyvarsMap->m_elements[i].v != nullptr)
                    FreeValueTree(obj->m_yyvarsMap->m_elements[i].v);
        VXObjectBase::Free(obj, false);
    } else {
        FREE_RValue(v);
    }
    // The caller's cell is left undefined, so a second free of it has nothing to release.
    SetUndefined(v);
}

}  // namespace testsupport
