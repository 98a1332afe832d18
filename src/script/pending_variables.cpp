/*
 * Registers built-in variables with no setter. event_data reads g_Generic_EventData as a real. The
 * others use getters built by VX_NOT_AVAILABLE, each given the script name it is registered under.
 */
#include "script/builtin_variables.h"

#include "script/builtin_variable_rows.h"
#include "script/event_data.h"

namespace {

// ---- Surfaces, audio and events ----
bool GV_EventData(CInstance*, int, RValue* out)
{
    // Reads the shared generic event value at the time of the read, so the result depends on which
    // event is being handled when the script reads it.
    BuiltinRow::SetReal(out, g_Generic_EventData);
    return true;
}
VX_NOT_AVAILABLE(GV_ApplicationSurface, "application_surface")
VX_NOT_AVAILABLE(GV_AudioBusMain, "audio_bus_main")

// ---- Rollback multiplayer and the wallpaper ----
VX_NOT_AVAILABLE(GV_RollbackCurrentFrame, "rollback_current_frame")
VX_NOT_AVAILABLE(GV_RollbackConfirmedFrame, "rollback_confirmed_frame")
VX_NOT_AVAILABLE(GV_RollbackEventId, "rollback_event_id")
VX_NOT_AVAILABLE(GV_RollbackEventParam, "rollback_event_param")
VX_NOT_AVAILABLE(GV_RollbackGameRunning, "rollback_game_running")
VX_NOT_AVAILABLE(GV_RollbackApiServer, "rollback_api_server")
VX_NOT_AVAILABLE(GV_WallpaperConfig, "wallpaper_config")

}  // namespace

void InitPendingVariables()
{
    // Each registration's name matches the name given to its getter's VX_NOT_AVAILABLE line, and
    // every one passes null for the setter and false as the last flag.
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr, false);
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr, false);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr, false);
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr, false);
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
}
