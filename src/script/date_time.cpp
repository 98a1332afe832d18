#include "script/date_time.h"

#include "script/arg_getters.h"
#include "script/result.h"

bool g_DateLocalTime = true;

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Leap years in 1..year (fewer than none for a year before 1).
int64_t LeapYearsThrough(int64_t year)
{
    return FloorDiv(year, 4) - FloorDiv(year, 100) + FloorDiv(year, 400);
}

// Days from 1970-01-01 to the first of January of year, negative before 1970; a closed form, so a
// far year costs no more than a near one.
int64_t DaysBeforeYear(int64_t year)
{
    return 365 * (year - 1970) + LeapYearsThrough(year - 1) - LeapYearsThrough(1969);
}

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

std::tm CurrentTimeToTM()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (g_DateLocalTime) localtime_r(&now, &tm);
    else gmtime_r(&now, &tm);
    return tm;
}

bool is_leap_year(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t _vxtimegm(const std::tm& tm)
{
    // A month outside 0..11 moves the year, so the month table is never read outside its bounds.
    const int64_t year = 1900 + static_cast<int64_t>(tm.tm_year) + FloorDiv(tm.tm_mon, 12);
    const int month = static_cast<int>(tm.tm_mon - 12 * FloorDiv(tm.tm_mon, 12));
    int64_t days = DaysBeforeYear(year) + kDaysBeforeMonth[month];
    if (month >= 2 && is_leap_year(year)) ++days;
    days += tm.tm_mday - 1;
    return ((days * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_DateLocalTime = VXGetInt32(args, 0) == 0;
    SetResultReal(result, 0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_DateLocalTime ? 0 : 1);
}
