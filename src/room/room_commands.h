// Room requests: the room to go to once the step is over, checked when asked for, or a restart.
#pragma once

void Command_GotoRoom(int index);
void Command_CurrentRoom();
void Command_NextRoom();
void Command_PreviousRoom();
// Asks for a restart once the step is over.
void Command_RestartGame();
