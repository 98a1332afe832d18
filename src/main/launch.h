// The launch state machine: from an empty window through the two halves of the runner's start, a
// timed splash and the game's frames to the shut-down. Every tick of the program is one call of
// PerformGameStep on the main thread.
#pragma once

union SDL_Event;

// Launch states.
enum LaunchState {
    kStateDownload = 0,
    kStateDownloading = 1,
    kStateDownloaded = 2,
    kStateExpand = 3,
    kStateDownloadFailed = 4,
    kStateStartup = 5,
    kStateSplashFirst = 6,
    kStateSplash = 7,
    kStateSplashLast = 8,
    kStateStartGame = 9,
    kStateNever = 10,
    kStateRunning = 11,
    kStateEnding = 12,
    kStateEnded = 13,
};

extern int engineState;
extern bool singleStep;
extern int g_argc;
extern char** g_argv;
extern bool g_CommandLineProcessed;

void EnterState(int state);
// True once the seconds have passed in the current state; always with -runTest, and always when
// there is no window to show a splash in.
bool BeenInStateForSecs(float seconds);

// Parses the process arguments once and installs the window hooks.
void Launch_Init(int argc, char** argv);
// Finds the game and enters the first state.
void Launch_StartGame();
void PerformGameStep();
// One window-system event: a close request ends the game, the rest goes to the game view.
void Launch_HandleEvent(const SDL_Event& event);
// The window is closing: the next tick shuts the runner down.
void WindowWillClose();

// The first half of the runner's start, one game frame, and the runner's shut-down.
void Mac_Startup();
void Mac_Process();
void Mac_End();
