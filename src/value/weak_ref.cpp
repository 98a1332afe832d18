#include "value/weak_ref.h"

#include <vector>

#include "platform/console.h"
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

namespace {

// The main thread's weak references, for the clearing of condemned targets; a weak reference
// leaves the list when it is freed (its PreFree runs on the main thread).
std::vector<CWeakRef*> g_listedWeakRefs;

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
    m_listIndex = static_cast<int>(g_listedWeakRefs.size());
    g_listedWeakRefs.push_back(this);
}

CWeakRef::~CWeakRef()
{
    Unlist();
}

void CWeakRef::Unlist()
{
    if (m_listIndex < 0) return;
    CWeakRef* last = g_listedWeakRefs.back();
    g_listedWeakRefs[static_cast<size_t>(m_listIndex)] = last;
    last->m_listIndex = m_listIndex;
    g_listedWeakRefs.pop_back();
    m_listIndex = -1;
}

void WeakRef_DetachCondemned(bool (*condemned)(const VXObjectBase*))
{
    // Targets are gathered first: detaching changes no list entry, but a target may be held by
    // several weak references.
    std::vector<VXObjectBase*> targets;
    for (CWeakRef* w : g_listedWeakRefs) {
        if (w->m_pWeakRef != nullptr && condemned(w->m_pWeakRef)) targets.push_back(w->m_pWeakRef);
    }
    // The target's own part only: a condemned target that is itself a weak reference stays listed
    // until it is freed.
    for (VXObjectBase* t : targets) t->VXObjectBase::PreFree();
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
    Unlist();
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
