// OpenGL helpers of the game view that work before the runner's graphics layer exists: the splash
// texture and its drawing, and the view's primary render target.
#pragma once

#include <cstdint>

// A texture the view owns: size and GL name (0 when nothing was loaded).
struct tTexture {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t id = 0;
};

namespace VXOpenGLUtility {
// Uploads pixels (1 luminance, 2 luminance-alpha, 3 RGB, 4 RGBA bytes per pixel; other values
// are taken as RGB) into a new linear-filtered texture.
bool LoadTextureData(const uint8_t* pixels, int width, int height, int bpp, tTexture* into);
// A PNG file; a file that is missing or does not decode gives a texture of size 0.
bool LoadTextureFile(const char* path, tTexture* into);
void DeleteTexture(tTexture* texture);
// Draws the texture fitted into a view of the size, keeping its proportions and centred.
void RenderFullScreenProportional(const tTexture& texture, int viewWidth, int viewHeight);
// The quad the proportional drawing covers, in clip space (x0, y0, x1, y1).
void ProportionalQuad(int texWidth, int texHeight, int viewWidth, int viewHeight, float quad[4]);
// Frees the splash program (the context is about to go).
void Release();
}  // namespace VXOpenGLUtility

// A colour texture with a 24-bit depth / 8-bit stencil buffer behind one framebuffer.
class GLRenderTarget {
public:
    GLRenderTarget(int width, int height);
    ~GLRenderTarget();
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;

    bool isOk() const { return m_ok; }
    uint32_t textureName() const { return m_texture; }
    uint32_t renderBuffer() const { return m_renderBuffer; }
    float width() const { return static_cast<float>(m_width); }
    float height() const { return static_cast<float>(m_height); }
    float aspectWbyH() const { return static_cast<float>(m_width) / static_cast<float>(m_height); }
    // The window's framebuffer stays in use: binding the target does nothing.
    void bindRenderTarget() {}
    void unbindRenderTarget();
    void bindTexture();
    void unbindTexture();

private:
    void create();
    int m_width;
    int m_height;
    uint32_t m_texture = 0;
    uint32_t m_renderBuffer = 0;
    uint32_t m_framebuffer = 0;
    bool m_ok = false;
};
