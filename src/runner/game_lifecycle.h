// The game's life around its rooms: preparing and starting a game, applying a room change, a
// restart or the end of the game once a step is over, and the game-end scripts.
#pragma once

// True while the game-end scripts run.
extern bool g_InEndGame;
// While the debugger restarts the game, a game end does nothing.
extern bool g_DebuggerRestartingGame;

// Resets the game globals before the first start.
void Game_Prepare();
// Prepares a fresh game and starts its first room (or the room New_Room names).
void StartGame();
// Applies New_Room after a step; true when the runner must stop.
bool DoAStep_CheckRoomChange();
// Runs the game-end scripts once and asks for the end of the game.
void Command_EndGame();
