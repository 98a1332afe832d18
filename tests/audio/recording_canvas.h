// A debug canvas that records what the audio debug views ask it to draw: a 12-pixel font of
// 7-pixel characters.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "audio/al_debug.h"

namespace audiotest {

struct Drawn {
    std::string kind;
    int x, y, x2, y2;
    std::string text;
    uint32_t colour;
};

class RecordingCanvas : public AudioDebugCanvas {
public:
    int FontHeight() override { return 12; }
    int TextWidth(const char* text) override { return 7 * static_cast<int>(std::strlen(text)); }
    void Text(int x, int y, const char* text, uint32_t colour, uint32_t) override
    {
        drawn.push_back({"text", x, y, 0, 0, text, colour});
    }
    void Box(int x1, int y1, int x2, int y2, uint32_t colour) override { drawn.push_back({"box", x1, y1, x2, y2, "", colour}); }
    void Line(int x1, int y1, int x2, int y2, uint32_t colour) override { drawn.push_back({"line", x1, y1, x2, y2, "", colour}); }
    std::vector<Drawn> drawn;
};

}  // namespace audiotest
