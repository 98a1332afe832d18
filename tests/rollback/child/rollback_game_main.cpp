// The rollback game as the runner's compiled game: its controller starts a two-player sync test
// from its create event through the runner's function table and ends the game once 600 rollback
// frames have run, saying what rollback_current_frame reads then.
#include <cstdio>
#include "instance/instance.h"
#include "rollback/rollback_game.h"
#include "rollback/rollback_runner.h"
#include "runner/game_lifecycle.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/conversions.h"

namespace {

// The native the runner registered under the name.
rbgame::Native Registered(const char* name)
{
    int id = -1;
    return Code_Function_Find(name, &id) ? the_functions[id].function : nullptr;
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    rbgame::HandOver(vars);
    rbgame::g_hook = [](const std::string& event, CInstance* self) {
        if (self == nullptr || self->i_objectindex != rbgame::kController) return;
        if (event == "create") {
            rbgame::CallBuiltin(Registered("rollback_define_player"), {RealRValue(rbgame::kPlayer)}, self);
            rbgame::CallBuiltin(Registered("rollback_create_game"), {RealRValue(2)}, self);
        }
        if (event == "step" && Rollback::multiplayerVars.current_frame >= 600) {
            RValue frame;
            SetUndefined(&frame);
            Variable_GetBuiltIn_Direct(self, Variable_BuiltIn_Find("rollback_current_frame"), ARRAY_INDEX_NO_INDEX, &frame);
            std::printf("Rollback frame %lld reached\n", static_cast<long long>(INT64_RValue(&frame)));
            std::fflush(stdout);
            Command_EndGame();
        }
    };
}
