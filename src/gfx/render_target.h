// Render targets: a render-target texture's framebuffer with its depth/stencil buffers, binding a
// texture as the target (up to four colour attachments), and the stack of saved bindings that lets
// surfaces be targets in nested fashion. g_RenderTargetActive and the bound size
// (g_CurrentFrameBufferWidth/Height) live with the view port.
#pragma once

struct Texture;

// One binding: framebuffer (0 the window), extra colour attachments' GL names (slot 0 unused),
// attachment formats (slot 0 the bound texture's), size.
struct RenderBufferEntry {
    int framebuffer;
    int colour[4];
    int format[4];
    int width;
    int height;
};

constexpr int kRenderBufferStackSize = 100;

extern int g_CurrentFrameBuffer;
extern int g_CurrentFrameBufferFormat;
// Colour attachments used: the smaller of the device's and 4 (1 before the stack's first use).
extern int g_maxColAttachments;
extern int g_defaultDrawBuffer;
// A framebuffer name the platform layer may record as the window's; -1 when none.
extern int g_defaultFramebuffer;
extern bool g_RenderBufferStackInitialised;
// Packed depth-stencil buffers attach at GL_DEPTH_STENCIL_ATTACHMENT (else at depth and stencil).
extern bool g_SupportDepthStencilAttachment;

// Saves the live binding (it stays bound); false when all 100 entries are in use.
bool pushRenderBufferStack();
// Drops the live binding without binding anything; returns the depth before the call.
int popRenderBufferStack();
// The most recently saved binding (the window's default at depth 0).
RenderBufferEntry topRenderBufferStack();
int topRenderBufferStackFormat();
int countRenderBufferStack();

// Binds a framebuffer as the live binding (-1 sizes: the device's).
void bindFBO(int framebuffer, int width, int height, int format = 6);
// Sets the draw buffers for the live binding.
void _UpdateActiveDrawBuffers();
// Gives a render-target texture its framebuffer, cleared; a wanted depth/stencil buffer waits for
// the first draw that tests depth or stencil.
void _SetupRenderTargetFBO(Texture* texture, int width, int height);

// A render target's depth/stencil buffer is attached at the first draw into it that tests depth or
// stencil; called before every draw.
void PrepareDepthStencilForDraw();
// Called before a clear of depth and stencil (to 1 and the given stencil value) of the live
// binding; whole when no scissor limits it.
void PrepareDepthStencilClear(int stencil, bool whole);

// Binds GL_FRAMEBUFFER, recording the caller's position for the report on a bind of -1.
void BindFramebufferAt(int framebuffer, const char* file, int line);
#define DBG_BIND_FRAMEBUFFER(framebuffer) BindFramebufferAt((framebuffer), __FILE__, __LINE__)

// The texture's framebuffer is the live binding's, or it is one of its extra colour attachments.
bool isTextureBoundAsRenderTarget(const Texture* texture);
// Some stage records a texture whose framebuffer is the given (non-zero) one.
bool isSurfaceBoundAsTexture(int framebuffer);

namespace Graphics {
bool SaveRenderTarget();
// Binds a texture as colour target index (0..g_maxColAttachments-1); false for a bad index or no
// texture.
bool SetRenderTarget(int index, Texture* texture);
// Binds the most recently saved binding again and pops it; false at depth 0.
bool RestoreRenderTarget();
}  // namespace Graphics
