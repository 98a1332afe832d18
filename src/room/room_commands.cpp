/*
 * Turns room-change commands into a New_Room value for the end of the step. Each command first
 * refuses when New_Room already holds -100 or -400, which this code treats as the game exiting.
 * Goto stores the target and resets Transition_Kind. A target that Room_Exists rejects raises an
 * error and then leaves New_Room at -400.
 */
#include "room/room_commands.h"

#include <string>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"

namespace {

bool GameEnding()
{
    if (New_Room != -100 && New_Room != -400) return false;
    dbg_csol->Output("Unable to change room when exiting the game\n");
    return true;
}

// The error stops the runner unless the error function returns; then the runner is stopped here.
void Refuse(const char* message)
{
    VXErrorC(message);
    New_Room = -400;
}

void RequestRoom(int target)
{
    New_Room = target;
    Transition_Kind = 0;
    // New_Room is written before the check, so a bad target briefly holds the request until Refuse
    // overwrites it with -400.
    if (!Room_Exists(target)) Refuse(("Unexisting room number: " + std::to_string(target)).c_str());
}

}  // namespace

void Command_GotoRoom(int index)
{
    if (!GameEnding()) RequestRoom(index);
}

void Command_CurrentRoom()
{
    if (!GameEnding()) RequestRoom(Current_Room);
}

void Command_NextRoom()
{
    if (GameEnding()) return;
    if (Current_Room == Room_Last()) Refuse("Moving to next room after the last room.");
    else RequestRoom(Room_Next(Current_Room));
}

void Command_PreviousRoom()
{
    if (GameEnding()) return;
    if (Current_Room == Room_First()) Refuse("Moving to previous room before the first room.");
    else RequestRoom(Room_Previous(Current_Room));
}

void Command_RestartGame()
{
    // Skips the GameEnding check, so a restart replaces an exit already asked for.
    New_Room = -200;
}
