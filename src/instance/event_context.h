// The event dispatch context that compiled code, built-ins and error reports read.
#pragma once

#include <cstdint>
// The object table's lookups, which the readers of the context use.
#include "instance/object.h"

// The event being performed, set by event dispatch before it runs an event's code entry. The
// event type is 100000 for a time-line moment, -1 for a shader compilation and -2 for room
// creation code; the event number is the time step during a time-line moment.
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
// Index of the object whose event code runs now (a time line's index during its moment); -1
// when none runs.
extern int32_t Current_Object;
// Zero-based action number within the event.
extern int32_t Current_Action_Index;
