// The date built-ins: a date is a real counting days since midnight at the start of 30 December
// 1899 (the fraction is the time of day), read and written through the platform's local-time or
// UTC conversions as date_set_timezone selects.
#pragma once

#include "value/rvalue.h"

// Used only through pointers in the signatures, so a declaration is enough.
class CInstance;

// Each function takes the call's result slot, two instances, the argument count and the argument
// array. None of them use the instances or argc: arguments are read by index, and dates travel as
// reals.
void F_DateCurrentDateTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes year, month (1 to 12), day, hour, minute and second. It raises a script error and returns
// -1 when the conversion fails.
void F_DateCreateDateTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Returns 1 or 0 for six calendar fields; years before 1970 count as invalid.
void F_DateValidDateTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Increments take a date and a signed whole amount. They return the moved date, or -1 when the
// date or the sum cannot be represented.
void F_DateIncYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncWeek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncDay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncHour(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncMinute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncSecond(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Field getters return -1 for a date the platform cannot convert.
void F_DateGetYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Week 0 runs from 1 to 6 January.
void F_DateGetWeek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetDay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetHour(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMinute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetSecond(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetWeekday(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The of-year getters return 0 for years before 0 and -1 for dates that cannot be converted.
void F_DateGetDayOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetHourOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMinuteOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetSecondOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Spans are absolute differences, so they are never negative.
void F_DateYearSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateMonthSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateWeekSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateDaySpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateHourSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateMinuteSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateSecondSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Comparisons return -1, 0 or 1 for the first date against the second.
void F_DateCompareDateTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCompareDate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCompareTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// DateOf keeps the day at midnight; TimeOf keeps the time of day on 1 January 1970.
void F_DateDateOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateTimeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Texts in the user's environment locale ("%c", "%x", "%X"); "invalid time" for a date the
// platform cannot convert.
void F_DateDateTimeString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateDateString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateTimeString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Returns 0 when the date cannot be converted.
void F_DateDaysInMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Returns 365 when the date cannot be converted.
void F_DateDaysInYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateLeapYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Returns 1 when the date falls on the current calendar day, else 0.
void F_DateIsToday(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
