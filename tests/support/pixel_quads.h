// Quads one pixel in size, each its own colour, for checking that every vertex written reaches the
// picture: quad q covers pixel q % (w * h) of a w x h window, rows counted from the bottom as clip
// space and GL read-backs run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/gl_api.h"

namespace testsupport {

inline uint32_t PixelQuadColour(int quad)
{
    const uint32_t h = static_cast<uint32_t>(quad) * 2654435761u;
    return 0xFF000000u | (h >> 8);
}

// Quad q's corners in clip space.
struct PixelRect {
    float x0, y0, x1, y1;
};
inline PixelRect PixelQuadRect(int q, int w, int h)
{
    const int p = q % (w * h);
    const float sx = 2.0f / static_cast<float>(w), sy = 2.0f / static_cast<float>(h);
    const float x0 = -1.0f + sx * static_cast<float>(p % w), y0 = -1.0f + sy * static_cast<float>(p / w);
    return {x0, y0, x0 + sx, y0 + sy};
}

// Reads the w x h window back and expects every pixel to show the last of the first n quads drawn
// over it; reports the first few that do not.
inline void ExpectLastPixelQuadsShow(int n, int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const int pixels = w * h;
    int wrong = 0;
    for (int p = 0; p < pixels && p < n; ++p) {
        const int last = n - 1 - ((n - 1 - p) % pixels);
        const uint8_t* got = &rgba[static_cast<size_t>(p) * 4];
        const uint32_t have = got[0] | (got[1] << 8) | (got[2] << 16) | (static_cast<uint32_t>(got[3]) << 24);
        if (have != PixelQuadColour(last) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << p << ": " << std::hex << have << " not " << PixelQuadColour(last);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace testsupport
