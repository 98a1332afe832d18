/*
 * Holds the two registration hooks in file-local pointers; each Registration_ call runs its hook,
 * or does nothing while that hook is null.
 */
#include "script/registrar_hooks.h"

namespace {
RegistrarHook g_atStartup = nullptr;
RegistrarHook g_afterHeader = nullptr;
}  // namespace

void Registration_SetHooks(RegistrarHook atStartup, RegistrarHook afterHeader)
{
    g_atStartup = atStartup;
    g_afterHeader = afterHeader;
}

void Registration_AtStartup()
{
    if (g_atStartup != nullptr) g_atStartup();
}

void Registration_AfterHeader()
{
    if (g_afterHeader != nullptr) g_afterHeader();
}
