// The registration table of every built-in function: one row per name, in id
// order, grouped by registrar. Written from the registrar Parts; see builtin_table.cpp.
#pragma once

#include "builtin/registration.h"

// The registrars, in registration order; each names its slice of g_BuiltinTable.
enum class BuiltinGroup : int {
    SetupQSLFunctions,
    InitGameFunctions,
    InitMathFunctions,
    InitGraphicFunctions,
    InitActionFunctions,
    InitFileFunctions,
    InitResourceFunctions,
    InitInteractionFunctions,
    AddGestureFunctions,
    Init3DFunctions,
    InitParticlesFunctions,
    InitMiscFunctions,
    InitTimeFunctions,
    InitDataStructuresFunctions,
    InitSoundFunctions,
    InitPhysicsFunctions,
    InitGamepadFunctions,
    InitBufferFunctions,
    InitBufferVertexFunctions,
    InitNetworkingFunctions,
    InitShaderFunctions,
    InitVertexFormats,
    InitVexloFunctions,
    InitJavaScriptFunctions,
    InitMetroFunctions,
    InitLayerFunctions,
    InitMultiplayerFunctions,
    InitWallpaperFunctions,
    Count
};

constexpr int kBuiltinTableSize = 2553;

extern const BuiltinRegistration g_BuiltinTable[kBuiltinTableSize];
extern const BuiltinGroupSlice g_BuiltinGroups[static_cast<int>(BuiltinGroup::Count)];

// Adds the rows of one registrar whose condition holds (Builtin_RegisterSlice).
void Builtin_Register(BuiltinGroup group);
