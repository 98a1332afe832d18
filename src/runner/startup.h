// Runner start-up and shut-down: the one-time initialisation, the two start-up passes (the
// resolution pass that finds and reads the data file and opens the window, and the full pass
// that loads every chunk, binds the compiled code, prepares the game and starts it) and the
// shut-down that finalises every unit in a fixed order. The platform shell drives them.
#pragma once

#include <cstdint>
#include "runner/run_state.h"

class IniFile;

// Set in the program image: the next BeginToEnd is the resolution pass.
extern bool g_bGetResolution;
// The resolved full path of the data file (a memory-manager copy), or null.
extern char* g_pGameFileName;
// The data file held in memory for the whole run, and its length.
extern uint8_t* g_pGameFileBuffer;
extern int32_t g_GameFileLength;
// The parsed options.ini of the resource folder, or null.
extern IniFile* g_pGameINI;
// The optional debug-info file image and its length.
extern uint8_t* g_pDebugFile;
extern int32_t g_DebugFileSize;
// The game to run after the one g_pExecuteGame (main_loop.h) names; nothing in this runner sets it.
extern char* g_pExitGame;
// The runner's command-line string (rewritten at shut-down for a game to run next), and whether
// a restart was asked for; nothing on this platform acts on either after shut-down.
extern char* g_pCommandLine;
extern bool g_bRestart;
// Closes the file built-ins' open files at shut-down; installed by the built-ins' hooks.
extern void (*g_pFinalizeFunctionFile)();

// The one-time initialisation; true (a script exception inside is reported).
bool Init();
// One start-up pass, chosen by g_bGetResolution.
void BeginToEnd();
// Finds and reads the data file, options.ini and the debug-info file (first pass). Exits the
// process with status 1 when there is no game to read.
void RunnerLoadGame();
// Loads the data, initialises the global variables, prepares the game and starts it; false when
// loading or preparing failed.
bool DoTheWork();
bool RunnerLoadWad();
bool InitGraphics();
bool PrepareGame();
void DrawSplash();

// Shut-down steps, in the order the shell calls them.
void EndOfGame();
void Quit();
void RunGame();
void FINALIZE_Runner_Form();

// Platform hooks: nothing to do on this platform (the shell pumps its own events).
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();

// Stops and joins the job workers and forgets the job manager.
void Runner_StopJobs();
// Also stops and joins the collector thread; runs again when the process exits.
void Runner_StopThreads();
// Leaves the process with status, after stopping the threads start-up began.
[[noreturn]] void Runner_Exit(int status);
