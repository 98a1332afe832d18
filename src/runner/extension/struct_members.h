// Walking a struct's own members (not its prototype's) in slot order.
#pragma once

#include "platform/hash_map.h"
#include "value/object_base.h"
#include "value/rvalue.h"

// Calls visit(variable id, value) for each own member that holds a value.
template <typename Visit> void ForEachOwnMember(VXObjectBase* obj, Visit&& visit)
{
    if (obj == nullptr) return;
    if (obj->m_yyvarsMap != nullptr) {
        for (int i = 0; i < obj->m_yyvarsMap->m_curSize; ++i) {
            const auto& e = obj->m_yyvarsMap->m_elements[i];
            if (e.hash != 0 && e.v != nullptr && KIND_RValue(e.v) != VALUE_UNSET) visit(e.k, e.v);
        }
    }
    if (obj->m_yyvars != nullptr)
        for (uint32_t id = 0; id < obj->m_nvars; ++id)
            if (KIND_RValue(&obj->m_yyvars[id]) != VALUE_UNSET) visit(static_cast<int>(id), &obj->m_yyvars[id]);
}
