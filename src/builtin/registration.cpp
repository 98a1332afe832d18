/*
 * Registers the runner's built-in functions. Each Init*Functions call picks its group's run of
 * consecutive g_BuiltinTable rows through g_BuiltinGroups and adds them to the function table,
 * skipping rows whose condition does not hold for this runner. A row with no native pointer takes
 * one bound by name through Builtin_BindNative, or F_NotAvailable. InitQSLFunctions loads high
 * scores and then registers the groups in a fixed order; some groups prepare state first or start
 * a device after. SetDebugMode swaps ds_grid get/set and the vertex writers between debug and
 * release natives by replacing already registered names.
 */
#include "builtin/registration.h"

#include "buffer/buffer_manager.h"
#include "builtin/builtin_table.h"
#include "builtin/file_builtins.h"
#include "camera/camera_manager.h"
#include "draw/draw_color.h"
#include "ds/ds_grid.h"
#include "gfx/vertex_buffers.h"
#include "input/gamepad_builtins.h"
#include "builtin/wallpaper.h"
#include "room/layer_manager.h"
#include "runner/high_score.h"
#include "net/socket_table.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"

#include <map>
#include <string>

void Builtin_Register(BuiltinGroup group)
{
    // The enum value is used directly as an index into g_BuiltinGroups, so the enum order must
    // match the slice array.
    Builtin_RegisterSlice(g_BuiltinGroups[static_cast<int>(group)]);
}

namespace {

std::map<std::string, BuiltinFunction>& BoundNatives()
{
    // A function-local static, built on first call, so binding works whenever it is first reached.
    static std::map<std::string, BuiltinFunction> natives;
    return natives;
}

}  // namespace

void Builtin_BindNative(const char* name, BuiltinFunction function)
{
    // Binding the same name again replaces the earlier native.
    BoundNatives()[name] = function;
}

BuiltinFunction Builtin_Native(const BuiltinRegistration& row)
{
    // The row's own pointer wins, and a bound native only fills empty rows. The native is looked
    // up when its group registers, so a binding made after that has no effect.
    if (row.function != nullptr) return row.function;
    const auto bound = BoundNatives().find(row.name);
    return bound != BoundNatives().end() ? bound->second : F_NotAvailable;
}

void Builtin_RegisterSlice(const BuiltinGroupSlice& slice)
{
    // Covers rows first through first + count - 1. Example: first 10, count 3 gives rows 10, 11
    // and 12. A count of 0 registers nothing.
    for (int i = slice.first; i < slice.first + slice.count; ++i) {
        const BuiltinRegistration& row = g_BuiltinTable[i];
        // OstrelOnly rows are skipped unless g_isOstrel is set, and NoSteamWorkshop rows are
        // skipped when g_SteamWorkshop is set.
        if (row.condition == BuiltinCondition::OstrelOnly && !g_isOstrel) continue;
        if (row.condition == BuiltinCondition::NoSteamWorkshop && g_SteamWorkshop) continue;
        Function_Add(row.name, Builtin_Native(row), row.argumentCount, true);
    }
}

void F_NotAvailable(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // g_pFunction names the function being called, with "<unknown>" as the fallback when it or its
    // name is null.
    const char* name = (g_pFunction != nullptr && g_pFunction->name != nullptr) ? g_pFunction->name : "<unknown>";
    VXError("%s is not available in this runner yet", name);
}

void F_QSLReleaseMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A value below 0.5 selects debug: 0 gives debug natives and 1 gives release ones.
    SetDebugMode(VXGetReal(args, 0) < 0.5);
}

void SetDebugMode(bool debug)
{
    // The flag is set before the swaps, so both swap groups follow the same mode.
    g_DebugMode = debug;
    Setup_SetupDataStructureFunctions(debug);
    Setup_VertexBufferFunctions(debug);
}

void Setup_SetupDataStructureFunctions(bool debug)
{
    Function_Replace("ds_grid_set", debug ? F_DsGridSet_debug : F_DsGridSet_release);
    Function_Replace("ds_grid_get", debug ? F_DsGridGet_debug : F_DsGridGet_release);
}

void Setup_VertexBufferFunctions(bool debug)
{
    struct Swap {
        const char* name;
        BuiltinFunction debug;
        BuiltinFunction release;
    };
    // Both spellings, vertex_colour and vertex_color, are listed so each name follows the mode.
    static const Swap kSwappable[] = {
        {"vertex_position", F_VertexPosition, F_VertexPosition_release},
        {"vertex_position_3d", F_VertexPosition3D, F_VertexPosition3D_release},
        {"vertex_colour", F_VertexColour, F_VertexColour_release},
        {"vertex_color", F_VertexColour, F_VertexColour_release},
        {"vertex_argb", F_VertexArgb, F_VertexArgb_release},
        {"vertex_texcoord", F_VertexTexcoord, F_VertexTexcoord_release},
        {"vertex_normal", F_VertexNormal, F_VertexNormal_release},
        {"vertex_float1", F_VertexFloat1, F_VertexFloat1_release},
        {"vertex_float2", F_VertexFloat2, F_VertexFloat2_release},
        {"vertex_float3", F_VertexFloat3, F_VertexFloat3_release},
        {"vertex_float4", F_VertexFloat4, F_VertexFloat4_release},
        {"vertex_ubyte4", F_VertexUByte4, F_VertexUByte4_release},
        {"vertex_submit", F_VertexSubmit, F_VertexSubmit_release},
        {"vertex_freeze", F_VertexFreeze, F_VertexFreeze_release},
    };
    for (const Swap& s : kSwappable) Function_Replace(s.name, debug ? s.debug : s.release);
}

void InitQSLFunctions()
{
    // The progress texts would go to a console that shows nothing, so they are not written.
    HighScore_InitLoad();
    // The groups register in this order. InitVexloFunctions also registers the JavaScript group,
    // and InitInteractionFunctions registers the gesture group on Ostrel.
    InitGameFunctions();
    InitMathFunctions();
    InitGraphicFunctions();
    InitActionFunctions();
    InitFileFunctions();
    InitResourceFunctions();
    InitInteractionFunctions();
    Init3DFunctions();
    InitParticlesFunctions();
    InitMiscFunctions();
    InitTimeFunctions();
    InitDataStructuresFunctions();
    InitSoundFunctions();
    InitPhysicsFunctions();
    InitGamepadFunctions();
    InitBufferFunctions();
    InitBufferVertexFunctions();
    InitNetworkingFunctions();
    InitShaderFunctions();
    InitVertexFormats();
    InitVexloFunctions();
    InitMetroFunctions();
    CLayerManager::InitLayerFunctions();
    Rollback::InitMultiplayerFunctions();
    Wallpaper::InitWallpaperFunctions();
}

// The action group registers nothing.
void InitActionFunctions() {}

void InitGameFunctions() { Builtin_Register(BuiltinGroup::InitGameFunctions); }
void InitMathFunctions() { Builtin_Register(BuiltinGroup::InitMathFunctions); }
void InitGraphicFunctions() { Builtin_Register(BuiltinGroup::InitGraphicFunctions); }
void InitFileFunctions()
{
    // The file tables are set up before the file natives become callable.
    File_InitTables();
    Builtin_Register(BuiltinGroup::InitFileFunctions);
}
void InitResourceFunctions() { Builtin_Register(BuiltinGroup::InitResourceFunctions); }
void InitInteractionFunctions()
{
    Builtin_Register(BuiltinGroup::InitInteractionFunctions);
    // Gestures come after the interaction rows and only on Ostrel.
    if (g_isOstrel) AddGestureFunctions();
}
void AddGestureFunctions() { Builtin_Register(BuiltinGroup::AddGestureFunctions); }
void Init3DFunctions()
{
    // The newer generation starts drawing in opaque white.
    if (g_isOstrel) Draw_Color = 0xFFFFFFFFu;
    // The draw colour is set before any 3D native can run.
    Builtin_Register(BuiltinGroup::Init3DFunctions);
}
void InitParticlesFunctions() { Builtin_Register(BuiltinGroup::InitParticlesFunctions); }
void InitMiscFunctions() { Builtin_Register(BuiltinGroup::InitMiscFunctions); }
void InitTimeFunctions() { Builtin_Register(BuiltinGroup::InitTimeFunctions); }
void InitDataStructuresFunctions() { Builtin_Register(BuiltinGroup::InitDataStructuresFunctions); }
void InitSoundFunctions() { Builtin_Register(BuiltinGroup::InitSoundFunctions); }
void InitPhysicsFunctions() { Builtin_Register(BuiltinGroup::InitPhysicsFunctions); }
void InitGamepadFunctions()
{
    Builtin_Register(BuiltinGroup::InitGamepadFunctions);
    // The gamepads start only after their natives are registered.
    Gamepad_Start();
}
void InitBufferFunctions()
{
    // The buffer mutexes exist before any buffer native is registered.
    Buffer_CreateMutexes();
    Builtin_Register(BuiltinGroup::InitBufferFunctions);
}
void InitBufferVertexFunctions() { Builtin_Register(BuiltinGroup::InitBufferVertexFunctions); }
void InitNetworkingFunctions()
{
    // The socket table is reset before the networking natives are added.
    ResetSocketTable();
    Builtin_Register(BuiltinGroup::InitNetworkingFunctions);
}
void InitShaderFunctions() { Builtin_Register(BuiltinGroup::InitShaderFunctions); }
void InitVertexFormats() { Builtin_Register(BuiltinGroup::InitVertexFormats); }
void InitVexloFunctionsM() {}
void InitVexloFunctions()
{
    InitVexloFunctionsM();
    Builtin_Register(BuiltinGroup::InitVexloFunctions);
    InitJavaScriptFunctions();
}
void InitJavaScriptFunctions()
{
    // The 27 rows of the registration table; the exception layer's five hooks are
    // not built yet and raise the error that names them.
    Builtin_Register(BuiltinGroup::InitJavaScriptFunctions);
}
void InitMetroFunctions() { Builtin_Register(BuiltinGroup::InitMetroFunctions); }
void CLayerManager::InitLayerFunctions() { Builtin_Register(BuiltinGroup::InitLayerFunctions); }
void Rollback::InitMultiplayerFunctions() { Builtin_Register(BuiltinGroup::InitMultiplayerFunctions); }

// Registered at start-up, before the master registration.
void CCameraManager::SetupQSLFunctions() { Builtin_Register(BuiltinGroup::SetupQSLFunctions); }

const DsBuiltinRegistration* DS_Registrations(int& count)
{
    // Gives the first row of the data-structure group and, through count, its length. This relies
    // on the group's rows being consecutive in g_BuiltinTable.
    const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(BuiltinGroup::InitDataStructuresFunctions)];
    count = slice.count;
    return &g_BuiltinTable[slice.first];
}
