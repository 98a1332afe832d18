// The render-state cache: every pipeline state is requested here and reaches OpenGL only at the
// next batch flush, and only when it differs from what was last applied.
#pragma once

#include <cstdint>

class Buffer_Standard;

// eRS_MAX (36) sizes the render arrays, one entry per number below it, so the numbers this list
// skips, such as 2 and 14, get entries no enumerator names.
enum eRenderState : int {
    eRS_ZEnable = 1,
    eRS_ShadeMode = 3,
    eRS_ZWriteEnable = 4,
    eRS_AlphaTestEnable = 5,
    eRS_SrcBlend = 6,
    eRS_DestBlend = 7,
    eRS_CullMode = 8,
    eRS_ZFunc = 9,
    eRS_AlphaRef = 10,
    eRS_AlphaFunc = 11,
    eRS_AlphaBlendEnable = 12,
    eRS_FogEnable = 13,
    eRS_FogColor = 15,
    eRS_FogTableMode = 16,
    eRS_FogStart = 17,
    eRS_FogEnd = 18,
    eRS_RangeFogEnable = 20,
    eRS_Lighting = 21,
    eRS_FogVertexMode = 23,
    eRS_ColorWriteEnable = 24,
    eRS_StencilEnable = 25,
    eRS_StencilFail = 26,
    eRS_StencilZFail = 27,
    eRS_StencilPass = 28,
    eRS_StencilFunc = 29,
    eRS_StencilRef = 30,
    eRS_StencilMask = 31,
    eRS_StencilWriteMask = 32,
    eRS_SeparateAlphaBlendEnable = 33,
    eRS_SrcBlendAlpha = 34,
    eRS_DestBlendAlpha = 35,
    eRS_MAX = 36,
};

// Ten states per texture stage, numbered from 0; eSS_MAX is the count, not a state.
enum eSamplerState : int {
    eSS_MagFilter = 0,
    eSS_MinFilter = 1,
    eSS_AddressU = 2,
    eSS_AddressV = 3,
    eSS_MipFilter = 4,
    eSS_MinMip = 5,
    eSS_MaxMip = 6,
    eSS_MipBias = 7,
    eSS_MaxAniso = 8,
    eSS_MipEnable = 9,
    eSS_MAX = 10,
};

// Blend factors count from 1, so a zero value matches no enumerator; the compare and stencil enums
// below follow the same rule.
enum eBlend : unsigned {
    eBlend_Zero = 1, eBlend_One, eBlend_SrcColour, eBlend_InvSrcColour, eBlend_SrcAlpha,
    eBlend_InvSrcAlpha, eBlend_DestAlpha, eBlend_InvDestAlpha, eBlend_DestColour,
    eBlend_InvDestColour, eBlend_SrcAlphaSat,
};
enum eCmpFunc : unsigned {
    eCmp_Never = 1, eCmp_Less, eCmp_Equal, eCmp_LessEqual, eCmp_Greater, eCmp_NotEqual,
    eCmp_GreaterEqual, eCmp_Always,
};
enum eStencilOp : unsigned {
    eStencil_Keep = 1, eStencil_Zero, eStencil_Replace, eStencil_IncrSat, eStencil_DecrSat,
    eStencil_Invert, eStencil_Incr, eStencil_Decr,
};
// Culling alone counts from 0, with eCull_None as 0.
enum eCull : unsigned { eCull_None = 0, eCull_CW = 1, eCull_CCW = 2 };

constexpr int kTextureStages = 8;
// 8 stages × 10 states = 80 sampler entries.
constexpr int kSamplerSlots = kTextureStages * eSS_MAX;
// How many SaveStates levels m_stack holds.
constexpr int kStateStackDepth = 32;

class RenderStateManager {
public:
    RenderStateManager();

    void SetRenderState(eRenderState state, unsigned value);
    unsigned GetRenderState(eRenderState state) const;
    void SetSamplerState(int stage, eSamplerState state, unsigned value);
    unsigned GetSamplerState(int stage, eSamplerState state) const;
    // The value last applied to the device.
    unsigned GetCurrentSamplerState(int stage, eSamplerState state) const;

    void SetTexture(int stage, void* texture);
    void* GetTexture(int stage) const;
    // Forgets a texture being destroyed, on the stages and in the saved levels.
    void ClearTexture(void* texture);

    void SaveStates();
    void RestoreStates(bool restoreTextures);
    unsigned PeekPrevState(eRenderState state) const;
    unsigned PeekPrevSamplerState(int stage, eSamplerState state) const;

    void Flush();
    void Force();
    void Reset();
    int WriteStatesToBuffer(Buffer_Standard* buffer) const;

    // Non-zero while a requested state waits to be applied; the batcher tests only this word.
    uint64_t Pending() const { return m_pending; }
    int Depth() const { return m_depth; }

private:
    // One SaveStates level: a full copy of the render, sampler and texture values.
    struct Level {
        unsigned render[eRS_MAX];
        unsigned sampler[kSamplerSlots];
        void* textures[kTextureStages];
    };

    void RequestRender(int state, unsigned value);
    void RequestSampler(int slot, unsigned value);
    void UpdatePending();

    // One word covers the render states: 64 bits leave room for every number below eRS_MAX (36).
    uint64_t m_renderDirty = 0;
    // Two words give 128 bits for the 80 sampler entries; starting with every bit set marks all of
    // them dirty from the outset.
    uint64_t m_samplerDirty[2] = {~0ull, ~0ull};
    // Applied values mirror the device; the m_requested arrays below hold what callers asked for
    // since.
    unsigned m_applied[eRS_MAX] = {};
    unsigned m_appliedSampler[kSamplerSlots] = {};
    void* m_textures[kTextureStages] = {};
    unsigned m_requested[eRS_MAX] = {};
    unsigned m_requestedSampler[kSamplerSlots] = {};
    uint64_t m_pending = 0;
    Level m_stack[kStateStackDepth] = {};
    // Number of levels in use in m_stack, from 0 up to kStateStackDepth.
    int m_depth = 0;
};

extern RenderStateManager g_States;
