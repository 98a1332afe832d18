/*
 * Registers six rollback built-in variables. Each getter returns what
 * Variable_BuiltIn_NotAvailable gives for that variable's own name.
 */
#include "rollback/rollback_variables.h"

#include "script/builtin_variables.h"

namespace {
// The rollback session state they read comes with rollback multiplayer itself.
bool GV_RollbackCurrentFrame(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_current_frame"); }
bool GV_RollbackConfirmedFrame(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_confirmed_frame"); }
bool GV_RollbackEventId(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_event_id"); }
bool GV_RollbackEventParam(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_event_param"); }
bool GV_RollbackGameRunning(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_game_running"); }
bool GV_RollbackApiServer(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable("rollback_api_server"); }
}  // namespace

void Rollback::InitMultiplayerVariables()
{
    // All six are added in this order, each with its getter, a null setter and false, under the
    // same name its getter passes on.
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr, false);
}
