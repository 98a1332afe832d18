// The graphics performance overlay: what it shows.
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
    // Frames presented so far; glyph-cache slots are stamped with it.
    static uint32_t ms_frameCount;
};
