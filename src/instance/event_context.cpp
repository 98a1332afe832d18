#include "instance/event_context.h"

int32_t Current_Object = -1;

// There are no object definitions yet: the object table's issue fills these in.
bool Object_Exists(int /*index*/)
{
    return false;
}

const char* Object_Name(int /*index*/)
{
    return "<undefined>";
}
