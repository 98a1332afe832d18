// Ends a test room: its instances freed, the step's pending arrays and removal counts emptied,
// the room cleared and no longer running.
#pragma once

#include <initializer_list>
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "room/room.h"
#include "room/room_lifecycle.h"

namespace testsupport {

// The room's instances freed and the step's pending arrays and removal counts emptied; the room
// itself is left as it is and no longer running.
inline void FreeTestRoomInstances(CRoom& room)
{
    for (LinkedList<CInstance>* list : {&room.m_Active, &room.m_Deactive}) {
        while (CInstance* inst = list->m_pFirst) {
            room.DeleteInstance(inst, true);
            list->Remove(inst);
            delete inst;
        }
    }
    g_InstanceActivateDeactive.Clear();
    g_InstanceChangeArray.Clear();
    g_InstanceChangeDepth.Clear();
    CInstance::ms_markedCount = 0;
    CInstance::ms_provisionallyDeadCount = 0;
    Run_Room = nullptr;
    New_Room = -1;
}

inline void EndTestRoom(CRoom& room)
{
    FreeTestRoomInstances(room);
    room.Clear();
}

}  // namespace testsupport
