// Animated GIF files recorded from surfaces: gif_open starts one of a fixed size, gif_add_surface
// appends a surface's pixels as a frame (fixed palette or a palette learned per frame), and
// gif_save / gif_save_buffer encode the whole file into the save area or a buffer.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The fixed palette's entry of a colour: 3 bits of red, 3 of green, 2 of blue.
inline int GifFixedPaletteIndex(int red, int green, int blue)
{
    return (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6);
}

// A 256-colour palette learned from RGBA pixels (alpha ignored): colours as red, green, blue
// bytes, and each pixel's index into it. Entries 0 and 1 are black and white, 2 the first sampled
// pixel's colour. Any pixel count above 502 learns; fewer is the caller's refusal.
struct GifQuantised {
    uint8_t palette[256][3];
};
void GifQuantise(const uint8_t* rgba, int count, GifQuantised& out, uint8_t* indices);

#define VX_GIF_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_GIF_BUILTIN(F_GifOpen);
VX_GIF_BUILTIN(F_GifAddSurface);
VX_GIF_BUILTIN(F_GifSave);
VX_GIF_BUILTIN(F_GifSaveBuffer);
#undef VX_GIF_BUILTIN
