// The graphics performance overlay: per-frame timing blocks and the frame-rate statistics, the
// debug-font printer and rectangles that debug displays draw with, and the bracket that sets up a
// screen-sized projection for them. Main thread only.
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
    // The display bits of the audio-sync and texture-group debug displays.
    static constexpr uint32_t kAudioSyncDisplay = 0x20u;
    static constexpr uint32_t kTextureGroupDisplay = 0x80u;
    // Frames ended so far; glyph-cache slots are stamped with it.
    static uint32_t ms_frameCount;
    // The open frame's start, in microseconds of the runner's clock.
    static int64_t ms_Time;
    // Microseconds the previous frame took to present, added to the frame time for the statistics.
    static int64_t ms_TimingOverflow;
    // Frame-rate statistics, kept from the 102nd frame on.
    static int32_t ms_minFPS, ms_maxFPS, ms_avgFPS;
    // The debug font's line height.
    static float ms_heightFont;

    // One named, coloured span of the frame.
    struct TimingBlock {
        int64_t start;
        int64_t end;
        uint32_t colour;
        const char* name;  // not copied: callers pass constant text
    };
    static constexpr int kMaxBlocks = 1024;
    static TimingBlock ms_Blocks[kMaxBlocks];
    static int ms_BlockCount;  // blocks used this frame

    // Calls into the debug layer above, installed at start-up; each is optional. The overlay
    // windows start with the overlay and render at the end of a frame that shows them.
    struct Hooks {
        void (*overlayInit)() = nullptr;
        void (*overlayNewFrame)() = nullptr;
        void (*overlayRender)() = nullptr;
        void (*audioSyncDisplay)() = nullptr;
        void (*textureGroupDisplay)() = nullptr;
    };
    static Hooks ms_Hooks;

    // Once, when the graphics layer starts: the debug font and the overlay windows.
    static void Init();
    // Around each frame's drawing (the graphics device's scene bracket): the frame's time gives
    // g_curRoomFPS. Ending a frame that was never begun begins it first.
    static void BeginFrame();
    static void EndFrame();
    // Opens and closes a timing block; blocks past 1024 in a frame are dropped.
    static void Push(uint32_t colour, const char* name);
    static void Pop();
    // Bracket debug drawing: a screen-sized orthographic projection, no depth test, culling,
    // lighting or fog, blending on, the debug font bound; everything is put back after.
    static void BeginDebugDraw();
    static void EndDebugDraw();
    // Text in the debug font; the width drawn.
    static int Print(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars);
    // Formatted text outlined in outlineColour; its width + 2 (0 for a null format).
    static int oprintf(float x, float y, uint32_t outlineColour, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static int strwidth(const char* text, int maxChars);
    // An untextured filled rectangle.
    static void RenderRectangle(float x, float y, float width, float height, uint32_t colour);
};

// A timing block open for the scope: closed on every way out.
class PerfBlock {
public:
    PerfBlock(uint32_t colour, const char* name) { GraphicsPerf::Push(colour, name); }
    ~PerfBlock() { GraphicsPerf::Pop(); }
    PerfBlock(const PerfBlock&) = delete;
    PerfBlock& operator=(const PerfBlock&) = delete;
};

// 1,000,000 divided by the last drawn frame's duration in microseconds.
extern float g_curRoomFPS;
// A frame is open between BeginFrame and EndFrame.
extern bool g_BeginPerf;
// Microseconds the main loop slept waiting on the GPU this frame; cleared as each frame ends.
extern int64_t g_GLSleepTime;
