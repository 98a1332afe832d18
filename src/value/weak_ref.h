// Weak references: a struct of class "WeakRef" that points at another object without
// keeping it alive. What is here is what the object base needs; the method-object issue completes the
// class (the generic struct set-up with the "ref" property, SetReference and the freeing paths).
#pragma once

#include "platform/console.h"
#include "value/gc.h"
#include "value/object_base.h"

class CWeakRef : public VXObjectBase {
public:
    // Object base with slot count 0 and initial variable kind unset; target null; a GC slot, the
    // new-object generation, creation counter and slot range; kind 6, class name "WeakRef".
    CWeakRef() : VXObjectBase(0, VALUE_UNSET)
    {
        GCRegisterNewObject(this);
        m_kind = OBJECT_KIND_WEAKREF;
        m_class = "WeakRef";
    }

    // Called by a target that is being freed: the target must be obj; it becomes null.
    void DetachReference(VXObjectBase* obj)
    {
        if (m_pWeakRef != obj) VXAssertFailed("_pRef == pWeakRef", __FILE__, __LINE__);
        m_pWeakRef = nullptr;
    }

    // The referenced object, or null once it has been freed; not owned and not marked.
    VXObjectBase* m_pWeakRef = nullptr;
};
