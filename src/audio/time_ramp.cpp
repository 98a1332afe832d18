/*
 * Moves a value linearly toward a target, starting from the last value Update produced.
 */
#include "audio/time_ramp.h"

#include "platform/timing.h"

void TimeRampedParamLinear::Set(float value, int64_t ms)
{
    const int64_t now = Timing_Time();
    if (ms <= 0) {
        m_current = m_target = value;
        m_endTime = now;
        return;
    }
    m_startValue = m_current;
    m_target = value;
    m_delta = value - m_current;
    m_startTime = now;
    // The clock counts a thousand units per millisecond, so 20 ms spans 20000 units.
    const int64_t duration = ms * 1000;
    m_invDuration = 1.0f / static_cast<float>(duration);
    m_endTime = now + duration;
}

void TimeRampedParamLinear::Update()
{
    const int64_t now = Timing_Time();
    if (now < m_endTime) {
        float t = static_cast<float>(now - m_startTime) * m_invDuration;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        m_current = m_startValue + t * m_delta;
    } else {
        m_current = m_target;
    }
}
