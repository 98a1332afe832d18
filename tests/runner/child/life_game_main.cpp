// The life game as the runner's compiled game: it writes its trace to standard output, changes
// from r0 to r1 after three frames and ends itself from r1's first end step. With LIFE_GAME_FAIL
// set, r1's create event raises a script error instead.
#include <cstdio>
#include <cstdlib>
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "platform/frame.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/game_lifecycle.h"
#include "runner/life_game.h"

void InitLLVM(SLLVMVars* vars)
{
    lifegame::HandOver(vars);
    static const bool fail = std::getenv("LIFE_GAME_FAIL") != nullptr;
    lifegame::g_hook = [](const std::string& event, CInstance* self) {
        std::printf("%s\n", lifegame::g_trace.back().c_str());
        std::fflush(stdout);
        if (fail && event == "create" && Current_Room == 1) VXError("boom in r1");
        if (event != "end step" || self == nullptr) return;
        if (Current_Room == 0 && g_GlobalGameFrame == 2) Command_GotoRoom(1);
        if (Current_Room == 1) Command_EndGame();
    };
}
