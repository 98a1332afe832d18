/*
 * Storage for the debugger hook table and switches: every hook starts null and both switches start
 * off.
 */
#include "platform/debugger_hooks.h"

DebuggerHooks g_DebuggerHooks;
bool g_bRemoteDebugSwitch = false;
int g_DebuggerAnnouncePort = 0;
