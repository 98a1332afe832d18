/*
 * Registers the built-in variables of the script layer, each as a getter and an optional setter
 * through Variable_BuiltIn_Add. The argument variables read and write the current call's Argument
 * array, bounded by g_ArgumentCount. Constants, game folders, clock fields, the last error and
 * device details are produced fresh on each read. InitScriptVariables and
 * InitVexloBuiltInVariables do the registering. CreateDirectoryWithTrailingSlash turns a folder
 * path into a script string ending in a separator.
 */
#include "script/builtin_variables.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include "platform/dialogs.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "platform/system_info.h"
#include "platform/timing.h"
#include "script/builtin_variable_rows.h"
#include "script/code.h"
#include "script/date_time.h"
#include "script/error.h"
#include "value/array.h"

namespace {

using namespace BuiltinRow;

// The number of named variables argument0 to argument15, and the slot range the indexed write
// accepts.
constexpr int kArgumentSlots = 16;
// ---- Arguments ----

constexpr const char* kArgumentNotProvided = "illegal access of argument, argument is not provided to script";

bool GV_ArgumentRelative(CInstance*, int, RValue* out)
{
    SetReal(out, Argument_Relative);
    return true;
}

bool GV_Argument(CInstance*, int index, RValue* out)
{
    // The index must fall below the call's argument count. With two arguments, argument[2] raises
    // the script error and returns false.
    if (index < 0 || index >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    COPY_RValue(out, &Argument[index]);
    return true;
}

// The argument list holds only the values the call was given: a write beyond them is refused
// rather than stored past its end.
bool SV_Argument(CInstance* self, int index, RValue* value)
{
    const int slot = index >= 0 && index < kArgumentSlots ? index : 0;
    if (slot >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    SET_RValue(&Argument[slot], value, reinterpret_cast<VXObjectBase*>(self), ARRAY_INDEX_NO_INDEX);
    return true;
}

template <int N>
bool GV_ArgumentN(CInstance* self, int index, RValue* out)
{
    // The old contents of out are released first. A read past the argument count then yields
    // undefined rather than an error, unlike the write below.
    FREE_RValue(out);
    SetUndefined(out);
    if (N >= g_ArgumentCount || Argument == nullptr) return true;
    // index is the array index applied to the argument, as in argument0[i].
    return GET_RValue(out, &Argument[N], reinterpret_cast<VXObjectBase*>(self), index);
}

template <int N>
bool SV_ArgumentN(CInstance* self, int index, RValue* value)
{
    // Writing to an argument the call did not receive is a script error.
    if (N >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    SET_RValue(&Argument[N], value, reinterpret_cast<VXObjectBase*>(self), index);
    return true;
}

bool GV_ArgumentCount(CInstance*, int, RValue* out)
{
    SetReal(out, g_ArgumentCount);
    return true;
}

// ---- Constants ----

bool GV_PointerInvalid(CInstance*, int, RValue* out)
{
    // pointer_invalid is a pointer value of -1 and pointer_null one of 0.
    SetKind(out, VALUE_PTR, -1);
    return true;
}

bool GV_PointerNull(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_PTR, 0);
    return true;
}

bool GV_Undefined(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_UNDEFINED, 0);
    return true;
}

bool GV_NaN(CInstance*, int, RValue* out)
{
    // The constant is stored as the raw 64-bit pattern of the real, not converted from an integer
    // value.
    SetKind(out, VALUE_REAL, static_cast<int64_t>(0x7FF8000000000000ull));
    return true;
}

bool GV_Infinity(CInstance*, int, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::infinity());
    return true;
}

// ---- Game folders ----
bool GV_SaveDirectory(CInstance*, int, RValue* out)
{
    // Each folder variable ends in a separator; see CreateDirectoryWithTrailingSlash.
    CreateDirectoryWithTrailingSlash(out, sysGetSavePrePend());
    return true;
}

// The data file's folder, as the file layer resolves relative names against it.
bool GV_WorkingDirectory(CInstance*, int, RValue* out)
{
    CreateDirectoryWithTrailingSlash(out, sysGetFilePrePend());
    return true;
}

bool GV_TempDirectory(CInstance*, int, RValue* out)
{
    // The temporary folder's text is allocated by the file layer. It is freed only after the
    // string copy has been made from it.
    char* dir = File_TempDir();
    CreateDirectoryWithTrailingSlash(out, dir);
    MemoryManager::Free(dir);
    return true;
}

// The folder the executable lies in.
bool GV_ProgramDirectory(CInstance*, int, RValue* out)
{
    // For "/opt/game/run" this gives "/opt/game/". A name with no separator gives "", which
    // becomes "/".
    const std::string exe = GetExeName();
    const size_t slash = exe.find_last_of("/\\");
    CreateDirectoryWithTrailingSlash(out, slash == std::string::npos ? "" : exe.substr(0, slash).c_str());
    return true;
}

// ---- Clock and date ----
// Whole milliseconds since timing start-up.
VX_GLOBAL_GETTER(GV_CurrentTime, Timing_Time() / 1000)

VX_GLOBAL_GETTER(GV_CurrentYear, CurrentTimeToTM().tm_year + 1900)
VX_GLOBAL_GETTER(GV_CurrentMonth, CurrentTimeToTM().tm_mon + 1)
VX_GLOBAL_GETTER(GV_CurrentDay, CurrentTimeToTM().tm_mday)
VX_GLOBAL_GETTER(GV_CurrentWeekday, CurrentTimeToTM().tm_wday)
VX_GLOBAL_GETTER(GV_CurrentHour, CurrentTimeToTM().tm_hour)
VX_GLOBAL_GETTER(GV_CurrentMinute, CurrentTimeToTM().tm_min)
VX_GLOBAL_GETTER(GV_CurrentSecond, CurrentTimeToTM().tm_sec)

// ---- The last error ----
bool GV_ErrorOccurred(CInstance*, int, RValue* out)
{
    SetFlag(out, Display_Error_Occurred);
    return true;
}

bool SV_ErrorOccurred(CInstance*, int, RValue* value)
{
    // A value of 0.5 or more sets the flag. For example, 0.4 clears it and 1 sets it.
    Display_Error_Occurred = NumberOf(value) >= 0.5;
    return true;
}

VX_RECORD_TEXT(GV_ErrorLast, SV_ErrorLast, Display_Error_Message)

// ---- Graphics ----
bool GV_GetWebGLEnabled(CInstance*, int, RValue* out)
{
    // webgl_enabled always reads 1.
    SetReal(out, 1.0);
    return true;
}

// ---- Device information ----
// The runner runs on Linux, whatever platform the game was made for.
VX_GLOBAL_GETTER(GET_Vexlo_GetPlatform, Vexlo_GetPlatform_DoWork())
VX_GLOBAL_GETTER(GET_Vexlo_GetDevice, GetDeviceM())
VX_GLOBAL_GETTER(GET_Vexlo_GetOSVersion, GetVersionM())

bool GET_Vexlo_GetOSBrowser(CInstance*, int, RValue* out)
{
    // os_browser always reads -1.
    SetReal(out, -1.0);
    return true;
}

VX_GLOBAL_GETTER(GET_Vexlo_GetBrowserWidth, GetBrowserWidthM())
VX_GLOBAL_GETTER(GET_Vexlo_GetBrowserHeight, GetBrowserHeightM())

template <int... N>
void AddArgumentVariables(std::integer_sequence<int, N...>)
{
    static const char* const kNames[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                         "argument4",  "argument5",  "argument6",  "argument7",
                                         "argument8",  "argument9",  "argument10", "argument11",
                                         "argument12", "argument13", "argument14", "argument15"};
    (Variable_BuiltIn_Add(kNames[N], GV_ArgumentN<N>, SV_ArgumentN<N>, true), ...);
}

}  // namespace

// In every call here, the last argument is true exactly where a setter is given. The others are
// read-only.
void InitScriptVariables()
{
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr, false);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument, true);
    AddArgumentVariables(std::make_integer_sequence<int, kArgumentSlots>{});
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr, false);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr, false);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr, false);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr, false);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr, false);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr, false);
    Variable_BuiltIn_Add("game_save_id", GV_SaveDirectory, nullptr, false);
    Variable_BuiltIn_Add("working_directory", GV_WorkingDirectory, nullptr, false);
    Variable_BuiltIn_Add("temp_directory", GV_TempDirectory, nullptr, false);
    Variable_BuiltIn_Add("program_directory", GV_ProgramDirectory, nullptr, false);
    Variable_BuiltIn_Add("current_time", GV_CurrentTime, nullptr, false);
    Variable_BuiltIn_Add("current_year", GV_CurrentYear, nullptr, false);
    Variable_BuiltIn_Add("current_month", GV_CurrentMonth, nullptr, false);
    Variable_BuiltIn_Add("current_day", GV_CurrentDay, nullptr, false);
    Variable_BuiltIn_Add("current_weekday", GV_CurrentWeekday, nullptr, false);
    Variable_BuiltIn_Add("current_hour", GV_CurrentHour, nullptr, false);
    Variable_BuiltIn_Add("current_minute", GV_CurrentMinute, nullptr, false);
    Variable_BuiltIn_Add("current_second", GV_CurrentSecond, nullptr, false);
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, true);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast, true);
    Variable_BuiltIn_Add("webgl_enabled", GV_GetWebGLEnabled, nullptr, false);
}

void InitVexloBuiltInVariables()
{
    Variable_BuiltIn_Add("os_type", GET_Vexlo_GetPlatform, nullptr, false);
    Variable_BuiltIn_Add("os_device", GET_Vexlo_GetDevice, nullptr, false);
    Variable_BuiltIn_Add("os_version", GET_Vexlo_GetOSVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GET_Vexlo_GetOSBrowser, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GET_Vexlo_GetBrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GET_Vexlo_GetBrowserHeight, nullptr, false);
}

void CreateDirectoryWithTrailingSlash(RValue* result, const char* text)
{
    const char* t = text != nullptr ? text : "";
    const size_t n = std::strlen(t);
    // A path already ending in '/' or '\\' is copied as it is. For example, "save" becomes "save/"
    // and "" becomes "/".
    if (n > 0 && (t[n - 1] == '/' || t[n - 1] == '\\')) {
        VXCreateString(result, t);
        return;
    }
    // n + 2 bytes hold the text, the added '/' and the terminator.
    char* withSlash = static_cast<char*>(VX_MM_ALLOC(n + 2, false));
    std::memcpy(withSlash, t, n);
    withSlash[n] = '/';
    withSlash[n + 1] = '\0';
    VXCreateString(result, withSlash);
    MemoryManager::Free(withSlash);
}
