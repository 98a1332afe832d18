/*
 * Script built-ins for an instance's alarms and for the game speed. The alarm pair reads its
 * arguments as 32-bit integers and forwards them to the caller's timer: with no self, setting does
 * nothing and reading gives -1. The speed pair keeps only a frame rate in g_GameTimer and converts
 * it to or from microseconds per frame when the type asks for that.
 */
#include "builtin/alarm_speed_builtins.h"

#include "instance/instance.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "script/arg_getters.h"
#include "script/result.h"

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
// Codes for the type argument of game_set_speed and game_get_speed.
constexpr int32_t kSpeedFramesPerSecond = 0;
constexpr int32_t kSpeedMicrosPerFrame = 1;

}  // namespace

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t n = VXGetInt32(args, 0);
    const int32_t steps = VXGetInt32(args, 1);
    if (self != nullptr) self->SetTimer(n, steps);
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t n = VXGetInt32(args, 0);
    SetResultReal(result, self != nullptr ? self->GetTimer(n) : -1);
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const double value = VXGetReal(args, 0);
    const int32_t type = VXGetInt32(args, 1);
    if (value < 0.0) {
        VXError("game_set_speed() - game time can't run backwards");
        return;
    }
    // A value of 0 stops the fixed rate whatever the type. A nonzero value with a type other than
    // 0 or 1 changes nothing. Example: type 1 with 16666.67 gives 1000000 / 16666.67, about 60
    // frames per second.
    if (value == 0.0) g_GameTimer.SetFrameRate(0.0);
    else if (type == kSpeedFramesPerSecond) g_GameTimer.SetFrameRate(value);
    else if (type == kSpeedMicrosPerFrame) g_GameTimer.SetFrameRate(kMicrosPerSecond / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t type = VXGetInt32(args, 0);
    const double rate = g_GameTimer.m_frameRate.load(std::memory_order_relaxed);
    // The negated test also sends a NaN rate to 0. Any type other than 0 is answered in
    // microseconds per frame. Example: rate 50 gives 20000.
    if (!(rate > 0.0)) SetResultReal(result, 0);
    else SetResultReal(result, type == kSpeedFramesPerSecond ? rate : kMicrosPerSecond / rate);
}
