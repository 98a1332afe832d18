#include "instance/target_instance.h"

#include "instance/instance.h"
#include "instance/instance_map.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "value/object_base.h"

CInstance* VXQSL_GetObject(CInstance* self, CInstance* other, int target)
{
    // The targets that name one instance; the object-wide ones need the with-iterator over the
    // room's instance lists.
    if (target == -1) return self;
    if (target == -2) return other;
    if (target >= FUNCTION_ID_SCRIPT) {
        CInstance* inst = g_ID2Instance.Find(target);
        // Marked or waiting for a deferred destroy: gone for scripts.
        if (inst != nullptr && (inst->m_Instflags & 0x100001u) == 0) return inst;
    }
    return nullptr;
}

void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CInstance* inst = argc > 0 ? VXQSL_GetObject(self, other, VXGetInt32(args, 0)) : nullptr;
    FREE_RValue(&result);
    result = ObjectRValue(inst);
}
