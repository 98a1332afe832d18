/*
 * Moves rectangles of pixels between the GPU and memory-manager blocks. The grabs flush batched
 * drawing with FlushAll before reading back. Blocks are sized with the PixelLayout that LayoutOf
 * derives from a texture format. A grab that binds another framebuffer binds g_CurrentFrameBuffer
 * again after reading. A texture grab uses a decoded CPU-side image when the texture has no
 * framebuffer and either the global scale is not 1 or it has no OpenGL name; otherwise it reads
 * through a temporary framebuffer. Surface_SetRect uploads with TexSubImage2D and clips row by
 * row. SurfaceCopy draws a textured quad under temporary matrices and then restores the caller's
 * matrices, viewport and render-target sign.
 */
#include "gfx/pixel_transfer.h"

#include <algorithm>
#include <cstring>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/render_target.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/memory_manager.h"

namespace {

struct PixelLayout {
    GLenum format;
    GLenum type;
    // The bytes per pixel size every block and every row stride below.
    size_t bytes;  // per pixel
};

PixelLayout LayoutOf(int textureFormat)
{
    // These initial values are what is returned for any output that ConvertTexFormat leaves as it
    // is. The first output is not wanted.
    unsigned format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    ConvertTexFormat(textureFormat, nullptr, &format, &type);
    return {format, type, static_cast<size_t>(TextureBytesPerTexel(textureFormat))};
}

uint8_t* AllocPixels(int w, int h, size_t bytes)
{
    // The product is taken in size_t so that a large w * h * bytes is not computed in int. For
    // example, 40000 x 40000 x 4 is beyond the int range.
    return static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(h) * bytes, false));
}

// GL work queued before a read must be done, not only batched.
void FlushAll()
{
    // The batch is flushed first so that its drawing reaches GL before gl.Flush.
    Graphics::Flush();
    gl.Flush();
}

// Copies a w x h rectangle at (x, y) out of a CPU image; null when it does not lie inside.
uint8_t* CopyFromImage(const uint8_t* image, int imageWidth, int imageHeight, size_t bytes, int x, int y, int w, int h)
{
    // The sums are taken in long long so that x + w cannot overflow int. Both callers have already
    // rejected w or h <= 0.
    if (x < 0 || y < 0 || static_cast<long long>(x) + w > imageWidth || static_cast<long long>(y) + h > imageHeight) {
        dbg_csol->Output("Texture_GrabRect: the rectangle %d,%d %d x %d lies outside the %d x %d image\n", x, y, w, h,
                         imageWidth, imageHeight);
        return nullptr;
    }
    uint8_t* out = AllocPixels(w, h, bytes);
    if (out == nullptr) return nullptr;
    const size_t rowBytes = static_cast<size_t>(w) * bytes;
    for (int row = 0; row < h; ++row)
        std::memcpy(out + row * rowBytes, image + ((static_cast<size_t>(y) + row) * imageWidth + x) * bytes, rowBytes);
    return out;
}

// The rectangle from the texture's CPU-side image; *available is false when it has none.
uint8_t* GrabFromCPUSide(Texture* texture, int x, int y, int w, int h, bool* available)
{
    bool freePNG = false, freeQOI = false, freeGIF = false, freeJPEG = false;
    int imageWidth = 0, imageHeight = 0;
    // The flags report which decoder's buffer backs the image, and so which release call it needs.
    uint8_t* image = _GetCPUSideTextureData(texture, &freePNG, &freeQOI, &freeGIF, &freeJPEG, &imageWidth, &imageHeight);
    *available = image != nullptr;
    if (image == nullptr) return nullptr;
    // Bytes per pixel come from the texture's format when texture->pixels is set, and are 4
    // otherwise.
    const size_t bytes = texture->pixels != nullptr ? static_cast<size_t>(TextureBytesPerTexel(texture->format)) : 4;
    // The copy is made before the decoded image is released, so the returned block outlives it. A
    // rectangle outside an existing image gives null while *available stays true.
    uint8_t* out = CopyFromImage(image, imageWidth, imageHeight, bytes, x, y, w, h);
    if (freePNG) FreePNGFile();
    if (freeQOI) FreeQOIFFile(image);
    if (freeGIF) FreeGIFFile(image);
    if (freeJPEG) FreeJPEGFile(image);
    return out;
}

}  // namespace

namespace Graphics {

void* GrabScreenRect(int, int, int x, int y, int* w, int* h, eTextureFormat* format)
{
    // *w and *h are only read here, never written.
    if (w == nullptr || h == nullptr) return nullptr;
    FlushAll();
    const int targetFormat = topRenderBufferStackFormat();
    // The format is reported before the size check, so an empty rectangle still receives it.
    if (format != nullptr) *format = static_cast<eTextureFormat>(targetFormat);
    const int width = *w, height = *h;
    if (width <= 0 || height <= 0) return nullptr;
    const PixelLayout layout = LayoutOf(targetFormat);
    // scratch receives GL's bottom-up rows, and result holds them flipped.
    uint8_t* scratch = AllocPixels(width, height, layout.bytes);
    uint8_t* result = AllocPixels(width, height, layout.bytes);
    if (scratch == nullptr || result == nullptr) {
        VX_MM_FREE(scratch);
        VX_MM_FREE(result);
        return nullptr;
    }
    // GL window coordinates start at the bottom left. Example: a window 600 high with y = 100 and
    // height 50 reads from row 450.
    gl.ReadPixels(x, GR_Window_Get_Height() - y - height, width, height, layout.format, layout.type, scratch);
    const size_t rowBytes = static_cast<size_t>(width) * layout.bytes;
    for (int row = 0; row < height; ++row)
        std::memcpy(result + row * rowBytes, scratch + (static_cast<size_t>(height) - 1 - row) * rowBytes, rowBytes);
    VX_MM_FREE(scratch);
    return result;
}

void* Texture_GrabRect(void* handle, int x, int y, int w, int h)
{
    auto* texture = static_cast<Texture*>(handle);
    if (texture == nullptr || w <= 0 || h <= 0) return nullptr;
    const bool hasFramebuffer = texture->framebuffer > 0;
    // The CPU-side image is tried only for textures without a framebuffer.
    if (!hasFramebuffer && (g_TextureScale != 1 || texture->textureName == -1)) {
        bool available = false;
        uint8_t* pixels = GrabFromCPUSide(texture, x, y, w, h, &available);
        // Without a CPU-side image, the code falls through to the GPU read. A found image with the
        // rectangle outside it returns null here instead.
        if (available) return pixels;
    }
    if (texture->textureName == -1) return nullptr;
    FlushAll();
    GLErrorCheck("Texture_GrabRect");
    GLuint framebuffer = 0;
    // A temporary framebuffer with the texture attached at level 0 lets ReadPixels read the
    // texture.
    gl.GenFramebuffers(1, &framebuffer);
    DBG_BIND_FRAMEBUFFER(static_cast<int>(framebuffer));
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            static_cast<GLuint>(texture->textureName), 0);
    // Every failure after the framebuffer exists goes through release. It deletes the framebuffer,
    // frees the block (null or the one just read), rebinds the current framebuffer and returns
    // null.
    const auto release = [&](uint8_t* pixels) -> void* {
        gl.DeleteFramebuffers(1, &framebuffer);
        VX_MM_FREE(pixels);
        DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
        return nullptr;
    };
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glFramebufferTexture2DOES(2): 0x%04X\n", error);
        return release(nullptr);
    }
    const PixelLayout layout = LayoutOf(texture->format);
    uint8_t* pixels = AllocPixels(w, h, layout.bytes);
    if (pixels == nullptr) return release(nullptr);
    // The coordinates go to ReadPixels as given, with no flip as in GrabScreenRect, so rows come
    // in GL's order.
    gl.ReadPixels(x, y, w, h, layout.format, layout.type, pixels);
    error = gl.GetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glReadPixels(2): 0x%04X\n", error);
        return release(pixels);
    }
    // The success path repeats release's cleanup but keeps the block.
    gl.DeleteFramebuffers(1, &framebuffer);
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
    GLErrorCheck("glBindFramebufferOES(1)");
    return pixels;
}

void* Surface_GrabRect(void* handle, int x, int y, int w, int h)
{
    auto* texture = static_cast<Texture*>(handle);
    // Only textures with a framebuffer are accepted.
    if (texture == nullptr || texture->framebuffer <= 0 || w <= 0 || h <= 0) return nullptr;
    FlushAll();
    GLErrorCheck("Surface_GrabRect");
    DBG_BIND_FRAMEBUFFER(texture->framebuffer);
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glBindFramebufferOES(1): 0x%04X\n", error);
        return nullptr;
    }
    const PixelLayout layout = LayoutOf(texture->format);
    uint8_t* pixels = AllocPixels(w, h, layout.bytes);
    if (pixels != nullptr) gl.ReadPixels(x, y, w, h, layout.format, layout.type, pixels);
    // The current framebuffer is bound again before the error check. GetError returns one error
    // per call, so the first call may report the read and a second call reports any further error,
    // such as one from the rebind.
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
    bool failed = pixels == nullptr;
    if ((error = gl.GetError()) != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glReadPixels: 0x%04X\n", error);
        failed = true;
        if ((error = gl.GetError()) != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: glBindFramebufferOES(2): 0x%04X\n", error);
    }
    // The grab fails when the allocation failed or GL reported an error, and its block is then
    // freed.
    if (!failed) return pixels;
    VX_MM_FREE(pixels);
    return nullptr;
}

void Surface_SetRect(void* pixels, void* handle, int x, int y, int w, int h)
{
    auto* texture = static_cast<Texture*>(handle);
    // The flush comes before validation, so the batch is flushed even when the call then does
    // nothing.
    Graphics::Flush();
    if (pixels == nullptr || texture == nullptr || texture->textureName == -1 || w <= 0 || h <= 0) return;
    const long long right = static_cast<long long>(x) + w, bottom = static_cast<long long>(y) + h;
    // Examples for a surface 100 wide: x = -10, w = 30 gives 20 columns from column 0; x = 90, w =
    // 30 gives 10; x = -10, w = 130 gives 100.
    const int visibleW = right > texture->width ? texture->width - std::max(x, 0) : w + std::min(x, 0);
    const int visibleH = bottom > texture->height ? texture->height - std::max(y, 0) : h + std::min(y, 0);
    if (visibleW <= 0 || visibleH <= 0) return;
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->textureName));
    // This is called right after the direct bind, as the texture creation in png_texture_load.cpp
    // also does.
    SetLastTextureDirty();
    const PixelLayout layout = LayoutOf(texture->format);
    const bool clipped = x < 0 || y < 0 || right > texture->width || bottom > texture->height;
    if (!clipped) {
        // A rectangle that lies wholly inside goes up in one contiguous w x h upload.
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, layout.format, layout.type, pixels);
        return;
    }
    // A negative y skips that many source rows, and a negative x skips that many source columns.
    const size_t skipRows = y < 0 ? static_cast<size_t>(-static_cast<long long>(y)) : 0;
    const size_t skipColumns = x < 0 ? static_cast<size_t>(-static_cast<long long>(x)) : 0;
    const auto* source = static_cast<const uint8_t*>(pixels);
    // The upload goes row by row because the source stride is w pixels while each upload takes
    // visibleW. Example: w = 30, x = -10, y = -5 and 4 bytes per pixel start row 0 at (5 * 30 +
    // 10) * 4 = 640.
    for (int row = 0; row < visibleH; ++row) {
        const uint8_t* line = source + ((skipRows + row) * static_cast<size_t>(w) + skipColumns) * layout.bytes;
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, std::max(x, 0), std::max(y, 0) + row, visibleW, 1, layout.format, layout.type,
                         line);
    }
}

void SurfaceCopy(void* destinationHandle, int x, int y, void* sourceHandle, int sx, int sy, int w, int h)
{
    auto* destination = static_cast<Texture*>(destinationHandle);
    auto* source = static_cast<Texture*>(sourceHandle);
    if (destination == nullptr || source == nullptr || destination->framebuffer <= 0 || source->width <= 0 ||
        source->height <= 0)
        return;
    Graphics::Flush();
    // Index 0 holds the view, 1 the projection and 2 the world. They are restored below in
    // SetMatrices' order: world, view, projection.
    vxMatrix saved[3];
    Graphics::GetMatrix(eMatrix_View, saved[0].m);
    Graphics::GetMatrix(eMatrix_Projection, saved[1].m);
    Graphics::GetMatrix(eMatrix_World, saved[2].m);
    DBG_BIND_FRAMEBUFFER(destination->framebuffer);
    const int savedSign = g_RenderTargetActive;
    // g_RenderTargetActive is held at -1 for the draw and put back after the final flush.
    g_RenderTargetActive = -1;
    // A 2D view of the whole destination, y down as in a surface.
    const float cx = destination->width / 2.0f, cy = destination->height / 2.0f;
    // The eye is 16000 in front of the z = 0 plane. With near 1 and far 32000, OrthoLH puts that
    // plane at a depth of (16000 - 1) / 31999, about 0.5, which is well inside the range.
    const vxVector3 eye = {cx, cy, -16000.0f}, at = {cx, cy, 0.0f}, up = {0.0f, 1.0f, 0.0f};
    vxMatrix view, projection, world;
    vxMatrix::LookAtLH(view, eye, at, up);
    vxMatrix::OrthoLH(projection, static_cast<float>(destination->width), static_cast<float>(destination->height), 1.0f,
                      32000.0f);
    world.SetIdentity();
    Graphics::SetMatrices(world.m, view.m, projection.m);
    // The viewport and scissor cover the whole destination, so the caller's settings cannot clip
    // the quad.
    gl.Viewport(0, 0, destination->width, destination->height);
    gl.Scissor(0, 0, destination->width, destination->height);
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    // Texture coordinates are fractions of the source size. Example: a source 256 wide with sx =
    // 64 and w = 128 samples u from 0.25 to 0.75.
    Graphics::DrawQuad(source, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                       static_cast<float>(y + h), sx / sw, sy / sh, (sx + w) / sw, (sy + h) / sh, 0xFFFFFFFFu);
    // The quad is flushed while the temporary matrices and the destination framebuffer are still
    // in force.
    Graphics::Flush();
    g_RenderTargetActive = savedSign;
    Graphics::SetMatrices(saved[2].m, saved[0].m, saved[1].m);
    // The viewport comes back from the old_view_port_* globals, not from a value saved here.
    Graphics::SetViewPort(old_view_port_x, old_view_port_y, old_view_port_w, old_view_port_h);
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
}

}  // namespace Graphics
