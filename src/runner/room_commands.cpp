#include "runner/room_commands.h"

#include <string>
#include "platform/console.h"
#include "room/room_table.h"
#include "runner/room_lifecycle.h"
#include "runner/code_binding.h"
#include "script/code.h"
#include "script/error.h"
#include "script/globals.h"

bool g_InEndGame = false;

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

void Command_EndGame()
{
    // Nothing while the debugger restarts the game, once the debugger link exists.
    g_InEndGame = true;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    for (int i = 0; i < g_numGameEndScripts; ++i) {
        CCode code(static_cast<int>(g_pGameEndScripts[i]), false);
        RValue result;
        SetUndefined(&result);
        Code_Execute(global, global, &code, &result, 0);
        FREE_RValue(&result);
    }
    g_numGameEndScripts = -1;
    g_InEndGame = false;
    New_Room = -100;
}

void Command_RestartGame()
{
    // The debugger is told "Game restarted" here once the debugger link exists.
    New_Room = -200;
}
