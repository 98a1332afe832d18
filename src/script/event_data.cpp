/*
 * Holds the one definition of g_Generic_EventData, which starts at -1.
 */
#include "script/event_data.h"

int32_t g_Generic_EventData = -1;
