// Runner start-up and shut-down.
#pragma once

#include <cstdint>

// The runner's exit status.
extern int32_t g_ReturnCode;
