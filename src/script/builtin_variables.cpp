/*
 * The built-in variable table: a fixed array of entries addressed by id, plus a hash lookup from
 * name to id. INITIALIZE_Variable_BuiltIn lays out the instance names and then the global names,
 * each with its read-only mark and no routines. The rows then bind getters and setters through
 * Variable_BuiltIn_Add, which either fills a laid-out entry or appends a new one. Compiled code
 * reads and writes through the Direct functions, which check the id range and raise the
 * not-available error where no row was bound. FINALIZE_Variable_Main frees the name copies and
 * drops the lookup, so Find answers -1 until a lookup exists again.
 */
#include "script/builtin_variables.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/globals.h"
#include "value/variable_names.h"

// Only positions below builtin_numb are in use; the rest stay zeroed after initialisation or
// finalisation.
BuiltinVariableEntry builtin_variables[BUILTIN_VARIABLES_MAX];
int builtin_numb = 0;
// Set by InitGlobalVariables to the number of instance names laid out before it.
int g_nStartGlobalVariables = 0;
// Keys are the caller's name pointers, not the entries' copies, so each registered text must
// outlive the lookup.
CHashMap<const char*, int, 7>* g_builtinVarLookup = nullptr;

RValue* Argument = nullptr;
int g_ArgumentCount = 0;

namespace {

// Called last by INITIALIZE_Variable_BuiltIn; while it is null, the names of the folders above the
// script floor stay unbound.
PFUNC_BuiltinRows g_pfnRows = nullptr;

// A name of the table and whether a script may set it.
struct TableName {
    const char* name;
    bool settable;
};
constexpr bool RW = true;
constexpr bool RO = false;

// The ids are positions: the instance variables in this order, then the global ones.
constexpr TableName kInstanceVariables[] = {
    {"x", RW}, {"y", RW}, {"xprevious", RW}, {"yprevious", RW}, {"xstart", RW}, {"ystart", RW},
    {"hspeed", RW}, {"vspeed", RW}, {"direction", RW}, {"speed", RW}, {"friction", RW}, {"gravity", RW},
    {"gravity_direction", RW}, {"in_collision_tree", RO}, {"object_index", RO}, {"id", RO}, {"alarm", RW},
    {"solid", RW}, {"visible", RW}, {"managed", RO}, {"persistent", RW}, {"depth", RW}, {"bbox_left", RO},
    {"bbox_right", RO}, {"bbox_top", RO}, {"bbox_bottom", RO}, {"sprite_index", RW}, {"image_index", RW},
    {"image_single", RW}, {"image_number", RO}, {"sprite_width", RO}, {"sprite_height", RO},
    {"sprite_xoffset", RO}, {"sprite_yoffset", RO}, {"image_xscale", RW}, {"image_yscale", RW},
    {"image_angle", RW}, {"image_alpha", RW}, {"image_blend", RW}, {"image_speed", RW}, {"mask_index", RW},
    {"path_index", RO}, {"path_position", RW}, {"path_positionprevious", RW}, {"path_speed", RW},
    {"path_scale", RW}, {"path_orientation", RW}, {"path_endaction", RW}, {"timeline_index", RW},
    {"timeline_position", RW}, {"timeline_speed", RW}, {"timeline_running", RW}, {"timeline_loop", RW},
    {"async_load", RO}, {"event_data", RO}, {"phy_rotation", RW}, {"phy_position_x", RW},
    {"phy_position_y", RW}, {"phy_angular_velocity", RW}, {"phy_linear_velocity_x", RW},
    {"phy_linear_velocity_y", RW}, {"phy_speed_x", RW}, {"phy_speed_y", RW}, {"phy_angular_damping", RW},
    {"phy_linear_damping", RW}, {"phy_bullet", RW}, {"phy_fixed_rotation", RW}, {"phy_active", RW},
    {"phy_mass", RO}, {"phy_inertia", RO}, {"phy_com_x", RO}, {"phy_com_y", RO}, {"phy_speed", RO},
    {"phy_dynamic", RO}, {"phy_kinematic", RO}, {"phy_sleeping", RO}, {"phy_position_xprevious", RO},
    {"phy_position_yprevious", RO}, {"phy_collision_points", RO}, {"phy_collision_x", RO},
    {"phy_collision_y", RO}, {"phy_col_normal_x", RO}, {"phy_col_normal_y", RO}, {"display_aa", RO},
    {"delta_time", RO}, {"webgl_enabled", RO}, {"layer", RW}, {"in_sequence", RO}, {"sequence_instance", RO},
    {"drawn_by_sequence", RW}
};

// These take the ids that follow the instance names: with 90 instance names, x is 0,
// drawn_by_sequence is 89 and argument_relative is 90.
constexpr TableName kGlobalVariables[] = {
    {"argument_relative", RO}, {"argument", RW}, {"argument0", RW}, {"argument1", RW}, {"argument2", RW},
    {"argument3", RW}, {"argument4", RW}, {"argument5", RW}, {"argument6", RW}, {"argument7", RW},
    {"argument8", RW}, {"argument9", RW}, {"argument10", RW}, {"argument11", RW}, {"argument12", RW},
    {"argument13", RW}, {"argument14", RW}, {"argument15", RW}, {"argument_count", RO}, {"debug_mode", RO},
    {"pointer_invalid", RO}, {"pointer_null", RO}, {"undefined", RO}, {"NaN", RO}, {"infinity", RO},
    {"room", RW}, {"room_first", RO}, {"room_last", RO}, {"transition_kind", RW}, {"transition_steps", RW},
    {"score", RW}, {"lives", RW}, {"health", RW}, {"game_id", RO}, {"game_display_name", RO},
    {"game_project_name", RO}, {"game_save_id", RO}, {"working_directory", RO}, {"temp_directory", RO},
    {"program_directory", RO}, {"instance_count", RO}, {"instance_id", RO}, {"room_width", RW},
    {"room_height", RW}, {"room_caption", RW}, {"room_speed", RW}, {"room_persistent", RW},
    {"background_color", RW}, {"background_showcolor", RW}, {"background_colour", RW},
    {"background_showcolour", RW}, {"background_visible", RW}, {"background_foreground", RW},
    {"background_index", RW}, {"background_x", RW}, {"background_y", RW}, {"background_width", RO},
    {"background_height", RO}, {"background_htiled", RW}, {"background_vtiled", RW},
    {"background_xscale", RW}, {"background_yscale", RW}, {"background_hspeed", RW},
    {"background_vspeed", RW}, {"background_blend", RW}, {"background_alpha", RW}, {"view_enabled", RW},
    {"view_current", RO}, {"view_visible", RW}, {"view_xview", RW}, {"view_yview", RW}, {"view_wview", RW},
    {"view_hview", RW}, {"view_xport", RW}, {"view_yport", RW}, {"view_wport", RW}, {"view_hport", RW},
    {"view_angle", RW}, {"view_hborder", RW}, {"view_vborder", RW}, {"view_hspeed", RW}, {"view_vspeed", RW},
    {"view_object", RW}, {"view_surface_id", RW}, {"view_camera", RW}, {"mouse_x", RO}, {"mouse_y", RO},
    {"mouse_button", RW}, {"mouse_lastbutton", RW}, {"keyboard_key", RW}, {"keyboard_lastkey", RW},
    {"keyboard_lastchar", RW}, {"keyboard_string", RW}, {"cursor_sprite", RW}, {"show_score", RW},
    {"show_lives", RW}, {"show_health", RW}, {"caption_score", RW}, {"caption_lives", RW},
    {"caption_health", RW}, {"fps", RO}, {"fps_real", RO}, {"current_time", RO}, {"current_year", RO},
    {"current_month", RO}, {"current_day", RO}, {"current_weekday", RO}, {"current_hour", RO},
    {"current_minute", RO}, {"current_second", RO}, {"event_type", RO}, {"event_number", RO},
    {"event_object", RO}, {"event_action", RO}, {"error_occurred", RW}, {"error_last", RW},
    {"application_surface", RO}, {"font_texture_page_size", RW}, {"audio_bus_main", RO}, {"os_type", RO},
    {"os_device", RO}, {"os_version", RO}, {"os_browser", RO}, {"browser_width", RO}, {"browser_height", RO},
    {"rollback_current_frame", RO}, {"rollback_confirmed_frame", RO}, {"rollback_event_id", RO},
    {"rollback_event_param", RO}, {"rollback_game_running", RO}, {"rollback_api_server", RO},
    {"wallpaper_config", RO}
};

constexpr int kTableSize = static_cast<int>(std::size(kInstanceVariables) + std::size(kGlobalVariables));
// Laying out both tables therefore never overflows the array, which is why Append does no capacity
// check of its own.
static_assert(kTableSize <= BUILTIN_VARIABLES_MAX);

// Appends an entry holding a private copy of name (the table has room); name itself is the
// lookup's key.
void Append(const char* name, PFUNC_BuiltinGet getter, PFUNC_BuiltinSet setter, bool canset)
{
    BuiltinVariableEntry& entry = builtin_variables[builtin_numb];
    // Drops any copy still held at this position before taking a new one.
    MemoryManager::Free(entry.f_name);
    // The length includes the terminator, so the memcpy also copies it.
    const size_t n = std::strlen(name) + 1;
    entry.f_name = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(entry.f_name, name, n);
    entry.f_getroutine = getter;
    entry.f_setroutine = setter;
    entry.f_canset = canset;
    // The lookup is made on first use, so an Add that comes before initialisation still registers
    // its name.
    if (g_builtinVarLookup == nullptr) g_builtinVarLookup = new CHashMap<const char*, int, 7>();
    // The original pointer is inserted, not f_name; table names are string literals, so they live
    // for the whole run.
    g_builtinVarLookup->Insert(name, builtin_numb);
    ++builtin_numb;
}

// Names of the table wait for their subsystem's rows; the table is laid out into an empty one.
void LayOut(const TableName* names, size_t count)
{
    // Both routines are null, so until a row binds them, reads and writes raise the not-available
    // error.
    for (size_t i = 0; i < count; ++i) Append(names[i].name, nullptr, nullptr, names[i].settable);
}

}  // namespace

bool Variable_BuiltIn_NotAvailable(const char* name)
{
    VXError("built-in variable %s is not available yet", name);
    return false;
}

void Variable_BuiltIn_SetRowsHook(PFUNC_BuiltinRows rows)
{
    g_pfnRows = rows;
}

void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinGet getter, PFUNC_BuiltinSet setter, bool /*flag*/)
{
    const int id = Variable_BuiltIn_Find(name);
    // Only laid-out names are rebound in place, keeping their ids and marks; any other name goes
    // on to be appended.
    if (id >= 0 && id < kTableSize) {
        // A null getter leaves the entry untouched, its setter included.
        if (getter == nullptr) return;
        // A name of the table keeps its mark: a read-only one takes no setter.
        BuiltinVariableEntry& entry = builtin_variables[id];
        entry.f_getroutine = getter;
        // For example, "id" is marked RO, so a setter passed for it is dropped and a later write
        // hits the read-only error in Variable_SetBuiltIn_Direct.
        entry.f_setroutine = entry.f_canset ? setter : nullptr;
        return;
    }
    // The capacity check comes before the null checks, so a full table reports the error even for
    // a null name or getter.
    if (builtin_numb == BUILTIN_VARIABLES_MAX) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (name == nullptr || getter == nullptr) return;
    // An appended entry can be set exactly when it was given a setter.
    Append(name, getter, setter, setter != nullptr);
}

int Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr || g_builtinVarLookup == nullptr) return -1;
    const int p = g_builtinVarLookup->FindPositionCheckKey(name);
    // The position found in the lookup is turned into the id stored there; a missing name gives
    // -1.
    return p >= 0 ? g_builtinVarLookup->m_elements[p].v : -1;
}

const char* Variable_BuiltIn_Find_Name(int id)
{
    // Bounded by builtin_numb, so unused positions, whose names are null, are never returned.
    if (id < 0 || id >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[id].f_name;
}

bool Variable_GetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* out)
{
    FREE_RValue(out);
    // The result is made unset before any check, so every false answer leaves it unset.
    SetUnset(out);
    // The unsigned cast folds negative ids into this check: -1 becomes the largest unsigned value
    // and is refused.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(VARIABLE_ID_BUILTIN_LIMIT)) return false;
    // An id in the built-in range that no variable holds reads nothing.
    if (id >= builtin_numb) return false;
    const BuiltinVariableEntry& entry = builtin_variables[id];
    // No rows were installed for the name's subsystem.
    if (entry.f_getroutine == nullptr) return Variable_BuiltIn_NotAvailable(entry.f_name);
    // The object is passed on as a CInstance whatever its kind; rows that need an instance check
    // the kind themselves, as InstanceOf does.
    return entry.f_getroutine(reinterpret_cast<CInstance*>(object), index, out);
}

bool Variable_SetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* value)
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(VARIABLE_ID_BUILTIN_LIMIT)) return false;
    if (id >= builtin_numb) return false;
    const BuiltinVariableEntry& entry = builtin_variables[id];
    // A read-only variable has no setter to call: the write is refused.
    if (!entry.f_canset) {
        VXError("unable to set built in variable %s\n", entry.f_name);
        return false;
    }
    if (entry.f_setroutine == nullptr) return Variable_BuiltIn_NotAvailable(entry.f_name);
    return entry.f_setroutine(reinterpret_cast<CInstance*>(object), index, value);
}

void INITIALIZE_Variable_BuiltIn()
{
    // A fresh lookup on every initialisation keeps names from an earlier run from mapping to stale
    // ids.
    delete g_builtinVarLookup;
    g_builtinVarLookup = new CHashMap<const char*, int, 7>();
    for (BuiltinVariableEntry& entry : builtin_variables) MemoryManager::Free(entry.f_name);
    // Clearing the array nulls each freed f_name along with the routines and marks.
    std::memset(static_cast<void*>(builtin_variables), 0, sizeof builtin_variables);
    builtin_numb = 0;
    // This order fixes the ids: instance names from 0, then global names, then any names appended
    // by the script, device and pending rows.
    InitLocalVariables();
    InitGlobalVariables();
    InitScriptVariables();
    InitVexloBuiltInVariables();
    InitPendingVariables();
    // The hook runs last, so the folders' rows find every laid-out name already in the lookup.
    if (g_pfnRows != nullptr) g_pfnRows();
}

void FINALIZE_Variable_Main()
{
    for (BuiltinVariableEntry& entry : builtin_variables) MemoryManager::Free(entry.f_name);
    std::memset(static_cast<void*>(builtin_variables), 0, sizeof builtin_variables);
    builtin_numb = 0;
    g_nStartGlobalVariables = 0;
    // Ids of the emptied table must not be found by name any more.
    delete g_builtinVarLookup;
    g_builtinVarLookup = nullptr;
    Variable_Global_Free();
}

void InitLocalVariables()
{
    LayOut(kInstanceVariables, std::size(kInstanceVariables));
}

void InitGlobalVariables()
{
    // For example, on a freshly emptied table builtin_numb is 90 here, so the first global id is
    // 90.
    g_nStartGlobalVariables = builtin_numb;
    LayOut(kGlobalVariables, std::size(kGlobalVariables));
}

void CreateNameFile()
{
    // Opening with "w" truncates any earlier file; if the file cannot be opened, nothing is
    // written and no error is raised.
    std::FILE* file = std::fopen("vnames.txt", "w");
    if (file == nullptr) return;
    for (int i = 0; i < builtin_numb; ++i) {
        const BuiltinVariableEntry& entry = builtin_variables[i];
        // Appended entries without a setter are starred too, since their f_canset is false.
        std::fprintf(file, entry.f_canset ? "%s\n" : "%s*\n", entry.f_name);
    }
    std::fclose(file);
}
