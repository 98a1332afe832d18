#include "platform/timing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

int64_t g_TimingStart = 0;
int g_SleepMargin = 10;
CTimingSource g_GameTimer;

namespace {

constexpr int64_t kMaxSleep = 3000000;

// Monotonic: a wall-clock step must not stretch or cut budgets measured with it.
class SystemClock final : public ITimingClock {
public:
    int64_t Micros() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }

    void SleepMicros(int64_t micros) override
    {
        if (micros <= 0) return;
        timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>((micros % 1000000) * 1000)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
};

// Never destroyed: a thread still running while the process exits (an audio device's) reads the
// clock after static destruction has begun.
union ImmortalClock {
    SystemClock clock;
    constexpr ImmortalClock() : clock() {}
    ~ImmortalClock() {}
};
constinit ImmortalClock g_immortalClock;
SystemClock& g_systemClock = g_immortalClock.clock;
// Read by every thread that measures time; replaced only while no other thread runs frames.
constinit std::atomic<ITimingClock*> g_clock{&g_immortalClock.clock};

ITimingClock& Clock()
{
    return *g_clock.load(std::memory_order_acquire);
}

}  // namespace

ITimingClock* Timing_SystemClock()
{
    return &g_systemClock;
}

ITimingClock* Timing_SetClock(ITimingClock* clock)
{
    return g_clock.exchange(clock != nullptr ? clock : &g_systemClock, std::memory_order_acq_rel);
}

void Timing_Init()
{
    g_TimingStart = Clock().Micros();
}

int64_t Timing_Time()
{
    return Clock().Micros() - g_TimingStart;
}

void Timing_Sleep(int64_t t, bool precise)
{
    if (t <= 0) return;
    t = std::min(t, kMaxSleep);
    if (!precise) {
        Clock().SleepMicros(t);
        return;
    }
    const int64_t start = Timing_Time();
    const int64_t coarse = t - static_cast<int64_t>(g_SleepMargin) * 1000;
    if (coarse > 0) Clock().SleepMicros(coarse);
    for (;;) {
        const int64_t now = Timing_Time();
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
    // A real-time source measures its first frame from the restart, not from the origin.
    m_lastTime = Timing_Time();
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
    if (frame < 1) return 30.0;
    return 1000000.0 / static_cast<double>(frame);
}
