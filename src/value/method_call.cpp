/*
 * Dispatches calls to method objects. Call_ScriptRef runs the first entry a method has, trying the
 * interpreted script, then the native, then the compiled one. CALL_RValue and Call_RValue reach it
 * from a value that holds the method. Scripts and natives go through runners installed by the two
 * setters, and each setter hands back the one it replaced. Accessor reads and writes take the
 * getter from key 0 or the setter from key 1 and run it on self, falling back to a routine the
 * method may carry.
 */
#include "value/method_call.h"

#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "value/gc.h"
#include "value/script_ref.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

namespace {
inline CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// The pointer array that a compiled function takes, on the stack for short argument lists.
constexpr int kStackPointers = 16;

NativeCallRunner g_nativeRunner = nullptr;

void RunNative(JSNativeFunction fn, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_nativeRunner != nullptr) g_nativeRunner(fn, result, self, other, argc, args);
    else fn(result, self, other, argc, args);
}
}  // namespace

NativeCallRunner MethodCall_SetNativeRunner(NativeCallRunner runner)
{
    const NativeCallRunner previous = g_nativeRunner;
    g_nativeRunner = runner;
    return previous;
}

namespace {
ScriptMethodRunner g_scriptRunner = nullptr;
}  // namespace

ScriptMethodRunner MethodCall_SetScriptRunner(ScriptMethodRunner runner)
{
    const ScriptMethodRunner previous = g_scriptRunner;
    g_scriptRunner = runner;
    return previous;
}

int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    if (method == nullptr) return 0;
    // A bound object always replaces the caller's self, while other stays as passed.
    if (KIND_RValue(&method->m_boundThis) == VALUE_OBJECT) self = method->m_boundThis.pObj;
    // A negative count or a null array is treated as no arguments, so the loop below never indexes
    // args.
    if (argc < 0 || args == nullptr) argc = 0;

    // Only the first non-null entry runs; the later ones are ignored.
    if (method->m_callScript != nullptr) {
        if (g_scriptRunner != nullptr) return g_scriptRunner(self, other, result, method, argc, args);
        VXError("Unable to call an interpreted script: this runner has no bytecode interpreter");
        return 0;
    }
    if (method->m_callCpp != nullptr) {
        ContextStackScope scope(self);
        RunNative(method->m_callCpp, *result, AsInstance(self), AsInstance(other), argc, args);
        return 0;
    }
    if (method->m_callVXC != nullptr) {
        ContextStackScope scope(self);
        VXRValue* local[kStackPointers];
        // The compiled entry takes an array of pointers. Up to 16 fit in the stack array; longer
        // lists are allocated, and the destructor frees that array even when the call throws.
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
        // Each pointer addresses the caller's own argument cell, so the compiled function works on
        // args in place.
        for (int i = 0; i < argc; ++i) pointers.p[i] = static_cast<VXRValue*>(&args[i]);
        method->m_callVXC(AsInstance(self), AsInstance(other), *static_cast<VXRValue*>(result), argc, pointers.p);
        return 0;
    }
    // A method with none of the three entries does nothing and still reports 0.
    return 0;
}

namespace {
// Only method objects proper are run: an object merely labelled with the method kind has no
// function fields to read.
CScriptRef* MethodOf(const RValue* fn)
{
    // The kind tag is checked first, so dynamic_cast only runs on objects tagged as methods.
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

namespace {

using CppBuiltin = void (*)(VXObjectBase* self, VXObjectBase* unused, RValue* value);

// The method object of an accessor's getter (key 0) or setter (key 1); null when the key is empty
// or holds no method.
CScriptRef* AccessorMethod(const RValue* accessor, int key, bool mustBeMethod)
{
    const RValue* cell = accessor->pObj->InternalReadVXVar(key);
    if (cell == nullptr || KIND_RValue(cell) != VALUE_ACCESSOR || cell->pObj == nullptr) return nullptr;
    // When mustBeMethod is set, a non-method in the accessor cell is an assertion failure;
    // otherwise the key counts as empty.
    if (cell->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        if (!mustBeMethod) return nullptr;
        VXAssertFailed("obj->m_kind == OBJECT_KIND_SCRIPTREF", __FILE__, __LINE__);
    }
    return dynamic_cast<CScriptRef*>(cell->pObj);
}

// The native routine a method object may carry in "[[Call_Cpp_Builtin]]", or null.
CppBuiltin CppBuiltinOf(CScriptRef* m)
{
    // A negative id means the name has no slot, so no routine can be stored under it.
    const int id = Code_Variable_Find_Slot_From_Name(m, "[[Call_Cpp_Builtin]]");
    const RValue* cell = id < 0 ? nullptr : m->InternalReadVXVar(id);
    // Only a pointer-kind cell is read as a routine.
    if (cell == nullptr || KIND_RValue(cell) != VALUE_PTR) return nullptr;
    return reinterpret_cast<CppBuiltin>(cell->ptr);
}

bool IsAccessorValue(const RValue* v)
{
    return v != nullptr && KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr &&
           v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

}  // namespace

void Call_Accessor_Get(VXObjectBase* self, RValue* result, RValue* accessor)
{
    if (!IsAccessorValue(accessor)) return;
    CScriptRef* m = AccessorMethod(accessor, 0, false);
    if (m == nullptr) {
        // Releasing the old payload first keeps it from leaking when result becomes undefined.
        FREE_RValue(result);
        SetUndefined(result);
        return;
    }
    // The accessor runs on the object whose property is read, never on a bound self.
    if (m->m_callScript != nullptr) {
        // The runner's return code is dropped, because a property read has no status to pass on.
        if (g_scriptRunner != nullptr) g_scriptRunner(self, self, result, m, 0, nullptr);
        else VXError("Unable to call an interpreted script: this runner has no bytecode interpreter");
        return;
    }
    if (m->m_callCpp != nullptr) {
        ContextStackScope scope(self);
        RunNative(m->m_callCpp, *result, AsInstance(self), AsInstance(self), 0, nullptr);
        return;
    }
    // With no script and no native, the routine stored under the special name fills result
    // directly.
    if (CppBuiltin routine = CppBuiltinOf(m)) {
        ContextStackScope scope(self);
        routine(self, nullptr, result);
    }
}

void Call_Accessor_Set(VXObjectBase* self, RValue* value, RValue* accessor)
{
    if (!IsAccessorValue(accessor)) return;
    CScriptRef* m = AccessorMethod(accessor, 1, true);
    if (m == nullptr) return;
    if (m->m_callScript != nullptr) {
        // The setter's return value lands in a local that is dropped when this block ends.
        HeldRValue discarded;
        // value serves as a one-element argument array.
        if (g_scriptRunner != nullptr) g_scriptRunner(self, self, &discarded.value, m, 1, value);
        else VXError("Unable to call an interpreted script: this runner has no bytecode interpreter");
        return;
    }
    if (m->m_callCpp != nullptr) {
        ContextStackScope scope(self);
        HeldRValue discarded;
        RunNative(m->m_callCpp, discarded.value, AsInstance(self), AsInstance(self), 1, value);
        return;
    }
    if (CppBuiltin routine = CppBuiltinOf(m)) {
        ContextStackScope scope(self);
        // For a setter, the routine's third parameter receives the assigned value instead of a
        // result.
        routine(self, nullptr, value);
    }
}

bool JS_IsCallable_Object(VXObjectBase* obj)
{
    // Only the kind tag is checked, not the object's dynamic type.
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool JS_IsCallable(RValue& value)
{
    const uint32_t kind = KIND_RValue(&value);
    switch (kind) {
    // Every scalar and reference kind is plainly not callable.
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
