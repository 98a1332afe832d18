// Room requests: the room to go to once the step is over, checked when asked for.
#pragma once

void Command_GotoRoom(int index);
void Command_CurrentRoom();
void Command_NextRoom();
void Command_PreviousRoom();
// Runs the game-end scripts once, then asks for the game to end (-100).
void Command_EndGame();
// Asks for the game to restart (-200).
void Command_RestartGame();

// Set while the game-end scripts run.
extern bool g_InEndGame;
