// The game's global state that scripts read and write through built-in variables and that a game
// save keeps: score, lives and health with their captions, the cursor and automatic drawing.
#pragma once

#include <cstdint>
#include "room/room_draw.h"
#include "value/ref_string.h"

extern int32_t Score;
extern bool Score_ShowCaption;
extern bool Score_ShowCaptionSet;
extern RefString* Score_Caption;
extern int32_t Lives;
extern bool Lives_ShowCaption;
extern RefString* Lives_Caption;
extern double Health;
extern bool Health_ShowCaption;
extern RefString* Health_Caption;
// The room is drawn and the frame shown by the runner itself.
extern bool Draw_Automatic;

// At shut-down: the captions and the name of a queued save are released.
void FINALIZE_Run_Global();
