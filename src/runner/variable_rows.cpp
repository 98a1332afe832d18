/*
 * Registers the built-in variable rows of each subsystem by calling its init function in turn.
 * Runner_AddVariableRows runs them in one fixed sequence and ends with the wallpaper's read-only
 * wallpaper_config row.
 */
#include "runner/variable_rows.h"

#include "audio/audio_variables.h"
#include "datafile/header_variables.h"
#include "draw/surface_variables.h"
#include "input/input_variables.h"
#include "instance/instance_variables.h"
#include "net/net_variables.h"
#include "physics/physics_variables.h"
#include "room/mouse_variables.h"
#include "room/room_variables.h"
#include "runner/wallpaper.h"
#include "runner/game_variables.h"

void Runner_AddVariableRows()
{
    InitHeaderVariables();
    InitNetVariables();
    InitInputVariables();
    InitInstanceVariables();
    InitMouseVariables();
    InitRoomVariables();
    InitGameVariables();
    InitSurfaceVariables();
    InitAudioVariables();
    InitPhysicsVariables();
    Wallpaper::InitWallpaperVariables();
}
