#include "value/script_ref.h"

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

bool CScriptRef::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    AddGCRefRValue(&m_scope, this);
    AddGCRefRValue(&m_boundThis, this);
    if (m_pStaticObject != nullptr) AddGCRefObj(m_pStaticObject, false, this, false);
    return true;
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
