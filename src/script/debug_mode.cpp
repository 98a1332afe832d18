/*
 * Holds the built-ins' debug/release switch, which starts in debug mode.
 */
#include "script/debug_mode.h"

bool g_DebugMode = true;
