/*
 * Turns one cached render or sampler state at a time into OpenGL calls and keeps a mirror of each
 * value. States that GL holds directly, such as depth, blend, cull, stencil and colour mask, are
 * sent at once. Alpha test, alpha reference, fog and lighting are only stored, for the shaders to
 * read. Blend factors and the stencil function and ops are sent as groups built from their
 * mirrors, so changing one member sends the others' current values again. Sampler states are only
 * stored per stage; the bound texture is then told to send what changed.
 */
#include "gfx/state_translate.h"

#include <bit>

#include "gfx/gl_api.h"
#include "gfx/texture.h"
#include "gfx/viewport.h"

// The mirrors start at the cache's defaults so that the shaders read sane values before the
// first flush.
bool g_ZEnable = false;
bool g_AlphaTestEnable = false;
bool g_LightingEnable = false;
bool g_FogState = false;
unsigned g_AlphaRef = 0;
float g_FogCol[4] = {0.0f, 0.0f, 0.0f, 1.0f};
float g_FogStart = 0.0f;
float g_FogEnd = 1.0f;
unsigned g_ColourWriteEnable = 15;
unsigned g_CullMode = eCull_None;
int g_SrcBlend = GL_SRC_ALPHA;
int g_DestBlend = GL_ONE_MINUS_SRC_ALPHA;
int g_SrcBlendAlpha = GL_SRC_ALPHA;
int g_DestBlendAlpha = GL_ONE_MINUS_SRC_ALPHA;
unsigned g_StencilFunc = eCmp_Always;
unsigned g_StencilRef = 0;
unsigned g_StencilMask = 0xFFFFFFFFu;
unsigned g_StencilFail = eStencil_Keep;
unsigned g_StencilZFail = eStencil_Keep;
unsigned g_StencilPass = eStencil_Keep;

unsigned g_TextureFilterMag[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
unsigned g_TextureFilterMin[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
unsigned g_TextureWrapModeU[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
unsigned g_TextureWrapModeV[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
unsigned g_TextureFilterMip[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
float g_TextureMinMip[kTextureStages] = {};
float g_TextureMaxMip[kTextureStages] = {16, 16, 16, 16, 16, 16, 16, 16};
float g_TextureMipBias[kTextureStages] = {};
unsigned g_TextureMaxAniso[kTextureStages] = {16, 16, 16, 16, 16, 16, 16, 16};
int g_TexParamUpdateID = 0;

namespace {

// Values from eBlend_One to eBlend_SrcAlphaSat index the ten-entry table from eBlend_One, which
// needs those enumerators to be consecutive and in table order. Any other value gives GL_ZERO.
// When out is given, it receives -1.
int ConvertBlendWith(unsigned blend, int* out, const GLenum (&table)[10])
{
    if (out != nullptr) *out = -1;
    return blend >= eBlend_One && blend <= eBlend_SrcAlphaSat ? static_cast<int>(table[blend - eBlend_One]) : GL_ZERO;
}

// GL takes all four factors in one call, so each factor lives in a mirror. Because the mirrors
// start at SRC_ALPHA / ONE_MINUS_SRC_ALPHA, the first change to any one factor does not send zeros
// for the other three.
void ApplyBlendFactors()
{
    gl.BlendFuncSeparate(g_SrcBlend, g_DestBlend, g_SrcBlendAlpha, g_DestBlendAlpha);
}

// The three ops go out together. A change to one is sent with the mirrored values of the other
// two.
void ApplyStencilOp()
{
    gl.StencilOp(ConvertStencilOp(g_StencilFail), ConvertStencilOp(g_StencilZFail), ConvertStencilOp(g_StencilPass));
}

// The function, reference and read mask go out together, so a change to any of them sends the
// other two from their mirrors.
void ApplyStencilFunc()
{
    gl.StencilFunc(ConvertComparison(g_StencilFunc), static_cast<GLint>(g_StencilRef), g_StencilMask);
}

void EnableIf(GLenum capability, bool on)
{
    if (on) gl.Enable(capability);
    else gl.Disable(capability);
}

}  // namespace

int ConvertBlend(unsigned blend, int* out)
{
    static const GLenum kTable[10] = {
        GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
    };
    return ConvertBlendWith(blend, out, kTable);
}

int ConvertBlendAlpha(unsigned blend, int* out)
{
    // Colour factors become their alpha counterparts: the alpha channel has no colour to read.
    static const GLenum kTable[10] = {
        GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
    };
    return ConvertBlendWith(blend, out, kTable);
}

// The seven entries run from eCmp_Never to eCmp_GreaterEqual. For example, eCmp_Never + 3 gives
// GL_LEQUAL. Any value outside that range, the always comparison included, gives GL_ALWAYS.
int ConvertComparison(unsigned func)
{
    static const GLenum kTable[7] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return func >= eCmp_Never && func <= eCmp_GreaterEqual ? static_cast<int>(kTable[func - eCmp_Never]) : GL_ALWAYS;
}

int ConvertStencilOp(unsigned op)
{
    // The wrapping increment and decrement clamp like the saturating ones on this device.
    switch (op) {
    case eStencil_Zero: return GL_ZERO;
    case eStencil_Replace: return GL_REPLACE;
    case eStencil_IncrSat:
    case eStencil_Incr: return GL_INCR;
    case eStencil_DecrSat:
    case eStencil_Decr: return GL_DECR;
    case eStencil_Invert: return GL_INVERT;
    default: return GL_KEEP;
    }
}

// While g_RenderTargetActive is not -1, eCull_CW yields GL_CCW as the front face and eCull_CCW
// yields GL_CW. While it is -1, they map straight. Any other mode returns -1, which ApplyCullMode
// treats as culling off.
int ConvertCull(unsigned cull)
{
    // The window's projection is flipped vertically, a render target's is not, so the front face
    // of one winding swaps between them.
    const bool window = g_RenderTargetActive != -1;
    if (cull == eCull_CW) return window ? GL_CCW : GL_CW;
    if (cull == eCull_CCW) return window ? GL_CW : GL_CCW;
    return -1;
}

// Zero means no fog. Any non-zero mode becomes GL_LINEAR carried as a float, the only fog mode
// offered.
float ConvertFogMode(unsigned fog)
{
    return fog == 0 ? 0.0f : static_cast<float>(GL_LINEAR);
}

namespace Graphics {

// The front face is set only when culling is on. Call this again whenever g_RenderTargetActive
// changes, because the winding is derived from it.
void ApplyCullMode()
{
    const int front = ConvertCull(g_CullMode);
    if (front < 0) {
        gl.Disable(GL_CULL_FACE);
        return;
    }
    gl.Enable(GL_CULL_FACE);
    gl.FrontFace(static_cast<GLenum>(front));
}

// A state missing from the switch is ignored and leaves every mirror as it was.
void SetRenderState(eRenderState state, unsigned value)
{
    switch (state) {
    case eRS_ZEnable:
        // Mirrored as well as sent, so that other code can read whether depth testing is on.
        g_ZEnable = value != 0;
        EnableIf(GL_DEPTH_TEST, g_ZEnable);
        break;
    case eRS_ZWriteEnable: gl.DepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
    // No GL call follows: alpha testing exists only as a shader input.
    case eRS_AlphaTestEnable: g_AlphaTestEnable = value != 0; break;
    case eRS_SrcBlend:
        g_SrcBlend = ConvertBlend(value);
        ApplyBlendFactors();
        break;
    case eRS_DestBlend:
        g_DestBlend = ConvertBlend(value);
        ApplyBlendFactors();
        break;
    case eRS_CullMode:
        g_CullMode = value;
        ApplyCullMode();
        break;
    case eRS_ZFunc: gl.DepthFunc(ConvertComparison(value)); break;
    case eRS_AlphaRef: g_AlphaRef = value; break;
    case eRS_AlphaBlendEnable: EnableIf(GL_BLEND, value != 0); break;
    case eRS_FogEnable: g_FogState = value != 0; break;
    case eRS_FogColor:
        // The packed colour keeps red in the low byte. For example, 0x00FF8000 gives red 0, green
        // 128/255 ≈ 0.502 and blue 1.0. Alpha is forced to 1 whatever the top byte holds.
        g_FogCol[0] = static_cast<float>(value & 0xFF) / 255.0f;
        g_FogCol[1] = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
        g_FogCol[2] = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
        g_FogCol[3] = 1.0f;
        break;
    // Float states travel as their bit pattern in the unsigned value. For example, 0x3F800000
    // becomes 1.0f.
    case eRS_FogStart: g_FogStart = std::bit_cast<float>(value); break;
    case eRS_FogEnd: g_FogEnd = std::bit_cast<float>(value); break;
    case eRS_Lighting: g_LightingEnable = value != 0; break;
    case eRS_ColorWriteEnable:
        g_ColourWriteEnable = value;
        // Bits 1, 2, 4 and 8 enable red, green, blue and alpha writes, so 15, the default, writes
        // every channel.
        gl.ColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
    case eRS_StencilEnable: EnableIf(GL_STENCIL_TEST, value != 0); break;
    case eRS_StencilFail:
        g_StencilFail = value;
        ApplyStencilOp();
        break;
    case eRS_StencilZFail:
        g_StencilZFail = value;
        ApplyStencilOp();
        break;
    case eRS_StencilPass:
        g_StencilPass = value;
        ApplyStencilOp();
        break;
    case eRS_StencilFunc:
        g_StencilFunc = value;
        ApplyStencilFunc();
        break;
    case eRS_StencilRef:
        g_StencilRef = value;
        ApplyStencilFunc();
        break;
    case eRS_StencilMask:
        g_StencilMask = value;
        ApplyStencilFunc();
        break;
    // The write mask is sent directly and is not mirrored.
    case eRS_StencilWriteMask: gl.StencilMask(value); break;
    case eRS_SrcBlendAlpha:
        // Alpha factors go through the alpha table, so a colour factor such as source colour
        // becomes source alpha.
        g_SrcBlendAlpha = ConvertBlendAlpha(value);
        ApplyBlendFactors();
        break;
    case eRS_DestBlendAlpha:
        g_DestBlendAlpha = ConvertBlendAlpha(value);
        ApplyBlendFactors();
        break;
    default: break;
    }
}

void SetRenderStateEx(int state, unsigned value)
{
    SetRenderState(static_cast<eRenderState>(state), value);
}

// A stage outside 0..kTextureStages-1 is ignored before anything is stored. Each in-range call
// bumps the update id, even for a state the switch does not store.
void SetSamplerState(int stage, eSamplerState state, unsigned value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    switch (state) {
    case eSS_MagFilter: g_TextureFilterMag[stage] = value; break;
    case eSS_MinFilter: g_TextureFilterMin[stage] = value; break;
    case eSS_AddressU: g_TextureWrapModeU[stage] = value; break;
    case eSS_AddressV: g_TextureWrapModeV[stage] = value; break;
    case eSS_MipFilter: g_TextureFilterMip[stage] = value; break;
    case eSS_MinMip: g_TextureMinMip[stage] = std::bit_cast<float>(value); break;
    case eSS_MaxMip: g_TextureMaxMip[stage] = std::bit_cast<float>(value); break;
    case eSS_MipBias: g_TextureMipBias[stage] = std::bit_cast<float>(value); break;
    case eSS_MaxAniso: g_TextureMaxAniso[stage] = value; break;
    default: break;  // the mipmap mode is read from the cache's applied values at bind time
    }
    // The new id makes every texture's stored id stale, so each texture sends its parameters again
    // when it is next bound. The texture recorded on this stage does so right away.
    ++g_TexParamUpdateID;
    UpdateCurrentTextureSettings(stage);
}

// These entry points do nothing on this device.
void SetSamplerStateEx(int, int, unsigned) {}
void ResetBlends() {}
void PushRenderStates() {}
void PopRenderStates() {}

// Always 1, whatever the fog state.
int FogType()
{
    return 1;
}

}  // namespace Graphics
