// The point and vector built-ins (distances, directions, dot products, lengthdir, angle
// differences), the type-name built-ins (typeof, instanceof, is_instanceof) and the weak
// references. Geometry reads and computes in single precision with pi = 3.1415927, except the
// plain dot products, which are double.
#pragma once

struct RValue;
class CInstance;

#define VX_GEOMETRY_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_GEOMETRY_BUILTIN(F_PointDistance);
VX_GEOMETRY_BUILTIN(F_PointDistance3D);
VX_GEOMETRY_BUILTIN(F_DotProduct);
VX_GEOMETRY_BUILTIN(F_DotProduct3D);
// A zero vector divides by zero: NaN or infinity, no error.
VX_GEOMETRY_BUILTIN(F_DotProductNormalised);
VX_GEOMETRY_BUILTIN(F_DotProduct3DNormalised);
VX_GEOMETRY_BUILTIN(F_PointDirection);
VX_GEOMETRY_BUILTIN(F_LengthdirX);
VX_GEOMETRY_BUILTIN(F_LengthdirY);
// a - b wrapped into [-180, 180).
VX_GEOMETRY_BUILTIN(F_AngleDifference);
VX_GEOMETRY_BUILTIN(F_Typeof);
VX_GEOMETRY_BUILTIN(F_Instanceof);
VX_GEOMETRY_BUILTIN(F_IsInstanceof);
VX_GEOMETRY_BUILTIN(F_WeakRefCreate);
VX_GEOMETRY_BUILTIN(F_WeakRefAlive);
VX_GEOMETRY_BUILTIN(F_WeakRefAnyAlive);
#undef VX_GEOMETRY_BUILTIN

// Entry points of compiled code: as the built-ins, in single precision.
float VXQSL_point_direction(float x1, float y1, float x2, float y2);
// length x cos(direction), and length x -sin(direction); a fractional part below 0.0001 is dropped.
float VXQSL_lengthdir_x(float length, float direction);
float VXQSL_lengthdir_y(float length, float direction);
