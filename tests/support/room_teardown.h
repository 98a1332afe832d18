// Ends a test room: its instances freed, the step's pending arrays and removal counts emptied,
// the room cleared and no longer running.
#pragma once

#include <initializer_list>
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "room/room.h"
#include "room/room_lifecycle.h"

namespace testsupport {

inline void EndTestRoom(CRoom& room)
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
    room.Clear();
    Run_Room = nullptr;
    New_Room = -1;
}

}  // namespace testsupport
