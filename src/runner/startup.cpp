#include "runner/startup.h"

int32_t g_ReturnCode = 0;
