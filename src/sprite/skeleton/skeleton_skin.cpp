/*
 * Manages the life of a skin object held by scripts. Construction registers it with the collector
 * and tags its kind. Global references pin it as a global object while any instance wears it.
 * Freeing disposes an owned skin and then deletes the object. SkeletonSkin_FromValue turns a
 * script value back into the skin after checking both kinds.
 */
#include "sprite/skeleton/skeleton_skin.h"

#include <cassert>
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/rvalue.h"

CSkeletonSkin::CSkeletonSkin(spSkin* skin, bool owns, const spSkeletonData* data)
    : VXObjectBase(0, VALUE_UNSET), m_pSkin(skin), m_ownsSkin(owns), m_pSkeletonData(data)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_SKELETON_SKIN;
}

CSkeletonSkin::~CSkeletonSkin()
{
    if (m_ownsSkin) spSkin_dispose(m_pSkin);
}

void CSkeletonSkin::AddGlobalRef()
{
    // Only the first reference adds the object to the global set; later ones just count.
    if (m_globalRefcount == 0) AddGlobalObject(this);
    ++m_globalRefcount;
}

void CSkeletonSkin::RemoveGlobalRef()
{
    assert(m_globalRefcount > 0 && "m_globalRefcount > 0");
    // When the assert is compiled out, a surplus release returns here instead of driving the count
    // below zero.
    if (m_globalRefcount <= 0) return;
    if (--m_globalRefcount == 0) RemoveGlobalObject(this);
}

void CSkeletonSkin::PreFree()
{
    VXObjectBase::PreFree();
    if (m_ownsSkin) spSkin_dispose(m_pSkin);
    // Cleared so the destructor's dispose call receives null rather than the pointer just
    // disposed.
    m_pSkin = nullptr;
}

void CSkeletonSkin::Free(bool keepMap)
{
    VXObjectBase::Free(keepMap);
    // The object is deleted here and must not be touched by the caller afterwards.
    delete this;
}

void CSkeletonSkin::ThreadFree(bool keepMap, GCContext* ctx)
{
    VXObjectBase::ThreadFree(keepMap, ctx);
    delete this;
}

CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value)
{
    if (value == nullptr || KIND_RValue(value) != VALUE_OBJECT || value->pObj == nullptr ||
        value->pObj->m_kind != OBJECT_KIND_SKELETON_SKIN)
        return nullptr;
    return static_cast<CSkeletonSkin*>(value->pObj);
}
