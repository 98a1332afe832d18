/*
 * Decides whether a variable write into an instance must be refused under the managed-object
 * guard. The instance's object is found, and only objects flagged managed are checked further. A
 * write is refused while the guard counter is above zero, or when the value references a live
 * instance lacking the managed flag. Each refusal reports through VXError before returning true.
 */
#include "instance/managed_write.h"

#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "value/variable_names.h"
#include "value/object_base.h"

namespace {

// Prefers the instance's own object pointer and falls back to a lookup by object index.
const CObjectQS* ObjectOf(const CInstance* inst)
{
    return inst->m_pObject != nullptr ? inst->m_pObject : Object_Data(inst->i_objectindex);
}

const char* NameOf(const CObjectQS* object)
{
    return object != nullptr && object->m_pName != nullptr ? object->m_pName : "<undefined>";
}

}  // namespace

bool ManagedGuard_RefusesWrite(VXObjectBase* obj, int id, RValue* value)
{
    // Anything that is not an instance passes, as does every write while managed objects are
    // disabled.
    if (!g_enableManagedObjects || obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) return false;
    auto* inst = reinterpret_cast<CInstance*>(obj);
    const CObjectQS* object = ObjectOf(inst);
    if (object == nullptr || (object->m_Flags & OBJECT_DEF_MANAGED) == 0) return false;
    if (g_nManagedObjectGuard > 0) {
        VXError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Code_Variable_Find_Name(-1, id),
                NameOf(object), g_managedObjectGuardError != nullptr ? g_managedObjectGuardError : "");
        return true;
    }
    // Only non-negative references are looked up, and an id with no live instance passes.
    if ((value->kind & KIND_MASK) == VALUE_REF && value->v32 >= 0) {
        const CInstance* referenced = g_ID2Instance.Find(value->v32);
        if (referenced != nullptr && (referenced->m_Instflags & INSTANCE_FLAG_MANAGED) == 0) {
            VXError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                    NameOf(ObjectOf(referenced)), Code_Variable_Find_Name(-1, id), NameOf(object));
            return true;
        }
    }
    return false;
}
