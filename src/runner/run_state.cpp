#include "runner/run_state.h"

#include "platform/console.h"

int32_t g_ReturnCode = 0;
bool Run_Running = false;
bool Run_Paused = false;

void Run_Start()
{
    if (!Run_Running) {
        Run_Running = true;
        // StartGame comes here with rooms: it prepares the game and starts the first room.
    }
    Run_Paused = false;
    // The frame clock (g_lasttime, g_lastfpstime, Fps) is taken here with the frame loop.
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Entering main loop.\n");
    rel_csol->Output("**********************************.\n");
    // The profiler starts here with its dump file, and a runner that waits for a debugger
    // pauses until it connects.
}
