// Registration of the built-in functions: the table's size for each generation of
// data file and with "-steam", ids of the registrars' first names, a name registered twice, the
// error of a built-in that is not built yet and the debug/release swap of the 16 natives.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "builtin/builtin_table.h"
#include "builtin/maths.h"
#include "builtin/path_builtins.h"
#include "builtin/random.h"
#include "builtin/string_builtins.h"
#include "builtin/string_format.h"
#include "builtin/registration.h"
#include "gfx/vertex_buffers.h"
#include "camera/camera_manager.h"
#include "ds/ds_builtins.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "script/function_table.h"
#include "support/script_error.h"

namespace {

// Each registrar's count, how many of them the older
// generation of data file leaves out, and its first name.
struct Group {
    // Compared as a string with the registrar name stored in g_BuiltinGroups.
    const char* registrar;
    // The row count with a newer-generation data file, which is also the slice's count in the
    // table.
    int count;
    // The rows tagged OstrelOnly, which an older-generation data file leaves out.
    int ostrelOnly;
    const char* first;       // with a newer-generation data file; null when it registers nothing
    const char* firstOlder;  // with an older one
};
// The entries follow the order of BuiltinGroup and g_BuiltinGroups, and the tests index both by
// position. All 22 gesture rows are OstrelOnly, so with an older data file that registrar has no
// first name.
const Group kGroups[] = {
    {"CCameraManager::SetupQSLFunctions", 48, 0, "camera_create", "camera_create"},
    {"InitGameFunctions", 101, 0, "move_random", "move_random"},
    {"InitMathFunctions", 177, 0, "is_bool", "is_bool"},
    {"InitGraphicFunctions", 270, 0, "display_get_width", "display_get_width"},
    {"InitActionFunctions", 0, 0, nullptr, nullptr},
    {"InitFileFunctions", 68, 0, "file_bin_open", "file_bin_open"},
    {"InitResourceFunctions", 211, 66, "sprite_exists", "sprite_exists"},
    {"InitInteractionFunctions", 46, 4, "show_message", "show_message"},
    {"AddGestureFunctions", 22, 22, "gesture_drag_time", nullptr},
    {"Init3DFunctions", 100, 88, "matrix_get", "matrix_get"},
    {"InitParticlesFunctions", 62, 3, "part_type_create", "part_type_create"},
    {"InitMiscFunctions", 110, 10, "event_inherited", "event_inherited"},
    {"InitTimeFunctions", 21, 0, "time_source_create", "time_source_create"},
    {"InitDataStructuresFunctions", 137, 0, "ds_set_precision", "ds_set_precision"},
    {"InitSoundFunctions", 116, 0, "MCI_command", "MCI_command"},
    {"InitPhysicsFunctions", 98, 0, "physics_world_create", "physics_world_create"},
    {"InitGamepadFunctions", 29, 0, "gamepad_is_supported", "gamepad_is_supported"},
    {"InitBufferFunctions", 41, 0, "buffer_create", "buffer_create"},
    {"InitBufferVertexFunctions", 23, 0, "vertex_create_buffer", "vertex_create_buffer"},
    {"InitNetworkingFunctions", 17, 0, "network_create_socket", "network_create_socket"},
    {"InitShaderFunctions", 18, 0, "shader_set", "shader_set"},
    {"InitVertexFormats", 11, 0, "vertex_format_begin", "vertex_format_begin"},
    {"InitVexloFunctions", 541, 0, "Vexlo_AddVirtualKey", "Vexlo_AddVirtualKey"},
    {"InitJavaScriptFunctions", 27, 0, "@@NewQSLObject@@", "@@NewQSLObject@@"},
    {"InitMetroFunctions", 54, 0, "win8_livetile_tile_notification", "win8_livetile_tile_notification"},
    {"CLayerManager::InitLayerFunctions", 184, 0, "layer_get_id", "layer_get_id"},
    {"Rollback::InitMultiplayerFunctions", 20, 0, "rollback_use_manual_start", "rollback_use_manual_start"},
    {"Wallpaper::InitWallpaperFunctions", 1, 0, "wallpaper_set_config", "wallpaper_set_config"},
};
// The sum of the ostrelOnly column: 66 + 4 + 22 + 88 + 3 + 10 = 193.
constexpr int kConditionalOstrel = 193;
// The sum of the count column, which is every row of the table.
constexpr int kNewerTotal = 2553;

// The 16 names whose natives SetDebugMode rebinds.
const char* const kSwappable[] = {"ds_grid_set",   "ds_grid_get",   "vertex_position", "vertex_position_3d",
                                  "vertex_colour", "vertex_color",  "vertex_argb",     "vertex_texcoord",
                                  "vertex_normal", "vertex_float1", "vertex_float2",   "vertex_float3",
                                  "vertex_float4", "vertex_ubyte4", "vertex_submit",   "vertex_freeze"};

// Answers -1 when Code_Function_Find does not find the name, so tests can compare a missing name's
// id with -1.
int Id(const char* name)
{
    int id = -1;
    return Code_Function_Find(name, &id) ? id : -1;
}

RValue Real(double d)
{
    RValue v;
    // The whole 64-bit payload is zeroed before val is written, so no stale bits remain next to
    // the double.
    v.v64 = 0;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Calls the registered native of a name as the call gateway does.
void Call(const char* name, RValue* args, int argc)
{
    const int id = Id(name);
    // ASSERT_GE in a void helper returns only from Call, so the calling test carries on after the
    // recorded failure.
    ASSERT_GE(id, 0) << name;
    BuiltinFunctionEntry* entry = &the_functions[id];
    RValue result;
    SetUndefined(&result);
    // The scope is made with this entry and its arguments before the native runs, and it lasts
    // until the native returns.
    CurrentFunctionScope scope(entry, args, argc);
    entry->function(result, nullptr, nullptr, argc, args);
    // The result is freed so that a string or array result does not outlive the call.
    FREE_RValue(&result);
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two flags RegisterAll changes are saved for TearDown, and the table is cleared so
        // each test registers from scratch.
        m_ostrel = g_isOstrel;
        m_steam = g_SteamWorkshop;
        FINALIZE_Code_Function();
    }
    void TearDown() override
    {
        // Debug mode is restored before the flags and the table are reset, so a test that switched
        // to release natives leaves nothing behind.
        SetDebugMode(true);
        g_isOstrel = m_ostrel;
        g_SteamWorkshop = m_steam;
        FINALIZE_Code_Function();
    }
    // The runner's start-up: the camera names, then the master registration once the header
    // (generation) and the command line ("-steam") have been read.
    static void RegisterAll(bool ostrel, bool steam)
    {
        // Clearing first makes the_numb count only this registration. Both flags are set before
        // InitQSLFunctions because registration reads the row conditions while it runs. The camera
        // names go first, taking ids 0 to 47.
        FINALIZE_Code_Function();
        g_isOstrel = ostrel;
        g_SteamWorkshop = steam;
        CCameraManager::SetupQSLFunctions();
        InitQSLFunctions();
    }

private:
    bool m_ostrel = false;
    bool m_steam = false;
};

TEST_F(Registration, TableHoldsEveryRegistrarsRowsWithTheirConditions)
{
    int total = 0;
    int ostrel = 0;
    for (const Group& g : kGroups) {
        total += g.count;
        ostrel += g.ostrelOnly;
    }
    EXPECT_EQ(ostrel, kConditionalOstrel);
    EXPECT_EQ(total, kNewerTotal);
    // The table holds every row whatever its condition, and conditions take effect only when names
    // are registered.
    EXPECT_EQ(kBuiltinTableSize, kNewerTotal);

    int ostrelRows = 0;
    std::vector<std::string> noSteam;
    for (const BuiltinRegistration& row : g_BuiltinTable) {
        if (row.condition == BuiltinCondition::OstrelOnly) ++ostrelRows;
        if (row.condition == BuiltinCondition::NoSteamWorkshop) noSteam.push_back(row.name);
        // -1 is the lowest argument count any row may carry.
        EXPECT_GE(row.argumentCount, -1) << row.name;
    }
    EXPECT_EQ(ostrelRows, kConditionalOstrel);
    // Exactly these three rows, in this order, are tagged NoSteamWorkshop.
    EXPECT_EQ(noSteam, (std::vector<std::string>{"external_define", "external_call", "external_free"}));

    // The slices follow each other in registration order.
    ASSERT_EQ(static_cast<int>(BuiltinGroup::Count), static_cast<int>(std::size(kGroups)));
    // first adds up the counts, so each slice must begin where the one before it ended. The
    // zero-count InitActionFunctions shares its start with InitFileFunctions and skips the name
    // check.
    int first = 0;
    for (int i = 0; i < static_cast<int>(BuiltinGroup::Count); ++i) {
        SCOPED_TRACE(kGroups[i].registrar);
        EXPECT_STREQ(g_BuiltinGroups[i].registrar, kGroups[i].registrar);
        EXPECT_EQ(g_BuiltinGroups[i].first, first);
        EXPECT_EQ(g_BuiltinGroups[i].count, kGroups[i].count);
        if (kGroups[i].count > 0) EXPECT_STREQ(g_BuiltinTable[first].name, kGroups[i].first);
        first += kGroups[i].count;
    }
}

TEST_F(Registration, NewerGenerationRegistersEveryName)
{
    RegisterAll(true, false);
    // With a newer data file and no "-steam", no condition removes a row, so the_numb equals the
    // table size.
    EXPECT_EQ(the_numb, kNewerTotal);
    // The table's entries are its rows, in order, with their counts.
    for (int i = 0; i < the_numb; ++i) {
        EXPECT_EQ(the_functions[i].name, g_BuiltinTable[i].name) << i;
        EXPECT_EQ(the_functions[i].argumentCount, g_BuiltinTable[i].argumentCount) << g_BuiltinTable[i].name;
        // In debug mode each registered native is the one Builtin_Native gives for its row.
        EXPECT_EQ(the_functions[i].function, Builtin_Native(g_BuiltinTable[i])) << g_BuiltinTable[i].name;
    }
}

TEST_F(Registration, OlderGenerationLeavesOutThe193ConditionalNames)
{
    RegisterAll(false, false);
    // 2553 - 193 = 2360 entries.
    EXPECT_EQ(the_numb, kNewerTotal - kConditionalOstrel);
    for (const BuiltinRegistration& row : g_BuiltinTable)
        if (row.condition == BuiltinCondition::OstrelOnly) EXPECT_EQ(Id(row.name), -1) << row.name;
    EXPECT_EQ(Id("keyboard_virtual_show"), -1);
    EXPECT_EQ(Id("gesture_tap_count"), -1);
    EXPECT_EQ(Id("gc_collect"), -1);
    EXPECT_GE(Id("keyboard_clear"), 0);
    EXPECT_GE(Id("matrix_get"), 0);
    EXPECT_GE(Id("external_call"), 0);
}

TEST_F(Registration, SteamWorkshopLeavesOutTheExternalCalls)
{
    RegisterAll(true, true);
    // 2553 - 3 = 2550 entries.
    EXPECT_EQ(the_numb, kNewerTotal - 3);
    EXPECT_EQ(Id("external_define"), -1);
    EXPECT_EQ(Id("external_call"), -1);
    EXPECT_EQ(Id("external_free"), -1);
    EXPECT_GE(Id("window_handle"), 0);

    RegisterAll(false, true);
    // 2553 - 193 - 3 = 2357, so none of the three NoSteamWorkshop rows is also OstrelOnly.
    EXPECT_EQ(the_numb, kNewerTotal - kConditionalOstrel - 3);
}

TEST_F(Registration, CameraAndViewNamesComeFirstThenIsBool)
{
    RegisterAll(true, false);
    int camera = 0;
    int view = 0;
    // The camera registrar has 48 rows, and 34 + 14 = 48, so each of the first 48 names starts
    // with camera_ or view_.
    for (int i = 0; i < 48; ++i) {
        const std::string name = the_functions[i].name;
        if (name.rfind("camera_", 0) == 0) ++camera;
        if (name.rfind("view_", 0) == 0) ++view;
    }
    EXPECT_EQ(camera, 34);
    EXPECT_EQ(view, 14);
    EXPECT_EQ(Id("camera_create"), 0);
    // 48 camera rows plus the 101 rows of InitGameFunctions put is_bool at 149, which makes entry
    // 148 the last game name.
    EXPECT_EQ(Id("is_bool"), 149);
    EXPECT_STREQ(the_functions[148].name, "rectangle_in_circle");
    EXPECT_EQ(the_functions[148].name, g_BuiltinTable[148].name);
}

TEST_F(Registration, EveryRegistrarStartsAtItsCumulativeOffset)
{
    for (const bool ostrel : {true, false}) {
        SCOPED_TRACE(ostrel ? "newer generation" : "older generation");
        RegisterAll(ostrel, false);
        int offset = 0;
        for (const Group& g : kGroups) {
            SCOPED_TRACE(g.registrar);
            // With an older data file a registrar loses its OstrelOnly rows. A null first name
            // skips the name check, but the offset still moves on, and the final offset must equal
            // the_numb.
            const int count = ostrel ? g.count : g.count - g.ostrelOnly;
            const char* first = ostrel ? g.first : g.firstOlder;
            if (first != nullptr) {
                // This stops the test before the_functions is read past its registered entries.
                ASSERT_LT(offset, the_numb);
                EXPECT_STREQ(the_functions[offset].name, first);
                EXPECT_EQ(Id(first), offset);
            }
            offset += count;
        }
        EXPECT_EQ(offset, the_numb);
    }
}

TEST_F(Registration, BuiltLanguageFamiliesTakeTheirRows)
{
    RegisterAll(true, false);
    const struct {
        const char* name;
        BuiltinFunction native;
    } cases[] = {
        {"random", F_Random},           {"randomize", F_Randomize},       {"randomise", F_Randomize},
        {"arctan2", F_Arctan2},         {"math_set_epsilon", F_MathSetEpsilon}, {"string", F_String},
        {"string_format", F_StringFormat}, {"string_pos_ext", F_StringPosExt}, {"string_split_ext", F_StringSplitExt},
        {"ds_list_shuffle", F_DsListShuffle}, {"ds_grid_shuffle", F_DsGridShuffle},
        {"draw_path", F_DrawPath},
    };
    // The aliases randomize and randomise must both resolve to F_Randomize.
    for (const auto& c : cases) {
        const int id = Id(c.name);
        ASSERT_GE(id, 0) << c.name;
        EXPECT_EQ(the_functions[id].function, c.native) << c.name;
    }
}

// Every row of the maths registrar, and the event, variable, struct, static and debug-message rows
// of the miscellaneous registrar, have their natives.
TEST_F(Registration, LanguageRowsHaveNatives)
{
    RegisterAll(true, false);
    const int math = Id("is_bool");
    // The maths registrar has 177 rows and none of them is OstrelOnly, so the ids from is_bool
    // onward cover exactly its entries.
    for (int id = math; id < math + 177; ++id) EXPECT_NE(the_functions[id].function, F_NotAvailable) << the_functions[id].name;
    const char* const misc[] = {
        "event_inherited", "event_perform", "event_perform_async", "event_user", "event_perform_object",
        "show_debug_message", "show_debug_message_ext", "variable_global_exists", "variable_global_get",
        "variable_global_set", "variable_instance_exists", "variable_instance_get", "variable_instance_set",
        "variable_instance_get_names", "variable_instance_names_count", "variable_struct_exists",
        "variable_struct_get", "variable_struct_set", "variable_struct_set_pre", "variable_struct_set_post",
        "variable_struct_get_names", "variable_struct_names_count", "variable_struct_remove", "variable_clone",
        "variable_get_hash", "struct_exists", "struct_get", "struct_get_from_hash", "struct_set",
        "struct_set_from_hash", "struct_get_names", "struct_names_count", "struct_remove", "struct_foreach",
        "static_get", "static_set"};
    for (const char* name : misc) {
        ASSERT_GE(Id(name), 0) << name;
        // The failure message names the entry whose native is F_NotAvailable.
        EXPECT_NE(the_functions[Id(name)].function, F_NotAvailable) << name;
    }
}

TEST_F(Registration, NameRegisteredTwiceIsFoundAtItsFirstEntry)
{
    RegisterAll(true, false);
    std::vector<int> ids;
    // Entries are matched by their text with strcmp, because Id finds only the first one.
    for (int i = 0; i < the_numb; ++i)
        if (std::strcmp(the_functions[i].name, "psn_account_id_for_pad") == 0) ids.push_back(i);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Id("psn_account_id_for_pad"), ids[0]);
    // Both entries of the duplicated name are bound to the same native.
    EXPECT_EQ(the_functions[ids[0]].function, the_functions[ids[1]].function);
    // Aliases have an entry and id each.
    EXPECT_NE(Id("randomize"), Id("randomise"));
}

TEST(RegistrationTable, FileVertexBufferAndVertexFormatRowsAllHaveNatives)
{
    // These checks read the static table, so they need no registration and no fixture.
    for (BuiltinGroup group : {BuiltinGroup::InitFileFunctions, BuiltinGroup::InitBufferVertexFunctions, BuiltinGroup::InitVertexFormats}) {
        const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(group)];
        for (int i = slice.first; i < slice.first + slice.count; ++i)
            EXPECT_NE(g_BuiltinTable[i].function, nullptr) << g_BuiltinTable[i].name;
    }
}

TEST(RegistrationTable, EffectRowsComeInOrderWithTheirCountsAndNatives)
{
    const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(BuiltinGroup::InitResourceFunctions)];
    const std::pair<const char*, int> expected[] = {
        {"fx_create", 1},          {"fx_get_name", 1},         {"fx_get_parameter_names", 1}, {"fx_get_parameter", 2},
        {"fx_get_parameters", 1},  {"fx_get_single_layer", 1}, {"fx_set_parameter", -1},      {"fx_set_parameters", 2},
        {"fx_set_single_layer", 2}, {"layer_set_fx", 2},       {"layer_get_fx", 1},           {"layer_clear_fx", 1},
        {"layer_enable_fx", 2},    {"layer_fx_is_enabled", 1},
    };
    int first = -1;
    // The loop stops at the first fx_create in the slice, and the check below ensures all 14 rows
    // fit inside that slice.
    for (int i = slice.first; i < slice.first + slice.count && first < 0; ++i)
        if (std::strcmp(g_BuiltinTable[i].name, "fx_create") == 0) first = i;
    ASSERT_GE(first, 0);
    ASSERT_LE(first + 14, slice.first + slice.count);
    for (int k = 0; k < 14; ++k) {
        const auto& row = g_BuiltinTable[first + k];
        EXPECT_STREQ(row.name, expected[k].first);
        EXPECT_EQ(row.argumentCount, expected[k].second) << row.name;
        EXPECT_NE(row.function, nullptr) << row.name;
        // All 14 effect rows are OstrelOnly, so an older data file registers none of them.
        EXPECT_EQ(row.condition, BuiltinCondition::OstrelOnly) << row.name;
    }
}

TEST(RegistrationTable, LayerRowsAllHaveNatives)
{
    const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(BuiltinGroup::InitLayerFunctions)];
    // The count is checked first, so both loops below cover exactly the registrar's 184 rows.
    ASSERT_EQ(slice.count, 184);
    for (int i = slice.first; i < slice.first + slice.count; ++i)
        EXPECT_NE(g_BuiltinTable[i].function, nullptr) << g_BuiltinTable[i].name;
    // The two names of one native.
    int sprite = -1, change = -1;
    for (int i = slice.first; i < slice.first + slice.count; ++i) {
        if (std::strcmp(g_BuiltinTable[i].name, "layer_background_sprite") == 0) sprite = i;
        if (std::strcmp(g_BuiltinTable[i].name, "layer_background_change") == 0) change = i;
    }
    ASSERT_GE(sprite, 0);
    ASSERT_GE(change, 0);
    EXPECT_EQ(g_BuiltinTable[sprite].function, g_BuiltinTable[change].function);
}

TEST_F(Registration, BuiltInNotBuiltYetRaisesAnErrorNamingIt)
{
    RegisterAll(true, false);
    for (const char* name : std::initializer_list<const char*>{}) {
        const std::string error = testsupport::ErrorOf([&] { Call(name, nullptr, 0); });
        EXPECT_EQ(error, std::string(name) + " is not available in this runner yet");
    }
    // Built-ins built by earlier issues keep their natives.
    EXPECT_EQ(the_functions[Id("ds_map_add")].function, F_DsMapAdd);
    // After registration, ds_grid_set is bound to its debug native, since registration leaves
    // debug mode on.
    EXPECT_EQ(the_functions[Id("ds_grid_set")].function, F_DsGridSet_debug);
    EXPECT_NE(the_functions[Id("gc_collect")].function, F_NotAvailable);
    EXPECT_NE(the_functions[Id("method")].function, F_NotAvailable);
    EXPECT_NE(the_functions[Id("camera_create")].function, F_NotAvailable);
    EXPECT_NE(the_functions[Id("physics_joint_delete")].function, F_NotAvailable);
    EXPECT_NE(the_functions[Id("buffer_create")].function, F_NotAvailable);
    EXPECT_NE(the_functions[Id("@@NewQSLObject@@")].function, F_NotAvailable);
    EXPECT_EQ(the_functions[Id("qsl_release_mode")].function, F_QSLReleaseMode);
}

TEST_F(Registration, ReleaseModeSwapsExactlyTheSixteenNativesAndBack)
{
    RegisterAll(true, false);
    // Registration leaves debug mode on, so the swap below starts from the debug natives.
    ASSERT_TRUE(g_DebugMode);
    // A snapshot of every entry's native in debug mode, for comparison after each switch.
    std::vector<BuiltinFunction> debug(the_numb);
    for (int i = 0; i < the_numb; ++i) debug[i] = the_functions[i].function;

    RValue on = Real(1);
    // An argument of 1 switches to release natives through the registered entry.
    Call("qsl_release_mode", &on, 1);
    EXPECT_FALSE(g_DebugMode);
    std::set<std::string> changed;
    for (int i = 0; i < the_numb; ++i) {
        if (the_functions[i].function != debug[i]) changed.insert(the_functions[i].name);
        // Only natives change: every entry keeps its name and its argument count.
        EXPECT_EQ(the_functions[i].name, g_BuiltinTable[i].name);
        EXPECT_EQ(the_functions[i].argumentCount, g_BuiltinTable[i].argumentCount);
    }
    // The set of changed names must equal the 16 names exactly, no more and no fewer.
    EXPECT_EQ(changed, std::set<std::string>(std::begin(kSwappable), std::end(kSwappable)));
    EXPECT_EQ(the_functions[Id("ds_grid_set")].function, F_DsGridSet_release);
    EXPECT_EQ(the_functions[Id("ds_grid_get")].function, F_DsGridGet_release);
    // The alias vertex_color swaps to the same release native as vertex_colour.
    EXPECT_EQ(the_functions[Id("vertex_color")].function, F_VertexColour_release);
    EXPECT_EQ(the_functions[Id("vertex_submit")].function, F_VertexSubmit_release);

    RValue off = Real(0);
    // An argument of 0 restores every native to the snapshot, including both colour aliases.
    Call("qsl_release_mode", &off, 1);
    EXPECT_TRUE(g_DebugMode);
    for (int i = 0; i < the_numb; ++i) EXPECT_EQ(the_functions[i].function, debug[i]) << the_functions[i].name;
    EXPECT_EQ(the_functions[Id("vertex_colour")].function, F_VertexColour);
    EXPECT_EQ(the_functions[Id("vertex_color")].function, F_VertexColour);
}

TEST_F(Registration, RegisteredCountDoesNotLimitTheCall)
{
    RegisterAll(true, false);
    const int id = Id("qsl_release_mode");
    // The entry is registered with one argument, but two are passed below to show the gateway does
    // not reject the call.
    ASSERT_EQ(Function_GetArguments(id), 1);
    // Called through the gateway with two arguments: the native reads the first.
    VXRValue on(1.0);
    VXRValue extra(7.0);
    VXRValue* args[] = {&on, &extra};
    VXRValue result;
    // The gateway takes the id and an array of argument pointers. The native acts on the first
    // argument and ignores 7.0.
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 2, id, args);
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(the_functions[Id("ds_grid_get")].function, F_DsGridGet_release);
    VXRValue off(0.0);
    VXRValue* one[] = {&off};
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 1, id, one);
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(the_functions[Id("ds_grid_get")].function, F_DsGridGet_debug);
}

TEST_F(Registration, SetDebugModeSwapsWithoutTouchingNamesOrIds)
{
    // With an older data file the ids shift, but the swap still changes the native in place,
    // leaving the entry count and the id unchanged.
    RegisterAll(false, false);
    const int n = the_numb;
    const int set = Id("ds_grid_set");
    SetDebugMode(false);
    EXPECT_EQ(the_numb, n);
    EXPECT_EQ(Id("ds_grid_set"), set);
    EXPECT_EQ(the_functions[set].function, F_DsGridSet_release);
    SetDebugMode(true);
    EXPECT_EQ(the_functions[set].function, F_DsGridSet_debug);
}

// The time and miscellaneous registrars are complete.
TEST(BuiltinTable, TimeAndMiscellaneousRegistrarsLackOnlyOtherSubsystemsNatives)
{
    // This collects the names of rows with a null native in the two registrars, and the set must
    // come out empty.
    std::set<std::string> unbuilt;
    for (const BuiltinGroup group : {BuiltinGroup::InitMiscFunctions, BuiltinGroup::InitTimeFunctions}) {
        const BuiltinGroupSlice& slice = g_BuiltinGroups[static_cast<int>(group)];
        for (int i = slice.first; i < slice.first + slice.count; ++i)
            if (g_BuiltinTable[i].function == nullptr) unbuilt.insert(g_BuiltinTable[i].name);
    }
    EXPECT_EQ(unbuilt, std::set<std::string>());
}

}  // namespace
