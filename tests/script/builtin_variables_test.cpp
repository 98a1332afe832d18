// The built-in variable table: its names in registration order with their read-only marks, the
// lookups, the direct entry points, the name file, and the getters and setters built so far.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "net/async_request.h"
#include "platform/save_paths.h"
#include "room/room.h"
#include "room/variable_targets.h"
#include "runner/game_globals.h"
#include "datafile/header.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"
#include "runner/step.h"
#include "runner/variable_rows.h"
#include "platform/timing.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/error.h"
#include "script/targets.h"
#include "script/variable_access.h"
#include "sprite/background.h"
#include "value/variable_names.h"
#include "script/variables_sweep.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;

namespace {

// The index the helpers pass when a variable is used without brackets.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// Every registered name in id order; an asterisk marks a read-only variable.
const char* const kExpectedTable[] = {
    // Instance variables.
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "in_collision_tree*", "object_index*", "id*", "alarm", "solid", "visible",
    "managed*", "persistent", "depth", "bbox_left*", "bbox_right*", "bbox_top*", "bbox_bottom*", "sprite_index",
    "image_index", "image_single", "image_number*", "sprite_width*", "sprite_height*", "sprite_xoffset*",
    "sprite_yoffset*", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed",
    "mask_index", "path_index*", "path_position", "path_positionprevious", "path_speed", "path_scale",
    "path_orientation", "path_endaction", "timeline_index", "timeline_position", "timeline_speed",
    "timeline_running", "timeline_loop", "async_load*", "event_data*", "phy_rotation", "phy_position_x",
    "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
    "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active",
    "phy_mass*", "phy_inertia*", "phy_com_x*", "phy_com_y*", "phy_speed*", "phy_dynamic*", "phy_kinematic*",
    "phy_sleeping*", "phy_position_xprevious*", "phy_position_yprevious*", "phy_collision_points*",
    "phy_collision_x*", "phy_collision_y*", "phy_col_normal_x*", "phy_col_normal_y*", "display_aa*", "delta_time*",
    "webgl_enabled*", "layer", "in_sequence*", "sequence_instance*", "drawn_by_sequence",
    // Global variables.
    "argument_relative*", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count*", "debug_mode*", "pointer_invalid*", "pointer_null*", "undefined*",
    "NaN*", "infinity*", "room", "room_first*", "room_last*", "transition_kind", "transition_steps", "score", "lives",
    "health", "game_id*", "game_display_name*", "game_project_name*", "game_save_id*", "working_directory*",
    "temp_directory*", "program_directory*", "instance_count*", "instance_id*", "room_width", "room_height",
    "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor", "background_colour",
    "background_showcolour", "background_visible", "background_foreground", "background_index", "background_x",
    "background_y", "background_width*", "background_height*", "background_htiled", "background_vtiled",
    "background_xscale", "background_yscale", "background_hspeed", "background_vspeed", "background_blend",
    "background_alpha", "view_enabled", "view_current*", "view_visible", "view_xview", "view_yview", "view_wview",
    "view_hview", "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder",
    "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id", "view_camera", "mouse_x*",
    "mouse_y*", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar",
    "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score", "caption_lives",
    "caption_health", "fps*", "fps_real*", "current_time*", "current_year*", "current_month*", "current_day*",
    "current_weekday*", "current_hour*", "current_minute*", "current_second*", "event_type*", "event_number*",
    "event_object*", "event_action*", "error_occurred", "error_last", "application_surface*",
    "font_texture_page_size", "audio_bus_main*",
    // Device, rollback and wallpaper variables.
    "os_type*", "os_device*", "os_version*", "os_browser*", "browser_width*", "browser_height*",
    "rollback_current_frame*", "rollback_confirmed_frame*", "rollback_event_id*", "rollback_event_param*",
    "rollback_game_running*", "rollback_api_server*", "wallpaper_config*"};

// Every test calls this. The table is built only while builtin_numb is 0, so tests share one table
// unless one of them empties it.
void Init()
{
    testsupport::ScriptErrorsThrow();
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
}

// Looks a name up and fails the test, without stopping it, when the name is unknown. The -1 is
// then passed on, and the direct getter returns false for it.
int Id(const char* name)
{
    const int id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

RValue Real(double d) { return testsupport::RawReal(d); }

// Reads a built-in through the compiled code's entry point.
RValue Get(const char* name, VXObjectBase* self = nullptr, int index = kNoIndex)
{
    // The result starts as a plain real, so whatever the getter releases from it is valid.
    // DirectEntryPoints' neighbour test shows a getter releasing a string held there.
    RValue out = Real(0);
    // The success flag is dropped; callers check the kind or value, or catch the raised error with
    // ErrorOf.
    Variable_GetBuiltIn_Direct(self, Id(name), index, &out);
    return out;
}

double GetReal(const char* name, VXObjectBase* self = nullptr, int index = kNoIndex)
{
    RValue out = Get(name, self, index);
    // A failure here names the variable whose getter produced some other kind.
    EXPECT_EQ(out.kind, VALUE_REAL) << name;
    return out.val;
}

bool Set(const char* name, RValue value, VXObjectBase* self = nullptr, int index = kNoIndex)
{
    // value is the helper's own by-value copy, so the pointer handed to the setter is valid for
    // the whole call.
    return Variable_SetBuiltIn_Direct(self, Id(name), index, &value);
}

TEST(BuiltinVariableTable, Holds222NamesInRegistrationOrderWithTheirReadOnlyMarks)
{
    Init();
    // The element count of the expected list, read from the array itself.
    constexpr int kCount = sizeof kExpectedTable / sizeof kExpectedTable[0];
    // Ties the expected list to the count in the test's name, so a name added to one has to be
    // added to the other.
    static_assert(kCount == 222);
    ASSERT_EQ(builtin_numb, kCount);
    for (int i = 0; i < kCount; ++i) {
        std::string name = kExpectedTable[i];
        // A trailing asterisk marks a read-only name and is stripped before comparing.
        const bool readOnly = name.back() == '*';
        if (readOnly) name.pop_back();
        EXPECT_EQ(builtin_variables[i].f_name, name) << i;
        EXPECT_EQ(builtin_variables[i].f_canset, !readOnly) << name;
        // Being settable and having a setter go together in both directions, and every entry,
        // read-only or not, has a getter.
        EXPECT_EQ(builtin_variables[i].f_setroutine != nullptr, builtin_variables[i].f_canset) << name;
        EXPECT_NE(builtin_variables[i].f_getroutine, nullptr) << name;
        EXPECT_EQ(Variable_BuiltIn_Find(name.c_str()), i);
        // The table keeps its own copy of each name.
        EXPECT_NE(static_cast<const void*>(builtin_variables[i].f_name), static_cast<const void*>(kExpectedTable[i]));
    }
    // The first 90 entries, x through drawn_by_sequence, are instance variables. The globals start
    // at id 90 with argument_relative.
    EXPECT_EQ(g_nStartGlobalVariables, 90);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), g_nStartGlobalVariables);
}

TEST(BuiltinVariableTable, Lookups)
{
    Init();
    EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
    // Lookup is case-sensitive, and a null name is simply not found.
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    // Ids below 0, or at builtin_numb and beyond, give this fixed text rather than failing.
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(builtin_numb), "<unknown built-in variable>");
    // id is entry 15 of the expected list.
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(15), "id");

    // The second spellings are entries of their own that share the first spelling's functions.
    const int color = Id("background_color");
    const int colour = Id("background_colour");
    // color and colour have different ids but share a getter and a setter. So a write to one reads
    // back through the other, as RoomRows also shows.
    EXPECT_NE(color, colour);
    EXPECT_EQ(builtin_variables[color].f_getroutine, builtin_variables[colour].f_getroutine);
    EXPECT_EQ(builtin_variables[color].f_setroutine, builtin_variables[colour].f_setroutine);
    EXPECT_EQ(builtin_variables[Id("background_showcolor")].f_getroutine,
              builtin_variables[Id("background_showcolour")].f_getroutine);
}

TEST(BuiltinVariableTable, DirectEntryPoints)
{
    Init();
    // out starts as a real so that its reset to VALUE_UNSET on failure is visible.
    RValue out = Real(1);
    // An id past the table returns false and leaves out unset.
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, 10000, kNoIndex, &out));
    EXPECT_EQ(out.kind, VALUE_UNSET);
    // Both ends of the range are checked: -1 and builtin_numb itself.
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, -1, kNoIndex, &out));
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, builtin_numb, kNoIndex, &out));
    EXPECT_EQ(out.kind, VALUE_UNSET);

    // A global built-in reads the same whatever object it is given.
    Current_Room = 4;
    // A struct, not an instance, passed as self.
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // room reads Current_Room whether self is null or the struct.
    EXPECT_EQ(GetReal("room"), 4);
    EXPECT_EQ(GetReal("room", s), 4);
    // Put back so later tests see room 0.
    Current_Room = 0;

    // A read-only variable has no setter to call: the write is refused.
    RValue v = Real(5);
    // A read-only name raises this newline-terminated message whether self is an object or null.
    EXPECT_EQ(ErrorOf([&] { Variable_SetBuiltIn_Direct(s, Id("id"), kNoIndex, &v); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(ErrorOf([&] { Variable_SetBuiltIn_Direct(nullptr, Id("instance_count"), kNoIndex, &v); }),
              "unable to set built in variable instance_count\n");
    // Ids beyond the table return false without raising that message.
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, 10000, kNoIndex, &v));
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, 9999, kNoIndex, &v));
    delete s;
}

TEST(BuiltinVariableTable, NameFileListsEveryNameWithReadOnlyOnesStarred)
{
    Init();
    // mkdtemp replaces the X's and creates the folder, so each run writes into a fresh directory.
    char dir[] = "/tmp/vnamesXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // CreateNameFile writes vnames.txt into the current directory. The test therefore moves into
    // the temporary folder for the call and back straight after, before any assertion can return
    // early and leave it there.
    ASSERT_EQ(chdir(dir), 0);
    CreateNameFile();
    ASSERT_EQ(chdir(cwd), 0);

    const std::string path = std::string(dir) + "/vnames.txt";
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // One line per entry in id order, with read-only names starred exactly as in kExpectedTable.
    ASSERT_EQ(lines.size(), sizeof kExpectedTable / sizeof kExpectedTable[0]);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kExpectedTable[i]);
    EXPECT_EQ(lines.front(), "x");
    EXPECT_EQ(lines[15], "id*");
    // The file and then its folder are removed, so nothing is left behind.
    std::remove(path.c_str());
    rmdir(dir);
}

// A getter that reports success without writing the result, for names no test reads.
bool FillerGetter(CInstance*, int, RValue*)
{
    return true;
}

TEST(BuiltinVariableTable, A501stRegistrationOnlyShowsTheMessage)
{
    Init();
    // static keeps the strings' characters alive past the test, whatever the table keeps of them;
    // clear makes a repeated run start empty.
    static std::vector<std::string> names;
    names.clear();
    names.reserve(BUILTIN_VARIABLES_MAX);
    // Fills every slot left up to BUILTIN_VARIABLES_MAX with a uniquely numbered filler.
    for (int i = builtin_numb; i < BUILTIN_VARIABLES_MAX; ++i) names.push_back("bv_filler_" + std::to_string(i));
    for (const std::string& n : names) Variable_BuiltIn_Add(n.c_str(), FillerGetter, nullptr, false);
    ASSERT_EQ(builtin_numb, BUILTIN_VARIABLES_MAX);

    testing::internal::CaptureStderr();
    // One past the limit: the add prints the internal error to stderr and changes nothing.
    Variable_BuiltIn_Add("bv_one_too_many", FillerGetter, nullptr, false);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "INTERNAL ERROR: Adding too many variables\n");
    // The count stays at the limit, the extra name cannot be found, and the last filler keeps id
    // 499.
    EXPECT_EQ(builtin_numb, BUILTIN_VARIABLES_MAX);
    EXPECT_EQ(Variable_BuiltIn_Find("bv_one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("bv_filler_499"), 499);

    // Back to the runner's own table.
    FINALIZE_Variable_Main();
    EXPECT_EQ(builtin_numb, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    INITIALIZE_Variable_BuiltIn();
    EXPECT_EQ(builtin_numb, 222);
    EXPECT_EQ(Variable_BuiltIn_Find("bv_filler_300"), -1);
}

// Fails the test if it is ever called, showing that the read-only entry never took this setter.
bool RefusingSetter(CInstance*, int, RValue*)
{
    ADD_FAILURE() << "a read-only name took a setter";
    return false;
}

TEST(BuiltinVariableTable, NamesKeepTheirIdsAndMarksWithoutTheirRows)
{
    Init();
    const int room = Id("room");
    // Without the rows of the folders above the script floor the names are still laid out; their
    // reads and writes raise the not-available error instead of calling nothing.
    Variable_BuiltIn_SetRowsHook(nullptr);
    // The table is rebuilt with no rows hook set. Names whose rows come from the hook keep their
    // ids but have nothing to call.
    FINALIZE_Variable_Main();
    INITIALIZE_Variable_BuiltIn();
    // Same count and the same id for room, so compiled ids stay valid with or without the rows.
    EXPECT_EQ(builtin_numb, 222);
    EXPECT_EQ(Id("room"), room);
    // Both reading and writing room raise the not-available message, which names the variable.
    EXPECT_EQ(ErrorOf([&] { Get("room"); }), "built-in variable room is not available yet");
    EXPECT_EQ(ErrorOf([&] { Set("room", Real(1)); }), "built-in variable room is not available yet");
    // A read-only name still raises its unable-to-set message, not the not-available one.
    EXPECT_EQ(ErrorOf([&] { Set("instance_count", Real(1)); }), "unable to set built in variable instance_count\n");
    // argument_count reads g_ArgumentCount even without the hook's rows.
    EXPECT_EQ(GetReal("argument_count"), g_ArgumentCount);

    // A row bound to a read-only name does not make it settable.
    Variable_BuiltIn_Add("instance_count", FillerGetter, RefusingSetter, true);
    // Adding instance_count again with a setter and true still leaves it read-only.
    EXPECT_FALSE(builtin_variables[Id("instance_count")].f_canset);
    EXPECT_EQ(ErrorOf([&] { Set("instance_count", Real(1)); }), "unable to set built in variable instance_count\n");

    // Restores the runner's hook and rebuilds, so room has a getter again for later tests.
    Variable_BuiltIn_SetRowsHook(&Runner_AddVariableRows);
    FINALIZE_Variable_Main();
    INITIALIZE_Variable_BuiltIn();
    EXPECT_NE(builtin_variables[room].f_getroutine, nullptr);
}

// ============================================================================================
// Arguments

class Arguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        Init();
        // m_args[0] is made a real first, so CreateArray replaces a defined value.
        m_args[0] = Real(0);
        // Argument 0 is an array of three numbers: 10, 11 and 12.
        CreateArray(&m_args[0], 3, 10.0, 11.0, 12.0);
        // SetUndefined gives slot 1 a clean value before it becomes the string "second".
        SetUndefined(&m_args[1]);
        VXCreateString(&m_args[1], "second");
        // Argument and g_ArgumentCount are the globals the argument variables read; here two
        // arguments were passed.
        Argument = m_args;
        g_ArgumentCount = 2;
    }
    // Frees both values and clears the globals, so no later test sees these arguments.
    void TearDown() override
    {
        for (RValue& v : m_args) FREE_RValue(&v);
        Argument = nullptr;
        g_ArgumentCount = 0;
    }
    RValue m_args[2];
    testsupport::NewObjectSweep m_sweep;
};

TEST_F(Arguments, ReadsOfThePassedArguments)
{
    EXPECT_EQ(GetReal("argument_count"), 2);
    RValue second = Get("argument1");
    ASSERT_EQ(second.kind, VALUE_STRING);
    EXPECT_STREQ(StringText(&second), "second");
    // The read shares the string's record, raising its count to 2; freeing the read drops it back.
    EXPECT_EQ(m_args[1].pRefString->m_refCount, 2);
    FREE_RValue(&second);

    // Numbered arguments that were not passed read undefined rather than raising.
    EXPECT_EQ(Get("argument2").kind, VALUE_UNDEFINED);
    EXPECT_EQ(Get("argument15").kind, VALUE_UNDEFINED);
    // An index on argument0 reads inside its array: element 1 is 11.
    EXPECT_EQ(GetReal("argument0", nullptr, 1), 11);

    // argument[1] is the same slot as argument1.
    RValue byIndex = Get("argument", nullptr, 1);
    EXPECT_STREQ(StringText(&byIndex), "second");
    FREE_RValue(&byIndex);
    // Bare argument raises this when the index is at or past the count, negative, or absent.
    const std::string illegal = "illegal access of argument, argument is not provided to script";
    EXPECT_EQ(ErrorOf([] { Get("argument", nullptr, 2); }), illegal);
    EXPECT_EQ(ErrorOf([] { Get("argument"); }), illegal);
    EXPECT_EQ(ErrorOf([] { Get("argument", nullptr, -1); }), illegal);
    // argument_relative reads Argument_Relative, which is put back to 0 afterwards.
    Argument_Relative = 1;
    EXPECT_EQ(GetReal("argument_relative"), 1);
    Argument_Relative = 0;
}

TEST_F(Arguments, WritesStayInsideThePassedArguments)
{
    // argument1 is overwritten in place.
    EXPECT_TRUE(Set("argument1", Real(7)));
    EXPECT_EQ(m_args[1].val, 7);
    // An index on argument0 writes element 2 of its array.
    EXPECT_TRUE(Set("argument0", Real(99), nullptr, 2));
    EXPECT_EQ(m_args[0].pArray->m_Array[2].val, 99);
    EXPECT_TRUE(Set("argument", Real(8), nullptr, 1));
    EXPECT_EQ(m_args[1].val, 8);
    // No index, or one past the sixteen slots, writes slot 0 whole.
    EXPECT_TRUE(Set("argument", Real(6)));
    EXPECT_EQ(m_args[0].kind, VALUE_REAL);
    EXPECT_EQ(m_args[0].val, 6);

    const std::string illegal = "illegal access of argument, argument is not provided to script";
    // Writes past the two passed arguments raise the same message as reads.
    EXPECT_EQ(ErrorOf([] { Set("argument2", Real(1)); }), illegal);
    EXPECT_EQ(ErrorOf([] { Set("argument15", Real(1)); }), illegal);
    EXPECT_EQ(ErrorOf([] { Set("argument", Real(1), nullptr, 5); }), illegal);
    // With the count at 0, even bare argument written without an index raises.
    g_ArgumentCount = 0;
    EXPECT_EQ(ErrorOf([] { Set("argument", Real(1)); }), illegal);
}

// ============================================================================================
// Global constants and state

TEST(GlobalBuiltins, Constants)
{
    Init();
    RValue v = Get("NaN");
    uint64_t bits;
    // NaN never compares equal to itself, so the double's eight bytes are copied out and its exact
    // bit pattern compared.
    std::memcpy(&bits, &v.val, 8);
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    EXPECT_EQ(GetReal("infinity"), INFINITY);
    // pointer_invalid is a pointer value whose 64 bits read -1, while pointer_null holds a null
    // pointer.
    v = Get("pointer_invalid");
    EXPECT_EQ(v.kind, VALUE_PTR);
    EXPECT_EQ(v.v64, -1);
    v = Get("pointer_null");
    EXPECT_EQ(v.kind, VALUE_PTR);
    EXPECT_EQ(v.ptr, nullptr);
    EXPECT_EQ(Get("undefined").kind, VALUE_UNDEFINED);
    // webgl_enabled reads 1 and os_browser reads -1, both as fixed values.
    EXPECT_EQ(GetReal("webgl_enabled"), 1);
    EXPECT_EQ(GetReal("os_browser"), -1);
    EXPECT_EQ(GetReal("transition_steps"), 0);
    // The transition_steps setter reports success, but the variable keeps reading 0.
    EXPECT_TRUE(Set("transition_steps", Real(9)));
    EXPECT_EQ(GetReal("transition_steps"), 0);

    struct Case {
        const char* text;
        const char* withSlash;
    };
    // A slash is added only when the text does not already end in one. A trailing backslash counts
    // as one, and an empty text becomes "/".
    for (const Case& c : {Case{"save/area", "save/area/"}, Case{"dir/", "dir/"}, Case{"c:\\x\\", "c:\\x\\"},
                          Case{"", "/"}}) {
        RValue dir;
        SetUndefined(&dir);
        CreateDirectoryWithTrailingSlash(&dir, c.text);
        EXPECT_STREQ(StringText(&dir), c.withSlash);
        FREE_RValue(&dir);
    }

    // A getter releases what the result held.
    RValue out;
    SetUndefined(&out);
    VXCreateString(&out, "held");
    RefString* record = out.pRefString;
    // An extra reference lets the record survive the getter's release, so its count can still be
    // checked.
    record->inc();
    // Before writing undefined, the getter releases what out held, dropping the count from 2 to 1.
    Variable_GetBuiltIn_Direct(nullptr, Id("undefined"), kNoIndex, &out);
    EXPECT_EQ(record->m_refCount, 1);
    // Drops the test's own reference.
    record->dec();
}

TEST(GlobalBuiltins, EventsAndErrors)
{
    Init();
    // These globals feed event_type, event_number, event_object and event_action one to one.
    Current_Event_Type = 3;
    Current_Event_Number = 2;
    Current_Object = 7;
    Current_Action_Index = 1;
    EXPECT_EQ(GetReal("event_type"), 3);
    EXPECT_EQ(GetReal("event_number"), 2);
    EXPECT_EQ(GetReal("event_object"), 7);
    EXPECT_EQ(GetReal("event_action"), 1);
    // Put back to their resting values, with Current_Object at -1.
    Current_Event_Type = 0;
    Current_Event_Number = 0;
    Current_Object = -1;
    Current_Action_Index = 0;
    // The map of the asynchronous event being delivered, -1 outside one.
    EXPECT_EQ(GetReal("async_load"), -1);
    // async_load reads g_HTTP_AsyncLoad, which is put back to -1 afterwards.
    g_HTTP_AsyncLoad = 12;
    EXPECT_EQ(GetReal("async_load"), 12);
    g_HTTP_AsyncLoad = -1;

    // The display error state is saved here and restored at the end of the test.
    RefString* saved = Display_Error_Message;
    const bool savedOccurred = Display_Error_Occurred;
    // With no message held, error_last reads as an empty string.
    Display_Error_Message = nullptr;
    RValue last = Get("error_last");
    EXPECT_STREQ(StringText(&last), "");
    FREE_RValue(&last);
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "it broke");
    // Setting a string shares its record, so the count goes to 2.
    EXPECT_TRUE(Set("error_last", text));
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    last = Get("error_last");
    EXPECT_STREQ(StringText(&last), "it broke");
    FREE_RValue(&last);
    // Setting a number releases the held string, bringing its count back to 1, and stores the
    // number's text form, "3".
    EXPECT_TRUE(Set("error_last", Real(3)));
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    last = Get("error_last");
    EXPECT_STREQ(StringText(&last), "3");
    FREE_RValue(&last);
    FREE_RValue(&text);

    // error_occurred rounds on write: 0.5 reads 1 and 0.49 reads 0.
    EXPECT_TRUE(Set("error_occurred", Real(0.5)));
    EXPECT_EQ(GetReal("error_occurred"), 1);
    EXPECT_TRUE(Set("error_occurred", Real(0.49)));
    EXPECT_EQ(GetReal("error_occurred"), 0);
    // Releases whatever message the test left before restoring the saved one.
    if (Display_Error_Message != nullptr) Display_Error_Message->dec();
    Display_Error_Message = saved;
    Display_Error_Occurred = savedOccurred;
}

TEST(GlobalBuiltins, NotYetAvailableVariablesSayWhich)
{
    Init();
    // The rollback variables raise a message that names them.
    EXPECT_EQ(ErrorOf([] { Get("rollback_event_param"); }), "built-in variable rollback_event_param is not available yet");
    EXPECT_EQ(ErrorOf([] { Get("rollback_event_id"); }), "built-in variable rollback_event_id is not available yet");
    // Outside the dispatch of an event with data, event_data reads -1.
    EXPECT_EQ(GetReal("event_data"), -1);
    // rollback_current_frame is in the same state.
    EXPECT_EQ(ErrorOf([] { Get("rollback_current_frame"); }),
              "built-in variable rollback_current_frame is not available yet");
}

// ============================================================================================
// Instance variables

class InstanceBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        Init();
        // An instance at x 10, y 20, with id 100042 and object index 3; IdentityAndFields reads
        // these values back.
        m_inst = new CInstance(10, 20, 100042, 3, false);
    }
    // The instance leaves the active lists and the depth-change list before it is deleted.
    // Run_Room is cleared because RoomInstances points it at a room that lives only in that test.
    void TearDown() override
    {
        RemoveFromActiveLists(m_inst);
        g_InstanceChangeDepth.Free();
        delete m_inst;
        Run_Room = nullptr;
    }
    CInstance* m_inst = nullptr;
    testsupport::NewObjectSweep m_sweep;
};

TEST_F(InstanceBuiltins, IdentityAndFields)
{
    // id reads as a ref whose low 32 bits are 100042 and whose high word is the fixed 0x7FF80000
    // shown.
    RValue id = Get("id", m_inst);
    EXPECT_EQ(id.kind, VALUE_REF);
    EXPECT_EQ(static_cast<uint64_t>(id.v64), (uint64_t(0x7FF80000) << 32) | 100042u);
    EXPECT_EQ(GetReal("object_index", m_inst), 3);
    EXPECT_EQ(GetReal("x", m_inst), 10);
    // gravity_direction starts at 270.
    EXPECT_EQ(GetReal("gravity_direction", m_inst), 270);
    EXPECT_TRUE(Set("xprevious", Real(1.5), m_inst));
    // xprevious is held as a float, and 1.5 is exact in one.
    EXPECT_EQ(m_inst->i_xprevious, 1.5f);
    EXPECT_TRUE(Set("friction", Real(0.25), m_inst));
    EXPECT_EQ(GetReal("friction", m_inst), 0.25);
    // sequence_instance reads undefined on an instance outside any sequence.
    EXPECT_EQ(Get("sequence_instance", m_inst).kind, VALUE_UNDEFINED);
    // drawn_by_sequence starts at 1 and can be written.
    EXPECT_EQ(GetReal("drawn_by_sequence", m_inst), 1);
    EXPECT_TRUE(Set("drawn_by_sequence", Real(0), m_inst));
    EXPECT_EQ(GetReal("drawn_by_sequence", m_inst), 0);

    // On a struct the instance variables have no fields to read.
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    s->m_class = "Object";
    // On a struct, id reads -1, while x and friction raise the instance-only message.
    EXPECT_EQ(GetReal("id", s), -1);
    EXPECT_EQ(ErrorOf([&] { Get("x", s); }), "built-in variable x can only be used on an instance");
    EXPECT_EQ(ErrorOf([&] { Set("friction", Real(1), s); }),
              "built-in variable friction can only be used on an instance");
    delete s;
}

TEST_F(InstanceBuiltins, FlagsFollowTheirOwnRoundingRules)
{
    // visible and persistent: any number that rounds to non-zero sets them, so -1 does.
    EXPECT_TRUE(Set("visible", Real(-1), m_inst));
    // -1 rounds to non-zero, so visible is set; 0.4 rounds to 0 and clears it.
    EXPECT_EQ(GetReal("visible", m_inst), 1);
    EXPECT_TRUE(Set("visible", Real(0.4), m_inst));
    EXPECT_EQ(GetReal("visible", m_inst), 0);
    EXPECT_TRUE(Set("persistent", Real(0.6), m_inst));
    EXPECT_EQ(GetReal("persistent", m_inst), 1);
    // timeline flags: only a rounded number above 0, so -1 clears and 0.5 (halves to even) too.
    EXPECT_TRUE(Set("timeline_running", Real(1), m_inst));
    EXPECT_EQ(GetReal("timeline_running", m_inst), 1);
    EXPECT_TRUE(Set("timeline_running", Real(-1), m_inst));
    EXPECT_EQ(GetReal("timeline_running", m_inst), 0);
    EXPECT_TRUE(Set("timeline_loop", Real(0.5), m_inst));
    EXPECT_EQ(GetReal("timeline_loop", m_inst), 0);
    // 1.5 rounds to 2, which is above 0, so the loop flag is set.
    EXPECT_TRUE(Set("timeline_loop", Real(1.5), m_inst));
    EXPECT_EQ(GetReal("timeline_loop", m_inst), 1);
    // A value without a number is the conversion's error, and nothing changes.
    RValue array = Real(0);
    // A one-element array, a value with no number.
    CreateArray(&array, 1, 1.0);
    EXPECT_NE(ErrorOf([&] { Set("visible", array, m_inst); }), "<no error>");
    // visible still reads the 0 left by the 0.4 write.
    EXPECT_EQ(GetReal("visible", m_inst), 0);
    FREE_RValue(&array);
}

TEST_F(InstanceBuiltins, Alarms)
{
    // No index writes alarm 0, truncating 2.9 to 2.
    EXPECT_TRUE(Set("alarm", Real(2.9), m_inst));
    EXPECT_EQ(m_inst->GetTimer(0), 2);
    // Index 12 writes alarm 0 as well, and reading index 12 gives it back; -2.9 truncates to -2.
    EXPECT_TRUE(Set("alarm", Real(-2.9), m_inst, 12));
    EXPECT_EQ(m_inst->GetTimer(0), -2);
    EXPECT_EQ(GetReal("alarm", m_inst, 12), -2);
    // Index 11 keeps a slot of its own.
    EXPECT_TRUE(Set("alarm", Real(5), m_inst, 11));
    EXPECT_EQ(GetReal("alarm", m_inst, 11), 5);
    // An alarm never set reads -1.
    EXPECT_EQ(GetReal("alarm", m_inst, 3), -1);
    // A number beyond 32 bits does not wrap into some other count.
    EXPECT_TRUE(Set("alarm", Real(1e12), m_inst, 4));
    // 1e12 is beyond 32 bits and stores INT32_MIN.
    EXPECT_EQ(m_inst->GetTimer(4), INT32_MIN);
}

TEST_F(InstanceBuiltins, ImageState)
{
    // image_single reads -1 at the start.
    EXPECT_EQ(GetReal("image_single", m_inst), -1);
    // Setting image_single selects image 3 and sets the image speed to 0. Writing -1 sets the
    // speed back to 1.
    EXPECT_TRUE(Set("image_single", Real(3), m_inst));
    EXPECT_EQ(m_inst->i_imageindex, 3.0f);
    EXPECT_EQ(m_inst->i_imagespeed, 0.0f);
    EXPECT_EQ(GetReal("image_single", m_inst), 3);
    EXPECT_TRUE(Set("image_single", Real(-1), m_inst));
    EXPECT_EQ(m_inst->i_imagespeed, 1.0f);
    EXPECT_TRUE(Set("image_index", Real(17.5), m_inst));
    EXPECT_EQ(m_inst->i_imageindex, 17.5f);

    // Bit 0x4000 of m_Instflags is expected clear after alpha 0.5 or blend 255. It is set again
    // after alpha 1 or blend 16777215, so each write recomputes it.
    EXPECT_TRUE(Set("image_alpha", Real(0.5), m_inst));
    EXPECT_EQ(m_inst->m_Instflags & 0x4000u, 0u);
    EXPECT_TRUE(Set("image_alpha", Real(1), m_inst));
    EXPECT_NE(m_inst->m_Instflags & 0x4000u, 0u);
    EXPECT_TRUE(Set("image_blend", Real(255), m_inst));
    EXPECT_EQ(m_inst->m_Instflags & 0x4000u, 0u);
    EXPECT_EQ(GetReal("image_blend", m_inst), 255);
    EXPECT_TRUE(Set("image_blend", Real(16777215), m_inst));
    EXPECT_NE(m_inst->m_Instflags & 0x4000u, 0u);
}

TEST_F(InstanceBuiltins, DepthChangesListTheInstanceOnce)
{
    // Writing the depth the instance already has lists nothing.
    EXPECT_TRUE(Set("depth", Real(0), m_inst));
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 0);
    // Two changes list the instance only once, in slot 0.
    EXPECT_TRUE(Set("depth", Real(-10), m_inst));
    EXPECT_TRUE(Set("depth", Real(20), m_inst));
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 1);
    EXPECT_EQ(g_InstanceChangeDepth.m_pArray[0], m_inst);
    EXPECT_EQ(GetReal("depth", m_inst), 20);
}

TEST_F(InstanceBuiltins, RoomInstances)
{
    // Without a room, instance_count reads -1 and instance_id reads -4.
    EXPECT_EQ(GetReal("instance_count"), -1);
    EXPECT_EQ(GetReal("instance_id", nullptr, 0), -4);
    // A local room holding both instances as active, in order.
    CRoom room;
    Run_Room = &room;
    CInstance* second = new CInstance(0, 0, 100043, 3, false);
    room.m_Active.Append(m_inst);
    room.m_Active.Append(second);
    EXPECT_EQ(GetReal("instance_count"), 2);
    EXPECT_EQ(GetReal("instance_id", nullptr, 0), 100042);
    EXPECT_EQ(GetReal("instance_id", nullptr, 1), 100043);
    // Any index past the last instance, or no index at all, reads -4.
    EXPECT_EQ(GetReal("instance_id", nullptr, 2), -4);
    EXPECT_EQ(GetReal("instance_id"), -4);
    // Through the access layer an instance variable of an instance is its built-in.
    RValue out = Real(0);
    // Through Variable_GetValue, TARGET_ALL gives the x of the first active instance, 10.
    EXPECT_TRUE(Variable_GetValue(TARGET_ALL, Id("x"), kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 10);
    // The room would let its instances go at its end; these two belong to the test.
    room.m_Active.Remove(second);
    room.m_Active.Remove(m_inst);
    // The second instance belongs to the test and is deleted here; m_inst is deleted in TearDown.
    delete second;
}

}  // namespace

namespace {

// Puts a global back as it was when the test ends.
template <typename T>
struct Saved {
    // Saves the global's value when constructed and writes it back in the destructor, so an early
    // return still restores it.
    explicit Saved(T& global) : m_global(global), m_value(global) {}
    ~Saved() { m_global = m_value; }
    T& m_global;
    T m_value;
};

// ============================================================================================
// The current room's rows

class RoomRows : public ::testing::Test {
protected:
    void SetUp() override { Init(); }
    // Clears Run_Room, g_isOstrel and the timer's rate, all of which the tests in this group set.
    void TearDown() override
    {
        Run_Room = nullptr;
        g_isOstrel = false;
        g_GameTimer.SetFrameRate(0);
    }
    // A room owned by the fixture; tests point Run_Room at it.
    CRoom m_room;
    testsupport::NewObjectSweep m_sweep;
};

TEST_F(RoomRows, WithoutARoomReadMinusOneAndWritesDoNothing)
{
    // With Run_Room null, every room, background and view field reads -1.
    for (const char* name : {"room_width", "room_persistent", "background_color", "background_x", "view_enabled",
                             "view_xview", "view_hborder", "view_surface_id", "view_current"})
        EXPECT_EQ(GetReal(name), -1) << name;
    // Writes report success and are dropped.
    for (const char* name : {"room_width", "background_x", "view_xport", "room_caption"})
        EXPECT_TRUE(Set(name, Real(5))) << name;
    // The caption reads as an empty string instead.
    RValue caption = Get("room_caption");
    EXPECT_STREQ(StringText(&caption), "");
    FREE_RValue(&caption);
}

TEST_F(RoomRows, FieldsReadAndWriteWithTheirConversions)
{
    // Each case below reaches the fixture's room through Run_Room.
    Run_Room = &m_room;
    struct Case {
        const char* name;
        int index;
        double written;
        double read;  // what the variable reads back
    } cases[] = {
        {"room_width", kNoIndex, 640.5, 640},  // halves to even
        {"room_height", kNoIndex, 481.5, 482},
        {"room_persistent", kNoIndex, 0.6, 1},
        {"room_persistent", kNoIndex, -1, 0},  // a flag needs a rounded number above 0
        {"background_color", kNoIndex, 4294967295.0, 4294967295.0},  // unsigned
        {"background_showcolour", kNoIndex, 1, 1},
        {"background_visible", 3, 1, 1},
        {"background_index", 7, 2.5, 2},
        {"background_x", 2, 1.25, 1.25},
        {"background_alpha", 1, 0.1, static_cast<double>(0.1f)},  // single precision
        {"background_blend", 4, 255.4, 255},
        {"view_enabled", kNoIndex, 1, 1},
        {"view_visible", 5, 1, 1},
        {"view_xview", 6, 12.5, 12.5},
        {"view_wport", 1, 320.5, 320},
        {"view_angle", 2, 45, 45},
        {"view_hborder", 3, 8.6, 9},
        {"view_vspeed", 4, -2, -2},
        {"view_object", 7, 3, 3},
        {"view_surface_id", 0, 11, 11},
    };
    // Each row writes a name at an index, then reads the same name and index back.
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(c.name, Real(c.written), nullptr, c.index)) << c.name;
        EXPECT_EQ(GetReal(c.name, nullptr, c.index), c.read) << c.name;
    }
    // The stored fields confirm the rounding: a width of 640, an index of 2 in slot 7, and a wport
    // of 320 for view 1.
    EXPECT_EQ(m_room.m_width, 640);
    EXPECT_EQ(m_room.m_pBackgrounds[7]->index, 2);
    EXPECT_EQ(m_room.m_pViews[1]->wport, 320);
    // The second spellings are the same fields.
    EXPECT_EQ(GetReal("background_colour"), 4294967295.0);
    EXPECT_EQ(GetReal("background_showcolor"), 1);

    // An index outside 0..7, and no index at all, is element 0.
    EXPECT_TRUE(Set("background_x", Real(9), nullptr, 9));
    // Index 9 wrote background slot 0, and a bare read also gives slot 0.
    EXPECT_EQ(m_room.m_pBackgrounds[0]->x, 9.0f);
    EXPECT_EQ(GetReal("background_x"), 9);
    // Index -1 writes view 0.
    EXPECT_TRUE(Set("view_yview", Real(-3), nullptr, -1));
    EXPECT_EQ(m_room.m_pViews[0]->yview, -3.0f);

    // view_current reads Current_View.
    Current_View = 2;
    EXPECT_EQ(GetReal("view_current"), 2);
    Current_View = 0;

    // A value without a number is the conversion's error, and nothing changes.
    RValue array = Real(0);
    CreateArray(&array, 1, 1.0);
    EXPECT_NE(ErrorOf([&] { Set("room_width", array); }), "<no error>");
    // room_width keeps its 640.
    EXPECT_EQ(m_room.m_width, 640);
    FREE_RValue(&array);
}

TEST_F(RoomRows, BackgroundSizeIsTheSizeOfTheAssetTheSlotNames)
{
    // Without a room, the width reads 0.
    EXPECT_EQ(GetReal("background_width"), 0) << "no room";
    Background_Init();
    // A new background asset measuring 48 by 20.
    const int asset = Background_CreateNew();
    Background_Data(asset)->m_Width = 48;
    Background_Data(asset)->m_Height = 20;
    Run_Room = &m_room;
    m_room.m_pBackgrounds[3]->index = asset;
    m_room.m_pBackgrounds[0]->index = asset + 1;  // names no asset
    // Slot 3 names the asset and reads its size. Slot 0 names one past it and reads 0, as does
    // index 9, which falls on slot 0.
    EXPECT_EQ(GetReal("background_width", nullptr, 3), 48);
    EXPECT_EQ(GetReal("background_height", nullptr, 3), 20);
    EXPECT_EQ(GetReal("background_width", nullptr, 0), 0);
    EXPECT_EQ(GetReal("background_height", nullptr, 9), 0) << "an index outside 0..7 is slot 0";
    // A slot index of -1 also reads 0.
    m_room.m_pBackgrounds[0]->index = -1;
    EXPECT_EQ(GetReal("background_width"), 0);
    // Frees the background table set up by Background_Init.
    Background_Free();
}

TEST_F(RoomRows, CaptionTakesAStringAndLosesItToAnythingElse)
{
    Run_Room = &m_room;
    RValue text = Real(0);
    VXCreateString(&text, "Level 1");
    // The room keeps the string, so it still reads back after the test frees its own value.
    EXPECT_TRUE(Set("room_caption", text));
    FREE_RValue(&text);
    RValue caption = Get("room_caption");
    EXPECT_STREQ(StringText(&caption), "Level 1");
    FREE_RValue(&caption);
    // A number clears the caption to null instead of storing a text form.
    EXPECT_TRUE(Set("room_caption", Real(3)));
    EXPECT_EQ(m_room.m_pCaption, nullptr);
    caption = Get("room_caption");
    EXPECT_STREQ(StringText(&caption), "");
    FREE_RValue(&caption);
}

TEST_F(RoomRows, SpeedIsTheTimersRateAndRefusesBelowOne)
{
    Run_Room = &m_room;
    m_room.m_speed = 30;
    g_GameTimer.SetFrameRate(50);
    // room_speed reads the timer's rate, 50, not the room's own 30.
    EXPECT_EQ(GetReal("room_speed"), 50);

    const std::string refused = "Trying to set the room speed to a value <= 0.";
    // 0.4, 0, -5 and NaN are all refused and leave the room's speed at 30.
    for (double speed : {0.4, 0.0, -5.0, std::nan("")}) {
        EXPECT_EQ(ErrorOf([&] { Set("room_speed", Real(speed)); }), refused) << speed;
        EXPECT_EQ(m_room.m_speed, 30);
    }
    // The older generation sets the room's own speed, truncated; the newer one the timer, unrounded.
    EXPECT_TRUE(Set("room_speed", Real(0.6)));
    // 0.6 is accepted yet stored truncated as 0, while 0.4 was refused above, so the check and the
    // stored value use different conversions.
    EXPECT_EQ(m_room.m_speed, 0);
    EXPECT_TRUE(Set("room_speed", Real(59.9)));
    EXPECT_EQ(m_room.m_speed, 59);
    // Still the timer's 50, since this write went only to the room.
    EXPECT_EQ(GetReal("room_speed"), 50);
    // With g_isOstrel set, the timer gets 59.9 unrounded, and the room keeps the 59 written
    // before.
    g_isOstrel = true;
    EXPECT_TRUE(Set("room_speed", Real(59.9)));
    EXPECT_EQ(g_GameTimer.GetFPS(), 59.9);
    EXPECT_EQ(m_room.m_speed, 59);
}

// ============================================================================================
// Game state, timing and the date

TEST(GlobalBuiltins, ScoreLivesHealthAndCursorRound)
{
    Init();
    // Saved restores these globals when the test ends, even after a failed assertion.
    Saved score(Score), lives(Lives), cursor(Cursor_Sprite);
    Saved health(Health);
    struct Case {
        const char* name;
        double written;
        double read;
    } cases[] = {
        {"score", 2.5, 2}, {"score", 3.5, 4}, {"score", -7.2, -7}, {"lives", 0, 0},  // no room: no event
        {"lives", 4.6, 5}, {"health", 0.25, 0.25},                                     // not rounded
        {"cursor_sprite", 2.5, 2},
    };
    for (const Case& c : cases) {
        // score rounds half to even, 2.5 to 2 and 3.5 to 4. lives rounds 4.6 to 5, health keeps
        // 0.25, and cursor_sprite takes 2.5 as 2.
        EXPECT_TRUE(Set(c.name, Real(c.written))) << c.name;
        EXPECT_EQ(GetReal(c.name), c.read) << c.name;
    }
    // The globals hold the last values written.
    EXPECT_EQ(Score, -7);
    EXPECT_EQ(Cursor_Sprite, 2);
}

TEST(GlobalBuiltins, TransitionKindStaysZero)
{
    Init();
    EXPECT_EQ(GetReal("transition_kind"), 0);
    // The setter prints its notice to standard output, which is captured so the text can be
    // compared exactly.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Set("transition_kind", Real(5)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
              "SV_TransitionKind() .\n");
    // After a write of 5, both the variable and Transition_Kind stay 0.
    EXPECT_EQ(GetReal("transition_kind"), 0);
    EXPECT_EQ(Transition_Kind, 0);
}

TEST(GlobalBuiltins, CaptionsAndTheirShowFlags)
{
    Init();
    Saved show(Score_ShowCaption), set(Score_ShowCaptionSet), lives(Lives_ShowCaption), health(Health_ShowCaption);
    // Cleared so the check shows that a write to show_score, even of 0, sets it.
    Score_ShowCaptionSet = false;
    EXPECT_TRUE(Set("show_score", Real(0)));
    EXPECT_EQ(GetReal("show_score"), 0);
    EXPECT_TRUE(Score_ShowCaptionSet);
    // show_lives takes 1 as true and show_health takes -1 as false.
    EXPECT_TRUE(Set("show_lives", Real(1)));
    EXPECT_TRUE(Lives_ShowCaption);
    EXPECT_TRUE(Set("show_health", Real(-1)));
    EXPECT_FALSE(Health_ShowCaption);

    // No caption held reads as the empty string; a string's own record is shared.
    RefString* savedCaption = Score_Caption;
    // With no caption held, caption_score reads as an empty string.
    Score_Caption = nullptr;
    RValue read = Get("caption_score");
    EXPECT_STREQ(StringText(&read), "");
    FREE_RValue(&read);
    RValue text = Real(0);
    VXCreateString(&text, "Points: ");
    // The setter keeps the written string's record itself, so Score_Caption is that very pointer.
    EXPECT_TRUE(Set("caption_score", text));
    EXPECT_EQ(Score_Caption, text.pRefString);
    FREE_RValue(&text);
    read = Get("caption_score");
    EXPECT_STREQ(StringText(&read), "Points: ");
    FREE_RValue(&read);
    // The default health caption is never freed by being replaced.
    RefString* healthCaption = Health_Caption;
    // Replacing the health caption with 7 stores "7", while the saved default record still holds
    // "Health: ".
    EXPECT_TRUE(Set("caption_health", Real(7)));
    read = Get("caption_health");
    EXPECT_STREQ(StringText(&read), "7");
    FREE_RValue(&read);
    EXPECT_STREQ(healthCaption->get(), "Health: ");

    // Releases the captions the test set and puts back the saved ones.
    Score_Caption->dec();
    Score_Caption = savedCaption;
    Health_Caption->dec();
    Health_Caption = healthCaption;
}

TEST(GlobalBuiltins, FramesTimeAndTheDate)
{
    Init();
    // fps and delta_time read their globals directly; both are put back to 0.
    Fps = 57;
    EXPECT_EQ(GetReal("fps"), 57);
    Fps = 0;
    g_QSL_DeltaTime = 16667;
    EXPECT_EQ(GetReal("delta_time"), 16667);
    g_QSL_DeltaTime = 0;
    // current_time must be a whole number between two readings of Timing_Time()/1000 taken around
    // it.
    const double before = static_cast<double>(Timing_Time() / 1000);
    const double now = GetReal("current_time");
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<double>(Timing_Time() / 1000));
    EXPECT_EQ(now, std::floor(now));

    // Each date variable against the C library's local time of the same moment; a change of
    // second between the two readings is taken again.
    struct Case {
        const char* name;
        // Each row pairs a date variable with the std::tm field it should equal, after the usual
        // +1900 for the year and +1 for the month.
        int (*field)(const std::tm&);
    } cases[] = {
        {"current_year", [](const std::tm& t) { return t.tm_year + 1900; }},
        {"current_month", [](const std::tm& t) { return t.tm_mon + 1; }},
        {"current_day", [](const std::tm& t) { return t.tm_mday; }},
        {"current_weekday", [](const std::tm& t) { return t.tm_wday; }},
        {"current_hour", [](const std::tm& t) { return t.tm_hour; }},
        {"current_minute", [](const std::tm& t) { return t.tm_min; }},
        {"current_second", [](const std::tm& t) { return t.tm_sec; }},
    };
    for (const Case& c : cases) {
        // Up to three attempts. A read that a new second interrupted is discarded, and if all
        // three are interrupted nothing is checked.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::time_t t0 = std::time(nullptr);
            const double read = GetReal(c.name);
            if (std::time(nullptr) != t0) continue;
            std::tm local{};
            // localtime_r converts t0, the moment the read was taken, into local time.
            localtime_r(&t0, &local);
            EXPECT_EQ(read, c.field(local)) << c.name;
            break;
        }
    }
}

TEST(GlobalBuiltins, GameIdentityAndFolders)
{
    Init();
    // game_id reads Game_Id, which is put back afterwards.
    const int32_t savedId = Game_Id;
    Game_Id = 4242;
    EXPECT_EQ(GetReal("game_id"), 4242);
    Game_Id = savedId;
    char* savedName = g_pGameDisplayName;
    // A null display name reads as an empty string.
    g_pGameDisplayName = nullptr;
    RValue name = Get("game_display_name");
    EXPECT_STREQ(StringText(&name), "");
    FREE_RValue(&name);
    g_pGameDisplayName = savedName;

    // Without a header the game is not a debug build; bit 0 of its first byte clear means one.
    const uint8_t* savedHeader = g_pVXHeader;
    g_pVXHeader = nullptr;
    // With no header, debug_mode reads 0.
    EXPECT_EQ(GetReal("debug_mode"), 0);
    const uint8_t debugHeader[4] = {0x02, 0, 0, 0};
    const uint8_t releaseHeader[4] = {0x03, 0, 0, 0};
    g_pVXHeader = debugHeader;
    EXPECT_EQ(GetReal("debug_mode"), 1);
    g_pVXHeader = releaseHeader;
    EXPECT_EQ(GetReal("debug_mode"), 0);
    g_pVXHeader = savedHeader;

    // working_directory is the folder of the game file, with a trailing slash.
    sysSetGameFilePath("/games/demo/data.win");
    RValue dir = Get("working_directory");
    EXPECT_STREQ(StringText(&dir), "/games/demo/");
    FREE_RValue(&dir);
    // game_save_id ends with a slash and equals sysGetSavePrePend().
    dir = Get("game_save_id");
    const std::string save = StringText(&dir);
    EXPECT_EQ(save.back(), '/');
    EXPECT_EQ(save, sysGetSavePrePend());
    FREE_RValue(&dir);
    // Clears the path so later tests have none.
    sysSetGameFilePath(nullptr);
}

}  // namespace

namespace {

// ============================================================================================
// The instance's position and shape

class InstanceShape : public InstanceBuiltins {
protected:
    void SetUp() override
    {
        InstanceBuiltins::SetUp();
        // The sprite table is saved and replaced with one slot holding m_sprite. Sprite 0 is then
        // a 32-by-16 sprite of six images with its origin at 8,4.
        m_saved = g_SpriteTable;
        m_sprite.m_numb = 6;
        m_sprite.m_width = 32;
        m_sprite.m_height = 16;
        m_sprite.m_xorigin = 8;
        m_sprite.m_yorigin = 4;
        m_sprite.m_index = 0;
        g_SpriteTable.m_Count = 1;
        g_SpriteTable.m_pSlots = m_slots;
        g_SpriteTable.m_pNames = m_names;
        // The box flag is cleared so each test starts from an up-to-date box.
        m_inst->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    }
    // The table is put back before the base fixture deletes the instance.
    void TearDown() override
    {
        g_SpriteTable = m_saved;
        InstanceBuiltins::TearDown();
    }
    bool Dirty() const { return (m_inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0; }
    void Clean() { m_inst->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY; }

    SSpriteTable m_saved;
    CSprite m_sprite;
    // The one-slot arrays that the sprite table points into while the fixture lives.
    CSprite* m_slots[1] = {&m_sprite};
    char* m_names[1] = {nullptr};
};

TEST_F(InstanceShape, WritesThatChangeTheShapeMarkTheBoxAndOthersDoNot)
{
    struct Case {
        const char* name;
        double written;
        bool dirties;
    } cases[] = {
        {"x", 10, false},  // its current value
        {"x", 11, true},
        {"y", 20, false},
        {"y", 21.5, true},
        {"xprevious", 3, false},
        {"mask_index", 0.4, false},  // rounds to its current 0
        {"image_xscale", 2, true},
        {"image_angle", 30, true},
        {"solid", 1, true},
        {"solid", 0, false},
        {"image_speed", 2, false},
    };
    // mask_index starts at 0, so the 0.4 row rounds to the current value.
    m_inst->i_maskindex = 0;
    for (const Case& c : cases) {
        // The flag is cleared before each write, so Dirty reports that write alone.
        Clean();
        EXPECT_TRUE(Set(c.name, Real(c.written), m_inst)) << c.name << " " << c.written;
        EXPECT_EQ(Dirty(), c.dirties) << c.name << " " << c.written;
    }
    Clean();
    // -1 differs from 0, so this mask write marks the box.
    EXPECT_TRUE(Set("mask_index", Real(-1), m_inst));
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(m_inst->i_maskindex, -1);
    // The earlier writes are held as floats: 11 and 21.5.
    EXPECT_EQ(m_inst->i_x, 11.0f);
    EXPECT_EQ(m_inst->i_y, 21.5f);
    // solid follows the single-precision rounding: 0.4 clears it, -1 sets it.
    EXPECT_TRUE(Set("solid", Real(-1), m_inst));
    // solid: -1 sets it and 0.4 clears it.
    EXPECT_EQ(GetReal("solid", m_inst), 1);
    EXPECT_TRUE(Set("solid", Real(0.4), m_inst));
    EXPECT_EQ(GetReal("solid", m_inst), 0);
}

TEST_F(InstanceShape, BoxSidesAreRecomputedWhenOutOfDate)
{
    // Without a sprite or mask the box is the point at the position.
    m_inst->i_spriteindex = -1;
    // No sprite and no mask index.
    m_inst->i_maskindex = -1;
    EXPECT_TRUE(Set("x", Real(40), m_inst));
    EXPECT_TRUE(Set("y", Real(-5), m_inst));
    // Reading a side recomputes the dirty box to the point (40, -5) and clears the flag.
    EXPECT_EQ(GetReal("bbox_left", m_inst), 40);
    EXPECT_EQ(GetReal("bbox_right", m_inst), 40);
    EXPECT_EQ(GetReal("bbox_top", m_inst), -5);
    EXPECT_EQ(GetReal("bbox_bottom", m_inst), -5);
    EXPECT_FALSE(Dirty());
    // An up-to-date box is read as it stands.
    m_inst->i_bbox[2] = 99;
    // i_bbox[2] backs bbox_right. A clean box is not recomputed, so the planted 99 reads back.
    EXPECT_EQ(GetReal("bbox_right", m_inst), 99);
}

TEST_F(InstanceShape, ScaleAndAngleKeepTheUntransformedFlag)
{
    // A negative y scale clears INSTANCE_FLAG_UNTRANSFORMED, a scale of 1 sets it again, and an
    // angle of 90 clears it.
    EXPECT_TRUE(Set("image_yscale", Real(-1), m_inst));
    EXPECT_EQ(m_inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    EXPECT_TRUE(Set("image_yscale", Real(1), m_inst));
    EXPECT_NE(m_inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    EXPECT_TRUE(Set("image_angle", Real(90), m_inst));
    EXPECT_EQ(m_inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    EXPECT_EQ(GetReal("image_angle", m_inst), 90);
}

TEST_F(InstanceShape, SpriteMeasuresFollowTheImageScale)
{
    // Before sprite 0 is chosen, every measure reads 0.
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
        EXPECT_EQ(GetReal(name, m_inst), 0) << name;
    EXPECT_TRUE(Set("sprite_index", Real(0), m_inst));
    EXPECT_EQ(GetReal("sprite_index", m_inst), 0);
    EXPECT_TRUE(Set("image_xscale", Real(2), m_inst));
    EXPECT_TRUE(Set("image_yscale", Real(-0.5), m_inst));
    struct Case {
        const char* name;
        double read;
    } cases[] = {{"sprite_width", 64}, {"sprite_height", -8}, {"sprite_xoffset", 16}, {"sprite_yoffset", -2},
                 {"image_number", 6}};
    // Widths and offsets are scaled: 32×2 is 64, 16×-0.5 is -8, 8×2 is 16 and 4×-0.5 is -2.
    // image_number stays the unscaled 6.
    for (const Case& c : cases) EXPECT_EQ(GetReal(c.name, m_inst), c.read) << c.name;
    EXPECT_TRUE(Set("image_index", Real(4.5), m_inst));
    // image_index keeps the fraction 4.5.
    EXPECT_EQ(GetReal("image_index", m_inst), 4.5);
    // An index that names no sprite measures 0.
    EXPECT_TRUE(Set("sprite_index", Real(5), m_inst));
    // 5 is past the one-slot table, so the width reads 0.
    EXPECT_EQ(GetReal("sprite_width", m_inst), 0);
}

}  // namespace

namespace {

TEST_F(InstanceBuiltins, PathAndTimelineReadDefaultsUntilAWriteMakesTheirRecord)
{
    struct Default {
        const char* name;
        double before;  // no record yet
        double after;   // a fresh record
    } defaults[] = {
        {"path_index", -1, -1},       {"path_position", 0, 0},      {"path_positionprevious", 0, 0},
        {"path_speed", 0, 0},         {"path_scale", 1, 0},         {"path_orientation", 0, 0},
        {"path_endaction", 0, 0},     {"timeline_index", -1, -1},   {"timeline_position", -1, 0},
        {"timeline_speed", -1, 1},
    };
    // With no path record, every variable reads its before default.
    for (const Default& d : defaults) EXPECT_EQ(GetReal(d.name, m_inst), d.before) << d.name;
    EXPECT_EQ(m_inst->m_pPath, nullptr);
    // Writing path_speed, even a 0, makes the record.
    EXPECT_TRUE(Set("path_speed", Real(0), m_inst));
    ASSERT_NE(m_inst->m_pPath, nullptr);
    // After that write, path_scale drops from 1 to 0. timeline_position reads 0 and timeline_speed
    // reads 1, so the write changes what the timeline variables read as well.
    for (const Default& d : defaults) EXPECT_EQ(GetReal(d.name, m_inst), d.after) << d.name;

    struct Case {
        const char* name;
        double written;
        double read;
    } cases[] = {
        {"path_position", 1.5, 1},       {"path_position", -0.5, 0},   {"path_positionprevious", 0.25, 0.25},
        {"path_positionprevious", 7, 1}, {"path_scale", 2.5, 2.5},     {"path_orientation", 90, 90},
        {"path_endaction", 2.5, 2},      {"timeline_index", 3.5, 4},   {"timeline_position", 12.5, 12.5},
        {"timeline_speed", 0.5, 0.5},
    };
    // path_position and path_positionprevious stay within 0..1: 1.5 reads 1, -0.5 reads 0 and 7
    // reads 1. path_endaction rounds 2.5 to 2 and timeline_index rounds 3.5 to 4, halves to even.
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(c.name, Real(c.written), m_inst)) << c.name;
        EXPECT_EQ(GetReal(c.name, m_inst), c.read) << c.name << " " << c.written;
    }
}

}  // namespace
