/*
 * Defines the run state: exit status zero, neither running nor paused.
 */
#include "runner/run_state.h"

int32_t g_ReturnCode = 0;
bool Run_Running = false;
bool Run_Paused = false;
