/*
 * Builds callable method objects. A built-in index gets a new function object on every call. A
 * script id or code index goes through BuildFromScript, which gives the method the script's static
 * struct and shares that struct with the script's code. Unbound script methods made from an index
 * are kept in g_MethodCache and registered as global objects until Method_ClearCache drops them.
 */
#include "script/method_object.h"

#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/script.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "platform/hash_map.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"

CHashMap<int, CScriptRef*, 3>* g_MethodCache = nullptr;

namespace {

CHashMap<int, CScriptRef*, 3>* MethodCache()
{
    // The cache is created only here, on the first insert; lookups check for null, so they never
    // create it.
    if (g_MethodCache == nullptr) g_MethodCache = new CHashMap<int, CScriptRef*, 3>();
    return g_MethodCache;
}

void BuildFromScript(RValue& result, CScript* script, VXObjectBase* boundSelf, bool cache, int index)
{
    FREE_RValue(&result);
    VXSetScriptRef(&result);
    auto* method = static_cast<CScriptRef*>(result.pObj);
    method->m_class = "method";

    // The statics come from the script, else from its code, else a new struct named after the
    // script. They are then stored on both, so every later method of the script shares the same
    // struct.
    VXObjectBase* statics = script->m_pStatic;
    if (statics == nullptr && script->m_pCode != nullptr) statics = script->m_pCode->m_pStatic;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        statics->m_class = script->m_pName;
    }
    script->m_pStatic = statics;
    if (script->m_pCode != nullptr) script->m_pCode->m_pStatic = statics;
    method->m_pStaticObject = statics;
    // Each object the method points to (statics, prototype, bound self) goes through
    // DeterminePotentialRoot.
    DeterminePotentialRoot(method, statics);

    method->m_prototype = GetMethodPrototype();
    DeterminePotentialRoot(method, method->m_prototype);
    method->m_tag = script->m_pName;
    // The top bit of the script's index marks the method as a constructor.
    if ((script->m_index & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (boundSelf != nullptr) {
        method->m_boundThis.pObj = boundSelf;
        method->m_boundThis.kind = VALUE_OBJECT;
        DeterminePotentialRoot(method, boundSelf);
    }
    // A script with code is called as a script; otherwise the method calls its function's compiled
    // script pointer.
    if (script->m_pCode != nullptr) method->m_callScript = script;
    else if (script->m_pFunction != nullptr) method->m_callVXC = script->m_pFunction->pFunc.script;

    // Only unbound methods are cached, because a bound one carries its own self.
    if (cache && boundSelf == nullptr) {
        MethodCache()->Insert(index, method);
        AddGlobalObject(method);
    }
}

}  // namespace

void Method_FromIndex(RValue& result, int function, VXObjectBase* boundSelf)
{
    // The cache is consulted only for unbound requests, so bound methods are always built new.
    if (boundSelf == nullptr && g_MethodCache != nullptr) {
        if (auto* hit = g_MethodCache->Find(function)) {
            FREE_RValue(&result);
            result.pObj = hit->v;
            result.flags = 0;
            result.kind = VALUE_OBJECT;
            return;
        }
    }
    // The low 24 bits select the entry. -1 is excluded, and an index below the_numb is a built-in,
    // which is never cached.
    const int low = function & 0xFFFFFF;
    if (function != -1 && low < the_numb) {
        FREE_RValue(&result);
        VXObjectBase* method = JS_SetupFunction(the_functions[low].function, the_functions[low].argumentCount, false);
        result.pObj = method;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
        if (boundSelf != nullptr) {
            auto* ref = static_cast<CScriptRef*>(method);
            ref->m_boundThis.pObj = boundSelf;
            ref->m_boundThis.kind = VALUE_OBJECT;
            DeterminePotentialRoot(method, boundSelf);
        }
        return;
    }
    // An index with bit 24 set that is not a built-in returns with result untouched.
    if ((function & 0x1000000) != 0) return;
    // Indexes below FUNCTION_ID_SCRIPT are code compile indexes; the rest are script ids offset by
    // it.
    CScript* script = low < FUNCTION_ID_SCRIPT ? Script_FindCompileIndex(low) : Script_Data(low - FUNCTION_ID_SCRIPT);
    if (script == nullptr) {
        FREE_RValue(&result);
        result.pObj = nullptr;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
        return;
    }
    BuildFromScript(result, script, boundSelf, true, function);
}

void Method_FromScript(RValue& result, CScript* script, VXObjectBase* boundSelf)
{
    BuildFromScript(result, script, boundSelf, false, 0);
}

void Method_ClearCache()
{
    if (g_MethodCache == nullptr) return;
    // The raw slots are walked, and a hash of 0 marks an empty slot.
    for (int k = 0; k < g_MethodCache->m_curSize; ++k) {
        const auto& e = g_MethodCache->m_elements[k];
        if (e.hash != 0 && e.v != nullptr) RemoveGlobalObject(e.v);
    }
    g_MethodCache->Clear();
}
