#include "script/device_functions.h"

void InitVexloFunctionConstants()
{
    // This platform has no device constants of its own.
}
