#include "value/method_call.h"

#include "script/function_table.h"

#include "platform/memory_manager.h"
#include "script/error.h"
#include "value/gc.h"
#include "value/script_ref.h"
#include "value/vx_rvalue.h"

namespace {
inline CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// Pops the context stack however the call ends.
struct ContextScope {
    explicit ContextScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextScope() { PopContextStack(1); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

// The pointer array that a compiled function takes, on the stack for short argument lists.
constexpr int kStackPointers = 16;
}  // namespace

int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    if (method == nullptr) return 0;
    if (KIND_RValue(&method->m_boundThis) == VALUE_OBJECT) self = method->m_boundThis.pObj;
    if (argc < 0 || args == nullptr) argc = 0;

    if (method->m_callScript != nullptr) {
        VXError("Unable to call an interpreted script: this runner has no bytecode interpreter");
        return 0;
    }
    if (method->m_callCpp != nullptr) {
        ContextScope scope(self);
        // Argument errors name this built-in and check against these arguments, not the caller's.
        CurrentFunctionScope current(Function_FindEntry(method->m_callCpp), args, argc);
        method->m_callCpp(*result, AsInstance(self), AsInstance(other), argc, args);
        return 0;
    }
    if (method->m_callVXC != nullptr) {
        ContextScope scope(self);
        VXRValue* local[kStackPointers];
        struct Pointers {
            VXRValue** p;
            bool owned;
            ~Pointers()
            {
                if (owned) MemoryManager::Free(p);
            }
        } pointers{local, false};
        if (argc > kStackPointers) {
            pointers.p = static_cast<VXRValue**>(VX_MM_ALLOC(sizeof(VXRValue*) * static_cast<size_t>(argc), false));
            pointers.owned = true;
        }
        for (int i = 0; i < argc; ++i) pointers.p[i] = static_cast<VXRValue*>(&args[i]);
        method->m_callVXC(AsInstance(self), AsInstance(other), *static_cast<VXRValue*>(result), argc, pointers.p);
        return 0;
    }
    return 0;
}

namespace {
// Only method objects proper are run: an object merely labelled with the method kind has no
// function fields to read.
CScriptRef* MethodOf(const RValue* fn)
{
    if (fn == nullptr || KIND_RValue(fn) != VALUE_OBJECT || fn->pObj == nullptr) return nullptr;
    if (fn->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return dynamic_cast<CScriptRef*>(fn->pObj);
}
}  // namespace

int CALL_RValue(VXObjectBase* self, VXObjectBase* other, RValue* result, RValue* fn, int argc, RValue* args)
{
    CScriptRef* method = MethodOf(fn);
    if (method == nullptr) return 1;
    return Call_ScriptRef(self, other, result, method, argc, args);
}

int Call_RValue(VXObjectBase* self, RValue* result, RValue* fn, int argc, RValue* args)
{
    return CALL_RValue(self, self, result, fn, argc, args);
}

bool JS_IsCallable_Object(VXObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool JS_IsCallable(RValue& value)
{
    const uint32_t kind = KIND_RValue(&value);
    switch (kind) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
    case VALUE_NULL: case VALUE_BOOL: case VALUE_REF: case VALUE_UNSET:
        return false;
    case VALUE_OBJECT:
        return JS_IsCallable_Object(value.pObj);
    default:
        VXError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
        return false;
    }
}
