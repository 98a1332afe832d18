// The calling instance's alarms and the game speed over the game timer.
#pragma once

#include "value/rvalue.h"

class CInstance;

// alarm_set(n, steps): alarm n (0 to 11) of self; other n are ignored.
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// alarm_get(n): alarm n of self, -1 outside 0 to 11.
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// game_set_speed(value, type): frames per second (type 0) or microseconds per frame (type 1);
// 0 runs in real time.
void F_GameSetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// game_get_speed(type): the fixed rate as type 0 or 1 reads it; 0 without one.
void F_GameGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
