#include "builtin/hooks.h"

#include "builtin/buffer_builtins.h"
#include "builtin/file_builtins.h"
#include "builtin/registration.h"
#include "camera/camera_manager.h"
#include "room/room_lifecycle.h"
#include "runner/hooks.h"
#include "runner/startup.h"
#include "script/registrar_hooks.h"

void Builtin_InstallHooks()
{
    Runner_InstallHooks();
    g_pFinalizeFunctionFile = &FINALIZE_Function_File;
    g_pEndGameBuiltins = &Buffer_AsyncReset;
    Registration_SetHooks(&CCameraManager::SetupQSLFunctions, &InitQSLFunctions);
}
