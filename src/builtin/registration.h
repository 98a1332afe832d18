// Registration of the built-in functions: the master registrar, the per-area
// registrars that add their slice of the registration table (builtin_table.h), the conditions
// on the data file's generation and the command line, and the debug/release swap.
#pragma once

#include <cstdint>
#include "datafile/header.h"
#include "script/debug_mode.h"
#include "script/function_table.h"

// When a row of the registration table is added.
enum class BuiltinCondition : uint8_t {
    Always,
    OstrelOnly,       // only when g_isOstrel is set
    NoSteamWorkshop,  // only while g_SteamWorkshop is clear
};

// One row of the registration table. A null function is a built-in not built yet.
struct BuiltinRegistration {
    const char* name;
    BuiltinFunction function;
    int32_t argumentCount;  // -1: any number
    BuiltinCondition condition;
};

// A registrar's rows: g_BuiltinTable[first .. first + count - 1].
struct BuiltinGroupSlice {
    const char* registrar;
    int first;
    int count;
};

// The native a row registers: its own, one bound to its name from above, or F_NotAvailable when
// it is not built yet.
BuiltinFunction Builtin_Native(const BuiltinRegistration& row);
// Gives a row without a native of its own (a built-in of a folder above this one) its native by
// name; bound at start-up, before the registration.
void Builtin_BindNative(const char* name, BuiltinFunction function);
// Adds the rows of one registrar whose condition holds, in table order.
void Builtin_RegisterSlice(const BuiltinGroupSlice& slice);

// The native of every built-in that is not built yet: raises the script error
// "<name> is not available in this runner yet" with the name of the entry being called.
void F_NotAvailable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "qsl_release_mode"(release): SetDebugMode(argument < 0.5).
void F_QSLReleaseMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers every built-in after the camera names, in the fixed registration order.
void InitQSLFunctions();
// The legacy action functions: registers nothing.
void InitActionFunctions();
// Stores debug in g_DebugMode and rebinds the 16 swappable names (ds_grid_set, ds_grid_get and
// the 14 vertex writers) to their debug or release natives.
void SetDebugMode(bool debug);
// Binds ds_grid_set and ds_grid_get to their validating (debug) or plain natives.
void Setup_SetupDataStructureFunctions(bool debug);
// Binds "vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color", "vertex_argb",
// "vertex_texcoord", "vertex_normal", "vertex_float1" to "vertex_float4", "vertex_ubyte4",
// "vertex_submit" and "vertex_freeze" to their checked (debug) or unchecked (release) natives.
void Setup_VertexBufferFunctions(bool debug);

// The per-area registrars of the master registration.
void InitGameFunctions();
void InitMathFunctions();
void InitGraphicFunctions();
void InitFileFunctions();
void InitResourceFunctions();
// Ends by calling AddGestureFunctions when g_isOstrel is set.
void InitInteractionFunctions();
void AddGestureFunctions();
void Init3DFunctions();
void InitParticlesFunctions();
void InitMiscFunctions();
void InitTimeFunctions();
// Registers the 137 ds_* built-ins in their fixed order.
void InitDataStructuresFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
void InitBufferFunctions();
void InitBufferVertexFunctions();
void InitNetworkingFunctions();
void InitShaderFunctions();
void InitVertexFormats();
// Runs InitVexloFunctionsM, adds its names, then calls InitJavaScriptFunctions.
void InitVexloFunctions();
// Registers the 27 internal built-ins of the struct model, in their fixed order.
void InitJavaScriptFunctions();
// The platform hook of InitVexloFunctions: empty on this platform.
void InitVexloFunctionsM();
void InitMetroFunctions();
// The registrars of CCameraManager (camera/camera_manager.h) and CLayerManager
// (room/layer_manager.h) are defined with these.
namespace Rollback {
// Registers the 20 rollback_* built-ins.
void InitMultiplayerFunctions();
}  // namespace Rollback

// One entry of the ds_* registration order: a row of the registration table; a null function is
// a built-in whose kind is not built yet (its registered native is F_NotAvailable).
using DsBuiltinRegistration = BuiltinRegistration;
// The ds_* slice of the registration table, in order; count receives the number of entries.
const DsBuiltinRegistration* DS_Registrations(int& count);
