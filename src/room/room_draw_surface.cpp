/*
 * Thin wrappers that pass the frame drawing's surface requests on to the GR_Surface and VXQSL
 * surface calls. They cover creation in one fixed format, resizing, freeing, size and texture
 * queries, the render-target stack and stretched drawing.
 */
#include "room/room_draw_surface.h"

#include "draw/surface.h"
#include "gfx/texture_table.h"

namespace AppSurface {

namespace {
constexpr int kSurfaceFormatRGBA8 = 6;
}  // namespace

bool Exists(int id)
{
    return GR_Surface_Exists(id);
}

int Create(int width, int height)
{
    return GR_Surface_Create(width, height, -1, kSurfaceFormatRGBA8);
}

void Resize(int id, int width, int height)
{
    GR_Surface_Resize(id, width, height);
}

void Free(int id)
{
    GR_Surface_Free(id, true);
}

Texture* TextureOf(int id)
{
    const int texture = GR_Surface_Get_Texture(id);
    // A negative texture index skips the table lookup, and both that and a failed lookup give
    // null.
    TextureTableEntry* entry = texture >= 0 ? GR_Texture_Get(texture) : nullptr;
    return entry != nullptr ? entry->texture : nullptr;
}

int Width(int id)
{
    return GR_Surface_Get_Width(id);
}

int Height(int id)
{
    return GR_Surface_Get_Height(id);
}

bool PushTarget(int id)
{
    // The surface's existence is checked first, so the target call is only made for a surface that
    // exists.
    return GR_Surface_Exists(id) && VXQSL_surface_set_target(id);
}

void PopTarget()
{
    VXQSL_surface_reset_target();
}

bool StackEmpty()
{
    return StackSP == 0;
}

void DrawStretched(int id, float x, float y, float width, float height)
{
    // Drawn with a white blend and alpha 1.
    GR_Surface_DrawStretched(id, x, y, width, height, 0xFFFFFF, 1.0f);
}

}  // namespace AppSurface
