#include "runner/hooks.h"

#include "platform/error_raise.h"
#include "script/error.h"

void Runner_InstallHooks()
{
    ErrorRaise_SetHandler(&Error_Show_Action);
}
