/*
 * Script-facing colour built-ins. Each one reads its arguments through the argument getters, makes
 * one call into the colour conversions and stores the answer as a real. The hue, saturation and
 * value getters convert a script colour, with red in bits 0-7, to HSV and return one component.
 * The merge built-in also reads a float amount.
 */
#include "draw/colour_builtins.h"

#include "draw/colour.h"
#include "script/arg_getters.h"
#include "script/result.h"

#define VX_ARGS RValue& result, CInstance*, CInstance*, int, RValue* args

namespace {
// Reinterprets the int32 argument as unsigned, so a negative value keeps its bit pattern as a
// colour.
uint32_t ColourArg(const RValue* args, int i) { return static_cast<uint32_t>(VXGetInt32(args, i)); }
}  // namespace

void F_MakeColourRGB(VX_ARGS)
{
    SetResultReal(result, VXQSL_make_color_rgb(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

void F_MakeColourHSV(VX_ARGS)
{
    const float h = VXGetFloat(args, 0), s = VXGetFloat(args, 1), v = VXGetFloat(args, 2);
    // Color_HSV clamps each component to 0..255 first, so out-of-range arguments saturate. E.g.
    // (0, 255, 255) converts to TRGB 0xFF0000, and the swap returns script red 0x0000FF.
    SetResultReal(result, Color_HSVToColor(Color_HSV(h, s, v)));
}

void F_ColourGetRed(VX_ARGS) { SetResultReal(result, VXQSL_color_get_red(VXGetInt32(args, 0))); }
void F_ColourGetGreen(VX_ARGS) { SetResultReal(result, VXQSL_color_get_green(VXGetInt32(args, 0))); }
void F_ColourGetBlue(VX_ARGS) { SetResultReal(result, VXQSL_color_get_blue(VXGetInt32(args, 0))); }
void F_ColourGetHue(VX_ARGS) { SetResultReal(result, Color_ColorToHSV(ColourArg(args, 0)).h); }
void F_ColourGetSaturation(VX_ARGS) { SetResultReal(result, Color_ColorToHSV(ColourArg(args, 0)).s); }
void F_ColourGetValue(VX_ARGS) { SetResultReal(result, Color_ColorToHSV(ColourArg(args, 0)).v); }

void F_MergeColour(VX_ARGS)
{
    const uint32_t c1 = ColourArg(args, 0), c2 = ColourArg(args, 1);
    // The amount is passed unclamped; Color_Merge wraps each channel's low byte for amounts
    // outside 0..1.
    SetResultReal(result, Color_Merge(c1, c2, VXGetFloat(args, 2)));
}
