#include "builtin/game_control.h"

#include <cstdio>
#include "platform/console.h"
#include "room/room_commands.h"
#include "runner/game_globals.h"
#include "runner/game_lifecycle.h"
#include "runner/run_state.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"

namespace {

void EndGame()
{
    if (g_InEndGame) return;
    Command_EndGame();
    char line[48];
    std::snprintf(line, sizeof line, "###game_end###%d\n", g_ReturnCode);
    rel_csol->Write(line);
}

}  // namespace

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1) g_ReturnCode = VXGetInt32(args, 0);
    EndGame();
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RestartGame();
}

void VXQSL_game_end(int argc, VXRValue** args)
{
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
