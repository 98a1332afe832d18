// The life game as the runner's compiled game: it writes its trace to standard output, changes
// from r0 to r1 after three frames and ends itself from r1's first end step.
#include <cstdio>
#include "instance/instance.h"
#include "runner/frame.h"
#include "runner/life_game.h"
#include "runner/instance_commands.h"
#include "runner/room_commands.h"
#include "runner/room_lifecycle.h"

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (event != "end step" || self == nullptr) return;
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
