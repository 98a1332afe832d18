/*
 * Shared dispatch context, starting with no object running (-1).
 */
#include "instance/event_context.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Object = -1;
int32_t Current_Action_Index = 0;
