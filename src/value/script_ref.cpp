/*
 * Builds and releases method objects. The constructor marks the object as a method, links it to
 * the method prototype and registers it with the collector. Both release paths free its variables
 * and delete it.
 */
#include "value/script_ref.h"

#include "value/gc.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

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
    // Unlike Free, there is no PreFree here, and the collector's context is passed to FreeVars.
    FreeVars(this, keepMap, ctx);
    delete this;
}

void VXSetScriptRef(RValue* v)
{
    v->pObj = new CScriptRef(g_nInstanceVariables, static_cast<int>(VALUE_UNSET));
    v->kind = VALUE_OBJECT;
}
