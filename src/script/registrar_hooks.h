// The built-in functions are registered from the top floor of functions (builtin/); the start-up
// and the data file's load, below it, reach its registrars through these hooks, which
// Builtin_InstallHooks installs at start-up. Without them nothing is registered.
#pragma once

using RegistrarHook = void (*)();

// Either may be null.
void Registration_SetHooks(RegistrarHook atStartup, RegistrarHook afterHeader);
// The names registered at start-up, before any data file is read: the camera names.
void Registration_AtStartup();
// The master registration, once the data file's header has told its generation.
void Registration_AfterHeader();
