// The calls that lower floors make upward into the runner and below it (the error report, the
// object name the memory manager records, the running room, ...) are hooks; this installs them.
#pragma once

// Installs the runner's hooks; Builtin_InstallHooks (builtin/hooks.h) calls it with the rest.
void Runner_InstallHooks();
