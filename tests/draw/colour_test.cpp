// Colour conversions and the colour built-ins, called through their rows of the built-in table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "draw/colour.h"
#include "draw/table_native.h"

using dstest::Call;
using dstest::Num;
using dstest::Val;

namespace {

// Every built-in answers the same under its "color" and "colour" names.
void ExpectBoth(const std::string& colourName, std::initializer_list<Val> args, double want)
{
    // Derives the other spelling by replacing the first "colour" in the name with "color"; a name
    // without "colour" makes find return npos, and replace then throws std::out_of_range.
    std::string colorName = colourName;
    colorName.replace(colorName.find("colour"), 6, "color");
    for (const std::string& name : {colourName, colorName}) {
        // ASSERT_NE in a void helper returns only from the helper, so a missing row skips its
        // other spelling while the caller's loop goes on to the next case.
        const dstest::Native f = TableNative(name.c_str());
        ASSERT_NE(f, nullptr) << name;
        EXPECT_DOUBLE_EQ(Num(Call(f, args)), want) << name;
    }
}

TEST(ColourBuiltins, MakeColour)
{
    // Red goes in the low byte, green in the next and blue in the third, so 255, 128, 0 gives
    // 0x0080FF = 33023. Hue runs 0-255 for a full turn: 85 is a third of the way round (green) and
    // 170 two thirds (blue).
    const struct { const char* name; double a, b, c; double want; } cases[] = {
        {"make_colour_rgb", 255, 128, 0, 33023},
        {"make_colour_rgb", 300, 0, 0, 300},  // nothing clamped
        {"make_colour_rgb", 0, 0, 255, 0xFF0000},
        {"make_colour_hsv", 0, 255, 255, 255},
        {"make_colour_hsv", 85, 255, 255, 65280},
        {"make_colour_hsv", 170, 255, 255, 0xFF0000},
        {"make_colour_hsv", 255, 255, 255, 255},  // 360 degrees wraps to red
        {"make_colour_hsv", 300, -5, 255, 0xFFFFFF},  // clamped: no saturation
        {"make_colour_hsv", 0, 0, 0, 0},
        {"make_colour_hsv", 42.5, 255, 255, 0x00FFFF},  // yellow
        {"make_colour_hsv", 0, 255, 128, 128},
    };
    // The three numbers become the built-in's three arguments in order.
    for (const auto& c : cases) ExpectBoth(c.name, {c.a, c.b, c.c}, c.want);
}

TEST(ColourBuiltins, ChannelsAndHSVOfAColour)
{
    // The getters use the same 0-255 hue scale, so the halfway hues come out as halves, such as
    // 127.5.
    const struct { const char* name; double colour; double want; } cases[] = {
        {"colour_get_red", 0x123456, 0x56},
        {"colour_get_green", 0x123456, 0x34},
        {"colour_get_blue", 0x123456, 0x12},
        {"colour_get_blue", -1, 255},
        {"colour_get_hue", 65280, 85},
        {"colour_get_hue", 0xFFFF00, 127.5},  // cyan lies between hues
        {"colour_get_hue", 0xFF00FF, 212.5},  // magenta: the negative hue wraps
        {"colour_get_hue", 0x808080, 0},
        {"colour_get_saturation", 0, 0},
        {"colour_get_saturation", 0xFF0000, 255},
        {"colour_get_saturation", 0x000080, 255},
        {"colour_get_value", 0xFFFFFF, 255},
        {"colour_get_value", 0x000080, 128},
    };
    // Each wanted value is narrowed to float before comparing, so the check allows for a result
    // that carries single-precision rounding.
    for (const auto& c : cases) ExpectBoth(c.name, {c.colour}, static_cast<float>(c.want));
}

TEST(ColourBuiltins, MergeRoundsHalfToEvenAndWraps)
{
    // Each channel moves from c1 toward c2 by the amount, is rounded half to even and keeps only
    // its low byte. For example, 0x0000FF to 0xFF0000 at 0.25 takes red from 255 to 191.25, which
    // becomes 191 (0xBF), and blue from 0 to 63.75, which becomes 64 (0x40).
    const struct { double c1, c2, amount, want; } cases[] = {
        {0, 0xFFFFFF, 0.5, 0x808080},
        {0, 255, 2, 254},                // 510 keeps its low byte
        {0xFF, 0xFF0000, 0, 0xFF},
        {0xFF, 0xFF0000, 1, 0xFF0000},
        {0, 255, -1, 1},                 // -255 wraps to 1
        {0x0000FF, 0xFF0000, 0.25, 0x4000BF},
    };
    for (const auto& c : cases) ExpectBoth("merge_colour", {c.c1, c.c2, c.amount}, c.want);
}

// Primaries and greys convert to HSV and back without losing any bits, so each round trip must
// give the exact colour back.
TEST(ColourConversions, RoundTripThroughHSVKeepsEveryPrimaryAndGrey)
{
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFFFFFFu, 0x404040u, 0u}) {
        const THSV hsv = Color_ColorToHSV(colour);
        EXPECT_EQ(Color_HSVToColor(hsv), colour) << std::hex << colour;
    }
    // Color_RGB takes its arguments in the reverse order of make_colour_rgb: the first goes in the
    // third byte and the last in the low byte.
    EXPECT_EQ(Color_RGB(0x12, 0x34, 0x56), 0x123456u);
    // Color_RGBToColor swaps the low and third bytes, so 0x123456 becomes 0x563412.
    EXPECT_EQ(Color_RGBToColor(0x123456), 0x563412u);
}

}  // namespace
