// The numeric built-ins of the scripting language: rounding, powers and logarithms, trigonometry
// in radians and degrees, the variadic min, max, mean, median and choose, clamp and lerp, the
// conversions real, bool, int64 and ptr, and the comparison tolerance.
#pragma once

#include "value/rvalue.h"
#include "value/vx_rvalue.h"

class CInstance;

#define MATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

MATH_BUILTIN(F_Abs);
// Ties to even; NaN and infinities unchanged; a finite |x| >= 2^63 gives -2^63.
MATH_BUILTIN(F_Round);
MATH_BUILTIN(F_Floor);
MATH_BUILTIN(F_Ceil);
// NaN gives -1.
MATH_BUILTIN(F_Sign);
MATH_BUILTIN(F_Frac);
MATH_BUILTIN(F_Sqrt);
MATH_BUILTIN(F_Sqr);
MATH_BUILTIN(F_Exp);
MATH_BUILTIN(F_Ln);
MATH_BUILTIN(F_Log10);
MATH_BUILTIN(F_Log2);
MATH_BUILTIN(F_Logn);
MATH_BUILTIN(F_Power);
MATH_BUILTIN(F_Sin);
MATH_BUILTIN(F_Cos);
MATH_BUILTIN(F_Tan);
MATH_BUILTIN(F_Dsin);
MATH_BUILTIN(F_Dcos);
MATH_BUILTIN(F_Dtan);
// The arc functions accept [-1 - epsilon, 1 + epsilon] with the comparison tolerance.
MATH_BUILTIN(F_Arcsin);
MATH_BUILTIN(F_Arccos);
MATH_BUILTIN(F_Darcsin);
MATH_BUILTIN(F_Darccos);
MATH_BUILTIN(F_Arctan);
MATH_BUILTIN(F_Darctan);
// (y, x).
MATH_BUILTIN(F_Arctan2);
MATH_BUILTIN(F_Darctan2);
MATH_BUILTIN(F_Degtorad);
MATH_BUILTIN(F_Radtodeg);
// One of the arguments unchanged in kind; ties keep the earlier one.
MATH_BUILTIN(F_Min);
MATH_BUILTIN(F_Max);
MATH_BUILTIN(F_Mean);
// The element at count / 2 of the ascending order (the upper middle for an even count).
MATH_BUILTIN(F_Median);
// One argument picked with one generator step.
MATH_BUILTIN(F_Choose);
MATH_BUILTIN(F_Clamp);
MATH_BUILTIN(F_Lerp);
MATH_BUILTIN(F_Real);
MATH_BUILTIN(F_Bool);
MATH_BUILTIN(F_Int64);
MATH_BUILTIN(F_Ptr);
MATH_BUILTIN(F_MathSetEpsilon);
MATH_BUILTIN(F_MathGetEpsilon);

#undef MATH_BUILTIN

// Typed entries of the compiled code.
double VXQSL_abs(double x);
double VXQSL_sign(double x);
double VXQSL_sins(double x);
double VXQSL_cos(double x);
double VXQSL_degtorad(double x);
VXRValue& VXQSL_min(VXRValue& result, int argc, VXRValue** args);
VXRValue& VXQSL_max(VXRValue& result, int argc, VXRValue** args);
VXRValue& VXQSL_choose(VXRValue& result, int argc, VXRValue** args);
