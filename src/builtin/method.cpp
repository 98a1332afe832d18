#include "builtin/method.h"

#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/error_raise.h"
#include "script/method_object.h"
#include "script/script.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/script_ref.h"

namespace {

constexpr int kNoInstanceError = -16;

// The self of the first argument: none for undefined, the object of an object value, else the
// instance the number names. False after an error.
bool ResolveSelf(const RValue* arg, CInstance* self, CInstance* other, VXObjectBase** out)
{
    *out = nullptr;
    switch (arg->kind & 0xFFFFFF) {
    case VALUE_UNDEFINED:
        return true;
    case VALUE_OBJECT:
        *out = arg->pObj;
        return true;
    default:
        break;
    }
    const int n = INT32_RValue(arg);
    // Self, other and instance ids; object indexes need the with-iterator over instance lists.
    CInstance* inst = nullptr;
    if (n == -1) inst = self;
    else if (n == -2) inst = other;
    else if (n >= 100000) inst = g_ID2Instance.Find(n);
    if (inst != nullptr) {
        *out = reinterpret_cast<VXObjectBase*>(inst);
        return true;
    }
    if (n == kNoInstanceError) return true;
    VXError("Unable to find instance for id %d", n);
    return false;
}

}  // namespace

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2 || args == nullptr) {
        VXError("method :: expects 2 arguments, got %d", argc < 0 ? 0 : argc);
        return;
    }
    VXObjectBase* boundSelf = nullptr;
    if (!ResolveSelf(&args[0], self, other, &boundSelf)) return;

    const RValue* function = &args[1];
    if ((function->kind & KIND_MASK) == VALUE_OBJECT) {
        if (function->pObj == nullptr || function->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        auto* given = static_cast<CScriptRef*>(function->pObj);
        CScript* script = given->m_callScript;
        if (script == nullptr) script = Script_FindCallVXC(given->m_callVXC);
        if (script == nullptr) {
            // A built-in's method is handed back as it is, still bound to its first self.
            COPY_RValue(&result, function);
            return;
        }
        Method_FromScript(result, script, boundSelf);
        return;
    }

    Method_FromIndex(result, INT32_RValue(function), boundSelf);
}
