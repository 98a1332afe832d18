#include "camera/camera_manager.h"

#include "builtin/builtin_table.h"

void CCameraManager::SetupQSLFunctions()
{
    Builtin_Register(BuiltinGroup::SetupQSLFunctions);
}
