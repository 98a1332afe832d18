/*
 * Routes the game-control built-ins, and the VXQSL entry points that compiled code calls, to the
 * room, save and execute commands. Both game_end forms set g_ReturnCode first and then share
 * EndGame, which writes that code into the release-console marker, so the store must come before
 * the call. The transition and scheduler built-ins only return -1 or do nothing.
 */
#include "builtin/game_control.h"

#include <cstdio>
#include "buffer/file_support.h"
#include "platform/console.h"
#include "platform/timing.h"
#include "room/room_commands.h"
#include "runner/game_globals.h"
#include "runner/game_lifecycle.h"
#include "runner/game_save.h"
#include "runner/run_state.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

void EndGame()
{
    // While g_InEndGame is set, the call returns before Command_EndGame, so a nested game_end
    // neither repeats the command nor writes a second marker.
    if (g_InEndGame) return;
    Command_EndGame();
    char line[48];
    // 48 bytes holds the 14-character prefix, any int32 (at most 11 characters), the newline and
    // the terminator.
    std::snprintf(line, sizeof line, "###game_end###%d\n", g_ReturnCode);
    rel_csol->Write(line);
}

}  // namespace

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Without an argument the previous return code stays.
    if (argc >= 1) g_ReturnCode = VXGetInt32(args, 0);
    EndGame();
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RestartGame();
}

void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_SaveGame(VXGetString(args, 0));
}

void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_LoadGame(VXGetString(args, 0));
}

void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_SaveGame(VXGetInt32(args, 0));
}

void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_LoadGame(VXGetInt32(args, 0));
}

void F_GameChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Argument 1 is passed ahead of argument 0 to File_Execute, and the current game ends only
    // when that call reports success.
    if (File_Execute(nullptr, VXGetString(args, 1), VXGetString(args, 0), false)) Command_EndGame();
}

void F_TransitionDefine(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, -1.0); }
void F_TransitionExists(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, -1.0); }

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The millisecond count is widened to 64 bits before the multiplication by 1000, so 3,000,000
    // gives 3,000,000,000 without int32 overflow.
    Timing_Sleep(int64_t(VXGetInt32(args, 0)) * 1000, false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, -1.0); }

void VXQSL_game_end(int argc, VXRValue** args)
{
    // Unlike the script form, a null args array is tolerated here.
    if (argc >= 1 && args != nullptr) g_ReturnCode = INT32_RValue(args[0]);
    EndGame();
}

void VXQSL_game_restart()
{
    Command_RestartGame();
}

void VXQSL_room_goto_previous()
{
    Command_PreviousRoom();
}

void VXQSL_room_goto_next()
{
    Command_NextRoom();
}

void VXQSL_room_restart()
{
    Command_CurrentRoom();
}

void F_DrawEnableDrawevent(RValue&, CInstance*, CInstance*, int, RValue* args) { Draw_Automatic = VXGetBool(args, 0); }
