// Room start, room end and the game's life: the pending-room request and the running room.
#pragma once

#include <cstdint>

class CInstance;

// Pending room request, applied after the step: -1 none, 0 and above a room index, -100 end of
// game, -400 stop the runner.
extern int32_t New_Room;
// Index of the running room.
extern int32_t Current_Room;
// Kind of the transition into the next room; always 0.
extern int32_t Transition_Kind;

// Persistent instances carried out of the room that just ended, with the name of the layer each
// was on (null for none or a dynamic layer), until the next room takes them in.
extern CInstance** persinst;
extern char** persinstlayernames;
extern int32_t persnumb;
