#include "value/method_call.h"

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
