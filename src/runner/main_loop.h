// The frame loop: one frame per call. It advances the time sources, paces the frame to the target
// speed (by the display's vertical sync when the refresh is a whole multiple of the speed, else by
// spending the rest of the budget on main-thread jobs, deferred frees and a precise sleep), then,
// holding the buffer lock, runs one step, presents it and applies a pending room change.
#pragma once

#include <cstdint>

extern int64_t g_curtime;       // start of the current frame
extern int64_t g_lasttime;      // end of the previous frame's wait
extern int64_t g_lastfpstime;   // last update of Fps
extern int32_t g_newfps;        // frames counted since then
extern int32_t Fps;             // frames counted in the last whole second
extern bool g_bRoomSpeedSync;   // pace frames at all
extern bool g_UseSleepTiming;   // always pace by sleeping
extern bool g_ForceSleepTiming;
extern int32_t g_SyncInterval;  // swap interval the platform presents with
extern float g_DisplayRefresh;  // measured display refresh in Hz
extern int32_t g_DoReset;       // 1: reset the graphics device before the next step
// A game to run after this one: the frame loop ends the game once one is set. Nothing in this
// runner sets it.
extern char* g_pExecuteGame;

// One frame; returns its target speed in frames per second (60 when it stops the runner).
int64_t MainLoop_Process();
void Run_Pause();
// While running and paused: exactly one step; true when the runner must stop.
bool Run_Step();
// The same step without the running and paused conditions.
bool SingleStep();
// The clock and banner of Run_Start without starting the game.
void MainLoop_Init();
// Frees deferred script objects for at most budget microseconds; the part left, never negative.
int64_t CleanUpStructs(int64_t budget);
// The platform's event pump: nothing to do on this platform (the shell pumps its own events).
void ProcessMessages();
