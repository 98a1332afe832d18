#include "runner/run_state.h"

bool Run_Running = false;
