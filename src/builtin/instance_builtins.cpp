/*
 * Provides the script built-ins that create, copy, destroy and change instances, and that
 * deactivate or activate them. Creation and the point commands hand the work to the Command_
 * functions. Deactivation works over GetActiveList, which rebuilds a shared array of the running
 * room's instances whose not-walked bits are clear, or passes each such instance to a visitor
 * instead. The region built-ins first store the region with SetInstanceRegion and only then run
 * the region visitor over the active or deactivated list, so that order is required.
 */
#include "builtin/instance_builtins.h"

#include "builtin/collision_builtins.h"
#include "instance/collision_queries.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/instance_entry.h"
#include "instance/instance_lists.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "room/room_table.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "script/targets.h"
#include "value/rvalue.h"

namespace {

// Shared result of GetActiveList, cleared and refilled on every call; a pointer returned by an
// earlier call sees the new contents.
CInstanceArray g_ActiveList;

// An instance is active when none of the INSTANCE_FLAGS_NOT_WALKED bits is set.
bool Active(const CInstance* i)
{
    return (i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0;
}

// True only when the not-walked bits equal the deactivated flag alone; an instance that also has
// another of those bits set does not count.
bool ExactlyDeactivated(const CInstance* i)
{
    return (i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == INSTANCE_FLAG_DEACTIVATED;
}

// The optional struct of variables the create built-ins copy into the new instance.
VXObjectBase* CreateVars(int argc, const RValue* args)
{
    // Fewer than five arguments means no variables. A fifth argument that is not a struct raises
    // the error, and the function then returns null.
    if (argc < 5) return nullptr;
    if (KIND_RValue(&args[4]) != VALUE_OBJECT) {
        VXError("argument 5 needs to be a struct");
        return nullptr;
    }
    return args[4].pObj;
}

// Notme: the caller stays active when it was active before the call.
void KeepSelf(CInstance* self, bool notme)
{
    if (self == nullptr || !notme || !IsInstanceObject(self)) return;
    // An instance that is marked, or whose destruction is deferred, stays deactivated.
    if ((self->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED)) != 0) return;
    if ((self->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) self->Activate();
}

}  // namespace

CInstanceArray* GetActiveList(void (*visitor)(CInstance*))
{
    g_ActiveList.Clear();
    // The dirty flag is cleared here and set again at the end only when a visitor ran, because in
    // that case the array is left empty instead of holding the list.
    g_ActiveListDirty = false;
    CRoom* room = Run_Room;
    if (room == nullptr) return &g_ActiveList;
    auto take = [&](CInstance* i) {
        if (!Active(i)) return;
        if (visitor != nullptr) visitor(i);
        else g_ActiveList.Append(i);
    };
    // The next pointer is read before take runs, so a visitor that moves the instance to another
    // list does not break the walk.
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        take(i);
        i = next;
    }
    // The deactivated list is walked only while g_InstanceActivateDeactive holds entries. Active
    // still filters it, so only instances already cleared by F_InstanceActivateAll, which remain
    // on that list, are taken.
    if (g_InstanceActivateDeactive.m_Count != 0) {
        for (CInstance* i = room->m_Deactive.m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            take(i);
            i = next;
        }
    }
    if (visitor != nullptr) g_ActiveListDirty = true;
    return &g_ActiveList;
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VXObjectBase* vars = CreateVars(argc, args);
    const int obj = VXGetInt32(args, 3);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int depth = VXGetInt32(args, 2);
    CInstance* made = Command_Create_Depth(obj, x, y, depth, nullptr, vars);
    SetInstanceRefResult(result, made != nullptr ? made->i_id : -1);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VXObjectBase* vars = CreateVars(argc, args);
    const int obj = VXGetInt32(args, 3);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    // A string third argument names the layer; any other value is read as a layer id. A failed
    // creation gives TARGET_NOONE here, while the depth variant gives -1.
    CInstance* made = KIND_RValue(&args[2]) == VALUE_STRING
        ? Command_Create_Layer(obj, x, y, VXGetString(args, 2), nullptr, vars)
        : Command_Create_Layer(obj, x, y, VXGetInt32(args, 2), nullptr, vars);
    SetInstanceRefResult(result, made != nullptr ? made->i_id : TARGET_NOONE);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const bool performEvent = VXGetBool(args, 0);
    CRoom* room = Run_Room;
    if (room == nullptr || !IsInstanceObject(self)) {
        SetResultReal(result, -1);
        return;
    }
    // Bumping room_maxid gives the copy a new id. i_id is written again after Assign from self, so
    // the copy ends up with the new id whatever Assign copied.
    const int id = ++room_maxid;
    CInstance* copy = CInstance::Alloc(self->i_x, self->i_y, id, self->i_objectindex, true);
    copy->Assign(self, true);
    copy->i_id = id;
    // The on-layer flag copied from self is cleared before the copy is added to the room.
    copy->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
    room->AddInstance(copy);
    // The pre-create event runs, then the create event, and only then is the created flag set.
    // Without performEvent neither event runs.
    if (performEvent) {
        Perform_Event(copy, copy, EVENT_PRE_CREATE, 0);
        Perform_Event(copy, copy, EVENT_CREATE, 0);
        copy->m_Instflags |= INSTANCE_FLAG_CREATED;
    }
    SetInstanceRefResult(result, copy->i_id);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // With no arguments the caller itself is destroyed. The destroy event runs unless a second
    // argument says false.
    const int target = argc >= 1 ? VXGetInt32(args, 0) : TARGET_SELF;
    const bool runEvent = argc >= 2 ? VXGetBool(args, 1) : true;
    DoInstanceDestroy(self, other, target, runEvent, false);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    VXQSL_instance_change(self, VXGetInt32(args, 0), VXGetBool(args, 1));
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int n = VXGetInt32(args, 0);
    // Noone is written first, so each early return leaves that result.
    SetResultReal(result, TARGET_NOONE);
    const CRoom* room = Run_Room;
    // n is a 0-based position in the room's active list: with 3 active instances, 0 to 2 are
    // valid.
    if (room == nullptr || n < 0 || n >= room->m_Active.m_Count) return;
    const CInstance* i = room->m_Active.m_pFirst;
    for (int k = 0; k < n && i != nullptr; ++k) i = i->m_pNext;
    if (i != nullptr) SetResultReal(result, i->i_id);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_DestroyAt(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_ChangeAt(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetInt32(args, 2), VXGetBool(args, 3));
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Returns 1 when Command_ObjectAt finds nothing at the point with TARGET_ALL, and 0 otherwise.
    SetResultReal(result, Command_ObjectAt(VXGetFloat(args, 0), VXGetFloat(args, 1), TARGET_ALL) ? 0 : 1);
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const bool notme = VXGetBool(args, 0);
    CInstanceArray* list = GetActiveList(nullptr);
    // Deactivation may change the list: its count is read again each time.
    for (int k = 0; k < list->m_Count; ++k) {
        CInstance* i = list->m_pArray[k];
        if (Active(i)) i->Deactivate();
    }
    // KeepSelf runs after the loop, so a caller that the loop deactivated is reactivated when
    // notme is set.
    KeepSelf(self, notme);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    for (WithObjIterator it(VXGetInt32(args, 0), self, other, false); *it != nullptr; it.Next()) {
        CInstance* i = it.Instance();
        if (IsInstanceObject(i) && Active(i)) i->Deactivate();
    }
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstanceRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                      VXGetBool(args, 4));
    const bool notme = VXGetBool(args, 5);
    // The region was stored just before this call. InstanceRegionDeactivate is called for each
    // active instance instead of the instances being collected into the array.
    GetActiveList(InstanceRegionDeactivate);
    // Unlike KeepSelf, this does not check the marked or deferred-destroy flags. It reactivates
    // self only when its not-walked bits are exactly the deactivated flag.
    if (self != nullptr && notme && IsInstanceObject(self) && ExactlyDeactivated(self)) self->Activate();
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    CInstanceArray* list = GetDeactiveList(nullptr);
    for (int k = 0; k < list->m_Count; ++k) {
        CInstance* i = list->m_pArray[k];
        if (!ExactlyDeactivated(i)) continue;
        // The instance stays on the room's deactivated list with its flag cleared and is recorded
        // in g_InstanceActivateDeactive. GetActiveList also walks that list while it holds
        // entries.
        g_InstanceActivateDeactive.Append(i);
        i->SetDeactivated(false);
    }
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    VXQSL_instance_activate_object(self, other, VXGetInt32(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetInstanceRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                      VXGetBool(args, 4));
    // The deactivated list is walked with the visitor, applying InstanceRegionActivate to each
    // entry using the region stored just before.
    GetDeactiveList(InstanceRegionActivate);
}
