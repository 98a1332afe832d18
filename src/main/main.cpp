// Entry point of the runner: the platform shell's loop. Each pass takes the window system's
// events and runs one tick of the launch state machine, which starts the runner, shows the splash,
// runs the game's frames and shuts the runner down when the game ends or the window closes. A
// failed new that nothing below caught ends it here with "Out of memory" and status 1.
#include <SDL2/SDL.h>

#include <cstdio>
#include <new>

#include "builtin/hooks.h"
#include "main/launch.h"
#include "platform/quit_signals.h"
#include "platform/sdl_window.h"
#include "runner/run_state.h"
#include "script/exception.h"
#include "script/profiler.h"

namespace {

int RunShell(int argc, char** argv)
{
    QuitSignals_Install();
    Builtin_InstallHooks();
    Launch_Init(argc, argv);
    Launch_StartGame();
    while (engineState != kStateEnded) {
        {
            // The window system's messages are this platform's ProcessMessages.
            ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_ProcessMessages);
            SDL_Event event;
            while (SdlWindow::PollEvent(&event)) Launch_HandleEvent(event);
        }
        if (QuitSignals_Received()) WindowWillClose();
        // A minimised window runs no ticks.
        if (!SdlWindow::IsMinimised()) PerformGameStep();
        // Outside the game's frames nothing paces the ticks.
        if (engineState != kStateRunning && engineState != kStateEnded) SDL_Delay(1);
    }
    return g_ReturnCode;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return RunShell(argc, argv);
    } catch (const std::bad_alloc& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "Out of memory: %s\n", e.what());
        return 1;
    } catch (const VXQSLException& e) {
        // A script error from outside the launch states' own handlers (a frame of the splash, the
        // shut-down): reported like any other uncaught one.
        VXCatchQSLException(e);
    }
}
