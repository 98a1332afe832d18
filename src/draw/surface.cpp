/*
 * Keeps script surfaces in a 128-bucket hash table of records that each hold a texture id and a
 * size, and tracks render-target bindings on a stack. Create either gives a record a fresh id or
 * rebuilds the texture of an existing one, which is how resize works. The free paths release the
 * texture, calling reset_target first if the surface is a current target. Setting slot 0 pushes a
 * SurfaceStackEntry holding viewport, view or camera, cull flag and the four bound ids, then binds
 * the surface; reset pops that entry and restores what changed. currenttargets is shared by both
 * paths and by the in-use checks.
 */
#include "draw/surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "datafile/header.h"
#include "draw/surface_builtins.h"
#include "gfx/device_state.h"
#include "gfx/gl_context.h"
#include "gfx/pixel_transfer.h"
#include "gfx/render_target.h"
#include "gfx/texture.h"
#include "gfx/texture_direct.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_extents.h"
#include "draw/tpage_quads.h"
#include "image/bitmap.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"

// Ids equal to this take their size from g_ApplicationWidth and g_ApplicationHeight and are not
// freed without force.
int32_t g_ApplicationSurface = kNoApplicationSurface;
bool g_AppSurfaceEnabled = true;
bool g_Application_Surface_Autodraw = true;
// Makes Create update the application size even before g_ApplicationSurface holds the new id.
bool g_creatingApplicationSurface = false;
bool g_NewApplicationSize = false;
int32_t g_NewApplicationWidth = 0, g_NewApplicationHeight = 0;
int32_t g_OldApplicationWidth = 0, g_OldApplicationHeight = 0;

SurfaceStackEntry SurfaceStack[kSurfaceStackSize];
int32_t StackSP = 0;
// Surface id bound to each of the four target slots, -1 for none.
int32_t currenttargets[4] = {-1, -1, -1, -1};
SurfaceHooks g_SurfaceHooks;

namespace {

// Script angles are degrees; 90 becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;
constexpr int kBuckets = 128;

// The table: buckets of doubly linked nodes, new nodes at the tail, keyed by id AND 127.
struct Node {
    Node* previous;
    Node* next;
    int32_t key;
    RSurface* record;
};
struct Bucket {
    Node* head = nullptr;
    Node* tail = nullptr;
};
Bucket g_buckets[kBuckets];
int g_count = 0;
int32_t g_nextId = 0;

Bucket& BucketOf(int id)
{
    // kBuckets is a power of two, so the mask picks the bucket; the unsigned cast sends -1 to
    // bucket 127.
    return g_buckets[static_cast<uint32_t>(id) & (kBuckets - 1)];
}

Node* FindNode(int id)
{
    for (Node* n = BucketOf(id).head; n != nullptr; n = n->next)
        if (n->key == id) return n;
    return nullptr;
}

// Appends at the bucket's tail and sets only the record's id; the caller fills in texture and
// size.
RSurface* Insert(int id)
{
    auto* record = static_cast<RSurface*>(VX_MM_ALLOC(sizeof(RSurface), true));
    record->id = id;
    auto* node = static_cast<Node*>(VX_MM_ALLOC(sizeof(Node), true));
    node->key = id;
    node->record = record;
    Bucket& b = BucketOf(id);
    node->previous = b.tail;
    if (b.tail != nullptr) b.tail->next = node;
    else b.head = node;
    b.tail = node;
    ++g_count;
    return record;
}

// Frees node and record but never the texture; callers that hold a texture call ReleaseTexture
// first.
void Remove(Node* node)
{
    Bucket& b = BucketOf(node->key);
    if (node->previous != nullptr) node->previous->next = node->next;
    else b.head = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else b.tail = node->previous;
    MemoryManager::Free(node->record);
    MemoryManager::Free(node);
    --g_count;
}

bool IsApplicationSurface(int id)
{
    return id == g_ApplicationSurface;
}

bool IsBound(int id)
{
    return std::find(std::begin(currenttargets), std::end(currenttargets), id) != std::end(currenttargets);
}

// A surface bound to any slot causes one reset_target call before its texture is freed; a texture
// id below 0 means none is held.
void ReleaseTexture(RSurface* s)
{
    if (IsBound(s->id)) VXQSL_surface_reset_target();
    if (s->texture >= 0) GR_Texture_Free(s->texture);
}

// When a camera hook answers, the active camera's view and matrices are saved; otherwise the view
// area is saved, with camera -1 meaning no matrices.
void SaveView(SurfaceStackEntry& e)
{
    e.viewPort[0] = g_ViewPortX, e.viewPort[1] = g_ViewPortY, e.viewPort[2] = g_ViewPortW, e.viewPort[3] = g_ViewPortH;
    SurfaceCameraView camera;
    if (g_isOstrel && g_SurfaceHooks.activeCamera != nullptr && g_SurfaceHooks.activeCamera(camera)) {
        e.viewX = camera.x, e.viewY = camera.y, e.viewWidth = camera.width, e.viewHeight = camera.height;
        e.viewAngle = camera.angle;
        e.view = camera.view;
        e.projection = camera.projection;
        e.camera = camera.id;
    } else {
        e.viewX = g_ViewAreaX, e.viewY = g_ViewAreaY, e.viewWidth = g_ViewAreaW, e.viewHeight = g_ViewAreaH;
        e.viewAngle = g_ViewAreaA;
        e.camera = -1;
    }
    e.ignoreCull = g_SurfaceHooks.getIgnoreCull != nullptr && g_SurfaceHooks.getIgnoreCull();
    std::copy(std::begin(currenttargets), std::end(currenttargets), e.targets);
}

// The camera (or view area) of a popped entry comes back.
void RestoreView(const SurfaceStackEntry& e)
{
    GR_D3D_Set_View_Port(e.viewPort[0], e.viewPort[1], e.viewPort[2], e.viewPort[3]);
    if (!g_isOstrel) {
        GR_D3D_Set_View_Area(e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle);
        return;
    }
    // Camera -2 marks a camera destroyed while saved. A restored non-default camera is enough. The
    // default camera, a failed restore, -1 or -2 fall through to updating the active camera from
    // the saved view, with matrices passed only when the camera is not -1.
    if (e.camera != -1 && e.camera != -2 && g_SurfaceHooks.restoreCamera != nullptr &&
        g_SurfaceHooks.restoreCamera(e.camera, e.view, e.projection)) {
        const int defaultCamera = g_SurfaceHooks.defaultCameraId != nullptr ? g_SurfaceHooks.defaultCameraId() : -1;
        if (e.camera != defaultCamera) return;
    }
    if (g_SurfaceHooks.updateActiveCamera != nullptr) {
        const bool matrices = e.camera != -1;
        g_SurfaceHooks.updateActiveCamera(e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle,
                                          matrices ? &e.view : nullptr, matrices ? &e.projection : nullptr);
    }
}

}  // namespace

// Null for a missing record or for one whose texture id is below 0.
Texture* TextureOf(const RSurface* s)
{
    return s != nullptr && s->texture >= 0 ? GR_Texture_Get_Surface(s->texture) : nullptr;
}

// Points the device-state and texture-table hooks at this file's free-all, pixel-conversion and
// table-clearing functions.
void Surface_InstallDeviceHooks()
{
    g_DeviceStateHooks.freeAllSurfaces = &GR_Surface_FreeAll;
    g_DeviceStateHooks.convertPixel = &ConvertSurfColToRValue;
    g_TextureTableHooks.clearSurfaceTable = &Surface_ClearTable;
}

// A negative id asks for a new record at the first free id from g_nextId: with 3 and 4 taken and
// g_nextId 3, the surface gets 5 and g_nextId becomes 6. A non-negative id must name an existing
// record, whose texture is rebuilt; otherwise the result is -1.
int GR_Surface_Create(int width, int height, int id, int format)
{
    RSurface* s = nullptr;
    if (id < 0) {
        while (FindNode(g_nextId) != nullptr) ++g_nextId;
        id = g_nextId;
        g_nextId = id + 1;
        s = Insert(id);
    } else {
        s = GR_Surface_Get(id);
        if (s == nullptr) return -1;
    }
    const bool application = IsApplicationSurface(id) || g_creatingApplicationSurface;
    const int texture = GR_Texture_Create_Empty(width, height, true, false, format);
    // A failed texture removes the record even when it existed before, and an application surface
    // falls back to a size of 1 by 1.
    if (texture < 0) {
        if (application) g_ApplicationWidth = g_ApplicationHeight = 1;
        Remove(FindNode(id));
        return -1;
    }
    s->texture = texture;
    s->width = width;
    s->height = height;
    if (application) {
        g_ApplicationWidth = width;
        g_ApplicationHeight = height;
    }
    return id;
}

bool GR_Surface_Exists(int id)
{
    return FindNode(id) != nullptr;
}

RSurface* GR_Surface_Get(int id)
{
    Node* n = FindNode(id);
    return n != nullptr ? n->record : nullptr;
}

int GR_Surface_Get_Width(int id)
{
    // The application surface reports the stored application size rather than its record; unknown
    // ids give -1.
    if (IsApplicationSurface(id)) return g_ApplicationWidth;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->width : -1;
}

int GR_Surface_Get_Height(int id)
{
    if (IsApplicationSurface(id)) return g_ApplicationHeight;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->height : -1;
}

int GR_Surface_Get_Texture(int id)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->texture : -1;
}

int GR_Surface_Get_Format(int id)
{
    const Texture* t = TextureOf(GR_Surface_Get(id));
    // A result of 0 means no surface or no texture; Resize then falls back to format 6.
    return t != nullptr ? t->format : 0;
}

bool GR_Surface_Is_Format_Supported(int format)
{
    return format == 6 || (format >= 9 && format <= 15);
}

void GR_Surface_Free(int id, bool force)
{
    if (!force && IsApplicationSurface(id)) return;
    // Pending batched drawing is flushed before the texture is released.
    Graphics::Flush();
    Node* n = FindNode(id);
    if (n == nullptr) return;
    ReleaseTexture(n->record);
    Remove(n);
}

// Keeps the record and its id but drops the texture, leaving texture -1 and size 0; returns false
// only for an unknown id.
bool GR_Texture_Free_Only(int id)
{
    Graphics::Flush();
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    ReleaseTexture(s);
    s->texture = -1;
    s->width = s->height = 0;
    if (IsApplicationSurface(id)) g_ApplicationWidth = g_ApplicationHeight = 1;
    return true;
}

bool GR_Surface_Resize(int id, int width, int height)
{
    // Refused while the surface is bound to a slot or saved in a pushed stack entry.
    if (FindActiveSurface(id)) {
        VXErrorC("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                 "surface stack.");
        return false;
    }
    // The format is kept: a float surface resized must still hold floats.
    const int format = GR_Surface_Get_Format(id);
    if (!GR_Texture_Free_Only(id)) return false;
    // Succeeds only if Create rebuilt the same id; a failed texture there removes the surface
    // entirely.
    return GR_Surface_Create(width, height, id, format != 0 ? format : 6) == id;
}

// Textures are released for every record before the table is cleared; the assert fires if any
// record survives.
void GR_Surface_FreeAll()
{
    for (Bucket& b : g_buckets)
        for (Node* n = b.head; n != nullptr; n = n->next) ReleaseTexture(n->record);
    Surface_ClearTable();
    if (g_count != 0 && g_pAssertFunc != nullptr) g_pAssertFunc("m_Count == 0", "../Platform/Hash.h", 262);
    g_ApplicationSurface = kNoApplicationSurface;
}

// Removes every node without touching textures, serves as the texture table's clear hook, and
// returns the count left, which is 0 after a full clear.
int Surface_ClearTable()
{
    for (Bucket& b : g_buckets)
        while (b.head != nullptr) Remove(b.head);
    return g_count;
}

int Surface_Count()
{
    return g_count;
}

// Visits buckets in index order and each bucket in insertion order; visit must not add or remove
// surfaces while the walk holds node pointers.
void Surface_ForEach(void (*visit)(const RSurface& surface, void* context), void* context)
{
    for (const Bucket& b : g_buckets)
        for (const Node* n = b.head; n != nullptr; n = n->next) visit(*n->record, context);
}

// Checks the four live slots and the targets saved in each pushed entry below StackSP.
bool FindActiveSurface(int id)
{
    if (IsBound(id)) return true;
    for (int i = 0; i < StackSP; ++i)
        if (std::find(std::begin(SurfaceStack[i].targets), std::end(SurfaceStack[i].targets), id) !=
            std::end(SurfaceStack[i].targets))
            return true;
    return false;
}

// Slot 0 pushes a stack entry on every call that gets past the checks, even when the surface is
// already bound, so each set needs one reset. Slots 1 to 3 push nothing and rebind only when the
// id changes. Flushing and the initialised check happen only when the slot's id changes.
bool VXQSL_surface_set_target_ext(int index, int id)
{
    if (index < 0 || index > 3) return false;
    if (id != currenttargets[index]) {
        if (!g_GraphicsInitialised) return false;
        Graphics::Flush();
    }
    const RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) {
        VXErrorC("Trying to set a surface target that does not exist.");
        return false;
    }
    Texture* texture = TextureOf(s);
    if (texture == nullptr) return false;
    if (StackSP >= kSurfaceStackLimit) {
        VXErrorC("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (index > 0) {
        if (currenttargets[index] == id) return true;
        currenttargets[index] = id;
        return Graphics::SetRenderTarget(index, texture);
    }
    SaveView(SurfaceStack[StackSP++]);
    if (currenttargets[0] == id) return true;
    if (!Graphics::SaveRenderTarget()) {
        VXErrorC("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics::SetRenderTarget(0, texture)) return false;
    // The viewport and the view, or the default camera, are set to cover the surface from 0,0 at
    // angle 0.
    GR_D3D_Set_View_Port(0, 0, s->width, s->height);
    const float w = static_cast<float>(s->width), h = static_cast<float>(s->height);
    if (g_isOstrel) {
        if (g_SurfaceHooks.updateDefaultCamera != nullptr) g_SurfaceHooks.updateDefaultCamera(0, 0, w, h, 0);
    } else {
        GR_D3D_Set_View_Area(0, 0, w, h, 0);
    }
    currenttargets[0] = id;
    DirtyRoomExtents();
    return true;
}

bool VXQSL_surface_set_target(int id)
{
    return VXQSL_surface_set_target_ext(0, id);
}

bool VXQSL_surface_reset_target()
{
    if (StackSP <= 0) {
        VXErrorC("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& top = SurfaceStack[StackSP - 1];
    // The binding is restored only when the live targets differ from those saved in the top entry.
    // After set_target(A) with nothing bound, slot 0 holds A against a saved -1, so it rebinds; a
    // second set_target(A) saved A, so its reset only pops.
    const bool rebind = !std::equal(std::begin(currenttargets), std::end(currenttargets), top.targets);
    if (rebind) {
        if (!g_GraphicsInitialised) return false;
        Graphics::Flush();
        if (!Graphics::RestoreRenderTarget()) return false;
    }
    const SurfaceStackEntry& e = SurfaceStack[--StackSP];
    std::copy(std::begin(e.targets), std::end(e.targets), currenttargets);
    if (g_SurfaceHooks.setIgnoreCull != nullptr) g_SurfaceHooks.setIgnoreCull(e.ignoreCull);
    // Popping the last entry inside the GUI zone switches to the GUI view instead of the saved
    // one.
    if (StackSP == 0 && g_SurfaceHooks.inGUIZone != nullptr && g_SurfaceHooks.inGUIZone()) {
        if (g_SurfaceHooks.setGuiView != nullptr) g_SurfaceHooks.setGuiView();
        if (rebind) DirtyRoomExtents();
        return true;
    }
    // Nothing was rebound, so the view is left as it is.
    if (!rebind) return true;
    RestoreView(e);
    DirtyRoomExtents();
    return true;
}

int VXQSL_surface_get_target()
{
    return currenttargets[0];
}

int VXQSL_surface_get_target_ext(int index)
{
    return index >= 0 && index <= 3 ? currenttargets[index] : -1;
}

void GR_handle_destroyed_camera(int cameraId)
{
    // Walks the whole stack array, not just the entries below StackSP; RestoreView skips restoring
    // a camera marked -2.
    for (SurfaceStackEntry& e : SurfaceStack)
        if (e.camera == cameraId) e.camera = -2;
}

bool GR_Surface_DrawSimple(int id, float x, float y)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw_Simple(s->texture, x, y);
}

bool GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw(s->texture, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    // Scale is target size over surface size, so 200 wide on a 100-wide surface gives xscale 2.
    // Non-positive sizes on either side are refused, so the divisor is always positive.
    if (s == nullptr || width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return false;
    return GR_Texture_Draw(s->texture, 0, 0, x, y, width / static_cast<float>(s->width),
                           height / static_cast<float>(s->height), 0, colour, alpha);
}

bool VXQSL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) {
        VXErrorC("Trying to use non-existing surface.");
        return false;
    }
    // Unlike the other draws, a missing surface raises an error here, and the part is drawn
    // unrotated.
    return GR_Texture_Draw_Part(s->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw_Part_Color(s->texture, left, top, width, height, x, y, xscale, yscale,
                                                      angle * kDegToRad, colour1, colour2, colour3, colour4, alpha);
}

bool GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileHorizontally,
                          bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                          float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw_Tiled(s->texture, 0, 0, x, y, xscale, yscale, tileHorizontally,
                                                 tileVertically, left, top, width, height, colour, alpha);
}

IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int width, int height)
{
    // Flushes so batched drawing reaches the texture before it is read; only A8R8G8B8 surfaces are
    // read.
    if (!g_GraphicsInitialised) return nullptr;
    Graphics::Flush();
    Texture* texture = TextureOf(GR_Surface_Get(id));
    if (texture == nullptr || width <= 0 || height <= 0) return nullptr;
    if (texture->format != eTextureFormat_A8R8G8B8) {
        rel_csol->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                         GetSurfaceFormatName(texture->format), GetSurfaceFormatName(eTextureFormat_A8R8G8B8));
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* pixels = nullptr;
    // 64-bit sums keep x + width from overflowing. A rectangle reaching outside is clipped and the
    // in-bounds part is copied to its offset. For example, x = -10 and width 50 on a 100-wide
    // surface grabs columns 0..39 and places them from column 10 of each row.
    if (x < 0 || y < 0 || int64_t(x) + width > texture->width || int64_t(y) + height > texture->height) {
        rel_csol->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                         width, height);
        pixels = static_cast<uint8_t*>(VX_MM_ALLOC(rowBytes * height, true));
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = static_cast<int>(std::min<int64_t>(int64_t(x) + width, texture->width));
        const int bottom = static_cast<int>(std::min<int64_t>(int64_t(y) + height, texture->height));
        if (right - left >= 1 && bottom - top >= 1) {
            auto* part =
                static_cast<uint8_t*>(Graphics::Surface_GrabRect(texture, left, top, right - left, bottom - top));
            if (part != nullptr) {
                const size_t partRow = static_cast<size_t>(right - left) * 4;
                for (int r = 0; r < bottom - top; ++r)
                    std::memcpy(pixels + static_cast<size_t>(top - y + r) * rowBytes + static_cast<size_t>(left - x) * 4,
                                part + r * partRow, partRow);
                MemoryManager::Free(part);
            }
        }
    } else {
        pixels = static_cast<uint8_t*>(Graphics::Surface_GrabRect(texture, x, y, width, height));
        if (pixels == nullptr) return nullptr;
    }
    // The grabbed rows are freed once the bitmap has been built from them.
    IBitmap* bitmap = CreateBitmap32FromRows(pixels, width, height);
    MemoryManager::Free(pixels);
    return bitmap;
}
