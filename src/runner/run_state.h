// Run state of the frame loop: what is built of it so far.
#pragma once

#include <cstdint>

// The runner's exit status.
extern int32_t g_ReturnCode;

// True while the game runs (set by the game start, cleared when the game ends). The object base
// gives no dispose function while it is false.
extern bool Run_Running;
// Steps are suspended (the clock, time sources and audio still tick).
extern bool Run_Paused;

// Starts the game when it is not running and enters the main loop (main_loop.cpp).
void Run_Start();
