// Weak references: a struct of class "WeakRef" that points at another object without keeping it
// alive. The target's freeing clears the pointer (through its weak-reference list), and a weak
// reference freed first takes itself off the target's list.
#pragma once

#include "value/object_base.h"

class CInstance;

class CWeakRef : public VXObjectBase {
public:
    // Object base with slot count 0 and initial variable kind unset; target null; a GC slot in the
    // new-object generation; kind 6; a generic struct of class "WeakRef" whose "ref" property
    // reads the target.
    CWeakRef();

    using VXObjectBase::Free;
    using VXObjectBase::PreFree;
    using VXObjectBase::ThreadFree;
    // Leaves the target's list (when there is a target), then clears every weak reference that
    // points at this one.
    void PreFree() override;
    // Weak references are never recycled: both release the variables and delete the object.
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // Points at obj. Leaves the old target's list when the target changes; does not join obj's
    // list: the creator calls obj->AddWeakReference(this) afterwards.
    void SetReference(VXObjectBase* obj);
    // Called by a target that is being freed: the target must be obj; it becomes null.
    void DetachReference(VXObjectBase* obj);

    // The referenced object, or null once it has been freed; not owned and not marked.
    VXObjectBase* m_pWeakRef = nullptr;

    ~CWeakRef() override;

private:
    friend void WeakRef_DetachCondemned(bool (*condemned)(const VXObjectBase*));
    void Unlist();
    // Position in the list of weak references not yet freed; -1 once off it.
    int m_listIndex = -1;
};

// Clears every weak reference whose target the predicate condemns (main thread): a collection
// that frees its dead objects over several steps calls it before the first, so that no weak
// reference reads an object condemned but not yet freed.
void WeakRef_DetachCondemned(bool (*condemned)(const VXObjectBase*));

// Getter of "ref": the target as an object value, or undefined once it has been freed. Any array
// index is a script error.
VXRValue& WeakRef_prop_GetRef(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

// result becomes a generic struct of class "WeakRef" with the "ref" property.
void JS_WeakRefObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
