// Room requests: the room to go to once the step is over, checked when asked for.
#pragma once

void Command_GotoRoom(int index);
void Command_CurrentRoom();
void Command_NextRoom();
void Command_PreviousRoom();
