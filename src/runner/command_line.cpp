#include "runner/command_line.h"

bool g_fNoErrorWindow = false;
