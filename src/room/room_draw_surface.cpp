#include "room/room_draw_surface.h"

#include "room/room_draw.h"

// Without a surface service every surface id names nothing: the frame draws straight into the
// window, which is the application-surface-off path.
namespace AppSurface {
bool Exists(int) { return false; }
int Create(int, int) { return -1; }
void Resize(int, int, int) {}
void Free(int) {}
Texture* TextureOf(int) { return nullptr; }
int Width(int) { return -1; }
int Height(int) { return -1; }
void PushTarget(int) {}
void PopTarget() {}
bool StackEmpty() { return true; }
void DrawStretched(int, float, float, float, float) {}
}  // namespace AppSurface
