// The script built-ins for matrices (arrays of 16 reals in vxMatrix order), the script-level
// matrix stack and the eight lights as scripts define and read them back.
#pragma once

#include "gfx/matrix.h"
#include "value/rvalue.h"

class CInstance;

// Script matrix stack: entry 0 is the base; top 0 means empty.
constexpr int kScriptMatrixStackSize = 51;
extern vxMatrix g_matstack[kScriptMatrixStackSize];
extern int g_matstacktop;

// What scripts defined, kept so that they can read it back.
extern int g_Light_Type[8];
extern float g_Light_Colours[8][4];
// Unit vector from the scene towards a direction light, then 1.
extern float g_Light_Direction[8][4];
// x, y, z, range.
extern float g_Light_Point[8][4];
extern float g_Light_Enable[8];
extern int g_AmbientColour;
extern bool g_LightingEnabled;

#define MATRIX_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// ---- Building and using matrices ----
MATRIX_NATIVE(F_MatrixGet);
MATRIX_NATIVE(F_MatrixSet);
MATRIX_NATIVE(F_MatrixBuildIdentity);
MATRIX_NATIVE(F_MatrixBuild);
MATRIX_NATIVE(F_MatrixBuildLookAt);
MATRIX_NATIVE(F_MatrixBuildProjectionOrtho);
MATRIX_NATIVE(F_MatrixBuildProjectionPerspective);
MATRIX_NATIVE(F_MatrixBuildProjectionPerspectiveFov);
MATRIX_NATIVE(F_MatrixMultiply);
MATRIX_NATIVE(F_MatrixTransformVertex);

// ---- The script matrix stack ----
MATRIX_NATIVE(F_MatrixStackPush);
MATRIX_NATIVE(F_MatrixStackPop);
MATRIX_NATIVE(F_MatrixStackSet);
MATRIX_NATIVE(F_MatrixStackClear);
MATRIX_NATIVE(F_MatrixStackTop);
MATRIX_NATIVE(F_MatrixStackIsEmpty);

// ---- Lights ----
MATRIX_NATIVE(F_DrawLightDefineAmbient);
MATRIX_NATIVE(F_DrawLightDefineDirection);
MATRIX_NATIVE(F_DrawLightDefinePoint);
MATRIX_NATIVE(F_DrawLightEnable);
MATRIX_NATIVE(F_DrawSetLighting);
MATRIX_NATIVE(F_DrawLightGetAmbient);
MATRIX_NATIVE(F_DrawLightGet);
MATRIX_NATIVE(F_DrawGetLighting);
#undef MATRIX_NATIVE
