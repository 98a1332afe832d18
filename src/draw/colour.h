// Colour conversions: script colours (red in bits 0-7), the red-high TRGB word, hue-saturation-
// value triples on a 0..255 scale, and the blend of two colours.
#pragma once

#include <cstdint>

// Red in bits 16-23, green 8-15, blue 0-7.
using TRGB = uint32_t;
// Hue, saturation and value, each 0..255 (hue 255 is 360 degrees).
struct THSV {
    float h, s, v;
};

TRGB Color_RGB(int r, int g, int b);
uint32_t Color_RGBToColor(TRGB trgb);
THSV Color_ColorToHSV(uint32_t colour);
THSV Color_RGBtoHSV(TRGB trgb);
// Each component clamped to 0..255.
THSV Color_HSV(float h, float s, float v);
TRGB Color_HSVToRGB(const THSV& hsv);
uint32_t Color_HSVToColor(const THSV& hsv);
// Per-channel c1 (1 - t) + c2 t rounded half to even, low byte kept: amounts outside 0..1 wrap.
uint32_t Color_Merge(uint32_t c1, uint32_t c2, float t);

// Typed twins of the built-ins.
int32_t VXQSL_make_color_rgb(int32_t r, int32_t g, int32_t b);
int32_t VXQSL_color_get_red(int32_t c);
int32_t VXQSL_color_get_green(int32_t c);
int32_t VXQSL_color_get_blue(int32_t c);
