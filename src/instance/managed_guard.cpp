/*
 * Defines the managed-object guard's state: disabled, guard down, and a default reason text.
 */
#include "instance/managed_guard.h"

bool g_enableManagedObjects = false;
int g_nManagedObjectGuard = 0;
const char* g_managedObjectGuardError = "No error";
