/*
 * Holds the internal built-ins behind construction, instanceof, printing and failing. F_JSNew and
 * F_JSInstanceOf accept only function objects, the script-reference kind. They then call that
 * object's own construct or has-instance callback and report every other operand as a script error
 * or ReferenceError. F_JSPrint writes text to the debug console when one exists, and F_JSError
 * raises its text as a script error.
 */
#include "script/struct_natives.h"

#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "script/struct_errors.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/script_ref.h"

namespace {

inline CInstance* AsInstance(VXObjectBase* p) { return reinterpret_cast<CInstance*>(p); }

bool HoldsObject(const RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT; }

}  // namespace

void F_JSNew(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    // args[0] is the function. The call gets the remaining arguments, shifted by one, with the
    // function itself as self.
    if (argc > 0 && HoldsObject(&args[0])) {
        VXObjectBase* obj = args[0].pObj;
        if (obj == nullptr || obj->m_kind != OBJECT_KIND_SCRIPTREF) {
            VXError("Trying to construct something that isn't a function");
            return;
        }
        auto* m = static_cast<CScriptRef*>(obj);
        if (m->m_construct == nullptr) {
            VXError("Trying to construct something that does not have a constructor");
            return;
        }
        // The context scope is held for the whole construct call.
        ContextStackScope scope(m);
        m->m_construct(result, AsInstance(m), other, argc - 1, args + 1);
        return;
    }
    // An unset operand is a ReferenceError. Any other value that is not an object is a plain
    // script error.
    if (argc > 0 && KIND_RValue(&args[0]) == VALUE_UNSET) {
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    VXError("Trying to construct something which isn't an object");
}

void F_JSInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || KIND_RValue(&args[1]) == VALUE_UNSET) JSThrowReferenceError("lhs of instanceof does not exist");
    if (argc < 1 || KIND_RValue(&args[0]) == VALUE_UNSET) JSThrowReferenceError("rhs of instanceof does not exist");
    // result starts as false, so every early return leaves false.
    SetResultBool(result, false);
    // With errors suppressed a missing operand reads as undefined.
    RValue missing;
    SetUndefined(&missing);
    RValue* function = argc > 0 ? &args[0] : &missing;
    RValue* value = argc > 1 ? &args[1] : &missing;
    if (KIND_RValue(function) != VALUE_OBJECT) {
        VXError("Trying to look for instances of something which isn't an object");
        return;
    }
    VXObjectBase* obj = function->pObj;
    if (obj == nullptr) return;
    if (obj->m_kind != OBJECT_KIND_SCRIPTREF) {
        VXError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* m = static_cast<CScriptRef*>(obj);
    if (m->m_hasInstance == nullptr) {
        VXError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The callback answers 1 for an instance and 2 when the value is not an object. Any other
    // answer is false.
    const int r = m->m_hasInstance(obj, value);
    if (r == 2) {
        VXError("Left-hand side of instanceof is not an object");
        return;
    }
    SetResultBool(result, r == 1);
}

void F_JSPrint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const char* text = VXGetString(args, 0);
    if (dbg_csol != nullptr && text != nullptr) dbg_csol->Write(text);
}

void F_JSError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VXErrorC(argc > 0 ? VXGetString(args, 0) : "");
}
