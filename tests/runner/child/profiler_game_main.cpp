// The life game as the runner's compiled game, calling built-ins through the gateway as compiled
// code does: abs in every step event, sqrt twice in every end step, and in a draw event (which the
// life game has not, but a test's game may) draw_sprite and draw_sprite_ext of sprite 0 where the
// instance stands. It prints its trace and ends itself like the life game.
#include <cstdio>
#include <vector>
#include "instance/instance.h"
#include "platform/frame.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/game_lifecycle.h"
#include "runner/life_game.h"
#include "script/function_table.h"

namespace {

void Call(const char* name, int times, std::vector<double> arguments = {4.0})
{
    int id = -1;
    if (!Code_Function_Find(name, &id)) return;
    std::vector<VXRValue> values(arguments.begin(), arguments.end());
    std::vector<VXRValue*> args;
    for (VXRValue& v : values) args.push_back(&v);
    VXRValue result;
    for (int i = 0; i < times; ++i)
        VXQSL_CallLegacyFunction(nullptr, nullptr, result, static_cast<int>(args.size()), id, args.data());
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (event == "step") Call("abs", 1);
        if (event == "event 8,0" && self != nullptr) {
            Call("draw_sprite", 1, {0, 0, self->i_x, self->i_y});
            Call("draw_sprite_ext", 1, {0, 0, self->i_x, self->i_y, 2, 1, 0, 0xFFFFFF, 1});
        }
        if (event != "end step" || self == nullptr) return;
        Call("sqrt", 2);
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
