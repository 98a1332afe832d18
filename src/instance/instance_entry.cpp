/*
 * Script entry points for testing, counting, creating, destroying and activating instances, plus
 * the step passes that apply queued activations and object changes. Tests and counts ignore
 * marked, deactivated and deferred instances; a count by object also takes instances still sitting
 * in the change and activation arrays. Destruction goes through DoDestroy, which in a rollback
 * session defers a managed instance instead of destroying it. Region activation needs
 * SetInstanceRegion first, since the region callbacks compare each instance against that shared
 * region. The deactive list is cached and rebuilt only when it is flagged dirty or when a callback
 * is given.
 */
#include "instance/instance_entry.h"

#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/instance_map.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "instance/rollback_frames.h"
#include "instance/room_instances.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

// Cache of deactivated instances, refilled by GetDeactiveList.
CInstanceArray g_DeactiveList;

// Held as edges, right and bottom already computed; inside chooses whether instances within the
// region or those beyond it are acted on.
struct SActivationRegion {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool inside = false;
};
SActivationRegion g_Region;

// Whether the box lies wholly beyond the region; touching an edge is inside.
bool BoxOutsideRegion(const float (&box)[4])
{
    // Example: box left 10, right 20 and region left 20 give 20 > 20 false, so the box counts as
    // inside.
    return g_Region.left > box[2] || box[0] > g_Region.right || g_Region.top > box[3] || box[1] > g_Region.bottom;
}

bool IsManagedObject(const CInstance* instance)
{
    // Reads the object definition's managed flag, not the instance's INSTANCE_FLAG_MANAGED, which
    // DoDestroy tests.
    return IsInstanceObject(instance) && instance->m_pObject != nullptr && (instance->m_pObject->m_Flags & OBJECT_DEF_MANAGED) != 0;
}

// Not marked, deactivated or deferred; something that is not an instance never counts.
bool Walkable(const CInstance* instance)
{
    return IsInstanceObject(instance) && (instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0;
}

// Deactivated, and neither marked nor deferred.
bool WaitingDeactivated(const CInstance* instance)
{
    // Equality needs deactivated alone among the three bits: deactivated and marked gives 0x3, not
    // 0x2, and fails.
    return (instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == INSTANCE_FLAG_DEACTIVATED;
}

}  // namespace

bool VXQSL_instance_exists(CInstance* self, CInstance* other, int target)
{
    for (WithObjIterator it(target, self, other, false); *it != nullptr; it.Next()) {
        // For the global target any item from the iterator means it exists.
        if (target == TARGET_GLOBAL) return true;
        if (Walkable(it.Instance())) return true;
    }
    return false;
}

int VXQSL_instance_number(CInstance* self, CInstance* other, int target)
{
    // Self and other are counted directly, 0 or 1, without the iterator.
    if (target == TARGET_SELF) return Walkable(self) ? 1 : 0;
    if (target == TARGET_OTHER) return Walkable(other) ? 1 : 0;
    return Command_InstanceNumber(target);
}

int Command_InstanceNumber(int target)
{
    const CRoomInstances* room = RunningRoom();
    if (room == nullptr) return 0;
    int n = 0;
    if (target == TARGET_ALL) {
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) n += Walkable(i) ? 1 : 0;
        return n;
    }
    // Targets from 100000 up are instance ids; a missing id yields null, which Walkable rejects,
    // giving 0.
    if (target >= 100000) return Walkable(g_ID2Instance.Find(target)) ? 1 : 0;
    const CObjectQS* object = Object_Data(target);
    if (object == nullptr) return 0;
    // Instances whose object has changed are left out of the object's lists here and counted only
    // from the change array below. The walk also stops at the first node without an instance.
    for (const SLinkedListNode* node = object->m_InstancesRecursive.m_pFirst; node != nullptr && node->m_pObj != nullptr;
         node = node->m_pNext) {
        if ((node->m_pObj->m_Instflags & (INSTANCE_FLAGS_NOT_WALKED | INSTANCE_FLAG_OBJECT_CHANGED)) == 0) ++n;
    }
    for (int k = 0; k < g_InstanceChangeArray.m_Count; ++k) {
        CInstance* i = g_InstanceChangeArray.m_pArray[k];
        if (Walkable(i) && InstanceIsOf(i, target)) ++n;
    }
    for (int k = 0; k < g_InstanceActivateDeactive.m_Count; ++k) {
        CInstance* i = g_InstanceActivateDeactive.m_pArray[k];
        // From the activation queue only entries still filed in the deactive list, but no longer
        // flagged deactivated or marked or deferred, are counted.
        if ((i->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0 && Walkable(i) && InstanceIsOf(i, target)) ++n;
    }
    return n;
}

int VXQSL_instance_create(float x, float y, int object)
{
    CInstance* instance = Command_Create(object, x, y);
    // The new instance's id, or -1 when no instance was made.
    return instance != nullptr ? instance->i_id : -1;
}

void VXQSL_instance_destroy(CInstance* self, CInstance* other, int argc, VXRValue** args)
{
    // With no arguments, or a null argument array, the caller's own instance is destroyed with its
    // Destroy event.
    const int target = argc >= 1 && args != nullptr ? INT32_RValue(args[0]) : TARGET_SELF;
    const bool runDestroy = argc >= 2 && args != nullptr ? BOOL_RValue(args[1]) : true;
    DoInstanceDestroy(self, other, target, runDestroy, false);
}

void VXQSL_instance_change(CInstance* self, int object, bool performEvents)
{
    // A managed object while the guard is raised gives a script error carrying the guard's
    // message.
    if (IsManagedObject(self) && g_nManagedObjectGuard != 0)
        VXError("Unable to change managed object: %s", g_managedObjectGuardError);
    Command_Change(self, object, performEvents);
}

bool VXQSL_instance_waiting_for_activation(int object)
{
    for (int k = 0; k < g_InstanceActivateDeactive.m_Count; ++k) {
        CInstance* i = g_InstanceActivateDeactive.m_pArray[k];
        // Walkable excludes deactivated instances, so only queued entries already cleared of that
        // flag count.
        if (Walkable(i) && InstanceIsOf(i, object)) return true;
    }
    return false;
}

void VXQSL_instance_activate_object(CInstance* self, CInstance* other, int target)
{
    constexpr uint32_t kMarkedOrDeferred = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        CInstance* i = target == TARGET_SELF ? self : other;
        // Self or other is queued whether or not it is deactivated, unless it is marked or
        // deferred.
        if (IsInstanceObject(i) && (i->m_Instflags & kMarkedOrDeferred) == 0) i->Activate();
        return;
    }
    if (target >= 100000) {
        CInstance* i = g_ID2Instance.Find(target);
        // An id is activated only when that instance is waiting deactivated.
        if (i != nullptr && WaitingDeactivated(i)) i->Activate();
        return;
    }
    // Negative targets other than all are ignored; the rest walk the deactive list, rebuilt first
    // if dirty.
    if (target != TARGET_ALL && target < 0) return;
    CInstanceArray* list = GetDeactiveList(nullptr);
    for (int k = 0; k < list->m_Count; ++k) {
        CInstance* i = list->m_pArray[k];
        if (WaitingDeactivated(i) && (target == TARGET_ALL || InstanceIsOf(i, target))) i->Activate();
    }
}

void DoDestroy(CInstance* instance, bool runDestroyEvent, bool force)
{
    if (instance == nullptr) return;
    if (!IsInstanceObject(instance)) {
        // A struct has no flags or object to read: refused as the destroy command refuses it.
        VXError("not an instance");
        return;
    }
    if (IsManagedObject(instance) && g_nManagedObjectGuard != 0)
        VXError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    // Marked instances are already destroyed, and deactivated ones are left alone.
    if ((instance->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) != 0) return;
    // Unless forced, a managed instance during rollback multiplayer is only deferred: once,
    // recording the frame and whether its Destroy event should run.
    if (!force && (instance->m_Instflags & INSTANCE_FLAG_MANAGED) != 0 && GetInRollbackMultiplayer()) {
        if ((instance->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED) != 0) return;
        instance->m_Instflags |= INSTANCE_FLAG_DESTROY_DEFERRED;
        ++CInstance::ms_provisionallyDeadCount;
        instance->m_rollbackDestroyFrame = GetCurrentRollbackFrame();
        if (runDestroyEvent) instance->m_Instflags |= INSTANCE_FLAG_DEFERRED_RUNS_DESTROY;
        else instance->m_Instflags &= ~INSTANCE_FLAG_DEFERRED_RUNS_DESTROY;
        return;
    }
    if (runDestroyEvent) {
        Command_Destroy(instance);
        return;
    }
    // Without the Destroy event only Clean Up runs before the instance is marked.
    Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    instance->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int target, bool runDestroyEvent, bool force)
{
    // The global target destroys nothing.
    if (target == TARGET_GLOBAL) return;
    for (WithObjIterator it(target, self, other, false); *it != nullptr; it.Next())
        DoDestroy(it.Instance(), runDestroyEvent, force);
}

void SetInstanceRegion(float left, float top, float width, float height, bool inside)
{
    // Width and height become edges: left 10 and width 5 give right 15.
    g_Region = SActivationRegion{left, top, left + width, top + height, inside};
}

void InstanceRegionActivate(CInstance* instance)
{
    bool outside;
    // With a shape the refreshed box is tested; without one, the position is tested as a point
    // with the same inclusive edges.
    if (instance->HasCollisionShape()) {
        instance->Maybe_Compute_BoundingBox(true);
        outside = BoxOutsideRegion(instance->i_bbox);
    } else {
        const float x = instance->i_x, y = instance->i_y;
        outside = g_Region.left > x || x > g_Region.right || g_Region.top > y || y > g_Region.bottom;
    }
    // With inside set, instances beyond the region are skipped; with it clear, those within are
    // skipped.
    if (outside == g_Region.inside) return;
    if (WaitingDeactivated(instance)) instance->Activate();
}

void InstanceRegionDeactivate(CInstance* instance)
{
    // Only walked instances are deactivated; an instance with no shape is tested by its point box
    // at its position.
    if ((instance->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0) return;
    instance->Maybe_Compute_BoundingBox(true);
    if (BoxOutsideRegion(instance->i_bbox) == g_Region.inside) return;
    instance->Deactivate();
}

CInstanceArray* GetDeactiveList(void (*callback)(CInstance*))
{
    // The cache is returned as is only when it is clean and no callback asks for every instance.
    if (!g_DeactiveListDirty && callback == nullptr) return &g_DeactiveList;
    g_DeactiveList.Clear();
    g_DeactiveListDirty = false;
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return &g_DeactiveList;
    auto take = [&](LinkedList<CInstance>& list) {
        for (CInstance* i = list.m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            if (WaitingDeactivated(i)) {
                // The callback sees each waiting deactivated instance before it is appended.
                if (callback != nullptr) callback(i);
                g_DeactiveList.Append(i);
            }
            i = next;
        }
    };
    // The active list is scanned too only while the activation queue holds entries.
    if (g_InstanceActivateDeactive.m_Count != 0) take(room->m_Active);
    take(room->m_Deactive);
    return &g_DeactiveList;
}

void ProcessActivateDeactiveLists()
{
    if (CRoomInstances* room = RunningRoom()) room->UpdateActive();
    // The queue is cleared after the room has applied it.
    g_InstanceActivateDeactive.Clear();
}

void ChangeInstanceTypes()
{
    for (int k = 0; k < g_InstanceChangeArray.m_Count; ++k) {
        CInstance* i = g_InstanceChangeArray.m_pArray[k];
        i->RelinkObjectTypes();
        // Clearing the flag after the relink lets Command_InstanceNumber count the instance
        // through its object lists again.
        i->m_Instflags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
    }
    g_InstanceChangeArray.Clear();
}
