// The gpu_* built-ins that read and request states of the render-state cache (they never talk to
// OpenGL themselves), and the two batch-flush built-ins: the natives bound in the built-in table.
#pragma once

struct RValue;
class CInstance;

#define GPU_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Single render states.
GPU_NATIVE(F_GPUSetBlendEnable);
GPU_NATIVE(F_GPUSetZTestEnable);
GPU_NATIVE(F_GPUSetZWriteEnable);
GPU_NATIVE(F_GPUSetAlphaTestEnable);
GPU_NATIVE(F_GPUSetZFunc);
GPU_NATIVE(F_GPUSetCullMode);
GPU_NATIVE(F_GPUSetAlphaTestRef);
GPU_NATIVE(F_GPUGetBlendEnable);
GPU_NATIVE(F_GPUGetZTestEnable);
GPU_NATIVE(F_GPUGetZWriteEnable);
GPU_NATIVE(F_GPUGetAlphaTestEnable);
GPU_NATIVE(F_GPUGetZFunc);
GPU_NATIVE(F_GPUGetCullMode);
GPU_NATIVE(F_GPUGetAlphaTestRef);
GPU_NATIVE(F_GPUGetBlendModeSrc);
GPU_NATIVE(F_GPUGetBlendModeDest);
GPU_NATIVE(F_GPUGetBlendModeSrcAlpha);
GPU_NATIVE(F_GPUGetBlendModeDestAlpha);

// Blending, fog and the colour mask.
GPU_NATIVE(F_GPUSetBlendMode);
GPU_NATIVE(F_GPUSetBlendModeExt);
GPU_NATIVE(F_GPUSetBlendModeExtSepAlpha);
GPU_NATIVE(F_GPUGetBlendMode);
GPU_NATIVE(F_GPUGetBlendModeExt);
GPU_NATIVE(F_GPUGetBlendModeExtSepAlpha);
GPU_NATIVE(F_GPUSetFog);
GPU_NATIVE(F_GPUGetFog);
GPU_NATIVE(F_GPUSetColourWriteEnable);
GPU_NATIVE(F_GPUGetColourWriteEnable);

// Sampler settings: all stages (getters read stage 0) and one stage (_Ext).
GPU_NATIVE(F_GPUSetTexFilter);
GPU_NATIVE(F_GPUSetTexFilterExt);
GPU_NATIVE(F_GPUGetTexFilter);
GPU_NATIVE(F_GPUGetTexFilterExt);
GPU_NATIVE(F_GPUSetTexRepeat);
GPU_NATIVE(F_GPUSetTexRepeatExt);
GPU_NATIVE(F_GPUGetTexRepeat);
GPU_NATIVE(F_GPUGetTexRepeatExt);
GPU_NATIVE(F_GPUSetTexMipFilter);
GPU_NATIVE(F_GPUSetTexMipFilterExt);
GPU_NATIVE(F_GPUGetTexMipFilter);
GPU_NATIVE(F_GPUGetTexMipFilterExt);
GPU_NATIVE(F_GPUSetTexMipBias);
GPU_NATIVE(F_GPUSetTexMipBiasExt);
GPU_NATIVE(F_GPUGetTexMipBias);
GPU_NATIVE(F_GPUGetTexMipBiasExt);
GPU_NATIVE(F_GPUSetTexMinMip);
GPU_NATIVE(F_GPUSetTexMinMipExt);
GPU_NATIVE(F_GPUGetTexMinMip);
GPU_NATIVE(F_GPUGetTexMinMipExt);
GPU_NATIVE(F_GPUSetTexMaxMip);
GPU_NATIVE(F_GPUSetTexMaxMipExt);
GPU_NATIVE(F_GPUGetTexMaxMip);
GPU_NATIVE(F_GPUGetTexMaxMipExt);
GPU_NATIVE(F_GPUSetTexMaxAniso);
GPU_NATIVE(F_GPUSetTexMaxAnisoExt);
GPU_NATIVE(F_GPUGetTexMaxAniso);
GPU_NATIVE(F_GPUGetTexMaxAnisoExt);
GPU_NATIVE(F_GPUSetTexMipEnable);
GPU_NATIVE(F_GPUSetTexMipEnableExt);
GPU_NATIVE(F_GPUGetTexMipEnable);
GPU_NATIVE(F_GPUGetTexMipEnableExt);

// The whole state: the stack, and a ds map of every state (held under the data-structure lock).
GPU_NATIVE(F_GPUPushState);
GPU_NATIVE(F_GPUPopState);
GPU_NATIVE(F_GPUGetState);
GPU_NATIVE(F_GPUSetState);

// Batch flushes; draw_texture_flush also drops every texture's GPU copy but render targets'.
GPU_NATIVE(F_DrawFlush);
GPU_NATIVE(F_DrawTextureFlush);
#undef GPU_NATIVE
