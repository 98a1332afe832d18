/*
 * Brings up an OpenGL context and keeps what is known about it. Graphics::OpenWindow sets base
 * pipeline state, then GetOpenGLInfo logs the driver strings and fills the capability globals
 * through ProbeOpenGLCapabilities, and only then are texture, shader and vertex resources created.
 * ResetCapabilities restores the defaults before each probe, so the flags never carry over from an
 * earlier context. SceneBegin and SceneEnd bracket a frame with begin_end and do nothing further
 * when graphics are not initialised or ContextLost has latched a reset. Many Graphics members are
 * empty or return 0.
 */
#include "gfx/gl_context.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ds/ds_map.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_api.h"
#include "gfx/shader_manager.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/display.h"

bool g_GraphicsInitialised = false;
int g_UsingGL2 = 1;
bool g_IsGLES = false;
int g_GLVersionMajor = 1;
int g_GLVersionMinor = 0;
char* g_GLSLVersionString = nullptr;

bool g_SupportVBOs = true;
bool g_SupportNPOT = true;
bool g_Support24bitDepth = true;
bool g_SupportPackedDepthStencil = true;
bool g_SupportMinMaxLOD = true;
bool g_SupportLODBias = true;
bool g_SupportSeparate8bitStencil = false;
bool g_SupportLODBiasExt = false;
float g_MaxLODBias = 4.0f;
bool g_SupportAniso = false;
int g_MaxAniso = 1;
bool g_SupportHalfFloatSurfs = false;
bool g_SupportFloatSurfs = false;
bool g_SupportSubFourChannelHalfFloatSurfs = false;
bool g_SupportSubFourChannelFloatSurfs = false;
bool g_SupportSubFourChannelIntSurfs = false;
bool g_HalfFloatSurfsUseSizedFormats = false;
bool g_FloatSurfsUseSizedFormats = false;
bool g_IntSurfsUseSizedFormats = false;
bool g_AppendDerivativesExtToShader = false;
bool g_SupportNoPerspective = true;
bool g_SupportBufferStorage = false;
int MAX_TEXTURE_SIZE = 2048;
bool g_DriverGLThread = false;

bool g_InterpolatePixels = false;
bool g_KeepAspectRatio = false;

bool begin_end = false;
int g_SceneBegin = 0;
int32_t Graphics::m_MultisampleAvail = 0;
bool g_fFlip = false;
uint8_t g_Sync = 1;

GraphicsHooks g_GraphicsHooks;

namespace {

bool g_contextLost = false;

const char* GLText(GLenum name)
{
    const GLubyte* text = gl.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The capability flags as they stand before any probe.
void ResetCapabilities()
{
    g_GLVersionMajor = 1;
    g_GLVersionMinor = 0;
    g_SupportVBOs = g_SupportNPOT = g_Support24bitDepth = g_SupportPackedDepthStencil = true;
    g_SupportMinMaxLOD = g_SupportLODBias = true;
    g_SupportSeparate8bitStencil = g_SupportLODBiasExt = false;
    g_MaxLODBias = 4.0f;
    g_SupportAniso = false;
    g_MaxAniso = 1;
    g_SupportHalfFloatSurfs = g_SupportFloatSurfs = false;
    g_SupportSubFourChannelHalfFloatSurfs = g_SupportSubFourChannelFloatSurfs = false;
    g_SupportSubFourChannelIntSurfs = false;
    g_HalfFloatSurfsUseSizedFormats = g_FloatSurfsUseSizedFormats = g_IntSurfsUseSizedFormats = false;
    g_AppendDerivativesExtToShader = false;
    g_SupportNoPerspective = true;
    g_SupportBufferStorage = false;
}

// Anisotropic filtering counts only when setting it on a scratch texture raises no error.
void ProbeAnisotropy()
{
    // Drains earlier errors so that the check after TexParameterf sees only what that call raised.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    GLuint scratch = 0;
    gl.GenTextures(1, &scratch);
    gl.BindTexture(GL_TEXTURE_2D, scratch);
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    if (gl.GetError() == GL_NO_ERROR) {
        g_SupportAniso = true;
        GLfloat maximum = 1.0f;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        // The float maximum is truncated, e.g. 16.0 becomes 16.
        g_MaxAniso = static_cast<int>(maximum);
        dbg_csol->Output("Anisotropic filtering supported, max aniso %d\n", g_MaxAniso);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &scratch);
    // The probe bound and then deleted a texture outside the normal binding path, so the
    // remembered last texture is marked stale.
    SetLastTextureDirty();
}

}  // namespace

// Skips to the first digit, reads the major number, skips those digits and one separator, skips
// any non-digits, then reads the minor number. "4.6.0 NVIDIA" gives 4.6, and "OpenGL ES 3.2 Mesa"
// gives 3.2. A string with a single number, such as "Version 3", falls through to the ES table and
// returns false with the version left unchanged.
bool ParseVersionString(const char* version)
{
    if (version == nullptr) version = "";
    const char* p = version;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p != '\0') {
        const int major = std::atoi(p);
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        // Steps over one separator character, whatever it is.
        if (*p != '\0') ++p;
        while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (*p != '\0') {
            g_GLVersionMajor = major;
            g_GLVersionMinor = std::atoi(p);
            dbg_csol->Output("OpenGL version - detected %d.%d\n", g_GLVersionMajor, g_GLVersionMinor);
            return true;
        }
    }
    dbg_csol->Output("OpenGL version - could not detect\n");
    static const struct {
        const char* text;
        int major, minor;
    } kES[] = {{"OpenGL ES-CM 1.1", 1, 1}, {"OpenGL ES 2.0", 2, 0}, {"OpenGL ES 3.2", 3, 2}};
    for (const auto& es : kES) {
        if (std::strstr(version, es.text) != nullptr) {
            g_GLVersionMajor = es.major;
            g_GLVersionMinor = es.minor;
            return true;
        }
    }
    return false;
}

bool GL_ErrorChecksEachDraw()
{
    // A read waits for all queued work when the driver runs its own GL thread, so per-draw checks
    // run there only when debug checks are asked for.
    return g_GLDrawErrorChecks || !g_DriverGLThread;
}

bool CheckGLVersion(int major, int minor)
{
    // E.g. CheckGLVersion(3, 0) is true for 4.1 and for 3.0, and false for 2.1.
    return g_GLVersionMajor > major || (g_GLVersionMajor == major && g_GLVersionMinor >= minor);
}

bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr || name == nullptr || *name == '\0') return false;
    const size_t length = std::strlen(name);
    // Accepts a hit only if the next character ends the name. Searching "GL_OES_depth24" in
    // "GL_OES_depth24_x GL_OES_depth24" rejects the first hit because '_' follows it, resumes just
    // past it, and accepts the second hit at the end of the string.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        const unsigned char after = static_cast<unsigned char>(at[length]);
        if (after == '\0' || !(std::isalnum(after) || after == '_')) return true;
    }
    return false;
}

void ProbeOpenGLCapabilities(const char* version, const char* extensions)
{
    // Clears the previous context's findings before any probe sets a flag.
    ResetCapabilities();
    ParseVersionString(version);
    if (CheckGLVersion(1, 1)) {
        g_SupportVBOs = true;
        dbg_csol->Output("OpenGL: VBOs supported\n");
    }
    if (CheckGLVersion(2, 0)) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported\n");
    }
    dbg_csol->Output("Extensions:\n%s\n", extensions != nullptr ? extensions : "");
    if (HasExtension(extensions, "GL_OES_depth24")) {
        g_Support24bitDepth = true;
        dbg_csol->Output("OpenGL: 24bit depth supported\n");
    }
    if (HasExtension(extensions, "GL_OES_packed_depth_stencil")) {
        g_SupportPackedDepthStencil = true;
        dbg_csol->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (HasExtension(extensions, "GL_OES_stencil8")) {
        g_SupportSeparate8bitStencil = true;
        dbg_csol->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    // Desktop 1.4 or later raises the maximum LOD bias to 16; otherwise it stays at 4 unless the
    // GLES 1 extension query below overwrites it.
    if (!g_IsGLES && CheckGLVersion(1, 4)) g_MaxLODBias = 16.0f;
    if (g_IsGLES && g_GLVersionMajor == 1 && CheckGLVersion(1, 1) &&
        HasExtension(extensions, "GL_EXT_texture_lod_bias")) {
        g_SupportLODBiasExt = true;
        gl.GetFloatv(GL_MAX_TEXTURE_LOD_BIAS_EXT, &g_MaxLODBias);
        dbg_csol->Output("Max mip bias = %f\n", g_MaxLODBias);
    }
    if (HasExtension(extensions, "GL_EXT_texture_filter_anisotropic")) ProbeAnisotropy();
    if (HasExtension(extensions, "GL_OES_texture_npot")) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
    // Desktop 3.0 or later turns on every integer, half-float and float surface flag at once.
    if (!g_IsGLES && CheckGLVersion(3, 0)) {
        g_SupportSubFourChannelIntSurfs = g_IntSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 1 and 2 channel integer surface formats supported\n");
        g_SupportHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 4 channel half-float surface formats supported\n");
        g_SupportSubFourChannelHalfFloatSurfs = true;
        dbg_csol->Output("OpenGL: 1 and 2 channel half-float surface formats supported\n");
        g_SupportFloatSurfs = g_FloatSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 4 channel float surface formats supported\n");
        g_SupportSubFourChannelFloatSurfs = true;
        dbg_csol->Output("OpenGL: 1 and 2 channel float surface formats supported\n");
    }
    if (g_IsGLES) g_AppendDerivativesExtToShader = HasExtension(extensions, "GL_OES_standard_derivatives");
    g_SupportNoPerspective = !g_IsGLES && HasExtension(extensions, "GL_EXT_gpu_shader4");
    g_SupportBufferStorage = !g_IsGLES && (CheckGLVersion(4, 4) || HasExtension(extensions, "GL_ARB_buffer_storage")) &&
                             GL_HasFunction(VXGL_BufferStorage) && GL_HasFunction(VXGL_MapBufferRange) &&
                             GL_HasFunction(VXGL_UnmapBuffer);
    if (g_SupportBufferStorage) dbg_csol->Output("OpenGL: vertices are streamed through a persistently mapped buffer\n");
}

void GetOpenGLInfo()
{
    dbg_csol->Output("OpenGL: version string %s\n", GLText(GL_VERSION));
    // The driver reads its option from the environment when it loads; only "true" turns it on.
    const char* threaded = std::getenv("mesa_glthread");
    g_DriverGLThread = std::strstr(GLText(GL_VERSION), "Mesa") != nullptr && threaded != nullptr &&
                       std::strcmp(threaded, "true") == 0;
    if (g_DriverGLThread) dbg_csol->Output("OpenGL: the driver runs its own GL thread\n");
    dbg_csol->Output("OpenGL: vendor string %s\n", GLText(GL_VENDOR));
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A zero result, as when the query fails, keeps the previous value, which starts at 2048.
    if (maxSize > 0) MAX_TEXTURE_SIZE = maxSize;

    // Releases the copy from any earlier call; the first time the pointer is null, which free
    // accepts.
    std::free(g_GLSLVersionString);
    const GLubyte* glsl = gl.GetString(GL_SHADING_LANGUAGE_VERSION);
    if (glsl != nullptr) {
        g_GLSLVersionString = strdup(reinterpret_cast<const char*>(glsl));
        dbg_csol->Output("OpenGL GLSL: version string %s\n", g_GLSLVersionString);
    } else {
        dbg_csol->Output("Error finding GLSL version, using 0\n");
        // After this the GLSL string is never null.
        g_GLSLVersionString = strdup("0");
    }
    ProbeOpenGLCapabilities(GLText(GL_VERSION), GLText(GL_EXTENSIONS));
}

void GLError(const char* label)
{
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: %s  -  0x%04X\n", label, error);
}

void AddGraphicsInfo(CDS_Map* map)
{
    if (map == nullptr) return;
    map->Add("GL_VERSION", 0.0, GLText(GL_VERSION));
    map->Add("GL_VENDOR", 0.0, GLText(GL_VENDOR));
    map->Add("GL_RENDERER", 0.0, GLText(GL_RENDERER));
    map->Add("GL_EXTENSIONS", 0.0, GLText(GL_EXTENSIONS));
    map->Add("GL_SHADING_LANGUAGE_VERSION", 0.0, GLText(GL_SHADING_LANGUAGE_VERSION));
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // 1024 is reported when the query gives no size.
    map->Add("GL_MAX_TEXTURE_SIZE", maxSize > 0 ? maxSize : 1024, nullptr);
}

// Always returns true. Base state is set before GetOpenGLInfo, and the texture, shader and vertex
// resources are created only after the capability flags are known.
bool Graphics::OpenWindow(void* view, int width, int height, int flags)
{
    g_GraphicsInitialised = true;
    g_contextLost = false;
    // The view owns the context and has made it current.
    GLErrorCheck("GLError  #1");
    gl.DepthRange(0.0, 1.0);
    GLErrorCheck("GLError  #2");
    gl.Enable(GL_SCISSOR_TEST);
    GLErrorCheck("GLError  #3");
    gl.Disable(GL_BLEND);
    GLErrorCheck("GLError  #4");
    gl.Disable(GL_CULL_FACE);
    GLErrorCheck("GLError  #5");
    gl.Disable(GL_STENCIL_TEST);
    GLErrorCheck("GLError  #6");
    gl.Disable(GL_DITHER);
    GLErrorCheck("GLError  #7");
    gl.DepthFunc(GL_LEQUAL);
    GLErrorCheck("GLError  #13");
    GetOpenGLInfo();
    GLErrorCheck("GLError  #14");
    // Alignment 1 means pixel rows carry no padding, e.g. a 5-pixel RGB row is read and written as
    // exactly 15 bytes rather than 16.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Bit 3 (0x08) selects pixel interpolation and bit 4 (0x10) keeps the aspect ratio.
    g_InterpolatePixels = (flags & 0x08) != 0;
    g_KeepAspectRatio = (flags & 0x10) != 0;
    InitTextureResources();
    InitShaderManagerResources();
    InitVertexBuilderResources();
    return true;
}

void Graphics::Init()
{
    if (g_GraphicsHooks.perfInit != nullptr) g_GraphicsHooks.perfInit();
    g_CurrentFrameBufferWidth = g_DeviceWidth;
    g_CurrentFrameBufferHeight = g_DeviceHeight;
}

bool Graphics::ContextLost()
{
    // Once set, the flag stays until OpenWindow clears it. A driver without the reset-status entry
    // is never judged lost.
    if (g_contextLost) return true;
    if (!GL_HasFunction(VXGL_GetGraphicsResetStatus)) return false;
    const GLenum status = gl.GetGraphicsResetStatus();
    if (status == GL_NO_ERROR) return false;
    g_contextLost = true;
    // Clearing this makes SceneBegin return early and makes SceneEnd skip its GL calls.
    g_GraphicsInitialised = false;
    dbg_csol->Output("OpenGL: the context was lost (reset status 0x%04X); nothing more is drawn\n", status);
    return true;
}

bool Graphics::SceneBegin()
{
    // Returns true even when it skips, and a nested begin is ignored, so g_SceneBegin counts only
    // frames that really begin.
    if (begin_end || !g_GraphicsInitialised) return true;
    if (ContextLost()) return true;
    ++g_SceneBegin;
    begin_end = true;
    if (g_GraphicsHooks.perfBeginFrame != nullptr) g_GraphicsHooks.perfBeginFrame();
    g_fFlip = false;
    // Texture bindings are treated as unknown at the start of each frame.
    InvalidateTextureBindings();
    return true;
}

bool Graphics::SceneEnd()
{
    if (!begin_end) return true;
    // The end-of-frame hook runs even when the context was lost during the frame; the GL work
    // below needs graphics still initialised.
    if (g_GraphicsHooks.perfEndFrame != nullptr) g_GraphicsHooks.perfEndFrame();
    if (g_GraphicsInitialised) {
        Graphics::EndFrameDrawing();
        Graphics::ResetVBuffers();
        // Leaves texture unit 0 active and records that, so the next frame starts from a known
        // unit.
        gl.ActiveTexture(GL_TEXTURE0);
        g_CurrActiveTexture = 0;
    }
    begin_end = false;
    return true;
}

bool Graphics::Flip()
{
    // Only raises the flag; the next SceneBegin clears it.
    g_fFlip = true;
    return true;
}

bool Graphics::GraphicsReset()
{
    if (g_GraphicsHooks.platformReset != nullptr) g_GraphicsHooks.platformReset();
    return true;
}

void Graphics::SetVSync(bool sync)
{
    g_Sync = sync;
}

bool Graphics::ShadersSupported()
{
    return g_UsingGL2 == 1;
}

bool Graphics::IsTextureFormatSupported(int format)
{
    switch (format) {
    case eTextureFormat_A8R8G8B8:
    case eTextureFormat_A4R4G4B4:
        return true;
    case eTextureFormat_Float16:
        return g_SupportHalfFloatSurfs && g_SupportSubFourChannelHalfFloatSurfs;
    case eTextureFormat_Float32:
        return g_SupportFloatSurfs && g_SupportSubFourChannelFloatSurfs;
    case eTextureFormat_R8:
    case eTextureFormat_R8G8:
        return g_SupportSubFourChannelIntSurfs;
    case eTextureFormat_Float16x4:
        return g_SupportHalfFloatSurfs;
    case eTextureFormat_Float32x4:
        return g_SupportFloatSurfs;
    default:
        return false;
    }
}

// These members do nothing, and the int ones always return 0.
void Graphics::EndInit() {}
void Graphics::UpdateWindowSize() {}
void Graphics::Quit() {}
void Graphics::SetMultiSample(int) {}
void Graphics::GetTiming() {}
void Graphics::DrawNumber(int, int, int) {}
void Graphics::DrawChar(int, int, int) {}
int Graphics::CheckDoFrameFirst() { return 0; }
int Graphics::PickResolution() { return 0; }
int Graphics::GetTimer() { return 0; }
int Graphics::GetTimerFreq() { return 0; }
void DisplayReset() {}

int Graphics_DisplayWidth()
{
    return g_DisplayWidth;
}

int Graphics_DisplayHeight()
{
    return g_DisplayHeight;
}

void InitOGLResources()
{
    InitTextureResources();
    InitShaderManagerResources();
    InitVertexBuilderResources();
}

void InvalidateOGLResources()
{
    // Frees the vertex builders, then the shader manager, then textures, and finally flushes the
    // texture cache. DeleteOGLResources handles the delete step separately.
    FreeVertexBuilderResources();
    FreeShaderManagerResources();
    FreeTextureResources();
    Graphics::TextureFlush(true);
}

void DeleteOGLResources()
{
    DeleteVertexBuilderResources();
    DeleteShaderManagerResources();
}

void FINALIZE_Graphics_Display()
{
    // With no window opened, no GPU object exists to free.
    if (!g_GraphicsInitialised) return;  // no window was opened: no GPU object exists
    InvalidateOGLResources();
    DeleteOGLResources();
}
