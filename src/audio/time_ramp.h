// A float that moves linearly to a target over a number of milliseconds of the runner's clock:
// the gains of voices, sounds and audio groups.
#pragma once

#include <cstdint>

class TimeRampedParamLinear {
public:
    explicit TimeRampedParamLinear(float value = 0.0f)
        : m_current(value), m_startValue(value), m_target(value)
    {
    }

    float Get() const { return m_current; }
    // Ramps from the current value to value over ms milliseconds; at once when ms is 0 or less.
    // A ramp changes nothing seen until the next Update.
    void Set(float value, int64_t ms);
    // Moves the current value along the ramp to now.
    void Update();
    float GetTarget() const { return m_target; }

    float m_current;
    float m_startValue;
    float m_target;
    float m_delta = 0.0f;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    float m_invDuration = 0.0f;
};
