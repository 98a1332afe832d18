/*
 * Keeps a fixed stack of framebuffer bindings in which entry g_Depth is the live one: bindFBO and
 * Graphics::SetRenderTarget change the live entry, a push copies it one level up, and
 * RestoreRenderTarget rebinds the entry below and pops. The stack fills with defaults on first use
 * but reads the device size and attachment limit only once graphics are initialised.
 * _SetupRenderTargetFBO gives a render-target texture its framebuffer, while its depth/stencil
 * buffer is attached later, when a draw tests depth or stencil or a partial clear would leave
 * uneven stencil values. Extra colour attachments are detached before the live binding changes,
 * because detaching acts on whatever framebuffer is bound.
 */
#include "gfx/render_target.h"

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/console.h"
#include "platform/display.h"

int g_CurrentFrameBuffer = 0;
int g_CurrentFrameBufferFormat = eTextureFormat_A8R8G8B8;
int g_maxColAttachments = 1;
int g_defaultDrawBuffer = GL_BACK;
int g_defaultFramebuffer = -1;
bool g_RenderBufferStackInitialised = false;
bool g_SupportDepthStencilAttachment = false;

namespace {

// Framebuffer 0 with no extra attachments; the -1 sizes make SetBoundSize use the device's size.
constexpr RenderBufferEntry kDefaultEntry = {0, {0, 0, 0, 0}, {6, 6, 6, 6}, -1, -1};

// Entry number g_Depth is the live binding; those below it are saved bindings.
RenderBufferEntry g_Stack[kRenderBufferStackSize] = {};
int g_Depth = 0;
bool g_StackFilled = false;

// Per stack entry: its framebuffer belongs to a render target that wants depth and stencil but has
// none attached yet. A colour-only framebuffer lets the driver draw axis-aligned quads as rectangles,
// so the buffer is attached only when a draw first tests depth or stencil.
bool g_Lazy[kRenderBufferStackSize] = {};

// Where the last framebuffer bind came from, reported when it bound -1.
const char* g_BindFile = "";
int g_BindLine = 0;

void FillDefaults()
{
    if (g_StackFilled) return;
    for (RenderBufferEntry& entry : g_Stack) entry = kDefaultEntry;
    g_StackFilled = true;
}

// The stack needs the device; until graphics start it holds its defaults and tries again later.
void initRenderBufferStack()
{
    FillDefaults();
    // Before graphics start only the defaults exist; every later stack call retries until the
    // device can be queried, and then this part runs once.
    if (g_RenderBufferStackInitialised || !g_GraphicsInitialised) return;
    g_Depth = 0;
    g_Stack[0] = {0, {0, 0, 0, 0}, {6, 6, 6, 6}, g_DeviceWidth, g_DeviceHeight};
    g_CurrentFrameBufferWidth = g_DeviceWidth;
    g_CurrentFrameBufferHeight = g_DeviceHeight;
    g_maxColAttachments = 1;
    GLint attachments = 1;
    gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // Clamped to 1..4 because colour[] and the draw-buffer list hold four slots: a device
    // reporting 8 gives 4, one reporting 0 gives 1.
    g_maxColAttachments = attachments < 1 ? 1 : attachments > 4 ? 4 : attachments;
    GLint drawBuffer = GL_BACK;
    // The window's draw buffer, set again by _UpdateActiveDrawBuffers whenever framebuffer 0 is
    // live.
    gl.GetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    g_defaultDrawBuffer = drawBuffer;
    g_RenderBufferStackInitialised = true;
}

// The bound size; the window's binding may give -1 for "the device's".
void SetBoundSize(int width, int height)
{
    // For example a binding of (-1, 512) on a 1280×720 device gives a bound size of 1280×512.
    g_CurrentFrameBufferWidth = width >= 0 ? width : g_DeviceWidth;
    g_CurrentFrameBufferHeight = height >= 0 ? height : g_DeviceHeight;
}

void DetachExtraAttachments(RenderBufferEntry& entry)
{
    if (entry.framebuffer == 0) return;
    // Slot 0 is the target texture itself and stays attached; only slots 1 and up are removed.
    for (int slot = 1; slot < g_maxColAttachments; ++slot) {
        if (entry.colour[slot] == 0) continue;
        // Detaches from whatever framebuffer is bound, so callers run this while the entry's
        // framebuffer is still bound.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot), GL_TEXTURE_2D, 0, 0);
        entry.colour[slot] = 0;
    }
}

// Creates the depth and stencil renderbuffers at the given size and attaches them to the bound
// framebuffer, saving their names on the texture; without packed or separate 8-bit stencil support
// the target gets depth only.
void AttachDepthStencil(Texture* texture, int width, int height)
{
    GLuint depth = 0;
    gl.GenRenderbuffers(1, &depth);
    texture->depthBuffer = static_cast<int>(depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    if (g_SupportPackedDepthStencil) {
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        if (g_SupportDepthStencilAttachment) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        } else {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
        return;
    }
    gl.RenderbufferStorage(GL_RENDERBUFFER, g_Support24bitDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, width,
                           height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (!g_SupportSeparate8bitStencil) return;
    GLuint stencil = 0;
    gl.GenRenderbuffers(1, &stencil);
    texture->stencilBuffer = static_cast<int>(stencil);
    dbg_csol->Output("StencilID: %d\n", texture->stencilBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, stencil);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
}

Texture* TargetWithFramebuffer(int framebuffer)
{
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next)
        if (texture->framebuffer == framebuffer) return texture;
    return nullptr;
}

bool WantsDepthStencil(const Texture* texture)
{
    // True only while a depth or stencil buffer is flagged but none has been created (depthBuffer
    // still -1).
    return (texture->flags & (eTF_Depth | eTF_DepthStencil)) != 0 && texture->depthBuffer == -1;
}

// Attaches the live target's depth/stencil buffer, holding what it would have held all along: depth
// 1 (no clear sets another) and the stencil value of the last clear.
void AttachPendingDepthStencil()
{
    const int framebuffer = g_Stack[g_Depth].framebuffer;
    // Saved levels sharing this framebuffer are settled too, so they skip this work on later
    // draws.
    for (int i = 0; i <= g_Depth; ++i)
        if (g_Stack[i].framebuffer == framebuffer) g_Lazy[i] = false;
    Texture* texture = TargetWithFramebuffer(framebuffer);
    if (texture == nullptr || !WantsDepthStencil(texture)) return;
    AttachDepthStencil(texture, texture->width, texture->height);
    // The clear must ignore the caller's masks and scissor, so they are read here and put back
    // afterwards.
    GLint clearStencil = 0, stencilMask = -1;
    GLboolean depthMask = GL_TRUE;
    gl.GetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
    gl.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(~0u);
    gl.ClearDepth(1.0);
    // For example a whole clear to stencil 5 earlier recorded 5 in pendingStencil, so the new
    // buffer starts at 5 as if it had been cleared then.
    gl.ClearStencil(texture->pendingStencil);
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.ClearStencil(clearStencil);
    gl.StencilMask(static_cast<GLuint>(stencilMask));
    gl.DepthMask(depthMask);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
}

// Clears a new target whole; the view port and scissor the caller had are put back as they were.
void ClearNewTarget(int width, int height)
{
    GLint port[4] = {0, 0, 0, 0}, scissor[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, port);
    gl.GetIntegerv(GL_SCISSOR_BOX, scissor);
    gl.Viewport(0, 0, width, height);
    gl.Scissor(0, 0, width, height);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.ClearDepth(1.0);
    // With the scissor test off the clear covers the whole width × height.
    gl.Disable(GL_SCISSOR_TEST);
    // Stencil would come out at the current clear value, which _SetupRenderTargetFBO records as
    // pendingStencil.
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Viewport(port[0], port[1], port[2], port[3]);
    gl.Scissor(scissor[0], scissor[1], scissor[2], scissor[3]);
}

}  // namespace

void BindFramebufferAt(int framebuffer, const char* file, int line)
{
    g_BindFile = file;
    g_BindLine = line;
    if (framebuffer == -1) {
        // No framebuffer has that name; binding it would only raise a GL error.
        dbg_csol->Output("File: %s\n, Line: %d\n\n", g_BindFile, g_BindLine);
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

bool pushRenderBufferStack()
{
    initRenderBufferStack();
    // Entry 99 is the last; a push copies into the entry above, so the depth can reach 99 at most.
    if (g_Depth >= kRenderBufferStackSize - 1) {
        dbg_csol->Output("pushRenderBufferStack: the render target stack is full (%d entries)\n", kRenderBufferStackSize);
        return false;
    }
    if (GL_ErrorChecksEachDraw()) GLErrorCheck("pushRenderBufferStack #1");
    // The new live entry starts as a copy, so pushing binds nothing and the current target stays
    // live.
    g_Stack[g_Depth + 1] = g_Stack[g_Depth];
    g_Lazy[g_Depth + 1] = g_Lazy[g_Depth];
    ++g_Depth;
    return true;
}

int popRenderBufferStack()
{
    initRenderBufferStack();
    const int before = g_Depth;
    if (g_Depth > 0) --g_Depth;
    return before;
}

RenderBufferEntry topRenderBufferStack()
{
    initRenderBufferStack();
    return g_Depth > 0 ? g_Stack[g_Depth - 1] : kDefaultEntry;
}

int topRenderBufferStackFormat()
{
    return topRenderBufferStack().format[0];
}

int countRenderBufferStack()
{
    initRenderBufferStack();
    return g_Depth;
}

void bindFBO(int framebuffer, int width, int height, int format)
{
    initRenderBufferStack();
    RenderBufferEntry& live = g_Stack[g_Depth];
    // Extra colour attachments come off the old framebuffer while it is still bound, before the
    // new bind.
    DetachExtraAttachments(live);
    DBG_BIND_FRAMEBUFFER(framebuffer);
    live.framebuffer = framebuffer;
    live.width = width;
    live.height = height;
    live.format[0] = format;
    // Cleared here; SetRenderTarget sets it again after binding a target that wants depth/stencil.
    g_Lazy[g_Depth] = false;
    g_CurrentFrameBuffer = framebuffer;
    g_CurrentFrameBufferFormat = format;
    SetBoundSize(width, height);
    _UpdateActiveDrawBuffers();
}

void _UpdateActiveDrawBuffers()
{
    const RenderBufferEntry& live = g_Stack[g_Depth];
    if (live.framebuffer == 0) {
        gl.DrawBuffer(static_cast<GLenum>(g_defaultDrawBuffer));
        return;
    }
    // Attachment 0 always draws and each used extra slot follows in order: slots 1 and 3 in use
    // give attachments 0, 1 and 3, count 3.
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0};
    int count = 1;
    for (int slot = 1; slot < g_maxColAttachments; ++slot)
        if (live.colour[slot] != 0) buffers[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot);
    gl.DrawBuffers(count, buffers);
}

void _SetupRenderTargetFBO(Texture* texture, int width, int height)
{
    if (texture == nullptr || texture->textureName == -1) return;
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->textureName));
    SetLastTextureDirty();
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    texture->framebuffer = static_cast<int>(framebuffer);
    GLErrorCheck("glGenFramebuffersOES");
    DBG_BIND_FRAMEBUFFER(texture->framebuffer);
    GLErrorCheck("glBindFramebufferOES(1)");
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            static_cast<GLuint>(texture->textureName), 0);
    GLErrorCheck("glFramebufferTexture2DOES");
    // No depth/stencil buffer is attached yet, so the stencil value it should start with, the
    // current clear value, is kept for AttachPendingDepthStencil.
    if (WantsDepthStencil(texture)) {
        GLint clearStencil = 0;
        gl.GetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
        texture->pendingStencil = clearStencil;
    }
    ClearNewTarget(width, height);
    // An incomplete framebuffer is only reported; the texture keeps it.
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        dbg_csol->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
    GLErrorCheck("glBindFramebufferOES(2)");
}

void PrepareDepthStencilForDraw()
{
    // Only a lazy live target with a depth or stencil test on needs its buffer now; other draws
    // stay colour-only.
    if (g_Lazy[g_Depth] && GL_DepthOrStencilTestOn()) AttachPendingDepthStencil();
}

// A whole clear leaves one stencil value everywhere, so recording it is enough: clear to 3 and the
// buffer later starts at 3. A partial clear to another value would leave mixed values, so the
// buffer is attached first; a partial clear to the recorded value changes nothing.
void PrepareDepthStencilClear(int stencil, bool whole)
{
    if (!g_Lazy[g_Depth]) return;
    Texture* texture = TargetWithFramebuffer(g_Stack[g_Depth].framebuffer);
    // Nothing will ever be attached, so the target stops being lazy.
    if (texture == nullptr || !WantsDepthStencil(texture)) {
        g_Lazy[g_Depth] = false;
        return;
    }
    // A clear of the whole target leaves depth 1 and this stencil value everywhere.
    if (whole) texture->pendingStencil = stencil;
    else if (stencil != texture->pendingStencil) AttachPendingDepthStencil();
}

bool isTextureBoundAsRenderTarget(const Texture* texture)
{
    if (texture == nullptr || texture->framebuffer == 0 || !g_RenderBufferStackInitialised) return false;
    const RenderBufferEntry& live = g_Stack[g_Depth];
    if (texture->framebuffer > 0 && texture->framebuffer == live.framebuffer) return true;
    if (texture->textureName <= 0) return false;
    for (int slot = 1; slot < 4; ++slot)
        if (live.colour[slot] == texture->textureName) return true;
    return false;
}

bool isSurfaceBoundAsTexture(int framebuffer)
{
    if (framebuffer <= 0) return false;
    for (const Texture* texture : _pLastTexture)
        if (texture != nullptr && texture->framebuffer == framebuffer) return true;
    return false;
}

namespace Graphics {

bool SaveRenderTarget()
{
    return pushRenderBufferStack();
}

bool SetRenderTarget(int index, Texture* texture)
{
    Graphics::Flush();
    initRenderBufferStack();
    if (index < 0 || index >= g_maxColAttachments || texture == nullptr) return false;
    if (texture->textureName == -1) {
        // A texture with no GL name yet is created here before binding.
        FlushTexture(texture);
        _CreateTexture(texture, true, eMip_None);
    }
    if (index == 0) {
        // Only a render target has a framebuffer to bind; any other texture changes nothing.
        if (texture->framebuffer > 0) {
            bindFBO(texture->framebuffer, texture->width, texture->height, texture->format);
            // Set after bindFBO, which clears it: the depth/stencil buffer waits for the first
            // draw that needs it.
            g_Lazy[g_Depth] = WantsDepthStencil(texture);
            g_RenderTargetActive = -1;
        }
        return true;
    }
    RenderBufferEntry& live = g_Stack[g_Depth];
    // Extra attachments go only onto a texture's framebuffer; for the window or
    // g_defaultFramebuffer the call does nothing yet still returns true.
    if (live.framebuffer == 0 || live.framebuffer == g_defaultFramebuffer || texture->textureName == -1) return true;
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index), GL_TEXTURE_2D,
                            static_cast<GLuint>(texture->textureName), 0);
    live.colour[index] = texture->textureName;
    _UpdateActiveDrawBuffers();
    return true;
}

bool RestoreRenderTarget()
{
    if (GL_ErrorChecksEachDraw()) GLErrorCheck("RestoreRenderTarget #1");
    Graphics::Flush();
    initRenderBufferStack();
    if (g_Depth == 0) return false;
    // Detach while the live framebuffer is still bound, before binding the saved one.
    DetachExtraAttachments(g_Stack[g_Depth]);
    const RenderBufferEntry saved = topRenderBufferStack();
    DBG_BIND_FRAMEBUFFER(saved.framebuffer);
    g_CurrentFrameBuffer = saved.framebuffer;
    g_CurrentFrameBufferFormat = saved.format[0];
    SetBoundSize(saved.width, saved.height);
    popRenderBufferStack();
    if (GL_ErrorChecksEachDraw()) GLErrorCheck("RestoreRenderTarget #2");
    // Back at depth 0 or 1 after the pop, g_RenderTargetActive returns to 1.
    if (g_Depth <= 1) g_RenderTargetActive = 1;
    return true;
}

}  // namespace Graphics
