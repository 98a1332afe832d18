// The life game as the runner's compiled game, calling built-ins through the gateway as compiled
// code does: abs in every step event, sqrt twice in every end step. It prints its trace and ends
// itself like the life game.
#include <cstdio>
#include "instance/instance.h"
#include "platform/frame.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/game_lifecycle.h"
#include "runner/life_game.h"
#include "script/function_table.h"

namespace {

void Call(const char* name, int times)
{
    int id = -1;
    if (!Code_Function_Find(name, &id)) return;
    VXRValue argument(4.0), result;
    VXRValue* args[] = {&argument};
    for (int i = 0; i < times; ++i) VXQSL_CallLegacyFunction(nullptr, nullptr, result, 1, id, args);
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (event == "step") Call("abs", 1);
        if (event != "end step" || self == nullptr) return;
        Call("sqrt", 2);
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
