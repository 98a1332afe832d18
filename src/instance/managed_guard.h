// The managed-object guard of rollback multiplayer: while it is up, instances of managed objects
// must not be changed.
#pragma once

// Managed objects are in use (a rollback multiplayer game).
extern bool g_enableManagedObjects;
// The write guard is up while above 0.
extern int g_nManagedObjectGuard;
// Why the guard is up, appended to the refusal message.
extern const char* g_managedObjectGuardError;
