#include "platform/extension.h"

// No extension package is ever loaded on this platform yet, so no name or id belongs to one.

int Extension_Function_GetId(const char* /*name*/)
{
    return -1;
}

int Extension_Function_GetArguments(int /*id*/)
{
    return -100;
}
