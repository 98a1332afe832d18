/*
 * Creates, destroys and changes the object of instances in the running room, with each command
 * running the instance's own lifecycle events on itself. The DESTROYING flag is what Destroy and
 * Change share: Destroy sets it before its events, and Change skips Destroy and Clean Up for an
 * instance that carries it.
 */
#include "runner/instance_commands.h"

#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "room/room.h"
#include "script/error.h"

CInstance* Command_Create(int object, float x, float y)
{
    if (!Object_Exists(object)) {
        VXError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    // No running room gives null without a script error.
    if (Run_Room == nullptr) return nullptr;
    CInstance* instance = Run_Room->AddInstance(x, y, object);
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
    // Set only after both events, so the flag is still clear while Create runs.
    instance->m_Instflags |= INSTANCE_FLAG_CREATED;
    return instance;
}

void Command_Destroy(CInstance* instance)
{
    if (!IsInstanceObject(instance)) {
        VXError("not an instance");
        return;
    }
    // The flag is set before the events, so a Command_Destroy reached from inside Destroy or Clean
    // Up returns here instead of running them again.
    if ((instance->m_Instflags & INSTANCE_FLAG_DESTROYING) != 0) return;
    instance->m_Instflags |= INSTANCE_FLAG_DESTROYING;
    Perform_Event(instance, instance, EVENT_DESTROY, 0);
    Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    // The instance is not removed here; it is marked, counted and its list flagged dirty.
    instance->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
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
    // The same object does nothing, and no events run even when they were asked for.
    if (instance->i_objectindex == object) return;
    if (!performEvents) {
        instance->ChangeObjectIndex(object);
        return;
    }
    // An instance already destroying has had its Destroy and Clean Up, so they are not repeated,
    // but it still gets the new object's Pre-Create and Create.
    if ((instance->m_Instflags & INSTANCE_FLAG_DESTROYING) == 0) {
        Perform_Event(instance, instance, EVENT_DESTROY, 0);
        Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    }
    instance->ChangeObjectIndex(object);
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
}
