/*
 * Registers four read-only built-in variables. Their getters read the header globals on each
 * access, so they always show the latest header read; a name not yet read comes back as an empty
 * string.
 */
#include "datafile/header_variables.h"

#include "datafile/header.h"
#include "script/builtin_variable_rows.h"

namespace {

using namespace BuiltinRow;

// Bit 0 of the header's first byte marks a game built without debugging; no header reads 0.
bool GV_DebugMode(CInstance*, int, RValue* out)
{
    // A first byte of 0x01 gives false and 0x00 gives true.
    SetFlag(out, g_pVXHeader != nullptr && (g_pVXHeader[0] & 1) == 0);
    return true;
}

VX_GLOBAL_GETTER(GV_GameId, Game_Id)

bool GV_GameDisplayName(CInstance*, int, RValue* out)
{
    VXCreateString(out, g_pGameDisplayName != nullptr ? g_pGameDisplayName : "");
    return true;
}

bool GV_GameProjectName(CInstance*, int, RValue* out)
{
    VXCreateString(out, g_pGameProjectName != nullptr ? g_pGameProjectName : "");
    return true;
}

}  // namespace

void InitHeaderVariables()
{
    // Only getters are bound; each setter slot is null.
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr, false);
    Variable_BuiltIn_Add("game_id", GV_GameId, nullptr, false);
    Variable_BuiltIn_Add("game_display_name", GV_GameDisplayName, nullptr, false);
    Variable_BuiltIn_Add("game_project_name", GV_GameProjectName, nullptr, false);
}
