/*
 * Script built-ins that set and read renderer switches kept in globals: vector-sprite
 * anti-aliasing on or off, its fringe level, and per-slot skeleton blend modes. Setters only store
 * the value; getters return it as a real.
 */
#include "sprite/render_switches.h"

#include <algorithm>

#include "script/arg_getters.h"
#include "script/result.h"

uint8_t g_SWF_AA = 0;
float g_AA_extrascale = 1.0f;
bool g_SpinePerSlotBlendmodes = false;

#define VX_ARGS RValue& result, CInstance*, CInstance*, int, RValue* args

void F_DrawEnableSwfAA(VX_ARGS) { g_SWF_AA = VXGetBool(args, 0) ? 1 : 0; }

void F_DrawSetSwfAALevel(VX_ARGS)
{
    const float level = VXGetFloat(args, 0);
    // Clamps into 0..1, so 2.5 stores 1 and -3 stores 0.
    g_AA_extrascale = level > 0.0f ? std::min(level, 1.0f) : 0.0f;  // NaN as 0
}

void F_DrawGetSwfAALevel(VX_ARGS) { SetResultReal(result, g_AA_extrascale); }

void F_DrawEnableSkeletonBlendmodes(VX_ARGS)
{
    SetResultReal(result, -1.0);
    g_SpinePerSlotBlendmodes = VXGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendmodes(VX_ARGS) { SetResultReal(result, g_SpinePerSlotBlendmodes ? 1.0 : 0.0); }
