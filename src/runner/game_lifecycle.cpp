#include "runner/game_lifecycle.h"

#include <memory>
#include "datafile/header.h"
#include "gfx/render_state.h"
#include "input/gamepad.h"
#include "input/io_main.h"
#include "instance/object_lists.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/memory_manager.h"
#include "platform/timing.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "runner/code_binding.h"
#include "runner/game_globals.h"
#include "runner/game_save.h"
#include "runner/extension/extension_package.h"
#include "runner/run_state.h"
#include "script/code.h"
#include "script/globals.h"
#include "value/rvalue.h"
#include "room/effects.h"

bool g_InEndGame = false;
bool g_DebuggerRestartingGame = false;

void Game_Prepare()
{
    // The draw colour takes the data file's initial colour here with drawing.
    if (g_isOstrel) g_GameTimer.SetFrameRate(g_WadGameSpeed);
    Score = 0;
    Lives = -1;
    Cursor_Sprite = -1;
    Cursor_Subimage = 0;
    Transition_Kind = 0;
    // The window cursor follows the show-cursor option and texture interpolation the
    // interpolate-pixels option once the window and textures exist.
}

void StartGame()
{
    // 1.
    g_EffectsManager.Init();
    rel_csol->Output("Done g_EffectsManager.Init()\n");
    // A restart begins from the states saved when the game first started.
    if (g_States.Depth() > 0) g_States.RestoreStates(false);
    g_States.SaveStates();
    rel_csol->Output("Done RenderStateManager\n");
    Create_Object_Lists();
    rel_csol->Output("Done ObjectLists\n");
    // 2. No room starts when a native extension fails to initialise.
    if (!Extension_Initialize()) return;
    rel_csol->Output("Done Extension_Initialize\n");
    // 3, 4.
    ResetRunningRooms();
    // 5. A runner waiting for a debugger skips 6 and 7 once the debugger link exists.
    // 6.
    if (New_Room == -100 || New_Room == -400) {
        dbg_csol->Output("Game ended before loading first room\n");
        Run_Running = false;
        return;
    }
    if (New_Room == -1 || New_Room == -200) New_Room = Room_First();
    if (New_Room < 0 || !Room_Exists(New_Room)) {
        // A game without a room to start has nothing to run; an order that names no room comes
        // from a damaged file (and a huge index would size the running rooms' list by it).
        rel_csol->Output("No room to start\n");
        Run_Running = false;
        return;
    }
    // 7.
    rel_csol->Output("About to startroom\n");
    StartRoom(New_Room, true);
    if (New_Room >= 0) SwitchRoom(New_Room);
    // 8. The memory manager dumps its statistics here.
}

bool DoAStep_CheckRoomChange()
{
    switch (New_Room) {
    case -1:
        return false;
    case -100:
    case -400:
        Run_Running = false;
        return true;
    case -200:
        Run_EndGame();
        // The restarted game hears of the pads that are still there; the debugger hears of the
        // restart here once it exists.
        GamePadRestart();
        StartGame();
        if (g_DebuggerHooks.restarted != nullptr) g_DebuggerHooks.restarted();
        return false;
    case -300:
        // The named save is read now and applied at the start of the next step.
        New_Room = -1;
        if (Load_GameName != nullptr) {
            Command_LoadGame(Load_GameName);
            MemoryManager::Free(Load_GameName);
            Load_GameName = nullptr;
        }
        IO_Clear();
        return false;
    default:
        SwitchRoom(New_Room);
        return false;
    }
}


void Command_EndGame()
{
    if (g_DebuggerRestartingGame) return;
    g_InEndGame = true;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    for (int i = 0; i < g_numGameEndScripts && g_pGameEndScripts != nullptr; ++i) {
        std::unique_ptr<CCode> code(new CCode(static_cast<int>(g_pGameEndScripts[i]), false));
        RValue result;
        SetUndefined(&result);
        Code_Execute(global, global, code.get(), &result, 0);
        FREE_RValue(&result);
    }
    g_numGameEndScripts = -1;
    g_InEndGame = false;
    New_Room = -100;
}
