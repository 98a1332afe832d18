// Frees the collected objects a variables test made (arrays, properties, methods), as the
// collector would once nothing reached them; objects that existed before are left alone.
#pragma once

#include <unordered_set>
#include <vector>
#include "value/array.h"
#include "value/object_base.h"
#include "value/slot_table.h"

namespace testsupport {

class NewObjectSweep {
public:
    NewObjectSweep()
    {
        for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
            if (VXObjectBase* obj = g_slotObjects.Get(s)) m_before.insert(obj);
        }
    }
    ~NewObjectSweep()
    {
        std::vector<VXObjectBase*> made;
        for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
            VXObjectBase* obj = g_slotObjects.Get(s);
            if (obj == nullptr || m_before.count(obj) != 0) continue;
            if (obj->m_kind == OBJECT_KIND_ARRAY || obj->m_kind == OBJECT_KIND_PROPERTY ||
                obj->m_kind == OBJECT_KIND_SCRIPTREF)
                made.push_back(obj);
        }
        // The garbage may refer to itself in any order: array references inside it are dropped
        // without touching their targets; strings are released.
        for (VXObjectBase* obj : made) {
            if (obj->m_kind != OBJECT_KIND_ARRAY) continue;
            auto* a = static_cast<RefDynamicArrayOfRValue*>(obj);
            for (int i = 0; i < a->length; ++i) {
                RValue* cell = &a->m_Array[i];
                if ((cell->kind & KIND_MASK) == VALUE_ARRAY) SetUndefined(cell);
            }
        }
        for (VXObjectBase* obj : made) VXObjectBase::Free(obj, false);
        VXObjectBase::FreeAll();
    }
    NewObjectSweep(const NewObjectSweep&) = delete;
    NewObjectSweep& operator=(const NewObjectSweep&) = delete;

private:
    std::unordered_set<VXObjectBase*> m_before;
};

}  // namespace testsupport
