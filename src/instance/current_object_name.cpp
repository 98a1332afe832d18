/*
 * Gives the running object's name, or null when none runs or none exists.
 */
#include "instance/current_object_name.h"

#include <cstdint>

#include "instance/event_context.h"

const char* Current_Object_Name()
{
    const int32_t index = Current_Object;
    if (index >= 0 && Object_Exists(index)) return Object_Name(index);
    return nullptr;
}
