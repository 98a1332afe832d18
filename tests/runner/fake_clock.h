// A clock for the runner's timing that moves only when the runner sleeps or reads it (each read
// costs `step` microseconds); installed with Timing_SetClock.
#pragma once

#include <cstdint>
#include <vector>
#include "platform/timing.h"

class FakeClock final : public ITimingClock {
public:
    int64_t Micros() override
    {
        ++reads;
        now += step;
        return now;
    }
    void SleepMicros(int64_t micros) override
    {
        sleeps.push_back(micros);
        now += micros;
    }
    int64_t now = 1000000;
    int64_t step = 0;
    int reads = 0;
    std::vector<int64_t> sleeps;
};
