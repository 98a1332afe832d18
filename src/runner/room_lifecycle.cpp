/*
 * Defines the room request state; no request is pending at start.
 */
#include "runner/room_lifecycle.h"

int32_t New_Room = -1;
int32_t Current_Room = 0;
int32_t Transition_Kind = 0;

CInstance** persinst = nullptr;
char** persinstlayernames = nullptr;
int32_t persnumb = 0;
