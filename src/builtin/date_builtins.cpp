/*
 * Implements the script date functions over a real date value, converting between it and calendar
 * fields through a count of seconds since 1970. DateToFields turns a date into std::tm fields with
 * the local-time or UTC conversion that g_DateLocalTime selects. FieldsToSeconds followed by
 * DateFromSeconds turns edited fields back into a date, so increments, field replacement and
 * creation all run through that pair. Small templates (IncDate, GetField, GetPosition, Span,
 * CompareFields, ChangeFields) carry the shared conversion and failure handling, and each exported
 * function supplies only a field pointer, a scale or a lambda. Conversion failures mostly surface
 * as -1, 0 or a fallback comparison rather than as script errors.
 */
#include "builtin/date_builtins.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <locale.h>

#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/date_time.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

// Every conversion in this file offsets by this value, so a date of 25569.5 maps to Unix second
// 43200.
constexpr double kEpochDate = 25569.0;  // 1 January 1970 as a date
constexpr double kSecondsPerDay = 86400.0;
// Indexed by the 0-based month as std::tm counts it. DaysInMonth swaps February's 28 for 29 in
// leap years, and callers must keep the index within 0 to 11.
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Example: second 0 gives 25569 + 0.5/86400. DateToFields multiplies this back to 0.5, and its
// cast to time_t truncates that to 0.
double DateFromSeconds(int64_t seconds)
{
    // The half second makes the truncation on the way back land on the same second.
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kEpochDate;
}

// Calendar fields of a date in the selected zone; false when the platform cannot convert it (a
// count of seconds no time value holds included).
bool DateToFields(double date, std::tm& fields)
{
    // Inverse of DateFromSeconds; the cast below discards any fraction of a second.
    const double seconds = (date - kEpochDate) * kSecondsPerDay;
    // Written as a negated less-than so that a NaN date also fails. The bound stays below the
    // largest 64-bit integer (about 9.22e18), so the cast cannot overflow.
    if (!(std::fabs(seconds) < 9.2e18)) return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Cleared so that a failed conversion leaves zeroed fields rather than stack contents.
    fields = std::tm{};
    // localtime_r and gmtime_r write into the caller's fields instead of a shared static buffer,
    // so concurrent calls do not overwrite each other.
    return g_DateLocalTime ? localtime_r(&t, &fields) != nullptr : gmtime_r(&t, &fields) != nullptr;
}

// Seconds of calendar fields in the selected zone, the platform normalising any overflow and
// choosing daylight saving; -1 is the platform's failure (and a valid second before 1970).
int64_t FieldsToSeconds(std::tm fields)
{
    // Lets mktime decide daylight saving from the date itself. A tm_isdst copied from DateToFields
    // could be off by an hour once an edit crosses a change. The parameter is a copy, so the
    // caller's fields stay as they were.
    fields.tm_isdst = -1;
    return g_DateLocalTime ? static_cast<int64_t>(std::mktime(&fields)) : _vxtimegm(fields);
}

// A field moved by a script amount, in 64 bits; false when the sum leaves the field's type.
bool AddToField(int& field, int64_t amount)
{
    // Example: a tm_year of 2000000000 plus 500000000 is 2.5e9, above the int maximum. The field
    // is then left unchanged and false is returned.
    const int64_t sum = static_cast<int64_t>(field) + amount;
    if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max()) return false;
    field = static_cast<int>(sum);
    return true;
}

// month is 0-based (1 is February), and the leap test takes the full year.
int DaysInMonth(int64_t year, int month)
{
    return month == 1 && is_leap_year(year) ? 29 : kDaysInMonth[month];
}

// tm_year counts from 1900. The sum is widened so that year arithmetic cannot overflow int.
int64_t FullYear(const std::tm& fields)
{
    return static_cast<int64_t>(fields.tm_year) + 1900;
}

double DateArg(RValue* args, int i)
{
    return VXGetReal(args, i);
}

// The date moved by the amount in one field, or -1 when it cannot be converted.
template <typename Field> void IncDate(RValue& result, RValue* args, int64_t scale, Field field)
{
    std::tm fields;
    const double date = DateArg(args, 0);
    // The 32-bit script amount is scaled in 64 bits, so 7 times a large week count cannot wrap
    // before AddToField checks it.
    const int64_t amount = static_cast<int64_t>(VXGetInt32(args, 1)) * scale;
    // An out-of-range field is normalised on the way back. Example: 25 January plus 3 weeks sets
    // tm_mday to 46, which becomes 15 February.
    if (!DateToFields(date, fields) || !AddToField(fields.*field, amount)) {
        SetResultReal(result, -1);
        return;
    }
    // tm_wday and tm_yday still hold the old date's values; mktime ignores both.
    SetResultReal(result, DateFromSeconds(FieldsToSeconds(fields)));
}

// One calendar field of the date, or -1 when it cannot be converted.
template <typename Read> void GetField(RValue& result, RValue* args, Read read)
{
    std::tm fields;
    if (!DateToFields(DateArg(args, 0), fields)) {
        SetResultReal(result, -1);
        return;
    }
    // read may return an int or an int64_t (the year); either becomes a real result.
    SetResultReal(result, static_cast<double>(read(fields)));
}

// Seconds since 1 January 00:00:00 of the date's year; 0 before year 0, -1 when the date cannot
// be converted.
int64_t SecondOfYear(const std::tm& fields)
{
    int64_t days = fields.tm_mday - 1;
    // Sums the whole months before tm_mon, with February following the leap rule, rather than
    // relying on tm_yday.
    for (int m = 0; m < fields.tm_mon; ++m) days += DaysInMonth(FullYear(fields), m);
    // Example: 1 March 2024 12:00:00 gives days 0 + 31 + 29 = 60, and 60*86400 + 43200 = 5227200
    // seconds.
    return days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

// Shared by the of-year getters. position receives SecondOfYear and divides it down to days,
// hours, minutes or seconds.
template <typename Position> void GetPosition(RValue& result, RValue* args, Position position)
{
    std::tm fields;
    if (!DateToFields(DateArg(args, 0), fields)) {
        SetResultReal(result, -1);
        return;
    }
    // Years before 0 answer 0 without walking the months.
    if (FullYear(fields) < 0) {
        SetResultReal(result, 0);
        return;
    }
    SetResultReal(result, static_cast<double>(position(SecondOfYear(fields))));
}

// Takes the absolute difference in days, so argument order does not matter and the result is never
// negative. scale converts the days into the wanted unit.
template <typename Scale> void Span(RValue& result, RValue* args, Scale scale)
{
    SetResultReal(result, scale(std::fabs(DateArg(args, 0) - DateArg(args, 1))));
}

double CompareKeys(double a, double b)
{
    // A NaN on either side falls through to -1, because both tests fail.
    return a == b ? 0.0 : (a > b ? 1.0 : -1.0);
}

// Compares the keys of the two dates' fields; dates the platform cannot convert compare as reals.
template <typename Key> void CompareFields(RValue& result, RValue* args, Key key)
{
    const double a = DateArg(args, 0);
    const double b = DateArg(args, 1);
    std::tm fa, fb;
    if (!DateToFields(a, fa) || !DateToFields(b, fb)) {
        SetResultReal(result, CompareKeys(a, b));
        return;
    }
    // Only the key's fields take part. For example, two dates on the same day at different times
    // compare equal under the date key.
    SetResultReal(result, CompareKeys(key(fa), key(fb)));
}

// The date with some fields replaced, or -1 when it cannot be converted.
template <typename Change> void ChangeFields(RValue& result, RValue* args, Change change)
{
    std::tm fields;
    if (!DateToFields(DateArg(args, 0), fields)) {
        SetResultReal(result, -1);
        return;
    }
    // change edits the fields in place. FieldsToSeconds then normalises them and chooses daylight
    // saving afresh.
    change(fields);
    SetResultReal(result, DateFromSeconds(FieldsToSeconds(fields)));
}

// Formats in the user's environment locale through a locale of this thread only: other threads
// may be formatting numbers meanwhile, so the process locale never changes.
void DateText(RValue& result, RValue* args, const char* format)
{
    std::tm fields;
    // Preset so that a date which cannot be converted returns this text unchanged.
    char text[1024] = "invalid time";
    if (DateToFields(DateArg(args, 0), fields)) {
        // An empty locale name selects the locale from the environment's LANG and LC_* variables.
        locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        // uselocale returns the thread's previous locale so it can be restored below. If newlocale
        // fails, the thread's current locale formats the text.
        const locale_t previous = user != static_cast<locale_t>(0) ? uselocale(user) : static_cast<locale_t>(0);
        // strftime returns 0 when the output does not fit in 1024 bytes or is empty. The buffer is
        // then unspecified, so the text is emptied.
        if (std::strftime(text, sizeof text, format, &fields) == 0) text[0] = '\0';
        if (user != static_cast<locale_t>(0)) {
            // The previous locale is put back before freeing, because a locale still installed on
            // the thread must not be freed.
            uselocale(previous);
            freelocale(user);
        }
    }
    // Releases the old result value before the string is written over it.
    FREE_RValue(&result);
    VXCreateString(&result, text);
}

}  // namespace

void F_DateCurrentDateTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The current second goes through DateFromSeconds like every other produced date, so reading
    // it back yields the same second.
    SetResultReal(result, DateFromSeconds(static_cast<int64_t>(std::time(nullptr))));
}

void F_DateCreateDateTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Years before 1900 are raised to 1900, so tm_year is never negative.
    const int32_t year = std::max(VXGetInt32(args, 0), 1900);
    std::tm fields{};
    fields.tm_year = year - 1900;
    // Day, hour, minute and second are not range-checked here; the conversion normalises them. For
    // example, day 32 of January becomes 1 February.
    fields.tm_mday = VXGetInt32(args, 2);
    fields.tm_hour = VXGetInt32(args, 3);
    fields.tm_min = VXGetInt32(args, 4);
    fields.tm_sec = VXGetInt32(args, 5);
    // Computed in 64 bits: a script month of INT32_MIN minus 1 does not fit tm_mon, so that case
    // keeps seconds at -1 and is reported as an error.
    const int64_t month = static_cast<int64_t>(VXGetInt32(args, 1)) - 1;
    int64_t seconds = -1;
    if (month >= std::numeric_limits<int>::min()) {
        fields.tm_mon = static_cast<int>(month);
        seconds = FieldsToSeconds(fields);
    }
    // Both a rejected month and a conversion that returned -1 arrive here. A time exactly one
    // second before 1970 in the selected zone also returns -1 and takes this path.
    if (seconds == -1) {
        SetResultReal(result, -1);
        VXError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetResultReal(result, DateFromSeconds(seconds));
}

void F_DateValidDateTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t year = VXGetInt32(args, 0);
    const int32_t month = VXGetInt32(args, 1);
    const int32_t day = VXGetInt32(args, 2);
    const int32_t hour = VXGetInt32(args, 3);
    const int32_t minute = VXGetInt32(args, 4);
    const int32_t second = VXGetInt32(args, 5);
    // The short-circuit order matters: DaysInMonth is reached only after month is known to be 1 to
    // 12, so its table index stays in range. Example: 2023-02-29 compares 29 with 28 and fails,
    // 2024-02-29 passes, and second 60 is rejected.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetResultReal(result, valid ? 1 : 0);
}

void F_DateIncYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Example: 29 February plus one year gives 29 February of a non-leap year, which normalises to
    // 1 March.
    IncDate(result, args, 1, &std::tm::tm_year);
}

void F_DateIncMonth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An overflow past December carries into the year. A day past the new month's end carries into
    // the following month, so 31 January plus one month becomes 2 or 3 March.
    IncDate(result, args, 1, &std::tm::tm_mon);
}

void F_DateIncWeek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A week is 7 days on tm_mday, so the amount is scaled before the range check.
    IncDate(result, args, 7, &std::tm::tm_mday);
}

void F_DateIncDay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IncDate(result, args, 1, &std::tm::tm_mday);
}

void F_DateIncHour(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IncDate(result, args, 1, &std::tm::tm_hour);
}

void F_DateIncMinute(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IncDate(result, args, 1, &std::tm::tm_min);
}

void F_DateIncSecond(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IncDate(result, args, 1, &std::tm::tm_sec);
}

void F_DateGetYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetField(result, args, [](const std::tm& f) { return FullYear(f); });
}

void F_DateGetMonth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Shifted from tm_mon's 0 to 11 up to 1 to 12.
    GetField(result, args, [](const std::tm& f) { return f.tm_mon + 1; });
}

void F_DateGetDay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetField(result, args, [](const std::tm& f) { return f.tm_mday; });
}

void F_DateGetHour(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetField(result, args, [](const std::tm& f) { return f.tm_hour; });
}

void F_DateGetMinute(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetField(result, args, [](const std::tm& f) { return f.tm_min; });
}

void F_DateGetSecond(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetField(result, args, [](const std::tm& f) { return f.tm_sec; });
}

void F_DateGetWeekday(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // tm_wday counts from 0 for Sunday.
    GetField(result, args, [](const std::tm& f) { return f.tm_wday; });
}

// Example: 14 January has s/86400 equal to 13, and (13 + 1) / 7 = 2.
void F_DateGetWeek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Counted from day 1: 1 to 6 January are week 0 and 7 January starts week 1.
    GetPosition(result, args, [](int64_t s) { return (s / 86400 + 1) / 7; });
}

void F_DateGetDayOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // 1 January is day 1.
    GetPosition(result, args, [](int64_t s) { return s / 86400 + 1; });
}

void F_DateGetHourOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetPosition(result, args, [](int64_t s) { return s / 3600; });
}

void F_DateGetMinuteOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetPosition(result, args, [](int64_t s) { return s / 60; });
}

void F_DateGetSecondOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GetPosition(result, args, [](int64_t s) { return s; });
}

void F_DateYearSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Uses the 365.25-day average year, so 730.5 days is 2.0 years whatever leap days fall
    // between.
    Span(result, args, [](double d) { return d / 365.25; });
}

void F_DateMonthSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An average month of 365.25/12, about 30.44 days.
    Span(result, args, [](double d) { return d * (12.0 / 365.25); });
}

void F_DateWeekSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Span(result, args, [](double d) { return d / 7.0; });
}

void F_DateDaySpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Span(result, args, [](double d) { return d; });
}

void F_DateHourSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Span(result, args, [](double d) { return d * 24.0; });
}

void F_DateMinuteSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Span(result, args, [](double d) { return d * 1440.0; });
}

void F_DateSecondSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Span(result, args, [](double d) { return d * 86400.0; });
}

void F_DateCompareDateTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Compares the raw reals, so dates that differ by a fraction of a second differ here even when
    // they show the same second.
    SetResultReal(result, CompareKeys(DateArg(args, 0), DateArg(args, 1)));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CompareFields(result, args, [](const std::tm& f) {
        // Weights the day by 1, the month by 31 and the year by 366, and leaves the time of day
        // out.
        return static_cast<double>(f.tm_mday) + 31.0 * (f.tm_mon + 1) + 366.0 * static_cast<double>(FullYear(f));
    });
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CompareFields(result, args,
                  [](const std::tm& f) { return static_cast<double>(f.tm_sec + 60 * f.tm_min + 3600 * f.tm_hour); });
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // In local-time mode, mktime picks the daylight saving in force at that midnight.
    ChangeFields(result, args, [](std::tm& f) { f.tm_hour = f.tm_min = f.tm_sec = 0; });
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ChangeFields(result, args, [](std::tm& f) {
        // tm_year 70 is 1970, so the result keeps the time of day on 1 January 1970.
        f.tm_year = 70;
        f.tm_mon = 0;
        f.tm_mday = 1;
    });
}

void F_DateDateTimeString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DateText(result, args, "%c");
}

void F_DateDateString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DateText(result, args, "%x");
}

void F_DateTimeString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DateText(result, args, "%X");
}

void F_DateDaysInMonth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm fields;
    const bool known = DateToFields(DateArg(args, 0), fields);
    // 0 when the date cannot be converted; otherwise the month's length, with February following
    // the leap rule.
    SetResultReal(result, known ? DaysInMonth(FullYear(fields), fields.tm_mon) : 0);
}

void F_DateDaysInYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm fields;
    // A date that cannot be converted counts as a 365-day year.
    const bool leap = DateToFields(DateArg(args, 0), fields) && is_leap_year(FullYear(fields));
    SetResultReal(result, leap ? 366 : 365);
}

void F_DateLeapYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm fields;
    const bool leap = DateToFields(DateArg(args, 0), fields) && is_leap_year(FullYear(fields));
    SetResultReal(result, leap ? 1 : 0);
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm fields;
    const std::tm now = CurrentTimeToTM();
    // True only when the year, month and day of year all match the current calendar fields; the
    // time of day is not looked at.
    const bool today = DateToFields(DateArg(args, 0), fields) && fields.tm_year == now.tm_year &&
                       fields.tm_mon == now.tm_mon && fields.tm_yday == now.tm_yday;
    SetResultReal(result, today ? 1 : 0);
}
