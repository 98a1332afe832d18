// The date built-ins against Python's datetime and time: one table of dates on both sides of a
// daylight-saving change, read in UTC and in Europe/Berlin, every built-in compared; the values
// the runner promises; and the texts in the user's locale, made without touching other threads'.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/date_builtins.h"
#include "script/date_time.h"

using namespace builtintest::names;

namespace {

// The reference: for each row of fields the same names and values the test computes through the
// built-ins, one "name value" line each (texts after a tab).
const char* const kReference = R"PY(
import calendar, datetime, locale, sys, time
local = sys.argv[1] == 'local'
mode = sys.argv[2]
args = sys.argv[3:]
split = args.index('valid') if 'valid' in args else len(args)
rows = [tuple(int(x) for x in r.split(',')) for r in args[:split]]
validity = [tuple(int(x) for x in r.split(',')) for r in args[split + 1:]]

def to_secs(y, mo, d, h, mi, s):
    if local:
        return int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))
    y += (mo - 1) // 12
    mo = (mo - 1) % 12 + 1
    return calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0))

def date_of(secs):
    return (secs + 0.5) / 86400 + 25569

def fields(date):
    t = int((date - 25569) * 86400)
    return time.localtime(t) if local else time.gmtime(t)

def put(name, v):
    print(name, repr(float(v)))

def sign(a, b):
    return 0 if a == b else (1 if a > b else -1)

if mode == 'texts':
    locale.setlocale(locale.LC_ALL, '')
    for i, r in enumerate(rows):
        f = fields(date_of(to_secs(*r)))
        for fmt in ('%c', '%x', '%X'):
            print('%d %s\t%s' % (i, fmt, time.strftime(fmt, f)))
    sys.exit(0)

for i, (y, mo, d, h, mi, s) in enumerate(validity):
    try:
        datetime.datetime(y, mo, d, h, mi, s)
        ok = y >= 1970
    except ValueError:
        ok = False
    put('%d valid' % i, 1 if ok else 0)

now = time.localtime() if local else time.gmtime()
dates = [date_of(to_secs(*r)) for r in rows]
for i, date in enumerate(dates):
    f = fields(date)
    F = [f.tm_year, f.tm_mon, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec]
    put('%d create' % i, date)
    for name, v in zip(('year', 'month', 'day', 'hour', 'minute', 'second'), F):
        put('%d %s' % (i, name), v)
    put('%d weekday' % i, (f.tm_wday + 1) % 7)
    s = (f.tm_yday - 1) * 86400 + f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec
    put('%d week' % i, f.tm_yday // 7)
    put('%d day_of_year' % i, f.tm_yday)
    put('%d hour_of_year' % i, s // 3600)
    put('%d minute_of_year' % i, s // 60)
    put('%d second_of_year' % i, s)
    for name, index, scale in (('year', 0, 1), ('month', 1, 1), ('week', 2, 7), ('day', 2, 1),
                               ('hour', 3, 1), ('minute', 4, 1), ('second', 5, 1)):
        for amount in (1, -1, 13):
            G = list(F)
            G[index] += amount * scale
            put('%d inc_%s %d' % (i, name, amount), date_of(to_secs(*G)))
    put('%d date_of' % i, date_of(to_secs(F[0], F[1], F[2], 0, 0, 0)))
    put('%d time_of' % i, date_of(to_secs(1970, 1, 1, F[3], F[4], F[5])))
    put('%d days_in_month' % i, calendar.monthrange(F[0], F[1])[1])
    put('%d days_in_year' % i, 366 if calendar.isleap(F[0]) else 365)
    put('%d leap_year' % i, 1 if calendar.isleap(F[0]) else 0)
    put('%d is_today' % i, 1 if (f.tm_year, f.tm_mon, f.tm_yday) == (now.tm_year, now.tm_mon, now.tm_yday) else 0)
    other = dates[(i + 1) % len(dates)]
    g = fields(other)
    d = abs(date - other)
    for name, v in (('year', d / 365.25), ('month', d * (12 / 365.25)), ('week', d / 7), ('day', d),
                    ('hour', d * 24), ('minute', d * 1440), ('second', d * 86400)):
        put('%d %s_span' % (i, name), v)
    put('%d compare_datetime' % i, sign(date, other))
    put('%d compare_date' % i, sign(f.tm_mday + 31 * f.tm_mon + 366 * f.tm_year,
                                    g.tm_mday + 31 * g.tm_mon + 366 * g.tm_year))
    put('%d compare_time' % i, sign(f.tm_sec + 60 * f.tm_min + 3600 * f.tm_hour,
                                    g.tm_sec + 60 * g.tm_min + 3600 * g.tm_hour))
)PY";

struct Row {
    int y, mo, d, h, mi, s;
};

// Around Europe/Berlin's changes of 2024 (31 March 02:00 -> 03:00, 27 October 03:00 -> 02:00),
// month and year ends, a leap day and the first week's edge.
const std::vector<Row> kRows = {
    {2024, 3, 30, 12, 0, 0},  {2024, 3, 31, 1, 30, 0},  {2024, 3, 31, 3, 30, 15}, {2024, 10, 27, 1, 45, 0},
    {2024, 10, 27, 4, 0, 59}, {2000, 2, 29, 23, 59, 59}, {1999, 12, 31, 23, 0, 0}, {2023, 1, 6, 0, 30, 0},
    {2023, 1, 7, 12, 0, 0},   {2024, 1, 31, 10, 0, 0},  {2038, 6, 15, 8, 15, 30}, {1985, 7, 4, 18, 5, 9},
};

// Rows for the validity check cover the leap days of 2000, 1900 and 2001, hour 24, minute 60,
// second 60 and the second before 1970. They also cover a negative year, 31 April, months 0 and
// 13, 1 January 1970 and the last second of 2024. The reference counts a row valid only when
// Python's datetime accepts it and the year is at least 1970.
const std::vector<Row> kValidity = {
    {2000, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},  {2001, 2, 29, 0, 0, 0},     {2024, 1, 1, 24, 0, 0},
    {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},  {1969, 12, 31, 23, 59, 59}, {-5, 1, 1, 0, 0, 0},
    {2024, 4, 31, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},   {2024, 13, 1, 0, 0, 0},     {1970, 1, 1, 0, 0, 0},
    {2024, 12, 31, 23, 59, 59},
};

using Values = std::map<std::string, double>;

// Each row becomes a leading space and six comma-separated numbers, so every row is one
// command-line argument to the reference; an empty list gives an empty string.
std::string Fields(const std::vector<Row>& rows)
{
    std::string text;
    for (const Row& r : rows) {
        char field[96];
        std::snprintf(field, sizeof field, " %d,%d,%d,%d,%d,%d", r.y, r.mo, r.d, r.h, r.mi, r.s);
        text += field;
    }
    return text;
}

// Runs the reference under the environment given, for the rows and the validity rows; its lines.
std::vector<std::string> Reference(const std::string& env, bool local, const char* mode, const std::vector<Row>& rows,
                                   const std::vector<Row>& validity = {})
{
    // The script file carries the process id in its name, so test processes running side by side
    // do not overwrite each other's copy.
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("vx_date_reference_" + std::to_string(::getpid()) + ".py");
    std::ofstream(script) << kReference;
    // The environment assignments prefix the command, so only the child sees them. The reference
    // splits its arguments at the word valid, rows before it and validity rows after; with no
    // validity rows the second list is empty.
    const std::string command = env + " python3 " + script.string() + (local ? " local " : " utc ") + mode +
                                Fields(rows) + " valid" + Fields(validity);
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the child cannot start, no lines come back and the callers' size checks fail.
    if (pipe == nullptr) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    // A failing script shows up here together with the command that ran it.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    std::filesystem::remove(script);
    return lines;
}

// Splits each line at its last space: for "3 inc_day -1 45382.5" the key is "3 inc_day -1" and the
// value 45382.5. Python's repr of a float reads back to the same double, which lets ExpectSame
// compare exactly.
Values Parse(const std::vector<std::string>& lines)
{
    Values values;
    for (const std::string& line : lines) {
        const size_t space = line.rfind(' ');
        values[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return values;
}

// Makes the built-in's date for a row, in the zone and mode in force at the time of the call.
double Create(const Row& r)
{
    return Num(Call(F_DateCreateDateTime, {r.y, r.mo, r.d, r.h, r.mi, r.s}));
}

struct Named {
    const char* name;
    dstest::Native f;
};

// The same names through the built-ins.
Values Ours(const std::vector<Row>& rows)
{
    // Builds the same keys as the reference, row index first, so the two maps can be matched name
    // for name.
    Values v;
    std::vector<double> dates;
    for (const Row& r : rows) dates.push_back(Create(r));
    const Named getters[] = {{"year", F_DateGetYear},
                   {"month", F_DateGetMonth},
                   {"day", F_DateGetDay},
                   {"hour", F_DateGetHour},
                   {"minute", F_DateGetMinute},
                   {"second", F_DateGetSecond},
                   {"weekday", F_DateGetWeekday},
                   {"week", F_DateGetWeek},
                   {"day_of_year", F_DateGetDayOfYear},
                   {"hour_of_year", F_DateGetHourOfYear},
                   {"minute_of_year", F_DateGetMinuteOfYear},
                   {"second_of_year", F_DateGetSecondOfYear},
                   {"date_of", F_DateDateOf},
                   {"time_of", F_DateTimeOf},
                   {"days_in_month", F_DateDaysInMonth},
                   {"days_in_year", F_DateDaysInYear},
                   {"leap_year", F_DateLeapYear},
                   {"is_today", F_DateIsToday}};
    const Named incs[] = {{"year", F_DateIncYear}, {"month", F_DateIncMonth},   {"week", F_DateIncWeek},
                {"day", F_DateIncDay},   {"hour", F_DateIncHour},     {"minute", F_DateIncMinute},
                {"second", F_DateIncSecond}};
    const Named pairs[] = {{"year_span", F_DateYearSpan},
                 {"month_span", F_DateMonthSpan},
                 {"week_span", F_DateWeekSpan},
                 {"day_span", F_DateDaySpan},
                 {"hour_span", F_DateHourSpan},
                 {"minute_span", F_DateMinuteSpan},
                 {"second_span", F_DateSecondSpan},
                 {"compare_datetime", F_DateCompareDateTime},
                 {"compare_date", F_DateCompareDate},
                 {"compare_time", F_DateCompareTime}};
    for (size_t i = 0; i < dates.size(); ++i) {
        const std::string row = std::to_string(i) + " ";
        const double date = dates[i];
        // Each pair compares a row with the next one, the last row wrapping round to the first, as
        // the reference does.
        const double other = dates[(i + 1) % dates.size()];
        v[row + "create"] = date;
        for (const auto& g : getters) v[row + g.name] = Num(Call(g.f, {date}));
        // Each increment is tried with 1, -1 and 13; for months, 13 carries into the year.
        for (const auto& inc : incs)
            for (const int amount : {1, -1, 13})
                v[row + "inc_" + inc.name + " " + std::to_string(amount)] = Num(Call(inc.f, {date, amount}));
        for (const auto& p : pairs) v[row + p.name] = Num(Call(p.f, {date, other}));
    }
    return v;
}

void ExpectSame(const Values& ours, const Values& reference)
{
    // Equal sizes plus every reference name being found means the two maps have the same keys;
    // values must match exactly, not nearly.
    ASSERT_EQ(ours.size(), reference.size());
    for (const auto& [name, value] : reference) {
        const auto it = ours.find(name);
        ASSERT_NE(it, ours.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
}

class Dates : public ::testing::Test {
protected:
    // TZ and LC_ALL are saved here. TearDown restores or unsets them, reloads the zone with tzset
    // and sets g_DateLocalTime back to true, so no test leaves its zone, locale or mode behind.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz) m_tz = tz;
        const char* all = std::getenv("LC_ALL");
        m_hadAll = all != nullptr;
        if (m_hadAll) m_all = all;
    }
    void TearDown() override
    {
        Restore("TZ", m_hadTz, m_tz);
        Restore("LC_ALL", m_hadAll, m_all);
        tzset();
        g_DateLocalTime = true;
    }
    // tzset makes the C library read TZ again; without it the old zone stays in use.
    static void Zone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    static void Restore(const char* name, bool had, const std::string& value)
    {
        if (had) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    }

private:
    bool m_hadTz = false, m_hadAll = false;
    std::string m_tz, m_all;
};

TEST_F(Dates, EveryBuiltInAgreesWithPythonInUtcAndInBerlin)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) << "tzdata is missing";
    struct Case {
        const char* zone;
        bool local;
    };
    // The cases are UTC and Berlin in local mode, then Berlin with g_DateLocalTime off. The
    // reference gets the same choice as local or utc and uses mktime and localtime, or timegm and
    // gmtime, to match.
    for (const Case c : {Case{"UTC", true}, Case{"Europe/Berlin", true}, Case{"Europe/Berlin", false}}) {
        SCOPED_TRACE(std::string(c.zone) + (c.local ? " local" : " utc"));
        Zone(c.zone);
        g_DateLocalTime = c.local;
        const std::string env = std::string("TZ=") + c.zone;
        Values ours = Ours(kRows);
        for (size_t i = 0; i < kValidity.size(); ++i) {
            const Row& r = kValidity[i];
            // The validity answers are added after Ours, so both maps hold the same valid keys as
            // the reference.
            ours[std::to_string(i) + " valid"] = Num(Call(F_DateValidDateTime, {r.y, r.mo, r.d, r.h, r.mi, r.s}));
        }
        ExpectSame(ours, Parse(Reference(env, c.local, "table", kRows, kValidity)));

        // The clock, and today against yesterday and tomorrow.
        const double now = Num(Call(F_DateCurrentDateTime, {}));
        // The clock's date follows the reference's date_of rule, (seconds + 0.5) / 86400 + 25569,
        // and may lag it by at most two seconds.
        EXPECT_NEAR(now, (static_cast<double>(std::time(nullptr)) + 0.5) / 86400 + 25569, 2.0 / 86400);
        EXPECT_EQ(Num(Call(F_DateIsToday, {now})), 1);
        // A day either side is not today.
        EXPECT_EQ(Num(Call(F_DateIsToday, {now - 1})), 0);
        EXPECT_EQ(Num(Call(F_DateIsToday, {now + 1})), 0);
    }
}

TEST_F(Dates, ThePromisedValues)
{
    Zone("Europe/Berlin");
    // The zone setting starts at 0, local; after setting 1, the same Berlin noon in July reads as
    // hour 10.
    EXPECT_EQ(Num(Call(F_DateGetTimezone, {})), 0);
    const double berlinNoon = Create({2024, 7, 1, 12, 0, 0});
    Call(F_DateSetTimezone, {1});
    EXPECT_EQ(Num(Call(F_DateGetTimezone, {})), 1);
    EXPECT_EQ(Num(Call(F_DateGetHour, {berlinNoon})), 10);  // summer time is two hours ahead of UTC

    const double epoch = Create({1970, 1, 1, 0, 0, 0});
    // 1970-01-01 00:00:00 maps to 25569 plus half a second's fraction of a day, the +0.5 in the
    // date rule.
    EXPECT_EQ(epoch, 25569 + 0.5 / 86400);
    EXPECT_EQ(Num(Call(F_DateGetSecond, {epoch})), 0);
    EXPECT_EQ(Num(Call(F_DateValidDateTime, {2000, 2, 29, 0, 0, 0})), 1);
    EXPECT_EQ(Num(Call(F_DateValidDateTime, {1900, 2, 29, 0, 0, 0})), 0);
    EXPECT_EQ(Num(Call(F_DateValidDateTime, {2000, 1, 1, 24, 0, 0})), 0);
    EXPECT_EQ(Num(Call(F_DateValidDateTime, {2000, 1, 1, 0, 60, 0})), 0);
    // Day of year counts from 1, and week is day of year divided by 7, so 6 January 2023 is week 0
    // and 7 January is week 1.
    EXPECT_EQ(Num(Call(F_DateGetDayOfYear, {Create({2023, 1, 1, 0, 0, 0})})), 1);
    EXPECT_EQ(Num(Call(F_DateGetHourOfYear, {Create({2023, 1, 1, 0, 30, 0})})), 0);
    EXPECT_EQ(Num(Call(F_DateGetWeek, {Create({2023, 1, 6, 0, 0, 0})})), 0);
    EXPECT_EQ(Num(Call(F_DateGetWeek, {Create({2023, 1, 7, 0, 0, 0})})), 1);
    // 31 January plus a month is 31 February, which in 2023, not a leap year, carries on to 3
    // March.
    const double march = Num(Call(F_DateIncMonth, {Create({2023, 1, 31, 0, 0, 0}), 1}));
    EXPECT_EQ(Num(Call(F_DateGetMonth, {march})), 3);
    EXPECT_EQ(Num(Call(F_DateGetDay, {march})), 3);
    // By the span rule d * 12 / 365.25, 365.25 days are exactly 12 months. Spans are absolute, so
    // the order of the two dates does not matter.
    EXPECT_EQ(Num(Call(F_DateMonthSpan, {epoch, epoch + 365.25})), 12);
    EXPECT_EQ(Num(Call(F_DateDaySpan, {epoch + 3, epoch})), Num(Call(F_DateDaySpan, {epoch, epoch + 3})));
    // Dates on the same day compare equal whatever their times.
    EXPECT_EQ(Num(Call(F_DateCompareDate, {Create({2023, 5, 5, 1, 0, 0}), Create({2023, 5, 5, 3, 0, 0})})), 0);

    // The platform answers -1 for the second before 1970 in UTC.
    EXPECT_EQ(ErrorOf([] { Create({1969, 12, 31, 23, 59, 59}); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Dates no time value holds give the fallbacks.
    for (const double far : {1e300, -1e300, std::nan("")}) {
        // A date too large, too small or not a number gives year -1 and increment -1. It also
        // gives 0 days in the month, 365 days in the year and the text "invalid time".
        EXPECT_EQ(Num(Call(F_DateGetYear, {far})), -1);
        EXPECT_EQ(Num(Call(F_DateIncDay, {far, 1})), -1);
        EXPECT_EQ(Num(Call(F_DateDaysInMonth, {far})), 0);
        EXPECT_EQ(Num(Call(F_DateDaysInYear, {far})), 365);
        EXPECT_EQ(Text(Call(F_DateDateTimeString, {far})), "invalid time");
    }
    // An amount that would overflow a field cannot be converted either.
    EXPECT_EQ(Num(Call(F_DateIncYear, {epoch, 2147483647})), -1);
}

TEST_F(Dates, TextsAreThoseOfTheUsersLocaleAndNoOtherThreadSeesIt)
{
    Zone("Europe/Berlin");
    // Texts are compared in the C locale and in German. The reference prints three lines per row,
    // for %c, %x and %X, in the order of the natives below.
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        const std::vector<std::string> lines =
            Reference(std::string("TZ=Europe/Berlin LC_ALL=") + locale, true, "texts", kRows);
        ASSERT_EQ(lines.size(), 3 * kRows.size());
        const dstest::Native natives[] = {F_DateDateTimeString, F_DateDateString, F_DateTimeString};
        for (size_t i = 0; i < kRows.size(); ++i) {
            const double date = Create(kRows[i]);
            for (int k = 0; k < 3; ++k) {
                const std::string& line = lines[3 * i + static_cast<size_t>(k)];
                // Only the text after the tab is compared; the part before it names the row and
                // format for the failure message.
                EXPECT_EQ(Text(Call(natives[k], {date})), line.substr(line.find('\t') + 1)) << line;
            }
        }
    }
    // German texts are made on this thread while another formats numbers all the while.
    std::atomic<bool> done{false};
    // The job formats 1.5 in a loop and counts any text other than 1.50, which a comma decimal
    // separator would produce if the German locale reached the whole process.
    std::atomic<int> commas{0};
    std::thread job([&] {
        char text[32];
        while (!done.load()) {
            std::snprintf(text, sizeof text, "%.2f", 1.5);
            if (std::string(text) != "1.50") ++commas;
        }
    });
    // LC_ALL is still German from the loop's last pass, so the texts made here are German.
    const double date = Create(kRows[0]);
    std::string german;
    // Three hundred calls give the other thread a long window in which to see a changed locale.
    for (int i = 0; i < 300; ++i) german = Text(Call(F_DateDateTimeString, {date}));
    done = true;
    job.join();
    EXPECT_EQ(commas.load(), 0);
    // The first row, 30 March 2024, is a Saturday, so the German text holds that day's
    // abbreviation.
    EXPECT_NE(german.find("Sa"), std::string::npos) << german;
}

}  // namespace
