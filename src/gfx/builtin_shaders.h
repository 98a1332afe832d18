// The built-in GLSL programs that stand in for a fixed-function pipeline (vertex colour times
// texture, alpha test, linear fog, directional and point lights), chosen and fed per draw.
#pragma once

struct GLSLShader;

extern const char* const VS_Preamble_GL;
extern const char* const PS_Preamble_GL;
extern const char* const VS_Common;
extern const char* const PS_Common;
extern const char* const SV_VertexShader;
extern const char* const SV_PixelShader;
extern const char* const SVN_VertexShader;
extern const char* const SVN_PixelShader;
extern const char* const SVN_Lit_VertexShader;
extern const char* const SVN_Lit_PixelShader;
extern const char* const SVS_VertexShader;
extern const char* const SVS_PixelShader;

// Program indices of the variants; -1 until built. Bit 0 is fog and bit 1 alpha test; in the unlit
// sets kFlatVariant marks the variant for draws whose vertices all have w = 1, in the lit set bits
// 2-3 pick the light-count bucket.
constexpr int kFlatVariant = 4;
extern int g_SV_Shaders[8];
extern int g_SVN_Shaders[8];
extern int g_SVN_Lit_Shaders[16];
extern int g_SVS_Shaders[8];

char* GenerateShaderVariation(int flags, const char* preamble, const char* common, const char* body, bool lit);
void InitShaderVariations(int* ids, const char* vertexBody, const char* pixelBody, bool lit);
void InitVertexBuilderResources();
void DeleteVertexBuilderResources();
void FreeVertexBuilderResources();

// Picks and binds the program for a draw of this vertex format, sends its per-draw uniforms and
// enables its attributes; null when nothing can draw the format.
GLSLShader* StartShaderBlock(int format);
void EndShaderBlock();
void SetFogUniforms(GLSLShader* shader);
void SetAlphaTestUniforms(GLSLShader* shader);
void SetTransformUniforms(GLSLShader* shader);
void SetLightingUniforms(GLSLShader* shader, int lightCount);

// The attribute locations the current draw enabled.
extern int g_EnabledAttribs[16];
extern int g_EnabledAttribCount;
