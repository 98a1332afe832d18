#include "value/script_ref.h"

#include "script/code.h"
#include "script/script.h"
#include "script/variable_names.h"
#include "value/gc.h"
#include "value/struct_builtins.h"

CScriptRef::CScriptRef(int slotCount, int initialKind) : VXObjectBase(slotCount, static_cast<uint32_t>(initialKind))
{
    SetUnset(&m_scope);
    SetUnset(&m_boundThis);
    m_kind = OBJECT_KIND_SCRIPTREF;
    m_prototype = GetMethodPrototype();
    GCRegisterNewObject(this);
}

void CScriptRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CScriptRef::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void VXSetScriptRef(RValue* v)
{
    v->pObj = new CScriptRef(g_nInstanceVariables, static_cast<int>(VALUE_UNSET));
    v->kind = VALUE_OBJECT;
}

VXObjectBase* VXSetScriptRef(RValue* v, PFUNC_VXC_SCRIPT fn, VXObjectBase* self)
{
    VXSetScriptRef(v);
    auto* method = static_cast<CScriptRef*>(v->pObj);
    if (self != nullptr) {
        method->m_boundThis.pObj = self;
        method->m_boundThis.flags = 0;
        method->m_boundThis.kind = VALUE_OBJECT;
        DeterminePotentialRoot(method, self);
    }
    method->m_callVXC = fn;
    CScript* script = fn != nullptr ? Script_FindCallVXC(fn) : nullptr;
    if (script == nullptr) return nullptr;
    if ((script->m_index & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    VXObjectBase* statics = script->m_pStatic;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        statics->m_class = script->m_pName;
        script->m_pStatic = statics;
    }
    method->m_pStaticObject = statics;
    DeterminePotentialRoot(method, statics);
    return statics;
}
