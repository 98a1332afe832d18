// The rollback game as the runner's compiled game: its controller starts a two-player sync test
// from its create event and ends the game once 600 rollback frames have run.
#include <cstdio>
#include "instance/instance.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_game.h"
#include "rollback/rollback_runner.h"
#include "runner/game_lifecycle.h"

void InitLLVM(SLLVMVars* vars)
{
    rbgame::HandOver(vars);
    rbgame::g_hook = [](const std::string& event, CInstance* self) {
        if (self == nullptr || self->i_objectindex != rbgame::kController) return;
        if (event == "create") {
            rbgame::CallBuiltin(F_RollbackDefinePlayer, {RealRValue(rbgame::kPlayer)}, self);
            rbgame::CallBuiltin(F_RollbackCreateGame, {RealRValue(2)}, self);
        }
        if (event == "step" && Rollback::multiplayerVars.current_frame >= 600) {
            std::printf("Rollback frame %lld reached\n", static_cast<long long>(Rollback::multiplayerVars.current_frame));
            std::fflush(stdout);
            Command_EndGame();
        }
    };
}
