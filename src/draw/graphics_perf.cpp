#include "draw/graphics_perf.h"

#include <algorithm>
#include "platform/timing.h"

uint32_t GraphicsPerf::ms_DisplayFlags = 0;
uint32_t GraphicsPerf::ms_frameCount = 0;
int64_t GraphicsPerf::ms_Time = 0;
float g_curRoomFPS = 0.0f;
bool g_BeginPerf = false;

void GraphicsPerf::BeginFrame()
{
    g_BeginPerf = true;
    ms_Time = Timing_Time();
}

void GraphicsPerf::EndFrame()
{
    if (!g_BeginPerf) BeginFrame();
    // A frame shorter than the clock's resolution counts as one microsecond.
    const int64_t t = std::max<int64_t>(1, Timing_Time() - ms_Time);
    ++ms_frameCount;
    g_curRoomFPS = 1000000.0f / static_cast<float>(t);
    g_BeginPerf = false;
}
