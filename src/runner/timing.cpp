/*
 * Keeps a monotonic microsecond clock measured from Timing_Init, waits out time budgets, and
 * drives the game timer. Timing_Sleep with precise set sleeps short by g_SleepMargin milliseconds
 * and spins on Timing_Time for the rest. A CTimingSource with a positive frame rate advances by
 * exactly one frame period per Update; otherwise it advances by the real time passed. SetFrameRate
 * stores the rate and then calls Reset, which restarts both the accumulated time and the frame
 * time.
 */
#include "runner/timing.h"

#include <algorithm>
#include <ctime>

int64_t g_TimingStart = 0;
int g_SleepMargin = 10;
CTimingSource g_GameTimer;

namespace {
// A monotonic clock: a wall-clock step must not stretch or cut budgets measured with it.
int64_t ClockMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}

void Timing_Init()
{
    g_TimingStart = ClockMicros();
}

int64_t Timing_Time()
{
    return ClockMicros() - g_TimingStart;
}

void Timing_Sleep(int64_t t, bool precise)
{
    if (t <= 0) return;
    // Budgets are capped at three seconds, so a request of 5000000 waits 3000000.
    t = std::min<int64_t>(t, 3000000);
    const int64_t start = Timing_Time();
    // With the default margin of 10, a precise wait of 20000 sleeps 10000 and spins for the
    // remaining 10000.
    int64_t sleepFor = precise ? t - static_cast<int64_t>(g_SleepMargin) * 1000 : t;
    if (sleepFor > 0) {
        timespec ts{static_cast<time_t>(sleepFor / 1000000), static_cast<long>((sleepFor % 1000000) * 1000)};
        // When nanosleep is interrupted, it writes the time left back into ts, so the loop resumes
        // the sleep rather than restarting it.
        while (nanosleep(&ts, &ts) != 0) {}
    }
    if (!precise) return;
    for (;;) {
        const int64_t now = Timing_Time();
        // The now < start test ends the spin if the clock reads earlier than the start.
        if (now - start >= t || now < start) break;
    }
}

void Timing_Wait(int64_t t, bool precise)
{
    Timing_Sleep(t, precise);
}

void CTimingSource::SetFrameRate(double rate)
{
    m_frameRate.store(rate, std::memory_order_relaxed);
    Reset();
}

void CTimingSource::Reset()
{
    m_accumulated = 0;
    m_frameTime.store(0, std::memory_order_relaxed);
    m_paused = false;
    m_lastTime = m_frameRate.load(std::memory_order_relaxed) > 0 ? Timing_Time() : 0;
}

void CTimingSource::Update()
{
    const double rate = m_frameRate.load(std::memory_order_relaxed);
    const int64_t now =
        rate > 0 ? m_lastTime + static_cast<int64_t>(1000000.0 / rate) : Timing_Time();
    const int64_t frame = now - m_lastTime;
    m_frameTime.store(frame, std::memory_order_relaxed);
    if (!m_paused) m_accumulated += frame;
    m_lastTime = now;
}

double CTimingSource::GetFPS() const
{
    const double rate = m_frameRate.load(std::memory_order_relaxed);
    if (rate > 0) return rate;
    const int64_t frame = m_frameTime.load(std::memory_order_relaxed);
    // Before any frame has been measured, or after a zero-length frame, the rate reads as 30.
    if (frame < 1) return 30.0;
    return 1000000.0 / static_cast<double>(frame);
}
