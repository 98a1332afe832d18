#include "runner/hooks.h"

#include "instance/current_object_name.h"
#include "instance/managed_write.h"
#include "instance/room_instances.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "runner/error_report.h"
#include "runner/variable_rows.h"
#include "script/builtin_variables.h"
#include "script/error.h"
#include "script/script.h"
#include "script/variable_access.h"

void Runner_InstallHooks()
{
    ErrorRaise_SetHandler(&Error_Show_Action);
    Script_SetGameEndingHook([] { return New_Room == -100; });
    Variable_SetWriteGuard(&ManagedGuard_RefusesWrite);
    MemoryManager_SetObjectNameSource(&Current_Object_Name);
    Variable_BuiltIn_SetRowsHook(&Runner_AddVariableRows);
    Error_SetWhereWriter(&Runner_DescribeError);
    Error_SetShower(&Runner_ShowError);
    // Instances see the running room, and a pending room change, through the room floor's globals.
    RunningRoom_SetSource({[]() -> CRoomInstances* { return Run_Room; }, [] { return New_Room != -1; }});
}
