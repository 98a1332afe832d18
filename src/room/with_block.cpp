/*
 * Builds the list of instances a with-block visits, steps through it, and puts self and other back
 * afterwards. For an object target, three passes add matching instances to a circular selection
 * that reuses each instance's m_handledLink, and the selection is then drained into an allocated
 * buffer. For the all target, the room's active list is copied straight into the buffer. The
 * buffer holds a null at entry 0 and is read backwards, so visits run in reverse of the order
 * taken and the null ends the walk. Calls go VXQSL_NewWithIterator, then VXQSL_WithIteratorNext
 * until it returns false, then VXQSL_DeleteWithIterator.
 */
#include "room/with_block.h"

#include <cstddef>
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "script/targets.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

// The selection: a circular list through each instance's own link, so selecting allocates nothing
// and an instance selected twice keeps the place of its last selection.
CInstanceLink g_Selection = {&g_Selection, &g_Selection, &g_Selection};

CInstance* OwnerOf(CInstanceLink* link)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Recovers the instance from the address of its m_handledLink by subtracting that member's
    // offset; it is only valid for links embedded in a CInstance, which is what Select links in.
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offsetof(CInstance, m_handledLink));
#pragma GCC diagnostic pop
}

// Leaves the link pointing at itself with no list, so a later Select treats it as unselected and
// unlinking it again changes nothing.
void Unlink(CInstanceLink& link)
{
    link.m_pPrev->m_pNext = link.m_pNext;
    link.m_pNext->m_pPrev = link.m_pPrev;
    link.m_pNext = &link;
    link.m_pPrev = &link;
    link.m_pList = nullptr;
}

void Select(CInstance* instance)
{
    CInstanceLink& link = instance->m_handledLink;
    // Re-selecting moves the instance to the tail instead of linking it in twice, which would
    // break the ring; e.g. an active pass giving A, B followed by a changing pass giving A leaves
    // B, A.
    if (link.m_pList == &g_Selection) Unlink(link);
    link.m_pPrev = g_Selection.m_pPrev;
    link.m_pNext = &g_Selection;
    g_Selection.m_pPrev->m_pNext = &link;
    g_Selection.m_pPrev = &link;
    link.m_pList = &g_Selection;
}

void EmptySelection()
{
    while (g_Selection.m_pNext != &g_Selection) Unlink(*g_Selection.m_pNext);
}

bool Active(const CInstance* instance)
{
    return (instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0;
}

void SelectFrom(const CInstanceArray& array, const CObjectQS* object)
{
    for (int k = 0; k < array.m_Count; ++k) {
        CInstance* i = array.m_pArray[k];
        if (Active(i) && InstanceIsOf(i, object->m_Index)) Select(i);
    }
}

// A block of one visit: the list is one null entry.
int OneVisit(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, VXObjectBase* visit)
{
    // A buffer even for one visit lets Next and Delete treat every target the same way: Next steps
    // back to entry 0, reads null and ends.
    it->pBuffer = static_cast<VXObjectBase**>(VX_MM_ALLOC(sizeof(VXObjectBase*), true));
    it->pBuffer[0] = nullptr;
    it->pCurrent = it->pBuffer + 1;
    *self = visit;
    *other = it->pOriginalSelf;
    return 1;
}

// A list of n entries from the instances in visiting order reversed: entry 0 null, then each
// previously met instance; the last becomes self.
template <typename Next>
int Snapshot(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int n, Next next)
{
    it->pBuffer = static_cast<VXObjectBase**>(VX_MM_ALLOC(sizeof(VXObjectBase*) * size_t(n), true));
    *other = it->pOriginalSelf;
    VXObjectBase* previous = nullptr;
    for (int k = 0; k < n; ++k) {
        // Each entry stores the instance from the previous call, so entry 0 stays null and the
        // last instance, which is never stored, becomes the first self. With A, B, C the buffer is
        // null, A, B and self is C, after which Next gives B, then A, then stops.
        it->pBuffer[k] = previous;
        previous = next();
    }
    *self = previous;
    it->pCurrent = it->pBuffer + n;
    return n;
}

}  // namespace

void AddActiveInstances(CObjectQS* object)
{
    for (SLinkedListNode* node = object->m_InstancesRecursive.m_pFirst; node != nullptr && node->m_pObj != nullptr;
         node = node->m_pNext) {
        if (Active(node->m_pObj)) Select(node->m_pObj);
    }
}

void AddChangingInstances(CObjectQS* object)
{
    SelectFrom(g_InstanceChangeArray, object);
}

void AddDeactivatingInstances(CObjectQS* object)
{
    SelectFrom(g_InstanceActivateDeactive, object);
}

int VXQSL_NewWithIteratorEx(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int objectIndex)
{
    CObjectQS* object = Object_Data(objectIndex);
    if (object == nullptr) return 0;
    EmptySelection();
    AddActiveInstances(object);
    AddChangingInstances(object);
    AddDeactivatingInstances(object);
    int n = 0;
    // Counted after all three passes, so an instance found by more than one pass counts once.
    for (CInstanceLink* l = g_Selection.m_pNext; l != &g_Selection; l = l->m_pNext) ++n;
    if (n == 0) return 0;
    const int count = Snapshot(it, self, other, n, [] {
        CInstanceLink* first = g_Selection.m_pNext;
        CInstance* instance = OwnerOf(first);
        Unlink(*first);
        return static_cast<VXObjectBase*>(instance);
    });
    EmptySelection();
    return count;
}

int VXQSL_NewWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, const VXRValue& target)
{
    // Saved before any early return, so Delete restores self and other whatever the result; the
    // null buffer makes Next return false at once when there is nothing to visit.
    it->pOriginalSelf = *self;
    it->pOriginalOther = *other;
    it->pBuffer = nullptr;
    it->pCurrent = nullptr;
    const RValue* value = &target;
    uint32_t kind = KIND_RValue(value);
    switch (kind) {
    case VALUE_UNDEFINED: return -1;
    case VALUE_OBJECT: return OneVisit(it, self, other, value->pObj);
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: break;
    default:
        VXError("invalid with reference");
        // Reached with errors suppressed. Only an array's payload is a script object; any other
        // payload is no object to visit.
        return kind == VALUE_ARRAY && value->pObj != nullptr ? OneVisit(it, self, other, value->pObj) : 0;
    }
    const int n = INT32_RValue(value);
    switch (n) {
    case TARGET_SELF:
    case TARGET_BUILTIN: return OneVisit(it, self, other, it->pOriginalSelf);
    case TARGET_OTHER: return OneVisit(it, self, other, it->pOriginalOther);
    case TARGET_ALL: {
        // Without a room there is nothing to visit.
        if (Run_Room == nullptr) return 0;
        int count = 0;
        // Counting first sizes the buffer exactly; the second walk skips the same inactive
        // instances, so it takes exactly count of them in list order.
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) count += Active(i) ? 1 : 0;
        if (count == 0) return 0;
        CInstance* cursor = Run_Room->m_Active.m_pFirst;
        return Snapshot(it, self, other, count, [&cursor] {
            while (!Active(cursor)) cursor = cursor->m_pNext;
            CInstance* visit = cursor;
            cursor = cursor->m_pNext;
            return static_cast<VXObjectBase*>(visit);
        });
    }
    case TARGET_NOONE:
    case TARGET_GLOBAL:
    case TARGET_LOCAL: return -1;
    case TARGET_STACKTOP:
        // A number carries no object of its own: nothing to visit.
        return 0;
    default: break;
    }
    // Negative numbers other than the named targets visit nothing; numbers below
    // TARGET_FIRST_INSTANCE_ID are object indices, and the rest are instance ids.
    if (n < 0) return 0;
    if (n < TARGET_FIRST_INSTANCE_ID) return VXQSL_NewWithIteratorEx(it, self, other, n);
    CInstance* instance = g_ID2Instance.Find(n);
    if (instance == nullptr || !Active(instance)) return 0;
    return OneVisit(it, self, other, instance);
}

bool VXQSL_WithIteratorNext(SWithIterator* it, VXObjectBase** self, VXObjectBase** /*other*/)
{
    if (it->pBuffer == nullptr || it->pCurrent <= it->pBuffer) return false;
    --it->pCurrent;
    VXObjectBase* next = *it->pCurrent;
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void VXQSL_DeleteWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other)
{
    // Restoring the saved pair undoes the changes to self that Next made during the block.
    MemoryManager::Free(it->pBuffer);
    it->pBuffer = nullptr;
    it->pCurrent = nullptr;
    *self = it->pOriginalSelf;
    *other = it->pOriginalOther;
}
