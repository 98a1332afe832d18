#include "builtin/method.h"

#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/hash_map.h"
#include "script/code.h"
#include "script/compiled.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/script.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"

CHashMap<int, CScriptRef*, 3>* g_MethodCache = nullptr;

namespace {

constexpr int kNoInstanceError = -16;

CHashMap<int, CScriptRef*, 3>* MethodCache()
{
    if (g_MethodCache == nullptr) g_MethodCache = new CHashMap<int, CScriptRef*, 3>();
    return g_MethodCache;
}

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

void BuildFromScript(RValue& result, CScript* script, VXObjectBase* boundSelf, bool cache, int index)
{
    FREE_RValue(&result);
    VXSetScriptRef(&result);
    auto* method = static_cast<CScriptRef*>(result.pObj);
    method->m_class = "method";

    VXObjectBase* statics = script->m_pStatic;
    if (statics == nullptr && script->m_pCode != nullptr) statics = script->m_pCode->m_pStatic;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        statics->m_class = script->m_pName;
    }
    script->m_pStatic = statics;
    if (script->m_pCode != nullptr) script->m_pCode->m_pStatic = statics;
    method->m_pStaticObject = statics;
    DeterminePotentialRoot(method, statics);

    method->m_prototype = GetMethodPrototype();
    DeterminePotentialRoot(method, method->m_prototype);
    method->m_tag = script->m_pName;
    if ((script->m_index & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (boundSelf != nullptr) {
        method->m_boundThis.pObj = boundSelf;
        method->m_boundThis.kind = VALUE_OBJECT;
        DeterminePotentialRoot(method, boundSelf);
    }
    if (script->m_pCode != nullptr) method->m_callScript = script;
    else if (script->m_pFunction != nullptr) method->m_callVXC = script->m_pFunction->pFunc.script;

    if (cache && boundSelf == nullptr) {
        MethodCache()->Insert(index, method);
        AddGlobalObject(method);
    }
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
        BuildFromScript(result, script, boundSelf, false, 0);
        return;
    }

    const int i = INT32_RValue(function);
    if (boundSelf == nullptr && g_MethodCache != nullptr) {
        if (auto* hit = g_MethodCache->Find(i)) {
            FREE_RValue(&result);
            result.pObj = hit->v;
            result.flags = 0;
            result.kind = VALUE_OBJECT;
            return;
        }
    }
    const int low = i & 0xFFFFFF;
    if (i != -1 && low < the_numb) {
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
    if ((i & 0x1000000) != 0) return;
    CScript* script = low < FUNCTION_ID_SCRIPT ? Script_FindCompileIndex(low) : Script_Data(low - FUNCTION_ID_SCRIPT);
    if (script == nullptr) {
        FREE_RValue(&result);
        result.pObj = nullptr;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
        return;
    }
    BuildFromScript(result, script, boundSelf, true, i);
}

void Method_ClearCache()
{
    if (g_MethodCache == nullptr) return;
    for (int k = 0; k < g_MethodCache->m_curSize; ++k) {
        const auto& e = g_MethodCache->m_elements[k];
        if (e.hash != 0 && e.v != nullptr) RemoveGlobalObject(e.v);
    }
    g_MethodCache->Clear();
}
