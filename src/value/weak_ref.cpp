#include "value/weak_ref.h"

#include "platform/console.h"
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

namespace {

void MakeWeakRefStruct(VXObjectBase* obj)
{
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    obj->m_class = "WeakRef";
    obj->SetProperty("ref", false, WeakRef_prop_GetRef, nullptr, 0);
}

}  // namespace

CWeakRef::CWeakRef() : VXObjectBase(0, VALUE_UNSET)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_WEAKREF;
    MakeWeakRefStruct(this);
}

void CWeakRef::SetReference(VXObjectBase* obj)
{
    if (m_pWeakRef != nullptr && m_pWeakRef != obj) m_pWeakRef->DetachWeakReference(this);
    m_pWeakRef = obj;
}

void CWeakRef::DetachReference(VXObjectBase* obj)
{
    if (m_pWeakRef != obj) VXAssertFailed("_pRef == pWeakRef", __FILE__, __LINE__);
    m_pWeakRef = nullptr;
}

void CWeakRef::PreFree()
{
    if (m_pWeakRef != nullptr) {
        m_pWeakRef->DetachWeakReference(this);
        m_pWeakRef = nullptr;
    }
    VXObjectBase::PreFree();
}

void CWeakRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

VXRValue& WeakRef_prop_GetRef(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const bool noIndex = argc > 0 && args != nullptr && args[0] != nullptr &&
                         KIND_RValue(args[0]) == VALUE_INT64 && args[0]->v64 == ARRAY_INDEX_NO_INDEX;
    if (!noIndex) {
        VXError("trying to index a property which is not an array");
        return result;
    }
    auto* weak = reinterpret_cast<VXObjectBase*>(self);
    VXObjectBase* target = nullptr;
    if (weak != nullptr && weak->m_kind == OBJECT_KIND_WEAKREF) target = static_cast<CWeakRef*>(weak)->m_pWeakRef;
    FREE_RValue(&result);
    if (target == nullptr) {
        SetUndefined(&result);
    } else {
        result.pObj = target;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
    }
    return result;
}

void JS_WeakRefObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    result.pObj->m_class = "WeakRef";
    result.pObj->SetProperty("ref", false, WeakRef_prop_GetRef, nullptr, 0);
}
