/*
 * Converts between three colour encodings: script colours with red in bits 0-7 and blue in 16-23,
 * TRGB words with red in bits 16-23, and hue-saturation-value triples on a 0..255 scale.
 * SwapRedBlue moves a colour between the first two layouts, so the script-colour HSV conversions
 * go through the TRGB ones. Color_Merge hands the blend to the draw code, and the VXQSL functions
 * pack and unpack script colours directly.
 */
#include "draw/colour.h"

#include <algorithm>
#include <cmath>

#include "draw/draw_color.h"

namespace {
// Exchanges bytes 0 and 2 and keeps bytes 1 and 3, so it is its own inverse; e.g. 0x00112233
// becomes 0x00332211.
uint32_t SwapRedBlue(uint32_t w) { return (w & 0xFF00FF00u) | ((w & 0xFFu) << 16) | ((w >> 16) & 0xFFu); }

float Clamp255(float v) { return std::clamp(v, 0.0f, 255.0f); }

// channel x 255 + 0.5 truncated into 0..255; NaN counts as 0.
uint32_t ChannelByte(float c)
{
    // Adding 0.5 before truncating rounds half up; e.g. 0.5 gives 128.0, which becomes 128.
    const float v = c * 255.0f + 0.5f;
    // The negated test also catches NaN, which compares false with everything.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}
}  // namespace

TRGB Color_RGB(int r, int g, int b)
{
    // Red is multiplied rather than masked, so red above 255 reaches bit 24 and up, while the
    // 0xFFFF mask cuts green to 8 bits; e.g. (255, 128, 0) gives 0xFF8000.
    return static_cast<uint32_t>(r) * 65536u | ((static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b & 0xFF)) & 0xFFFFu);
}

uint32_t Color_RGBToColor(TRGB trgb) { return SwapRedBlue(trgb); }

// The swap turns the script colour into TRGB first, so the red read below comes from the script
// colour's low byte.
THSV Color_ColorToHSV(uint32_t colour) { return Color_RGBtoHSV(SwapRedBlue(colour)); }

THSV Color_RGBtoHSV(TRGB trgb)
{
    const float r = static_cast<float>((trgb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((trgb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(trgb & 0xFF) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0.0f, saturation = 0.0f;
    if (max != 0.0f) {
        saturation = delta / max;
        if (saturation != 0.0f) {
            // Each branch puts the hue in its 120-degree sector; e.g. blue 0x0000FF has max b and
            // delta 1, so the hue is (0 - 0) x 60 + 240 = 240, scaled to 170.
            if (max == r) hue = (g - b) * 60.0f / delta;
            else if (max == g) hue = (b - r) * 60.0f / delta + 120.0f;
            else hue = (r - g) * 60.0f / delta + 240.0f;
        }
    }
    // Only the red branch can go negative, when blue exceeds green; e.g. r 1, g 0, b 0.5 gives
    // -30, which becomes 330.
    if (hue < 0.0f) hue += 360.0f;
    // The value needs no lower clamp because max is never below 0.
    return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), std::min(max * 255.0f, 255.0f)};
}

THSV Color_HSV(float h, float s, float v) { return {Clamp255(h), Clamp255(s), Clamp255(v)}; }

TRGB Color_HSVToRGB(const THSV& hsv)
{
    // Example: {170, 255, 255} gives s 1, v 1 and h 240 degrees, so h / 60 is 4, i is 4 and f is
    // 0; case 4 sets r = t = 0, g = p = 0, b = v = 1, which is 0x0000FF.
    const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        float h = hsv.h * 360.0f / 255.0f;
        // Hue byte 255 maps to exactly 360 degrees and wraps to 0, which keeps i inside the six
        // sectors.
        h = h == 360.0f ? 0.0f : h / 60.0f;
        // Out-of-range hues (only reachable without Color_HSV) fall to the last case.
        const int i = h >= 0.0f && h < 6.0f ? static_cast<int>(h) : 6;
        const float f = h - static_cast<float>(i);
        const float p = (1.0f - s) * v, q = (1.0f - s * f) * v, t = (1.0f - s * (1.0f - f)) * v;
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    // Packs the three channel bytes as TRGB, red on top.
    return ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

uint32_t Color_HSVToColor(const THSV& hsv) { return Color_RGBToColor(Color_HSVToRGB(hsv)); }

uint32_t Color_Merge(uint32_t c1, uint32_t c2, float t) { return GR_Color_Merge(c1, c2, t); }

// Produces the script layout, red low and blue in bits 16-23; e.g. (255, 128, 0) gives 0x0080FF.
// Unlike Color_RGB, no component is masked, so a green above 255 carries into blue.
int32_t VXQSL_make_color_rgb(int32_t r, int32_t g, int32_t b)
{
    // Wraps like the 32-bit sum it is, without signed overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u + (static_cast<uint32_t>(b) << 16));
}

int32_t VXQSL_color_get_red(int32_t c) { return c & 0xFF; }
int32_t VXQSL_color_get_green(int32_t c) { return (c >> 8) & 0xFF; }
// The shift may fill with sign bits for a negative colour, but the mask keeps only byte 2.
int32_t VXQSL_color_get_blue(int32_t c) { return (c >> 16) & 0xFF; }
