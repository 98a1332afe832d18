/*
 * Holds the view's GL helpers that run before the runner's graphics layer is up. LoadTextureFile
 * reads a whole file, decodes it as PNG and hands the pixels to LoadTextureData.
 * RenderFullScreenProportional draws such a texture with a shader program built on first use and
 * sized by ProportionalQuad. Release drops that program so the next draw builds it again.
 * GLRenderTarget makes its colour texture, depth-stencil renderbuffer and framebuffer in its
 * constructor, and m_ok gates its bind calls. Every direct texture bind here is followed by
 * InvalidateTextureBindings.
 */
#include "main/gl_utility.h"

#include <cstdio>
#include <vector>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_target.h"
#include "gfx/shader_manager.h"
#include "gfx/texture.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace VXOpenGLUtility {

namespace {

// 0 means not built yet, or that building failed.
GLuint g_splashProgram = 0;
// Set after a failed link, so later draws skip the build until Release clears it.
bool g_splashProgramFailed = false;

const char* const kVertex =
    "#version 120\n"
    "attribute vec2 i_vPosition;\n"
    "attribute vec2 i_vTexcoord;\n"
    "varying vec2 v_vTexcoord;\n"
    "void main() { gl_Position = vec4(i_vPosition, 0.0, 1.0); v_vTexcoord = i_vTexcoord; }\n";
const char* const kFragment =
    "#version 120\n"
    "uniform sampler2D s_TexSampler;\n"
    "varying vec2 v_vTexcoord;\n"
    "void main() { gl_FragColor = texture2D(s_TexSampler, v_vTexcoord); }\n";

// Compile errors are not read here; they show up only as a failed link in SplashProgram.
GLuint Compile(GLenum stage, const char* text)
{
    const GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    return shader;
}

// Compiled and linked once; a link failure's log is read and dropped, and nothing is drawn.
GLuint SplashProgram()
{
    // Once a link has failed this returns 0 on every call, until Release resets the flag.
    if (g_splashProgram != 0 || g_splashProgramFailed) return g_splashProgram;
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    // The shaders are already attached, so deleting them only marks them; GL frees them with the
    // program.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024];
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        gl.DeleteProgram(program);
        g_splashProgramFailed = true;
        return 0;
    }
    g_splashProgram = program;
    return program;
}

// Reads and clears one pending GL error flag and logs it with the caller's tag.
void ReportError(const char* where)
{
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", where, error);
}

}  // namespace

bool LoadTextureData(const uint8_t* pixels, int width, int height, int bpp, tTexture* into)
{
    into->width = width;
    into->height = height;
    GLuint id = 0;
    gl.GenTextures(1, &id);
    into->id = id;
    gl.BindTexture(GL_TEXTURE_2D, id);
    // The internal format is always RGBA, so GL expands 1, 2 and 3 byte pixels on upload; any bpp
    // other than 1, 2 or 4 stays GL_RGB.
    GLenum format = GL_RGB;
    if (bpp == 1) format = GL_LUMINANCE;
    if (bpp == 2) format = GL_LUMINANCE_ALPHA;
    if (bpp == 4) format = GL_RGBA;
    // Rows are packed: with width 5 RGB each row is 15 bytes, which the default alignment of 4
    // would pad to 16.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    InvalidateTextureBindings();
    return true;
}

bool LoadTextureFile(const char* path, tTexture* into)
{
    std::vector<uint8_t> bytes;
    // A null path or a file that cannot be opened leaves bytes empty, and the decode is skipped.
    if (FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr) {
        uint8_t chunk[65536];
        // Appends 64 KiB chunks until fread returns 0.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    int w = 0, h = 0;
    uint8_t* pixels = bytes.empty() ? nullptr : ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), &w, &h, false);
    // Still creates a GL texture, of size 0 with no data. The result is true either way, so
    // callers tell failure by a width of 0.
    if (pixels == nullptr) return LoadTextureData(nullptr, 0, 0, 4, into);
    LoadTextureData(pixels, w, h, 4, into);
    MemoryManager::Free(pixels);
    return true;
}

void DeleteTexture(tTexture* texture)
{
    if (texture->id != 0) {
        GLuint id = texture->id;
        // Unbinds first so no binding points at the deleted name.
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.DeleteTextures(1, &id);
        InvalidateTextureBindings();
    }
    *texture = tTexture();
}

void ProportionalQuad(int texWidth, int texHeight, int viewWidth, int viewHeight, float quad[4])
{
    // Example: texture 800x600 gives a = 1.333 and view 1920x1080 gives b = 1.778. Since a < b, hx
    // = 0.75 and hy = 1, so the image spans x from -0.75 to 0.75 at full height.
    const float a = static_cast<float>(texWidth) / static_cast<float>(texHeight);
    const float b = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
    float hx = 1.0f, hy = 1.0f;
    if (a > b) hy = b / a;
    if (a < b) hx = a / b;
    quad[0] = -hx, quad[1] = -hy, quad[2] = hx, quad[3] = hy;
}

void RenderFullScreenProportional(const tTexture& texture, int viewWidth, int viewHeight)
{
    // Draws only on the GL2 path, with a loaded texture and a positive view size; this also keeps
    // ProportionalQuad away from zero heights.
    if (g_UsingGL2 != 1 || texture.id == 0 || texture.width <= 0 || texture.height <= 0 || viewWidth <= 0 ||
        viewHeight <= 0)
        return;
    const GLuint program = SplashProgram();
    if (program == 0) return;
    float q[4];
    ProportionalQuad(texture.width, texture.height, viewWidth, viewHeight, q);
    // Texture (0, 0) at the top left: the image's first row is its top.
    const float vertices[16] = {q[0], q[3], 0.0f, 0.0f, q[2], q[3], 1.0f, 0.0f,
                                q[0], q[1], 0.0f, 1.0f, q[2], q[1], 1.0f, 1.0f};
    BindShader(static_cast<int>(program));
    const GLint position = gl.GetAttribLocation(program, "i_vPosition");
    const GLint texcoord = gl.GetAttribLocation(program, "i_vTexcoord");
    // With no array buffer bound, the attribute pointers below read the client-side vertices
    // array.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture.id);
    gl.Uniform1i(gl.GetUniformLocation(program, "s_TexSampler"), 0);
    // Depth test and blending are switched off and not restored afterwards.
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.EnableVertexAttribArray(position);
    gl.EnableVertexAttribArray(texcoord);
    // Interleaved x, y, u, v: a 16-byte stride, with texcoords starting two floats in. The strip
    // order is top-left, top-right, bottom-left, bottom-right.
    gl.VertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), vertices);
    gl.VertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), vertices + 2);
    ReportError("RenderSplash 3");
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ReportError("RenderSplash 4");
    gl.DisableVertexAttribArray(position);
    gl.DisableVertexAttribArray(texcoord);
    InvalidateTextureBindings();
}

void Release()
{
    // Also clearing the failed flag lets a new context try the build again.
    if (g_splashProgram != 0) gl.DeleteProgram(g_splashProgram);
    g_splashProgram = 0;
    g_splashProgramFailed = false;
}

}  // namespace VXOpenGLUtility

GLRenderTarget::GLRenderTarget(int width, int height) : m_width(width), m_height(height)
{
    create();
}

// Deletes only the names that create actually made.
GLRenderTarget::~GLRenderTarget()
{
    if (m_framebuffer != 0) gl.DeleteFramebuffers(1, &m_framebuffer);
    if (m_renderBuffer != 0) gl.DeleteRenderbuffers(1, &m_renderBuffer);
    if (m_texture != 0) gl.DeleteTextures(1, &m_texture);
}

// Builds the colour texture, then the depth-stencil storage, then the framebuffer. The first
// status check sees the colour attachment alone; only the second decides m_ok.
void GLRenderTarget::create()
{
    gl.GenTextures(1, &m_texture);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenRenderbuffers(1, &m_renderBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_renderBuffer);
    // One packed renderbuffer serves as both the depth and the stencil attachment below.
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_width, m_height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.GenFramebuffers(1, &m_framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        std::printf("Frame buffer error prior to depth generation 0x%04x (%d)\n", status, status);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderBuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderBuffer);
    status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) std::printf("Ooops frame buffer Kaput 0x%04x (%d)\n", status, status);
    m_ok = status == GL_FRAMEBUFFER_COMPLETE;
    // Unbound again, so drawing stays on the window's framebuffer; bindRenderTarget does nothing.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    InvalidateTextureBindings();
}

void GLRenderTarget::unbindRenderTarget()
{
    // A target whose framebuffer was incomplete leaves the current binding untouched.
    if (m_ok) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GLRenderTarget::bindTexture()
{
    if (!m_ok) return;
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    InvalidateTextureBindings();
}

void GLRenderTarget::unbindTexture()
{
    if (!m_ok) return;
    gl.BindTexture(GL_TEXTURE_2D, 0);
    InvalidateTextureBindings();
}
