// Frame counters of the runner's frame loop.
#pragma once

#include <cstdint>

// Frames completed; the frame loop adds 1 at the end of every frame.
extern int64_t g_GlobalGameFrame;
