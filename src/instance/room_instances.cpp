/*
 * Gives instance code the running room and pending-change test through two installed function
 * pointers, and unlinks a dead instance from a room's lists.
 */
#include "instance/room_instances.h"

#include <initializer_list>
#include "instance/instance.h"
#include "value/gc_containers.h"

namespace {

// These defaults hold until RunningRoom_SetSource runs and replace any null field passed to it, so
// the two queries never call through null.
CRoomInstances* NoRoom()
{
    return nullptr;
}

bool NoChange()
{
    return false;
}

RunningRoomSource g_source = {&NoRoom, &NoChange};

}  // namespace

void RunningRoom_SetSource(const RunningRoomSource& source)
{
    g_source.room = source.room != nullptr ? source.room : &NoRoom;
    g_source.changePending = source.changePending != nullptr ? source.changePending : &NoChange;
}

CRoomInstances* RunningRoom()
{
    return g_source.room();
}

bool RoomChangePending()
{
    return g_source.changePending();
}

void CRoomInstances::RemoveDeadInstance(CInstance* instance)
{
    bool found = false;
    // Both lists are searched, and break leaves only the inner loop. RemoveGlobalObject runs only
    // when the instance was found.
    for (LinkedList<CInstance>* list : {&m_Active, &m_Deactive}) {
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) {
            if (i != instance) continue;
            list->Remove(instance);
            found = true;
            break;
        }
    }
    if (found) RemoveGlobalObject(instance);
}
