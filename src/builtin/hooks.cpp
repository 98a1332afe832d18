#include "builtin/hooks.h"

#include "builtin/registration.h"
#include "camera/camera_manager.h"
#include "runner/hooks.h"
#include "script/registrar_hooks.h"

void Builtin_InstallHooks()
{
    Runner_InstallHooks();
    Registration_SetHooks(&CCameraManager::SetupQSLFunctions, &InitQSLFunctions);
}
