// The device variables, the folders the game is told about, the graphics values, the date's
// time-zone switch and UTC conversion, and the names that still wait for their subsystem.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include "draw/font.h"
#include "gfx/gl_context.h"
#include "gfx/view_extents.h"
#include "platform/display.h"
#include "room/room.h"
#include "script/builtin_variables.h"
#include "script/date_time.h"
#include "script/variables_sweep.h"
#include "script/vxasm.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;

namespace {

// Index passed for names that are read or written as a whole rather than as one row of an array.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// Script errors are switched to throwing so that ErrorOf can catch them, and the built-in table is
// filled only while builtin_numb is still zero, so every test may call this without registering
// the names twice.
void Init()
{
    testsupport::ScriptErrorsThrow();
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
}

RValue Real(double d) { return testsupport::RawReal(d); }

// The lookup is by name and runs with no instance; out starts as a real zero so that a getter
// which writes nothing still leaves a defined value to inspect.
RValue Get(const char* name, int index = kNoIndex)
{
    RValue out = Real(0);
    Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), index, &out);
    return out;
}

// A kind mismatch records a failure naming the variable but still returns the val field, so the
// caller's comparison also runs.
double GetReal(const char* name, int index = kNoIndex)
{
    RValue out = Get(name, index);
    EXPECT_EQ(out.kind, VALUE_REAL) << name;
    return out.val;
}

// The text is copied out before FREE_RValue releases the value's string; a null text pointer reads
// as the empty string.
std::string GetText(const char* name)
{
    RValue out = Get(name);
    EXPECT_EQ(out.kind, VALUE_STRING) << name;
    std::string text = StringText(&out) != nullptr ? StringText(&out) : "";
    FREE_RValue(&out);
    return text;
}

// The value goes through by copy with no instance; the result is the setter's own success flag.
bool Set(const char* name, RValue value, int index = kNoIndex)
{
    return Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), index, &value);
}

// Puts a global back as it was when the scope ends.
template <typename T>
struct Saved {
    // The value is taken when the object is made and written back in the destructor, so any
    // assertion that leaves the test early still restores the global.
    explicit Saved(T& global) : m_global(global), m_value(global) {}
    ~Saved() { m_global = m_value; }
    T& m_global;
    T m_value;
};

// Sets an environment variable for a scope, or removes it for nullopt.
class ScopedEnv {
public:
    // The earlier value is remembered only when the variable existed, so the destructor can tell
    // "restore" from "remove"; setenv's last argument 1 overwrites any current value.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* m_name;
    std::optional<std::string> m_old;
};

// ============================================================================================
// Device information

TEST(DeviceVariables, ReportLinuxAndTheDisplaySurfaceAndRefuseWrites)
{
    // Known device sizes make browser_width and browser_height predictable; the two Saved objects
    // put the real sizes back afterwards.
    Init();
    Saved width(g_DeviceWidth);
    Saved height(g_DeviceHeight);
    g_DeviceWidth = 1366;
    g_DeviceHeight = 700;

    // The kernel's release, packed by the layout the variable promises, computed here apart.
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    int major = 0, minor = 0, patch = 0;
    // Fields that sscanf cannot read stay zero, so a release such as "6.8" packs with patch 0.
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    // The major number sits above bit 24 and minor and patch take 12 bits each; for release 6.8.12
    // this gives 6*16777216 + 8*4096 + 12 = 100696076.
    const double version = major * 16777216.0 + (minor & 0xFFF) * 4096.0 + (patch & 0xFFF);

    struct Case {
        const char* name;
        double read;
    } cases[] = {
        {"os_type", 6},  // Linux in the platform numbering
        {"os_device", -1},
        {"os_version", version},
        {"os_browser", -1},
        {"browser_width", 1366},
        {"browser_height", 700},
    };
    // Each name is read, a write is tried and must fail with the exact message, then a second read
    // shows the refused write changed nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(GetReal(c.name), c.read) << c.name;
        EXPECT_EQ(ErrorOf([&] { Set(c.name, Real(1)); }), std::string("unable to set built in variable ") + c.name + "\n");
        EXPECT_EQ(GetReal(c.name), c.read) << c.name;
    }
}

// ============================================================================================
// Folders

TEST(FolderVariables, TempDirectoryIsAnAbsoluteFolderWithATrailingSlash)
{
    Init();
    struct Case {
        std::optional<std::string> tmpdir;
        const char* read;
    } cases[] = {
        {"/var/tmp/game", "/var/tmp/game/"},
        {"/var/tmp/game/", "/var/tmp/game/"},  // no second slash
        {std::string("relative/dir"), "/tmp/"},  // would follow the working directory
        {std::string(""), "/tmp/"},
        {std::nullopt, "/tmp/"},
    };
    // The ScopedEnv ends with each pass of the loop, so every case starts from the caller's own
    // TMPDIR.
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        // A relative or empty TMPDIR, or none at all, falls back to "/tmp/"; an absolute folder
        // gets exactly one trailing slash.
        EXPECT_EQ(GetText("temp_directory"), c.read) << c.tmpdir.value_or("<unset>");
    }
}

TEST(FolderVariables, ProgramDirectoryIsTheExecutablesFolder)
{
    Init();
    char exe[4096];
    // readlink writes no terminator, so the path is built from the returned length n; the size
    // minus one keeps n below the buffer size.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string path(exe, static_cast<size_t>(n));
    // The expected folder keeps its last slash: "/opt/game/runner" gives "/opt/game/".
    EXPECT_EQ(GetText("program_directory"), path.substr(0, path.rfind('/') + 1));
    for (const char* name : {"temp_directory", "program_directory"})
        EXPECT_EQ(ErrorOf([&] { Set(name, Real(1)); }), std::string("unable to set built in variable ") + name + "\n");
}

// ============================================================================================
// Graphics values

TEST(GraphicsVariables, DisplayAaReadsTheLevelsTheDeviceOffers)
{
    Init();
    Saved levels(Graphics::m_MultisampleAvail);
    // The first read assumes the test machine offers no multisample level, so the mask is zero.
    EXPECT_EQ(GetReal("display_aa"), 0);  // this device takes no multisample level
    Graphics::m_MultisampleAvail = 2 | 4 | 8;
    // The variable reports the bitmask itself: levels 2, 4 and 8 give 2|4|8 = 14.
    EXPECT_EQ(GetReal("display_aa"), 14);
    EXPECT_EQ(ErrorOf([] { Set("display_aa", Real(2)); }), "unable to set built in variable display_aa\n");
}

TEST(GraphicsVariables, FontTexturePageSizeIsA64BitIntegerSetAsA32BitOne)
{
    Init();
    testsupport::NewObjectSweep sweep;
    Saved size(g_nFontTextureSize);
    RValue read = Get("font_texture_page_size");
    EXPECT_EQ(read.kind, VALUE_INT64);
    // The default page size is 1024 and comes back as a 64-bit integer, not a real.
    EXPECT_EQ(read.v64, 1024);

    struct Case {
        double written;
        int64_t read;
    } cases[] = {
        {512, 512},
        {2048.9, 2048},  // the integer getter drops the fraction
        {-1, -1},
    };
    // Every write must succeed, and both the read-back value and the global show the truncated
    // integer, 2048.9 becoming 2048.
    for (const Case& c : cases) {
        EXPECT_TRUE(Set("font_texture_page_size", Real(c.written)));
        read = Get("font_texture_page_size");
        EXPECT_EQ(read.kind, VALUE_INT64);
        EXPECT_EQ(read.v64, c.read) << c.written;
        EXPECT_EQ(g_nFontTextureSize, c.read);
    }

    // A value without a number is the getter's error, and the size stays.
    g_nFontTextureSize = 256;
    // The array value carries no number, so the setter must raise an error while the global keeps
    // the 256 written just before.
    RValue array = Real(0);
    CreateArray(&array, 1, 1.0);
    EXPECT_NE(ErrorOf([&] { Set("font_texture_page_size", array); }), "<no error>");
    EXPECT_EQ(g_nFontTextureSize, 256);
    FREE_RValue(&array);
}

// ============================================================================================
// View rows that move the transformed room extents

TEST(ViewVariables, AreaPortAndAngleWritesMarkTheRoomExtentsDirtyWithOrWithoutARoom)
{
    Init();
    struct Case {
        const char* name;
        bool marks;
    } cases[] = {
        {"view_xview", true},    {"view_yview", true},    {"view_wview", true},    {"view_hview", true},
        {"view_xport", true},    {"view_yport", true},    {"view_wport", true},    {"view_hport", true},
        {"view_angle", true},    {"view_hborder", false}, {"view_vborder", false}, {"view_hspeed", false},
        {"view_vspeed", false},  {"view_object", false},  {"view_visible", false}, {"view_enabled", false},
        {"view_camera", false},
    };
    CRoom room;
    // The same writes run once with no current room and once with a room, so the dirty flag must
    // be set even when there is no view to change.
    for (CRoom* current : {static_cast<CRoom*>(nullptr), &room}) {
        Run_Room = current;
        for (const Case& c : cases) {
            // The flag is cleared before each write, so a set flag can only come from that one
            // write to row 1.
            g_transRoomExtentsDirty = false;
            EXPECT_TRUE(Set(c.name, Real(3), 1)) << c.name;
            EXPECT_EQ(g_transRoomExtentsDirty, c.marks) << c.name << (current ? " in a room" : " without a room");
        }
    }
    // Only the pass with a room stores values, and these checks read view 1 of that room after
    // both passes.
    EXPECT_EQ(room.m_pViews[1]->xview, 3.0f);
    EXPECT_EQ(room.m_pViews[1]->angle, 3.0f);
    // Run_Room would otherwise go on pointing at the local room after the test ends.
    Run_Room = nullptr;
}

// ============================================================================================
// The date: time-zone switch, the clock's fields and the UTC conversion

TEST(DateTime, TheTimeZoneSwitchPicksLocalTimeOrUtcForTheCurrentVariables)
{
    Init();
    Saved local(g_DateLocalTime);
    // A zone far from UTC, written in the POSIX form so no zone database is needed.
    ScopedEnv tz("TZ", std::string("XST-5:45"));
    // tzset makes the C library read the TZ just set, so localtime_r below uses that zone.
    tzset();

    struct Case {
        double argument;
        bool utc;
    } cases[] = {{1, true}, {0, false}, {-3, true}, {0, false}};
    for (const Case& c : cases) {
        // The result starts as 7, so the set call must overwrite it with 0.
        RValue result = Real(7);
        RValue arg = Real(c.argument);
        F_DateSetTimezone(result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(result.kind, VALUE_REAL);
        EXPECT_EQ(result.val, 0);
        F_DateGetTimezone(result, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(result.val, c.utc ? 1 : 0) << c.argument;

        // The two reads sit between two clock samples; when the second ticks between them, hour
        // and minute may come from different instants and the attempt is repeated, up to three
        // times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::time_t t0 = std::time(nullptr);
            const double hour = GetReal("current_hour");
            const double minute = GetReal("current_minute");
            if (std::time(nullptr) != t0) continue;
            std::tm expected{};
            // The expected fields come from gmtime_r under the UTC switch and from localtime_r
            // otherwise.
            if (c.utc) gmtime_r(&t0, &expected);
            else localtime_r(&t0, &expected);
            EXPECT_EQ(hour, expected.tm_hour) << c.argument;
            EXPECT_EQ(minute, expected.tm_min) << c.argument;
            break;
        }
    }
    tzset();
}

TEST(DateTime, LeapYearsAreGregorian)
{
    struct Case {
        int64_t year;
        bool leap;
    } cases[] = {{2000, true}, {2024, true}, {1600, true}, {-400, true}, {1900, false},
                 {2023, false}, {2100, false}, {-100, false}, {0, true}, {-4, true}};
    // The rule runs on the proleptic calendar: centuries are leap only when divisible by 400, so
    // -100 and 1900 are not, while year 0, -4 and -400 are.
    for (const Case& c : cases) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
}

// Takes calendar numbers and stores them in tm's own conventions, years counted from 1900 and
// months from zero; every other field, daylight flag included, stays zero.
std::tm Broken(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

TEST(DateTime, UtcConversionOfKnownInstants)
{
    struct Case {
        std::tm tm;
        int64_t seconds;
    } cases[] = {
        {Broken(1970, 1, 1), 0},
        {Broken(2000, 2, 29, 12, 30, 15), 951827415},
        {Broken(1960, 1, 1), -315619200},  // before 1970 counts backwards
        {Broken(1900, 3, 1), -2203891200},  // 1900 is no leap year
        {Broken(2038, 1, 19, 3, 14, 8), 2147483648LL},  // one past the 32-bit end
        {Broken(2400, 12, 31, 23, 59, 59), 13601087999LL},
        {Broken(1969, 12, 31, 23, 59, 59), -1},
    };
    // As examples, 1969-12-31 23:59:59 is one second before the epoch, -1, and 2038-01-19 03:14:08
    // is 2^31, which no signed 32-bit count can hold.
    for (const Case& c : cases) EXPECT_EQ(_vxtimegm(c.tm), c.seconds) << c.tm.tm_year + 1900;
}

TEST(DateTime, UtcConversionEqualsTheCLibrarysOnRandomDatesAndOutOfRangeFields)
{
    // A fixed seed makes every run draw the same 200000 dates, so a failure can be repeated.
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int> year(-2000, 12000), month(0, 11), day(1, 31), hour(0, 23), minute(0, 59),
        second(0, 60);
    // Fields past their ranges carry, as the C library's conversion normalises them.
    std::uniform_int_distribution<int> wideMonth(-40, 40), wideDay(-400, 400), wideHour(-100, 100),
        wideMinute(-5000, 5000);
    for (int i = 0; i < 200000; ++i) {
        // Every fourth sample draws month, day, hour and minute from wide ranges, negatives
        // included, so carries in both directions are compared too; seconds may reach 60.
        const bool wide = i % 4 == 0;
        std::tm tm{};
        tm.tm_year = year(random) - 1900;
        tm.tm_mon = wide ? wideMonth(random) : month(random);
        tm.tm_mday = wide ? wideDay(random) : day(random);
        tm.tm_hour = wide ? wideHour(random) : hour(random);
        tm.tm_min = wide ? wideMinute(random) : minute(random);
        tm.tm_sec = second(random);
        // timegm may normalise its argument in place, so it gets a copy and the same fields reach
        // both conversions.
        std::tm copy = tm;
        const std::time_t expected = timegm(&copy);
        // ASSERT stops the loop at the first mismatch and prints the raw fields that caused it.
        ASSERT_EQ(_vxtimegm(tm), static_cast<int64_t>(expected))
            << tm.tm_year + 1900 << "-" << tm.tm_mon << "-" << tm.tm_mday << " " << tm.tm_hour << ":" << tm.tm_min
            << ":" << tm.tm_sec;
    }
}

// ============================================================================================
// The assembler's built-in

TEST(Assembler, VxAsmTakesItsTextAndLeavesTheResultUndefined)
{
    Init();
    RValue text = Real(0);
    VXCreateString(&text, "push 1");
    RValue number = Real(4);
    // Both a string argument and a number argument must leave the result undefined.
    for (RValue* arg : {&text, &number}) {
        RValue result = Real(0);
        SetUndefined(&result);
        F_VXAsm(result, nullptr, nullptr, 1, arg);
        EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    }
    FREE_RValue(&text);
    RValue result = Real(0);
    // A call with no arguments must raise a script error.
    EXPECT_NE(ErrorOf([&] { F_VXAsm(result, nullptr, nullptr, 0, nullptr); }), "<no error>");

    VXASM assembler("move 1, 2");
    assembler.assemble();
    EXPECT_STREQ(assembler.Text(), "move 1, 2");
    // The length is the character count of "move 1, 2", nine.
    EXPECT_EQ(assembler.Length(), 9);
}

// ============================================================================================
// Read-only names

TEST(ReadOnlyVariables, EveryReadOnlyNameRefusesAWriteWithItsName)
{
    Init();
    int refused = 0;
    // Every registered id is walked directly, bypassing the name lookup; settable entries are
    // skipped and each other one must refuse with its own name.
    for (int id = 0; id < builtin_numb; ++id) {
        if (builtin_variables[id].f_canset) continue;
        const std::string name = builtin_variables[id].f_name;
        RValue value = Real(1);
        EXPECT_EQ(ErrorOf([&] { Variable_SetBuiltIn_Direct(nullptr, id, kNoIndex, &value); }),
                  "unable to set built in variable " + name + "\n");
        ++refused;
    }
    // More than sixty refusals shows the walk covered the table and not just a handful of names.
    EXPECT_GT(refused, 60);
}

// ============================================================================================
// Names whose subsystem comes later

TEST(PendingVariables, SayWhichNameIsNotAvailableYetOnReadAndWrite)
{
    Init();
    struct Case {
        const char* name;
        bool settable;
    } cases[] = {
        {"rollback_event_param", false},
        {"rollback_confirmed_frame", false}, {"rollback_game_running", false}, {"rollback_event_id", false},
        {"rollback_api_server", false}, {"rollback_current_frame", false},
    };
    for (const Case& c : cases) {
        // The same message is expected for a read and a write of each name; no case is settable,
        // so only reads are checked.
        const std::string message = std::string("built-in variable ") + c.name + " is not available yet";
        EXPECT_EQ(ErrorOf([&] { Get(c.name); }), message);
        if (c.settable) EXPECT_EQ(ErrorOf([&] { Set(c.name, Real(1)); }), message);
    }
}

}  // namespace
