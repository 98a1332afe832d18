#pragma once
// A skin combined at run time and held by scripts: a collected object that stays alive while
// scripts reach it or while an instance wears it.

#include <cstdint>
#include "sprite/skeleton/runtime.h"
#include "value/object_base.h"

class CSkeletonSkin : public VXObjectBase {
public:
    // Registered with the collector, kind OBJECT_KIND_SKELETON_SKIN; owns disposes the skin with it.
    CSkeletonSkin(spSkin* skin, bool owns, const spSkeletonData* data);
    ~CSkeletonSkin() override;

    using VXObjectBase::Free;
    using VXObjectBase::PreFree;
    using VXObjectBase::ThreadFree;
    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Each instance wearing the skin holds one reference; while any is held the skin is a global object.
    void AddGlobalRef();
    void RemoveGlobalRef();

    spSkin* m_pSkin = nullptr;
    bool m_ownsSkin = false;
    int32_t m_globalRefcount = 0;
    // The skeleton data whose attachments the skin holds: only its skeletons may wear it.
    const spSkeletonData* m_pSkeletonData = nullptr;
};

// The skin object a value holds, or null.
CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value);
