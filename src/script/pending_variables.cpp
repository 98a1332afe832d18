#include "script/builtin_variables.h"

#include "script/builtin_variable_rows.h"
#include "script/event_data.h"

namespace {

// ---- Physics ----
VX_NOT_AVAILABLE(GV_PhysicsAngle, "phy_rotation")
VX_NOT_AVAILABLE(SV_PhysicsAngle, "phy_rotation")
VX_NOT_AVAILABLE(GV_PhysicsPositionX, "phy_position_x")
VX_NOT_AVAILABLE(SV_PhysicsPositionX, "phy_position_x")
VX_NOT_AVAILABLE(GV_PhysicsPositionY, "phy_position_y")
VX_NOT_AVAILABLE(SV_PhysicsPositionY, "phy_position_y")
VX_NOT_AVAILABLE(GV_PhysicsAngularVelocity, "phy_angular_velocity")
VX_NOT_AVAILABLE(SV_PhysicsAngularVelocity, "phy_angular_velocity")
VX_NOT_AVAILABLE(GV_PhysicsLinearVelocityX, "phy_linear_velocity_x")
VX_NOT_AVAILABLE(SV_PhysicsLinearVelocityX, "phy_linear_velocity_x")
VX_NOT_AVAILABLE(GV_PhysicsLinearVelocityY, "phy_linear_velocity_y")
VX_NOT_AVAILABLE(SV_PhysicsLinearVelocityY, "phy_linear_velocity_y")
VX_NOT_AVAILABLE(GV_PhysicsSpeedX, "phy_speed_x")
VX_NOT_AVAILABLE(SV_PhysicsSpeedX, "phy_speed_x")
VX_NOT_AVAILABLE(GV_PhysicsSpeedY, "phy_speed_y")
VX_NOT_AVAILABLE(SV_PhysicsSpeedY, "phy_speed_y")
VX_NOT_AVAILABLE(GV_PhysicsAngularDamping, "phy_angular_damping")
VX_NOT_AVAILABLE(SV_PhysicsAngularDamping, "phy_angular_damping")
VX_NOT_AVAILABLE(GV_PhysicsLinearDamping, "phy_linear_damping")
VX_NOT_AVAILABLE(SV_PhysicsLinearDamping, "phy_linear_damping")
VX_NOT_AVAILABLE(GV_PhysicsBullet, "phy_bullet")
VX_NOT_AVAILABLE(SV_PhysicsBullet, "phy_bullet")
VX_NOT_AVAILABLE(GV_PhysicsFixedRotation, "phy_fixed_rotation")
VX_NOT_AVAILABLE(SV_PhysicsFixedRotation, "phy_fixed_rotation")
VX_NOT_AVAILABLE(GV_PhysicsActive, "phy_active")
VX_NOT_AVAILABLE(SV_PhysicsActive, "phy_active")
VX_NOT_AVAILABLE(GV_PhysicsMass, "phy_mass")
VX_NOT_AVAILABLE(GV_PhysicsInertia, "phy_inertia")
VX_NOT_AVAILABLE(GV_PhysicsCOM_X, "phy_com_x")
VX_NOT_AVAILABLE(GV_PhysicsCOM_Y, "phy_com_y")
VX_NOT_AVAILABLE(GV_PhysicsSpeed, "phy_speed")
VX_NOT_AVAILABLE(GV_PhysicsBodyDynamic, "phy_dynamic")
VX_NOT_AVAILABLE(GV_PhysicsBodyKinematic, "phy_kinematic")
VX_NOT_AVAILABLE(GV_PhysicsBodySleeping, "phy_sleeping")
VX_NOT_AVAILABLE(GV_PhysicsPositionXPrevious, "phy_position_xprevious")
VX_NOT_AVAILABLE(GV_PhysicsPositionYPrevious, "phy_position_yprevious")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPointCount, "phy_collision_points")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPositionX, "phy_collision_x")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPositionY, "phy_collision_y")
VX_NOT_AVAILABLE(GV_PhysicsCollisionNormalX, "phy_col_normal_x")
VX_NOT_AVAILABLE(GV_PhysicsCollisionNormalY, "phy_col_normal_y")

// ---- Surfaces, audio and events ----
bool GV_EventData(CInstance*, int, RValue* out)
{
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
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr, false);
    Variable_BuiltIn_Add("phy_rotation", GV_PhysicsAngle, SV_PhysicsAngle, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhysicsPositionX, SV_PhysicsPositionX, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhysicsPositionY, SV_PhysicsPositionY, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhysicsAngularVelocity, SV_PhysicsAngularVelocity, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhysicsLinearVelocityX, SV_PhysicsLinearVelocityX, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhysicsLinearVelocityY, SV_PhysicsLinearVelocityY, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhysicsSpeedX, SV_PhysicsSpeedX, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhysicsSpeedY, SV_PhysicsSpeedY, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhysicsAngularDamping, SV_PhysicsAngularDamping, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhysicsLinearDamping, SV_PhysicsLinearDamping, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhysicsBullet, SV_PhysicsBullet, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhysicsFixedRotation, SV_PhysicsFixedRotation, true);
    Variable_BuiltIn_Add("phy_active", GV_PhysicsActive, SV_PhysicsActive, true);
    Variable_BuiltIn_Add("phy_mass", GV_PhysicsMass, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhysicsInertia, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhysicsCOM_X, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhysicsCOM_Y, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhysicsSpeed, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhysicsBodyDynamic, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhysicsBodyKinematic, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhysicsBodySleeping, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhysicsPositionXPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhysicsPositionYPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_points", GV_PhysicsCollisionPointCount, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsCollisionPositionX, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsCollisionPositionY, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsCollisionNormalX, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsCollisionNormalY, nullptr, false);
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
