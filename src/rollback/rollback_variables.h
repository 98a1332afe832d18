// The read-only built-in variables of rollback multiplayer.
#pragma once

namespace Rollback {
// Registers rollback_current_frame, rollback_confirmed_frame, rollback_event_id,
// rollback_event_param, rollback_game_running and rollback_api_server.
void InitMultiplayerVariables();
}  // namespace Rollback
