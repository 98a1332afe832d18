#include "instance/event_context.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Object = -1;
int32_t Current_Action_Index = 0;

// There are no object definitions yet: the object table's issue fills these in.
bool Object_Exists(int /*index*/)
{
    return false;
}

const char* Object_Name(int /*index*/)
{
    return "<undefined>";
}
