#include "gfx/texture.h"

#include <cstring>
#include <initializer_list>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/state_translate.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

Texture* Texture::ms_pFirst = nullptr;
Texture* g_pBlankTexture = nullptr;
bool g_ForceTextureSet = false;
int g_CurrActiveTexture = 0;
int g_numTextureSwaps = 0;
uint8_t g_LastTextureDirty[8] = {};
bool g_bForceSurfaceFlush = false;

// The texture recorded for each stage (the blank texture where null was bound).
Texture* _pLastTexture[kTextureStages] = {};

namespace {

constexpr GLenum kHalfFloatOES = 0x8D61;
constexpr int kBlankSize = 16;

struct GLFormat {
    GLint internal;
    GLenum format;
    GLenum type;
    int bytesPerTexel;  // what an upload reads per texel
};

GLFormat ConvertTexFormat(int format)
{
    const GLFormat rgba8 = {g_IsGLES ? GL_RGBA : GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    const GLenum halfType = g_HalfFloatSurfsUseSizedFormats ? GL_HALF_FLOAT : kHalfFloatOES;
    switch (format) {
        case eTextureFormat_Float16:
            if (!g_SupportHalfFloatSurfs || !g_SupportSubFourChannelHalfFloatSurfs) return rgba8;
            return {g_HalfFloatSurfsUseSizedFormats ? GL_R16F : GL_RED, GL_RED, halfType, 2};
        case eTextureFormat_Float32:
            if (!g_SupportFloatSurfs || !g_SupportSubFourChannelFloatSurfs) return rgba8;
            return {g_FloatSurfsUseSizedFormats ? GL_R32F : GL_RED, GL_RED, GL_FLOAT, 4};
        case eTextureFormat_A4R4G4B4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2};
        case eTextureFormat_R8:
            if (!g_SupportSubFourChannelIntSurfs) return rgba8;
            return {g_IntSurfsUseSizedFormats ? GL_R8 : GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1};
        case eTextureFormat_R8G8:
            if (!g_SupportSubFourChannelIntSurfs) return rgba8;
            return {g_IntSurfsUseSizedFormats ? GL_RG8 : GL_RG, GL_RG, GL_UNSIGNED_BYTE, 2};
        case eTextureFormat_Float16x4:
            if (!g_SupportHalfFloatSurfs) return rgba8;
            return {g_HalfFloatSurfsUseSizedFormats ? GL_RGBA16F : GL_RGBA, GL_RGBA, halfType, 8};
        case eTextureFormat_Float32x4:
            if (!g_SupportFloatSurfs) return rgba8;
            return {g_FloatSurfsUseSizedFormats ? GL_RGBA32F : GL_RGBA, GL_RGBA, GL_FLOAT, 16};
        default: return rgba8;
    }
}

bool PowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

void ActivateStage(int stage)
{
    if (g_CurrActiveTexture == stage) return;
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    g_CurrActiveTexture = stage;
}

void ForgetOnStages(const Texture* texture)
{
    for (int stage = 0; stage < kTextureStages; ++stage) {
        if (_pLastTexture[stage] != texture) continue;
        _pLastTexture[stage] = nullptr;
        g_LastTextureDirty[stage] = 1;
    }
}

void DeleteGPUObjects(Texture* texture)
{
    if (texture->textureName != -1) {
        const GLuint name = static_cast<GLuint>(texture->textureName);
        gl.DeleteTextures(1, &name);
        ForgetOnStages(texture);
    }
    if (texture->framebuffer != -1) {
        const GLuint name = static_cast<GLuint>(texture->framebuffer);
        gl.DeleteFramebuffers(1, &name);
    }
    for (int* buffer : {&texture->depthBuffer, &texture->stencilBuffer}) {
        if (*buffer == -1) continue;
        const GLuint name = static_cast<GLuint>(*buffer);
        gl.DeleteRenderbuffers(1, &name);
    }
    texture->textureName = texture->framebuffer = texture->depthBuffer = texture->stencilBuffer = -1;
}

void _InvalidateTextureState();

// Makes the GPU copy from the CPU pixels (mip chains are not built). The texture ends up bound
// on the active unit, which therefore no longer holds what its stage records.
void _CreateTexture(Texture* texture, bool rebind)
{
    if (rebind) _InvalidateTextureState();
    const GLFormat converted = ConvertTexFormat(texture->format);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    GLErrorCheck("GLError  #1");
    gl.BindTexture(GL_TEXTURE_2D, name);
    GLErrorCheck("GLError  #2");
    texture->textureName = static_cast<int>(name);
    SetLastTextureDirty();
    // A format the device lacks is uploaded as 8-bit RGBA; never read more than the CPU buffer holds.
    const bool pixelsFit = converted.bytesPerTexel <= TextureBytesPerTexel(texture->format);
    const void* pixels = pixelsFit ? texture->pixels : nullptr;
    gl.TexImage2D(GL_TEXTURE_2D, 0, converted.internal, texture->width, texture->height, 0, converted.format,
                  converted.type, pixels);
    GLErrorCheck("GLError  #3");
    if (texture->format == eTextureFormat_A8R8G8B8 && pixels != nullptr) texture->flags |= eTF_RGBA8Full;
    GLErrorCheck("GLError  #4");
    texture->flags |= eTF_Ready;
    if (!PowerOfTwo(texture->width) || !PowerOfTwo(texture->height)) texture->flags |= eTF_NPOT;
    texture->forceUpdate = 1;
    texture->appliedUpdateID = -1;
}

// Records and binds the blank texture on the active unit, so that binding other textures for
// their own work does not disturb a recorded binding.
void _InvalidateTextureState()
{
    if (g_pBlankTexture == nullptr) return;
    if (g_CurrActiveTexture < 0) ActivateStage(0);
    const int stage = g_CurrActiveTexture;
    if (_pLastTexture[stage] != g_pBlankTexture) ++g_numTextureSwaps;
    _pLastTexture[stage] = g_pBlankTexture;
    if (g_pBlankTexture->textureName == -1) _CreateTexture(g_pBlankTexture, false);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g_pBlankTexture->textureName));
    g_LastTextureDirty[stage] = 0;
    _SetCurrentTextureSettings();
}

void SetupBlankTexture()
{
    GLErrorCheck("SetupBlankTexture");
    g_pBlankTexture = Graphics::CreateTexture(kBlankSize, kBlankSize, 0, 0, eTextureFormat_A8R8G8B8);
    uint8_t white[kBlankSize * kBlankSize * 4];
    std::memset(white, 0xFF, sizeof white);
    Graphics::CopySurface(g_pBlankTexture, 0, kBlankSize, kBlankSize, white, sizeof white, eTextureFormat_A8R8G8B8);
}

GLint FilterFor(unsigned value)
{
    return value == 1 ? GL_LINEAR : GL_NEAREST;
}

GLint WrapFor(unsigned value)
{
    return value == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

}  // namespace

int TextureBytesPerTexel(int format)
{
    switch (format) {
        case eTextureFormat_A8R8G8B8: return 4;
        case eTextureFormat_Float16: return 2;
        case eTextureFormat_Float32: return 4;
        case eTextureFormat_A4R4G4B4: return 2;
        case eTextureFormat_R8: return 1;
        case eTextureFormat_R8G8: return 2;
        case eTextureFormat_Float16x4: return 8;
        case eTextureFormat_Float32x4: return 16;
        default: return 1;
    }
}

// Sends the sampler parameters of the texture recorded on the active stage that changed since
// they were last sent to it.
void _SetCurrentTextureSettings()
{
    const int stage = g_CurrActiveTexture;
    if (stage < 0 || stage >= kTextureStages) return;
    Texture* texture = _pLastTexture[stage] != nullptr ? _pLastTexture[stage] : g_pBlankTexture;
    if (texture == nullptr || texture->appliedUpdateID == g_TexParamUpdateID) return;
    const bool force = texture->forceUpdate != 0;
    const auto sendInt = [&](int& cached, int value, GLenum parameter, GLint glValue) {
        if (!force && cached == value) return;
        cached = value;
        gl.TexParameteri(GL_TEXTURE_2D, parameter, glValue);
    };
    const auto sendFloat = [&](float& cached, float value, GLenum parameter) {
        if (!force && cached == value) return;
        cached = value;
        gl.TexParameterf(GL_TEXTURE_2D, parameter, value);
    };
    const int mag = static_cast<int>(g_TextureFilterMag[stage]);
    const int min = static_cast<int>(g_TextureFilterMin[stage]);
    const int mip = static_cast<int>(g_TextureFilterMip[stage]);
    sendInt(texture->magFilter, mag, GL_TEXTURE_MAG_FILTER, FilterFor(g_TextureFilterMag[stage]));
    if ((texture->flags & eTF_HasMips) != 0) {
        static const GLint kMipMin[2][3] = {
            {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
            {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
        const int minIndex = min == 1 ? 1 : 0;
        const int mipIndex = (mip >= 0 && mip <= 2) ? mip : 0;
        if (force || texture->minFilter != min || texture->mipFilter != mip) {
            texture->minFilter = min;
            texture->mipFilter = mip;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMipMin[minIndex][mipIndex]);
        }
        if (g_SupportLODBias) sendFloat(texture->lodBias, g_TextureMipBias[stage], GL_TEXTURE_LOD_BIAS);
        if (g_SupportAniso) {
            const int stageMax = static_cast<int>(g_TextureMaxAniso[stage]);
            const int aniso = mip == 2 ? (stageMax < g_MaxAniso ? stageMax : g_MaxAniso) : 1;
            if (force || texture->maxAniso != aniso) {
                texture->maxAniso = aniso;
                gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(aniso));
            }
        }
        if (g_SupportMinMaxLOD) {
            sendFloat(texture->minLOD, g_TextureMinMip[stage], GL_TEXTURE_MIN_LOD);
            sendFloat(texture->maxLOD, g_TextureMaxMip[stage], GL_TEXTURE_MAX_LOD);
        }
    } else {
        sendInt(texture->minFilter, min, GL_TEXTURE_MIN_FILTER, FilterFor(g_TextureFilterMin[stage]));
    }
    sendInt(texture->wrapU, static_cast<int>(g_TextureWrapModeU[stage]), GL_TEXTURE_WRAP_S, WrapFor(g_TextureWrapModeU[stage]));
    sendInt(texture->wrapV, static_cast<int>(g_TextureWrapModeV[stage]), GL_TEXTURE_WRAP_T, WrapFor(g_TextureWrapModeV[stage]));
    texture->forceUpdate = 0;
    texture->appliedUpdateID = g_TexParamUpdateID;
}

namespace Graphics {

Texture* CreateTexture(int width, int height, int /*mips*/, int /*flags*/, int format)
{
    GLErrorCheck("CreateTexture");
    auto* texture = new Texture{};
    texture->format = static_cast<eTextureFormat>(format);
    texture->next = Texture::ms_pFirst;
    Texture::ms_pFirst = texture;
    if (width <= 0 || height <= 0) return texture;
    if (!g_SupportNPOT) {
        if (width > MAX_TEXTURE_SIZE) width = MAX_TEXTURE_SIZE;
        if (height > MAX_TEXTURE_SIZE) height = MAX_TEXTURE_SIZE;
    }
    texture->width = width;
    texture->height = height;
    if (g_GraphicsInitialised) _InvalidateTextureState();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * TextureBytesPerTexel(format);
    texture->pixelBlock = static_cast<uint8_t*>(VX_MM_ALLOC(bytes, false));
    texture->pixels = texture->pixelBlock;
    return texture;
}

bool CopySurface(Texture* texture, int /*ignored*/, int width, int height, const void* pixels, int size, int format)
{
    if (texture == nullptr || texture->width == 0 || texture->height == 0 || width <= 0 || height <= 0) return true;
    if (format != texture->format) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    if (texture->pixels == nullptr) return false;  // render targets and image files have no CPU buffer
    const size_t bpp = static_cast<size_t>(TextureBytesPerTexel(format));
    const size_t sourceRow = static_cast<size_t>(width) * bpp;
    const int rows = height < texture->height ? height : texture->height;
    if (pixels == nullptr || size < 0 || static_cast<size_t>(size) < rows * sourceRow) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    const size_t targetRow = static_cast<size_t>(texture->width) * bpp;
    if (width < texture->width || height < texture->height)
        std::memset(texture->pixels, 0, targetRow * static_cast<size_t>(texture->height));
    const size_t rowBytes = sourceRow < targetRow ? sourceRow : targetRow;
    for (int y = 0; y < rows; ++y)
        std::memcpy(texture->pixels + y * targetRow, static_cast<const uint8_t*>(pixels) + y * sourceRow, rowBytes);
    if (texture->textureName == -1 && g_GraphicsInitialised) {
        FlushTexture(texture);
        _CreateTexture(texture, true);
    }
    return true;
}

void FreeTexture(Texture* texture)
{
    if (texture == nullptr) return;
    Texture** link = &Texture::ms_pFirst;
    while (*link != nullptr && *link != texture) link = &(*link)->next;
    if (*link == nullptr) {
        // Not one of ours: touching it could free someone else's memory.
        if (g_pAssertFunc != nullptr)
            g_pAssertFunc("(pCurr != NULL) && \"Should have found the texture in this list\"", "Texture", 343);
        return;
    }
    g_States.ClearTexture(texture);
    if (g_pLastTexture == texture) g_pLastTexture = nullptr;
    ForgetOnStages(texture);
    texture->flags &= ~eTF_Ready;
    DeleteGPUObjects(texture);
    VX_MM_FREE(texture->pixelBlock);
    *link = texture->next;
    if (texture == g_pBlankTexture) g_pBlankTexture = nullptr;
    delete texture;
}

void FlushTexture(Texture* texture)
{
    if (texture == nullptr) return;
    if (texture->framebuffer != -1 && !g_bForceSurfaceFlush) return;
    texture->flags &= ~(eTF_Ready | eTF_HasMips);
    DeleteGPUObjects(texture);
    texture->forceUpdate = 1;
    texture->appliedUpdateID = -1;
}

void TextureFlush(bool /*all*/)
{
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next) FlushTexture(texture);
}

void SetTexture(int stage, Texture* texture)
{
    g_States.SetTexture(stage, texture);
    if (stage < 0 || stage >= kTextureStages) return;
    Texture* bound = texture != nullptr ? texture : g_pBlankTexture;
    if (!g_ForceTextureSet && _pLastTexture[stage] == bound && bound != nullptr && bound->textureName != -1) return;
    if (!g_GraphicsInitialised || bound == nullptr) return;
    ActivateStage(stage);
    // Mip chains are not built, so only a missing GPU copy asks for a new one.
    if (bound->textureName == -1) {
        FlushTexture(bound);
        _CreateTexture(bound, texture != nullptr);
    }
    ++g_numTextureSwaps;
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound->textureName));
    _pLastTexture[stage] = bound;
    g_LastTextureDirty[stage] = 0;
    _SetCurrentTextureSettings();
}

}  // namespace Graphics

void UpdateCurrentTextureSettings(int stage)
{
    if (stage < 0 || stage >= kTextureStages) return;
    ActivateStage(stage);
    if (_pLastTexture[stage] != nullptr) _SetCurrentTextureSettings();
}

void ResetCurrentTextures()
{
    GLErrorCheck("ResetCurrentTextures");
    g_ForceTextureSet = true;
    for (int stage = 0; stage < kTextureStages; ++stage) {
        Texture* texture = _pLastTexture[stage];
        Graphics::SetTexture(stage, texture == g_pBlankTexture ? nullptr : texture);
    }
    g_ForceTextureSet = false;
}

void SetLastTextureDirty(int stage)
{
    if (stage >= 0 && stage < kTextureStages) g_LastTextureDirty[stage] = 1;
}

void SetLastTextureDirty()
{
    SetLastTextureDirty(g_CurrActiveTexture);
}

void RebindDirtyTextureStage(int stage)
{
    if (stage < 0 || stage >= kTextureStages || g_LastTextureDirty[stage] == 0) return;
    Texture* texture = _pLastTexture[stage];
    g_ForceTextureSet = true;
    Graphics::SetTexture(stage, texture == g_pBlankTexture ? nullptr : texture);
    g_ForceTextureSet = false;
    g_LastTextureDirty[stage] = 0;
}

void InvalidateTextureBindings()
{
    for (Texture*& texture : _pLastTexture) texture = nullptr;
    // The unit may have been switched behind our back; the next activation reaches the device.
    g_CurrActiveTexture = -1;
}

void InitTextureResources()
{
    GLErrorCheck("FreeTextureResources");
    if (g_pBlankTexture != nullptr) Graphics::FreeTexture(g_pBlankTexture);
    g_pBlankTexture = nullptr;
    SetupBlankTexture();
}

void FreeTextureResources()
{
    GLErrorCheck("FreeTextureResources");
    Graphics::FreeTexture(g_pBlankTexture);
    g_pBlankTexture = nullptr;
}
