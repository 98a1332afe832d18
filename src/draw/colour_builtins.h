// The colour built-ins: make_colour_rgb/hsv, colour_get_* and merge_colour (each also bound under
// its "color" name). Results are reals.
#pragma once

struct RValue;
class CInstance;

#define VX_COLOUR_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_COLOUR_BUILTIN(F_MakeColourRGB);
VX_COLOUR_BUILTIN(F_MakeColourHSV);
VX_COLOUR_BUILTIN(F_ColourGetRed);
VX_COLOUR_BUILTIN(F_ColourGetGreen);
VX_COLOUR_BUILTIN(F_ColourGetBlue);
VX_COLOUR_BUILTIN(F_ColourGetHue);
VX_COLOUR_BUILTIN(F_ColourGetSaturation);
VX_COLOUR_BUILTIN(F_ColourGetValue);
VX_COLOUR_BUILTIN(F_MergeColour);
#undef VX_COLOUR_BUILTIN
