// The platform copies of touch contacts, written by the game view between steps: devices 1..9
// (device 0 is the mouse) hold button 1 while their contact is down.
#pragma once

#include <cstdint>
#include "input/io_main.h"

extern bool g_TouchHeld[IO_MOUSE_DEVICES];
// Where each contact is, in window pixels.
extern int32_t g_TouchX[IO_MOUSE_DEVICES];
extern int32_t g_TouchY[IO_MOUSE_DEVICES];
