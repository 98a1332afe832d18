// The collision and instance query built-ins (which instances lie at a point, in a shape, where
// self would stand, nearest or furthest; single answers as instance references, many into a
// ds_list, optionally ordered by distance) and the geometry test built-ins (points and
// rectangles against rectangles, triangles and circles; pure, single precision).
#pragma once

struct RValue;
class CInstance;

#define VX_COLLISION_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_COLLISION_BUILTIN(F_CollisionPoint);
VX_COLLISION_BUILTIN(F_CollisionPointList);
VX_COLLISION_BUILTIN(F_CollisionRectangle);
VX_COLLISION_BUILTIN(F_CollisionRectangleList);
VX_COLLISION_BUILTIN(F_CollisionCircle);
VX_COLLISION_BUILTIN(F_CollisionCircleList);
VX_COLLISION_BUILTIN(F_CollisionEllipse);
VX_COLLISION_BUILTIN(F_CollisionEllipseList);
VX_COLLISION_BUILTIN(F_CollisionLine);
VX_COLLISION_BUILTIN(F_CollisionLineList);
VX_COLLISION_BUILTIN(F_InstanceFind);
VX_COLLISION_BUILTIN(F_InstanceExists);
VX_COLLISION_BUILTIN(F_InstanceNumber);
VX_COLLISION_BUILTIN(F_InstancePosition);
VX_COLLISION_BUILTIN(F_InstancePositionList);
VX_COLLISION_BUILTIN(F_InstanceNearest);
VX_COLLISION_BUILTIN(F_InstanceFurthest);
VX_COLLISION_BUILTIN(F_InstancePlace);
VX_COLLISION_BUILTIN(F_InstancePlaceList);
VX_COLLISION_BUILTIN(F_PositionMeeting);

// Geometry: point tests answer 1 or 0; rectangle tests 0 (apart), 1 (wholly inside) or 2.
VX_COLLISION_BUILTIN(F_Point_In_Rectangle);
VX_COLLISION_BUILTIN(F_Point_In_Triangle);
VX_COLLISION_BUILTIN(F_Point_In_Circle);
VX_COLLISION_BUILTIN(F_Rectangle_In_Rectangle);
VX_COLLISION_BUILTIN(F_Rectangle_In_Triangle);
VX_COLLISION_BUILTIN(F_Rectangle_In_Circle);
#undef VX_COLLISION_BUILTIN

// The compiled game's position_meeting: whether an instance of obj has its shape at (x, y).
bool VXQSL_position_meeting(CInstance* self, CInstance* other, int obj, float x, float y);
// An instance reference value for the id (kind 15).
void SetInstanceRefResult(RValue& result, int id);
