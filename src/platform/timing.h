// The runner clock (microseconds from one origin), its sleep, and the timing source that turns
// frames into game time.
#pragma once

#include <atomic>
#include <cstdint>

// The origin taken by Timing_Init; other users (the random seed) read it.
extern int64_t g_TimingStart;
// Milliseconds that a precise sleep spins instead of sleeping.
extern int g_SleepMargin;

// The clock under all runner timing: microseconds on a monotonic scale and a plain sleep. The
// runner uses the system clock; a harness that drives frames can install its own.
class ITimingClock {
public:
    virtual ~ITimingClock() = default;
    virtual int64_t Micros() = 0;
    virtual void SleepMicros(int64_t micros) = 0;
};
// The system clock (CLOCK_MONOTONIC, nanosleep).
ITimingClock* Timing_SystemClock();
// Installs clock (null restores the system clock) and returns the one it replaced. Take the
// origin again with Timing_Init after a change.
ITimingClock* Timing_SetClock(ITimingClock* clock);

// Takes the origin; called once at start-up (the clock still runs before it, from 0).
void Timing_Init();
// Microseconds since the origin. Safe on any thread.
int64_t Timing_Time();
// Waits about t microseconds (at most 3 s); precise spins the last g_SleepMargin ms.
void Timing_Sleep(int64_t t, bool precise);
void Timing_Wait(int64_t t, bool precise);

class CTimingSource {
public:
    void SetFrameRate(double rate);
    void Reset();
    void Update();
    // The set rate when above 0, else 1000000 / frame time, or 30 before a frame was measured.
    // The collector thread asks it too, so the two fields it reads are atomics.
    double GetFPS() const;

    int64_t m_accumulated = 0;
    int64_t m_lastTime = 0;
    bool m_paused = false;
    std::atomic<double> m_frameRate{0.0};
    std::atomic<int64_t> m_frameTime{0};
};

extern CTimingSource g_GameTimer;
