// The clock reading behind the current_ date variables, the date functions' time-zone switch and
// two calendar helpers.
#pragma once

#include <cstdint>
#include <ctime>
#include "value/rvalue.h"

class CInstance;

// True (the start value) reads dates in local time, false in UTC.
extern bool g_DateLocalTime;

// The system clock now, broken down in the zone the switch selects.
std::tm CurrentTimeToTM();
// Gregorian: divisible by 4 and not by 100, or divisible by 400.
bool is_leap_year(int64_t year);
// Seconds since 1970-01-01 00:00 UTC of a broken-down UTC time (tm_year from 1900, tm_mon from 0);
// fields past their ranges carry into the next larger unit, as the C library's timegm does.
int64_t _vxtimegm(const std::tm& tm);

// "date_set_timezone": 0 selects local time, any other number UTC; the result is 0.
void F_DateSetTimezone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "date_get_timezone": 0 for local time, 1 for UTC.
void F_DateGetTimezone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
