// What the frame drawing asks of surfaces: the application surface and view surfaces, the
// surface target stack, and drawing a surface stretched.
#pragma once

struct Texture;

namespace AppSurface {
bool Exists(int id);
// A new surface of that size (format 6); -1 when none could be made.
int Create(int width, int height);
void Resize(int id, int width, int height);
// Frees it even when it is the application surface.
void Free(int id);
Texture* TextureOf(int id);
int Width(int id);
int Height(int id);
// Makes the surface the render target (attachment 0); false when it could not (no such surface,
// no device). PopTarget returns to the target before it.
bool PushTarget(int id);
void PopTarget();
bool StackEmpty();
void DrawStretched(int id, float x, float y, float width, float height);
}  // namespace AppSurface
