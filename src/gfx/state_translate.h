// Render-state translation: one cached state at a time becomes OpenGL calls, and the states that
// are shader inputs (alpha test, fog, lighting) are mirrored for the built-in shaders.
#pragma once

#include "gfx/render_state.h"

// Device mirrors, written by Graphics::SetRenderState and SetSamplerState.
extern bool g_ZEnable;
extern bool g_AlphaTestEnable;
extern bool g_LightingEnable;
extern bool g_FogState;
extern unsigned g_AlphaRef;
extern float g_FogCol[4];
extern float g_FogStart;
extern float g_FogEnd;
extern unsigned g_ColourWriteEnable;
extern unsigned g_CullMode;
extern int g_SrcBlend;
extern int g_DestBlend;
extern int g_SrcBlendAlpha;
extern int g_DestBlendAlpha;
extern unsigned g_StencilFunc;
extern unsigned g_StencilRef;
extern unsigned g_StencilMask;
extern unsigned g_StencilFail;
extern unsigned g_StencilZFail;
extern unsigned g_StencilPass;

extern unsigned g_TextureFilterMag[kTextureStages];
extern unsigned g_TextureFilterMin[kTextureStages];
extern unsigned g_TextureWrapModeU[kTextureStages];
extern unsigned g_TextureWrapModeV[kTextureStages];
extern unsigned g_TextureFilterMip[kTextureStages];
extern float g_TextureMinMip[kTextureStages];
extern float g_TextureMaxMip[kTextureStages];
extern float g_TextureMipBias[kTextureStages];
extern unsigned g_TextureMaxAniso[kTextureStages];
// Bumped by every sampler change; a texture whose stored id differs re-checks its parameters.
extern int g_TexParamUpdateID;

int ConvertBlend(unsigned blend, int* out = nullptr);
int ConvertBlendAlpha(unsigned blend, int* out = nullptr);
int ConvertComparison(unsigned func);
int ConvertStencilOp(unsigned op);
// Front-face winding for a cull mode, -1 when culling is off.
int ConvertCull(unsigned cull);
float ConvertFogMode(unsigned fog);

namespace Graphics {
void SetRenderState(eRenderState state, unsigned value);
void SetRenderStateEx(int state, unsigned value);
void SetSamplerState(int stage, eSamplerState state, unsigned value);
void SetSamplerStateEx(int stage, int state, unsigned value);
void ResetBlends();
void PushRenderStates();
void PopRenderStates();
int FogType();
// Applies the cull mode from its mirror again (the projection's flip decides the winding).
void ApplyCullMode();
}  // namespace Graphics
