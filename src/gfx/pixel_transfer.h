// Pixels between the GPU and memory: grabbing rectangles of the target, of textures and of
// surfaces, writing rectangles into surfaces, and copying one texture into a surface by drawing.
// Each flushes the vertex batch first, so pending drawing is on the target. Returned arrays are
// memory-manager blocks, rows top first; the caller frees them.
#pragma once

#include "gfx/texture.h"

namespace Graphics {
// A rectangle of the current target (y down from the window's top); *format, when given, receives
// the target's format. The first two arguments are not used. Null for an empty rectangle.
void* GrabScreenRect(int, int, int x, int y, int* w, int* h, eTextureFormat* format);
// A rectangle of a texture: from its CPU-side image when it has no GPU copy (or the global scale is
// not 1), else read back through a temporary framebuffer. Null on failure.
void* Texture_GrabRect(void* texture, int x, int y, int w, int h);
// A rectangle of a surface (a texture with a framebuffer). Null on failure.
void* Surface_GrabRect(void* texture, int x, int y, int w, int h);
// Writes a w x h array in the surface's format at (x, y), clipped to the surface.
void Surface_SetRect(void* pixels, void* texture, int x, int y, int w, int h);
// Draws the rectangle (sx, sy, w, h) of source at (x, y) of destination's framebuffer.
void SurfaceCopy(void* destination, int x, int y, void* source, int sx, int sy, int w, int h);
}  // namespace Graphics
