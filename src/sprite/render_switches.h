// Switches that scripts set for the vector-sprite and skeleton renderers, and their built-ins.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Anti-aliasing of vector sprites on (non-zero) or off.
extern uint8_t g_SWF_AA;
// The anti-aliasing fringe width factor, 0..1 once a script sets it.
extern float g_AA_extrascale;
// Skeleton sprites use each slot's blend mode.
extern bool g_SpinePerSlotBlendmodes;

#define VX_SWITCH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SWITCH_BUILTIN(F_DrawEnableSwfAA);
VX_SWITCH_BUILTIN(F_DrawSetSwfAALevel);
VX_SWITCH_BUILTIN(F_DrawGetSwfAALevel);
// Answers -1.
VX_SWITCH_BUILTIN(F_DrawEnableSkeletonBlendmodes);
VX_SWITCH_BUILTIN(F_DrawGetEnableSkeletonBlendmodes);
#undef VX_SWITCH_BUILTIN
