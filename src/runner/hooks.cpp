#include "runner/hooks.h"

#include "instance/room_instances.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "script/error.h"

void Runner_InstallHooks()
{
    ErrorRaise_SetHandler(&Error_Show_Action);
    // Instances see the running room, and a pending room change, through the room floor's globals.
    RunningRoom_SetSource({[]() -> CRoomInstances* { return Run_Room; }, [] { return New_Room != -1; }});
}
