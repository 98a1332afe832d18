// The motion and placement built-ins of the calling instance (place tests, snapping, random
// placement, contact, outside and bounce moves, wrapping, direct motion, move_and_collide,
// distances, path_start and path_end) and the motion-planning built-ins (the linear and potential
// planners and the "mp_grid_" grids).
#pragma once

struct RValue;
class CInstance;

#define VX_MOTION_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_MOTION_BUILTIN(F_PlaceFree);
VX_MOTION_BUILTIN(F_PlaceEmpty);
VX_MOTION_BUILTIN(F_PlaceMeeting);
VX_MOTION_BUILTIN(F_PlaceSnapped);
VX_MOTION_BUILTIN(F_MoveSnap);
VX_MOTION_BUILTIN(F_MoveRandom);
VX_MOTION_BUILTIN(F_MoveTowardsPoint);
VX_MOTION_BUILTIN(F_MoveContactSolid);
VX_MOTION_BUILTIN(F_MoveContactAll);
VX_MOTION_BUILTIN(F_MoveOutsideSolid);
VX_MOTION_BUILTIN(F_MoveOutsideAll);
VX_MOTION_BUILTIN(F_MoveBounceSolid);
VX_MOTION_BUILTIN(F_MoveBounceAll);
VX_MOTION_BUILTIN(F_MoveAndCollide);
VX_MOTION_BUILTIN(F_MoveWrap);
VX_MOTION_BUILTIN(F_MotionSet);
VX_MOTION_BUILTIN(F_MotionAdd);
VX_MOTION_BUILTIN(F_DistanceToPoint);
VX_MOTION_BUILTIN(F_DistanceToObject);
VX_MOTION_BUILTIN(F_PathStart);
VX_MOTION_BUILTIN(F_PathEnd);

VX_MOTION_BUILTIN(F_MpLinearStep);
VX_MOTION_BUILTIN(F_MpLinearStepObject);
VX_MOTION_BUILTIN(F_MpPotentialStep);
VX_MOTION_BUILTIN(F_MpPotentialStepObject);
VX_MOTION_BUILTIN(F_MpPotentialSettings);
VX_MOTION_BUILTIN(F_MpLinearPath);
VX_MOTION_BUILTIN(F_MpLinearPathObject);
VX_MOTION_BUILTIN(F_MpPotentialPath);
VX_MOTION_BUILTIN(F_MpPotentialPathObject);
VX_MOTION_BUILTIN(F_MpGridCreate);
VX_MOTION_BUILTIN(F_MpGridDestroy);
VX_MOTION_BUILTIN(F_MpGridClearAll);
VX_MOTION_BUILTIN(F_MpGridClearCell);
VX_MOTION_BUILTIN(F_MpGridClearRectangle);
VX_MOTION_BUILTIN(F_MpGridAddCell);
VX_MOTION_BUILTIN(F_MpGridGetCell);
VX_MOTION_BUILTIN(F_MpGridAddRectangle);
VX_MOTION_BUILTIN(F_MpGridAddInstances);
VX_MOTION_BUILTIN(F_MpGridPath);
VX_MOTION_BUILTIN(F_MpGridDraw);
// Reads two arguments (grid, ds_grid) although it is registered with one; with one argument it
// raises the getter's missing-argument error.
VX_MOTION_BUILTIN(F_MpGrid_to_DSGrid);
#undef VX_MOTION_BUILTIN

// Entry points of compiled code.
bool VXQSL_place_free(CInstance* self, float x, float y);
void VXQSL_move_snap(CInstance* self, float hsnap, float vsnap);
void VXQSL_motion_set(CInstance* self, float dir, float speed);

// Moves the instance around the running room when it left it moving outwards, by the room's
// size plus its sprite's scaled size.
void Command_Wrap(CInstance* instance, bool horizontal, bool vertical);
