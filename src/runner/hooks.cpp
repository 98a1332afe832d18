#include "runner/hooks.h"

#include "instance/current_object_name.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "runner/error_report.h"
#include "script/error.h"

void Runner_InstallHooks()
{
    ErrorRaise_SetHandler(&Error_Show_Action);
    MemoryManager_SetObjectNameSource(&Current_Object_Name);
    Error_SetWhereWriter(&Runner_DescribeError);
    Error_SetShower(&Runner_ShowError);
}
