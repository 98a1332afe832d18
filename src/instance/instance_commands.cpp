/*
 * Creates, destroys and changes instances of the running room, each command running the events
 * that go with it. The create forms share Created, which ties the instance to an owning sequence
 * instance when one is given, runs Pre-Create, copies a struct's variables when asked and then
 * runs Create, so Create code already sees the copied values. Destroy runs Destroy and Clean Up
 * and only marks the instance, flagging the active or deactive list dirty; the instance stays
 * where it is. Change with events runs the old object's Destroy and Clean Up and the new object's
 * Pre-Create and Create around ChangeObjectIndex.
 */
#include "instance/instance_commands.h"

#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/variable_access.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/script_ref.h"

namespace {

// Called before AddInstance in every create form, so a missing object raises its script error and
// no instance is added to the room.
bool CheckObject(int object)
{
    if (Object_Exists(object)) return true;
    VXError("Creating instance for non-existing object: %d", object);
    return false;
}

// The events of a new instance; the depth and layer forms fill it from the struct between them.
CInstance* Created(CInstance* instance, CInstance* owner, VXObjectBase* vars, bool copyVars)
{
    // A failed AddInstance runs no events.
    if (instance == nullptr) return nullptr;
    // The instance is flagged as coming from, lying in and being driven by a sequence, and the
    // owner is recorded and passed with it to DeterminePotentialRoot.
    if (owner != nullptr) {
        instance->m_Instflags |= INSTANCE_FLAG_FROM_SEQUENCE | INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
        instance->m_pSequenceInstance = owner;
        DeterminePotentialRoot(instance, owner);
    }
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    // The copy lies between the two events: Pre-Create code cannot see the struct's values, Create
    // code can. A null vars copies nothing.
    if (copyVars) ShallowCopyVars(instance, vars);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
    // Set only once Create has returned, so the instance is not flagged created while its Create
    // code runs.
    instance->m_Instflags |= INSTANCE_FLAG_CREATED;
    return instance;
}

}  // namespace

// No owner and no struct: only the two events run.
CInstance* Command_Create(int object, float x, float y)
{
    CRoomInstances* room = RunningRoom();
    if (!CheckObject(object) || room == nullptr) return nullptr;
    return Created(room->AddInstance(x, y, object), nullptr, nullptr, false);
}

CInstance* Command_Create_Depth(int object, float x, float y, int depth, CInstance* owner, VXObjectBase* vars)
{
    CRoomInstances* room = RunningRoom();
    if (!CheckObject(object) || room == nullptr) return nullptr;
    return Created(room->AddInstance(x, y, depth, object), owner, vars, true);
}

CInstance* Command_Create_Layer(int object, float x, float y, int layerId, CInstance* owner, VXObjectBase* vars)
{
    if (!CheckObject(object)) return nullptr;
    CRoomInstances* room = RunningRoom();
    // A missing room also leaves the instance null, so it too ends with the "layer does not exist"
    // console line.
    CInstance* instance = room != nullptr ? room->AddInstanceOnLayer(x, y, layerId, object) : nullptr;
    if (instance == nullptr) {
        dbg_csol->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return Created(instance, owner, vars, true);
}

CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, CInstance* owner,
                                VXObjectBase* vars)
{
    if (!CheckObject(object)) return nullptr;
    CRoomInstances* room = RunningRoom();
    CInstance* instance = room != nullptr ? room->AddInstanceOnLayer(x, y, layerName, object) : nullptr;
    if (instance == nullptr) {
        // A null name prints as an empty string in the error.
        VXError("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return Created(instance, owner, vars, true);
}

// Each used entry of the source's variable map is written into the destination under the same
// slot. The written value is then read back from the destination; when it is a method whose bound
// self is the source, the destination gets a rebound copy. The source's own method object is also
// pointed at the destination, so afterwards both the struct and the new owner call it with the
// destination as self.
void ShallowCopyVars(VXObjectBase* destination, VXObjectBase* source)
{
    if (destination == nullptr || source == nullptr || source->m_yyvarsMap == nullptr) return;
    CHashMap<int, RValue*, 3>* map = source->m_yyvarsMap;
    for (int i = 0; i < map->m_curSize; ++i) {
        const auto& entry = map->m_elements[i];
        // Entries with a zero hash or no value are skipped.
        if (entry.hash == 0 || entry.v == nullptr) continue;
        const int slot = entry.k;
        // A failed write skips the entry and any rebinding.
        if (!Variable_SetValue_Direct(destination, slot, ARRAY_INDEX_NO_INDEX, entry.v)) continue;
        RValue* held = destination->InternalReadVXVar(slot);
        if (held == nullptr || KIND_RValue(held) != VALUE_OBJECT || held->pObj == nullptr ||
            held->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
            continue;
        auto* method = static_cast<CScriptRef*>(held->pObj);
        if (KIND_RValue(&method->m_boundThis) != VALUE_OBJECT || method->m_boundThis.pObj != source) continue;
        // A method bound to the struct follows its variables to the new owner, and so does the
        // struct's own.
        RValue rebound;
        rebound.pObj = RebindMethod(method, destination);
        // The new value is a plain object reference with no flags.
        rebound.flags = 0;
        rebound.kind = VALUE_OBJECT;
        Variable_SetValue_Direct(destination, slot, ARRAY_INDEX_NO_INDEX, &rebound);
        method->m_boundThis.pObj = destination;
        DeterminePotentialRoot(method, destination);
    }
}

// Next is read before Command_Destroy, so the walk does not rely on the current instance's link
// after its events have run. A precise test is used; already destroyed instances are refused by
// Command_Destroy's destroying check.
void Command_DestroyAt(float x, float y)
{
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return;
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if (i->Collision_Point(x, y, true)) Command_Destroy(i);
        i = next;
    }
}

// The object is checked once here so a bad object raises one error rather than one per instance.
void Command_ChangeAt(float x, float y, int object, bool performEvents)
{
    if (!Object_Exists(object)) {
        VXError("Asking to change into non-existing object: %d", object);
        return;
    }
    CRoomInstances* room = RunningRoom();
    if (room == nullptr) return;
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if (i->Collision_Point(x, y, true)) Command_Change(i, object, performEvents);
        i = next;
    }
}

// Only the sprite is checked; instance must be a valid pointer.
void Command_SetSprite(CInstance* instance, int sprite)
{
    if (!Sprite_Exists(sprite)) {
        VXError("Setting instance to non-existing sprite: %d", sprite);
        return;
    }
    instance->SetSpriteIndex(sprite);
}

void Command_Destroy(CInstance* instance)
{
    if (!IsInstanceObject(instance)) {
        VXError("not an instance");
        return;
    }
    // Destroying is set before the events, so a destroy reached from inside this instance's own
    // Destroy or Clean Up event returns here at once and the events run only once.
    if ((instance->m_Instflags & INSTANCE_FLAG_DESTROYING) != 0) return;
    instance->m_Instflags |= INSTANCE_FLAG_DESTROYING;
    Perform_Event(instance, instance, EVENT_DESTROY, 0);
    Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    instance->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
    // The deactivated flag decides which room list is flagged dirty.
    if ((instance->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) g_DeactiveListDirty = true;
    else g_ActiveListDirty = true;
}

void Command_Change(CInstance* instance, int object, bool performEvents)
{
    if (!Object_Exists(object)) {
        VXError("Asking to change into non-existing object: %d", object);
        return;
    }
    if (!IsInstanceObject(instance)) {
        VXError("not an instance");
        return;
    }
    // Changing into the current object does nothing, and no events run.
    if (instance->i_objectindex == object) return;
    if (!performEvents) {
        instance->ChangeObjectIndex(object);
        return;
    }
    // An instance already being destroyed, for example one changed from within its Destroy event,
    // skips a second Destroy and Clean Up; the new object's Pre-Create and Create still run.
    if ((instance->m_Instflags & INSTANCE_FLAG_DESTROYING) == 0) {
        Perform_Event(instance, instance, EVENT_DESTROY, 0);
        Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    }
    instance->ChangeObjectIndex(object);
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
}
