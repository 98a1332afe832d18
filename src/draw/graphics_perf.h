// The graphics performance overlay: what it shows, and the timing of each drawn frame.
#pragma once

#include <cstdint>

class GraphicsPerf {
public:
    // Which panels the overlay shows; 0 shows none. Set by "-debug", "-audiodebug" and the
    // debug key of options.ini.
    static uint32_t ms_DisplayFlags;
    // The panels debug mode shows, and those "-audiodebug" adds.
    static constexpr uint32_t kDebugFlags = 0x40000002u;
    static constexpr uint32_t kAudioDebugFlags = 0x40000010u;
    // Frames ended so far; glyph-cache slots are stamped with it.
    static uint32_t ms_frameCount;
    // The open frame's start, in microseconds of the runner's clock.
    static int64_t ms_Time;

    // Around each frame's drawing (the graphics device's scene bracket): the frame's time gives
    // g_curRoomFPS. Ending a frame that was never begun begins it first.
    static void BeginFrame();
    static void EndFrame();
};

// 1,000,000 divided by the last drawn frame's duration in microseconds.
extern float g_curRoomFPS;
// A frame is open between BeginFrame and EndFrame.
extern bool g_BeginPerf;
