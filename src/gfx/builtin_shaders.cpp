/*
 * Builds the GLSL programs that copy a fixed-function pipeline and picks one for each draw.
 * GenerateShaderVariation joins a preamble, feature defines, the common code and a body.
 * InitShaderVariations fills the four index tables with one program per combination of fog, alpha
 * test and either linear interpolation or a light-count bucket. StartShaderBlock reads the vertex
 * format's usages and the global fog, alpha, lighting and matrix state to choose a program, or
 * takes the user's shader when one is active. It then binds the program, sends its uniforms and
 * records each attribute it enables in g_EnabledAttribs. EndShaderBlock disables the recorded
 * attributes, so each StartShaderBlock must be matched by one EndShaderBlock before the next.
 */
#include "gfx/builtin_shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "buffer/vertex_format.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/lights.h"
#include "gfx/render_target.h"
#include "gfx/shader_manager.h"
#include "gfx/state_translate.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/memory_manager.h"

// LOWPREC and HIGHPREC are defined empty, so the precision words written into the varyings drop
// out under GLSL 1.20.
const char* const VS_Preamble_GL = "#version 120\n#define LOWPREC \n";
const char* const PS_Preamble_GL = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";

// Fog factor is view-space z minus qs_FogStart, times the reciprocal range, so it is 0 at the
// start and 1 at the end. Lighting sums every light against the negated world normal, multiplies
// by the vertex colour, adds ambient, clamps to 1 and keeps the vertex alpha. MAX_VS_LIGHTS keeps
// its default of 8 unless a lit variant's define comes earlier in the text.
const char* const VS_Common = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5

uniform mat4 qs_Matrices[MATRICES_MAX];
uniform bool qs_LightingEnabled;
uniform bool qs_VS_FogEnabled;
uniform float qs_FogStart;
uniform float qs_RcpFogRange;

#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif

// Point lights cut off hard at their range instead of fading towards it.
#define MIRROR_WIN32_LIGHTING_EQUATION

struct LightEnv {
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;

float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = qs_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - qs_FogStart) * qs_RcpFogRange;
#else
    return 0.0;
#endif
}

vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    return max(0.0, dot(ws_normal, dir.xyz)) * diffusecol;
}

vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float veclen = length(diffvec);
    diffvec /= veclen;
#ifdef MIRROR_WIN32_LIGHTING_EQUATION
    float atten = veclen < posrange.w ? 1.0 : 0.0;
#else
    float atten = clamp(1.0 - veclen / posrange.w, 0.0, 1.0);
#endif
    return max(0.0, dot(ws_normal, diffvec)) * atten * diffusecol;
}

vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 ws_normal = -normalize((qs_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 ws_pos = (qs_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accumcol = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoDirLight(ws_normal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoPointLight(ws_pos, ws_normal, u_LightEnv.m_pointLights_posrange[i],
                                 u_LightEnv.m_pointLights_diffusecol[i]);
    accumcol *= vertexcolour;
    accumcol += u_LightEnv.ambientcol;
    accumcol = min(vec4(1.0), accumcol);
    accumcol.a = vertexcolour.a;
    return accumcol;
}
)";

// The alpha test discards when alpha is at or below the reference, so only strictly greater alpha
// passes. Fog blends rgb toward the fog colour by the clamped factor and leaves alpha unchanged.
// Both are compiled in only when their USE_ define is present.
const char* const PS_Common = R"(
uniform sampler2D qs_BaseTexture;
uniform bool qs_PS_FogEnabled;
uniform vec4 qs_FogColour;
uniform bool qs_AlphaTestEnabled;
uniform float qs_AlphaRefValue;

void DoAlphaTest(vec4 SrcColour)
{
#ifdef USE_ALPHATEST
    if (SrcColour.a <= qs_AlphaRefValue) discard;
#endif
}

vec4 DoFog(vec4 SrcColour, float fogval)
{
#ifdef USE_FOG
    return vec4(mix(SrcColour.rgb, qs_FogColour.rgb, clamp(fogval, 0.0, 1.0)), SrcColour.a);
#else
    return SrcColour;
#endif
}
)";

// INTERP is empty (perspective-correct) unless a variant defines it.
#define VX_VARYINGS                                 \
    "#ifndef INTERP\n#define INTERP\n#endif\n"       \
    "INTERP varying vec2 v_vTexcoord;\n"            \
    "INTERP varying LOWPREC vec4 v_vColour;\n"      \
    "INTERP varying float v_fFog;\n"

// Vertex colour and texture coordinate pass through unchanged; the position goes through the
// combined world-view-projection matrix.
const char* const SV_VertexShader = VX_VARYINGS R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = qs_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

// Shared by every textured set.
constexpr char kTexturedPixelBody[] = VX_VARYINGS R"(
void main()
{
    vec4 col = v_vColour * texture2D(qs_BaseTexture, v_vTexcoord);
    DoAlphaTest(col);
    gl_FragColor = DoFog(col, v_fFog);
}
)";

const char* const SV_PixelShader = kTexturedPixelBody;

// The normal is declared so that the format's vertices fit, but lighting is off.
const char* const SVN_VertexShader = VX_VARYINGS R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = qs_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

const char* const SVN_PixelShader = kTexturedPixelBody;

// Differs from the unlit normal set only in that the colour comes from DoLighting with the
// object-space position and normal.
const char* const SVN_Lit_VertexShader = VX_VARYINGS R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = qs_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

const char* const SVN_Lit_PixelShader = kTexturedPixelBody;

// Formats without texture coordinates leave v_vTexcoord unwritten, and the matching pixel body
// never samples qs_BaseTexture.
const char* const SVS_VertexShader = VX_VARYINGS R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = qs_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_fFog = CalcFogFactor(pos);
}
)";

const char* const SVS_PixelShader = VX_VARYINGS R"(
void main()
{
    vec4 col = v_vColour;
    DoAlphaTest(col);
    gl_FragColor = DoFog(col, v_fFog);
}
)";

#undef VX_VARYINGS

// Each unlit set has 4 fog/alpha combinations times the linear bit (kFlatVariant) = 8 entries; the
// lit set has 4 combinations times 4 light buckets = 16. InitShaderVariations checks only entry 0
// to tell whether a set is built.
int g_SV_Shaders[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
int g_SVN_Shaders[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
int g_SVN_Lit_Shaders[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_SVS_Shaders[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Filled by EnableAttrib during StartShaderBlock and emptied by EndShaderBlock. Enables beyond 16
// are dropped, not recorded.
int g_EnabledAttribs[16];
int g_EnabledAttribCount = 0;

namespace {

// Bits start at 1 so that a script element's usage number u maps to 1u << u: usage 1 is position,
// 2 colour, 3 normal and 4 texture coordinate.
enum Usage : unsigned {
    kPosition = 1u << 1,
    kColour = 1u << 2,
    kNormal = 1u << 3,
    kTexCoord = 1u << 4,
    kAllUsages = kPosition | kColour | kNormal | kTexCoord,
};

// Light-count bucket of the lit variants, and the lights each bucket holds, by lights in use.
constexpr int kLightBucket[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
// Index with kLightBucket[used]. For example, 3 lights in use gives bucket 2, whose variant holds
// 4 lights, matching 1 << bucket in GenerateShaderVariation.
constexpr int kBucketLights[4] = {1, 2, 4, 8};

// Built-in formats are named outright, and any built-in format other than the two listed counts as
// having all four usages. For script formats only usage numbers 1–4 count, and a null script
// yields 0, which matches no built-in set.
unsigned UsagesOf(int format, const VertexFormat* script)
{
    if ((format & kVertexFormat_ScriptBit) == 0) {
        if (format == kVertexFormat_PosColour) return kPosition | kColour;
        if (format == kVertexFormat_PosColourUV) return kPosition | kColour | kTexCoord;
        return kAllUsages;
    }
    unsigned usages = 0;
    for (int i = 0; script != nullptr && i < script->count; ++i) {
        const int usage = script->elements[i].usage;
        if (usage >= 1 && usage <= 4) usages |= 1u << usage;
    }
    return usages;
}

// How many elements before element i share its usage.
int UsageIndexOf(const VertexFormat* format, int i)
{
    int index = 0;
    for (int e = 0; e < i; ++e) index += format->elements[e].usage == format->elements[i].usage;
    return index;
}

// Skips locations the program lacks (negative) and stops once the record is full. Each enabled
// location is stored so that EndShaderBlock can disable it.
void EnableAttrib(int location)
{
    if (location < 0 || g_EnabledAttribCount >= static_cast<int>(std::size(g_EnabledAttribs))) return;
    gl.EnableVertexAttribArray(static_cast<GLuint>(location));
    g_EnabledAttribs[g_EnabledAttribCount++] = location;
}

// An attribute with usage 0 is enabled when the format has an element at the same position. Any
// other attribute is enabled only for the element with the same usage and the same repeat count of
// that usage; attributes with no such element stay disabled.
void EnableListedAttribs(const GLSLShader* shader, const VertexFormat* format)
{
    for (int a = 0; a < shader->attributeCount; ++a) {
        const GLSLAttribute& attr = shader->attributes[a];
        if (attr.location < 0) continue;
        if (attr.usage == 0) {
            // A list without usages takes the elements in order.
            if (a < format->count) EnableAttrib(attr.location);
            continue;
        }
        for (int e = 0; e < format->count; ++e) {
            if (format->elements[e].usage == attr.usage && UsageIndexOf(format, e) == attr.usageIndex) {
                EnableAttrib(attr.location);
                break;
            }
        }
    }
}

// Uses the program's fixed per-usage attribute locations and enables one for each usage the format
// has.
void EnableStandardAttribs(const GLSLShader* shader, unsigned usages)
{
    if (usages & kPosition) EnableAttrib(shader->posAttrib);
    if (usages & kNormal) EnableAttrib(shader->normalAttrib);
    if (usages & kColour) EnableAttrib(shader->colourAttrib);
    if (usages & kTexCoord) EnableAttrib(shader->texcoordAttrib);
}

// -1 marks a uniform the program does not have; such uniforms are skipped with no GL call.
void SetInt(int location, int value)
{
    if (location != -1) gl.Uniform1i(location, value);
}

void SetFloat(int location, float value)
{
    if (location != -1) gl.Uniform1f(location, value);
}

void SetVec4s(int location, int count, const float* values)
{
    if (location != -1) gl.Uniform4fv(location, count, values);
}

// Sends only the switch of a feature that is off, so a game shader that reads it stops using it.
void SetFeaturesOff(const GLSLShader* shader)
{
    if (!g_FogState) {
        SetInt(shader->vsFogEnabledLoc, 0);
        SetInt(shader->psFogEnabledLoc, 0);
    }
    if (!g_AlphaTestEnable) SetInt(shader->alphaTestEnabledLoc, 0);
}

// Yields null both when Shader_Get finds nothing and when the program id is not positive, so
// callers test only for null.
GLSLShader* LiveProgram(int index)
{
    GLSLShader* shader = Shader_Get(index);
    return shader != nullptr && shader->program > 0 ? shader : nullptr;
}

// Whether every vertex comes out with w = 1 (the bottom row of the world-view-projection matrix is
// 0, 0, 0, 1), as in 2D views. Perspective-correct and linear interpolation then agree, and the
// variant that interpolates linearly costs the rasteriser less per pixel.
bool ProjectsToUnitW()
{
    // The comparison is exact, so any rounding in the bottom row selects the perspective-correct
    // variant.
    const float* m = m_CurrentMatrix[eMatrix_WorldViewProjection].m;
    return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

}  // namespace

// The preamble must come first because it holds #version, and the #extension line has to follow it
// ahead of any code. In the lit branch, bits 2–3 set MAX_VS_LIGHTS, so the lit set never gets the
// noperspective define even though kFlatVariant is also bit 2. Example: unlit flags 7 give
// USE_FOG, USE_ALPHATEST and noperspective; lit flags 13 give USE_FOG and 8 lights. The returned
// block comes from VX_MM_ALLOC and the caller frees it.
char* GenerateShaderVariation(int flags, const char* preamble, const char* common, const char* body, bool lit)
{
    char defines[160];
    int n = std::snprintf(defines, sizeof defines, "%s%s", (flags & 1) ? "#define USE_FOG\n" : "",
                          (flags & 2) ? "#define USE_ALPHATEST\n" : "");
    if (lit) std::snprintf(defines + n, sizeof defines - n, "#define MAX_VS_LIGHTS %d\n", 1 << ((flags >> 2) & 3));
    else if (flags & kFlatVariant)
        std::snprintf(defines + n, sizeof defines - n, "#extension GL_EXT_gpu_shader4 : require\n#define INTERP noperspective\n");
    const size_t length = std::strlen(preamble) + std::strlen(defines) + std::strlen(common) + std::strlen(body);
    auto* text = static_cast<char*>(VX_MM_ALLOC(length + 1, false));
    char* end = ::stpcpy(text, preamble);
    end = ::stpcpy(end, defines);
    end = ::stpcpy(end, common);
    std::strcpy(end, body);
    return text;
}

// Returns at once when entry 0 already holds a program. Variants are built in ascending order, so
// a linear variant i can copy the already-built general variant i - kFlatVariant when
// noperspective is unsupported. Both source texts are freed right after Shader_Add.
void InitShaderVariations(int* ids, const char* vertexBody, const char* pixelBody, bool lit)
{
    if (ids[0] != -1) return;
    const int variants = lit ? 16 : 2 * kFlatVariant;
    for (int i = 0; i < variants; ++i) {
        const bool flat = !lit && (i & kFlatVariant) != 0;
        if (flat && !g_SupportNoPerspective) {
            ids[i] = ids[i - kFlatVariant];
            continue;
        }
        char* vertex = GenerateShaderVariation(i, VS_Preamble_GL, VS_Common, vertexBody, lit);
        char* pixel = GenerateShaderVariation(i, PS_Preamble_GL, PS_Common, pixelBody, lit);
        ids[i] = Shader_Add(vertex, pixel);
        VX_MM_FREE(vertex);
        VX_MM_FREE(pixel);
        // A driver that refuses the qualifier draws with the general variant.
        if (flat && ids[i] == -1) ids[i] = ids[i - kFlatVariant];
    }
}

void InitVertexBuilderResources()
{
    InitShaderVariations(g_SV_Shaders, SV_VertexShader, SV_PixelShader, false);
    InitShaderVariations(g_SVN_Shaders, SVN_VertexShader, SVN_PixelShader, false);
    InitShaderVariations(g_SVN_Lit_Shaders, SVN_Lit_VertexShader, SVN_Lit_PixelShader, true);
    InitShaderVariations(g_SVS_Shaders, SVS_VertexShader, SVS_PixelShader, false);
}

// Only the indices are reset to -1, which makes the next InitVertexBuilderResources build every
// set again.
void DeleteVertexBuilderResources()
{
    std::fill(std::begin(g_SV_Shaders), std::end(g_SV_Shaders), -1);
    std::fill(std::begin(g_SVN_Shaders), std::end(g_SVN_Shaders), -1);
    std::fill(std::begin(g_SVN_Lit_Shaders), std::end(g_SVN_Lit_Shaders), -1);
    std::fill(std::begin(g_SVS_Shaders), std::end(g_SVS_Shaders), -1);
}

void FreeVertexBuilderResources() {}

// The count is reset before any early return, so recorded attributes not disabled by
// EndShaderBlock are forgotten. An unknown script format returns null before anything is bound.
GLSLShader* StartShaderBlock(int format)
{
    g_EnabledAttribCount = 0;
    const VertexFormat* script = nullptr;
    if (format & kVertexFormat_ScriptBit) {
        script = GetVertexFormat(format);
        if (script == nullptr) return nullptr;
    }
    const unsigned usages = UsagesOf(format, script);

    // An active user shader with a live program takes the place of every built-in and gets no
    // transform upload here.
    GLSLShader* shader = g_ActiveUserShaderM != -1 ? LiveProgram(g_ActiveUserShaderM) : nullptr;
    const bool builtin = shader == nullptr;
    int lights = 0;
    if (builtin) {
        // Bit 0 is fog and bit 1 alpha test. The linear bit is added only for the unlit sets,
        // because the lit table uses bits 2–3 for the bucket.
        const int variant = (g_FogState ? 1 : 0) + (g_AlphaTestEnable ? 2 : 0);
        const int unlit = variant + (ProjectsToUnitW() ? kFlatVariant : 0);
        int index = -1;
        // Example: fog on, alpha off and 3 lights in use give index 1 + 4 * 2 = 9 and a lights
        // value of 4. Usage sets other than the three listed leave index at -1.
        if (usages == kAllUsages && g_LightingEnable) {
            const int used = std::clamp(g_MaxUsedLights, 0, 8);
            lights = kBucketLights[kLightBucket[used]];
            index = g_SVN_Lit_Shaders[variant + 4 * kLightBucket[used]];
        } else if (usages == kAllUsages) {
            index = g_SVN_Shaders[unlit];
        } else if (usages == (kPosition | kColour | kTexCoord)) {
            index = g_SV_Shaders[unlit];
        } else if (usages == (kPosition | kColour)) {
            index = g_SVS_Shaders[unlit];
        }
        shader = LiveProgram(index);
        if (shader == nullptr) return nullptr;
    }

    PrepareDepthStencilForDraw();
    BindShader(shader->program);
    // matrixSetID caches the last matrix set uploaded, so built-ins skip the upload until
    // g_MatrixSetID changes.
    if (builtin && shader->matrixSetID != g_MatrixSetID) SetTransformUniforms(shader);
    if (g_FogState) SetFogUniforms(shader);
    if (g_AlphaTestEnable) {
        SetInt(shader->alphaTestEnabledLoc, 1);
        // The 0–255 reference is scaled to the shader's 0–1 range; for example, 128 sends about
        // 0.502.
        SetFloat(shader->alphaRefValueLoc, static_cast<float>(g_AlphaRef) / 255.0f);
    }
    SetFeaturesOff(shader);
    if (lights > 0) SetLightingUniforms(shader, lights);

    // The attribute list is used only for script formats whose program supplies one; every other
    // case goes by the fixed per-usage locations.
    if (script != nullptr && shader->attributes != nullptr && shader->attributeCount > 0)
        EnableListedAttribs(shader, script);
    else
        EnableStandardAttribs(shader, usages);
    return shader;
}

// Disables exactly the locations StartShaderBlock recorded, then empties the record for the next
// draw.
void EndShaderBlock()
{
    for (int i = 0; i < g_EnabledAttribCount; ++i) gl.DisableVertexAttribArray(static_cast<GLuint>(g_EnabledAttribs[i]));
    g_EnabledAttribCount = 0;
}

// Binds the program itself, so it also works outside StartShaderBlock. A range of zero or less
// sends 1 instead of dividing by it. Example: start 100 and end 500 send 0.0025, so view z 300
// fogs by 0.5.
void SetFogUniforms(GLSLShader* shader)
{
    BindShader(shader->program);
    SetInt(shader->vsFogEnabledLoc, 1);
    SetInt(shader->psFogEnabledLoc, 1);
    SetFloat(shader->fogStartLoc, g_FogStart);
    const float range = g_FogEnd - g_FogStart;
    SetFloat(shader->rcpFogRangeLoc, range > 0.0f ? 1.0f / range : 1.0f);
    SetVec4s(shader->fogColourLoc, 1, g_FogCol);
}

// Sends the current switch state rather than assuming it is on, with the reference scaled from
// 0–255 to 0–1.
void SetAlphaTestUniforms(GLSLShader* shader)
{
    BindShader(shader->program);
    SetInt(shader->alphaTestEnabledLoc, g_AlphaTestEnable ? 1 : 0);
    SetFloat(shader->alphaRefValueLoc, static_cast<float>(g_AlphaRef) / 255.0f);
}

// Uploads eMatrix_MAX matrices read in sequence from m_CurrentMatrix[0], untransposed, then stamps
// the set ID that StartShaderBlock compares against.
void SetTransformUniforms(GLSLShader* shader)
{
    BindShader(shader->program);
    if (shader->matricesLoc != -1)
        gl.UniformMatrix4fv(shader->matricesLoc, eMatrix_MAX, GL_FALSE, &m_CurrentMatrix[0].m[0]);
    shader->matrixSetID = g_MatrixSetID;
}

// Only enabled slots (bit i of g_LightFlags) of type 0 (directional) or 1 (point) are packed, in
// slot order; the light's range goes in w for both types. Unused entries up to lightCount get a
// zero colour so they add nothing. Example: lightCount 4 with 3 directional and 1 point enabled
// pads dirs[3] and points[1..3]. Only lightCount entries of each array are sent, matching the
// bucket variant's MAX_VS_LIGHTS.
void SetLightingUniforms(GLSLShader* shader, int lightCount)
{
    lightCount = std::clamp(lightCount, 0, kMaxLights);
    float dirs[kMaxLights][4], dirColours[kMaxLights][4], points[kMaxLights][4], pointColours[kMaxLights][4];
    int nDir = 0, nPoint = 0;
    for (int i = 0; i < kMaxLights; ++i) {
        if ((g_LightFlags & (1u << i)) == 0) continue;
        float (*place)[4] = nullptr;
        float (*colour)[4] = nullptr;
        if (g_LightTypes[i] == 0) {
            place = &dirs[nDir];
            colour = &dirColours[nDir++];
        } else if (g_LightTypes[i] == 1) {
            place = &points[nPoint];
            colour = &pointColours[nPoint++];
        } else {
            continue;
        }
        std::copy_n(g_LightPos[i], 3, *place);
        (*place)[3] = g_LightRange[i];
        std::copy_n(g_LightColour[i], 4, *colour);
    }
    static const float kUnusedPlace[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float kUnusedColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = nDir; i < lightCount; ++i) {
        std::copy_n(kUnusedPlace, 4, dirs[i]);
        std::copy_n(kUnusedColour, 4, dirColours[i]);
    }
    for (int i = nPoint; i < lightCount; ++i) {
        std::copy_n(kUnusedPlace, 4, points[i]);
        std::copy_n(kUnusedColour, 4, pointColours[i]);
    }
    BindShader(shader->program);
    SetVec4s(shader->lightAmbientLoc, 1, g_LightAmbient);
    SetVec4s(shader->lightDirLoc, lightCount, &dirs[0][0]);
    SetVec4s(shader->lightDirColourLoc, lightCount, &dirColours[0][0]);
    SetVec4s(shader->lightPosRangeLoc, lightCount, &points[0][0]);
    SetVec4s(shader->lightPointColourLoc, lightCount, &pointColours[0][0]);
}
