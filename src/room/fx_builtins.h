// The effect built-ins: effect instances made, read and written by scripts, and put on layers.
#pragma once

class CInstance;
struct RValue;

#define VX_FX_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

VX_FX_BUILTIN(F_FXCreate);
VX_FX_BUILTIN(F_FXGetName);
VX_FX_BUILTIN(F_FXGetParameterNames);
VX_FX_BUILTIN(F_FXGetParameter);
VX_FX_BUILTIN(F_FXGetParameters);
VX_FX_BUILTIN(F_FXGetSingleLayer);
VX_FX_BUILTIN(F_FXSetParameter);
VX_FX_BUILTIN(F_FXSetParameters);
VX_FX_BUILTIN(F_FXSetSingleLayer);
VX_FX_BUILTIN(F_LayerSetFX);
VX_FX_BUILTIN(F_LayerGetFX);
VX_FX_BUILTIN(F_LayerClearFX);
VX_FX_BUILTIN(F_LayerEnableFX);
VX_FX_BUILTIN(F_LayerFXIsEnabled);

#undef VX_FX_BUILTIN
