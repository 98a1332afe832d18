// Surfaces: off-screen render targets that scripts and the runner address by a small integer id.
// The surface table owns one record per surface (its texture belongs to the texture table); the
// surface stack lets surfaces be drawing targets in nested fashion, saving and restoring the view
// port, the camera or view area and the bound targets around each. Everything here runs on the
// main thread, where the OpenGL context is current. Lookups are one bucket walk; every call that
// changes the target or releases a texture flushes the vertex batch first.
#pragma once

#include <cstdint>

#include "gfx/matrix.h"

class IBitmap;
struct Texture;
struct RValue;

struct RSurface {
    int32_t id;
    int32_t texture;  // texture-table id; -1 while released for a resize
    int32_t width;    // 0 while released
    int32_t height;
};

// ---- The application surface (the room drawer renders the game into it) ----
// 0xFEEEDEAD means there is none (the value at start).
constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
extern int32_t g_ApplicationSurface;
// The game wants the application surface (application_surface_enable).
extern bool g_AppSurfaceEnabled;
// Present the application surface in the window after post-draw (true at start).
extern bool g_Application_Surface_Autodraw;
// Raised by the room drawer only while it creates the application surface, so that the size it
// gets is mirrored in g_ApplicationWidth/Height before its id is known.
extern bool g_creatingApplicationSurface;
// A resize of the application surface asked for by surface_resize, applied by the room drawer
// before its next use of the surface.
extern bool g_NewApplicationSize;
extern int32_t g_NewApplicationWidth, g_NewApplicationHeight;
// The size the application surface had when application_surface_enable last turned it off.
extern int32_t g_OldApplicationWidth, g_OldApplicationHeight;

// ---- The surface stack ----
constexpr int kSurfaceStackSize = 32;
constexpr int kSurfaceStackLimit = 17;  // sets beyond this many are refused

struct SurfaceStackEntry {
    int32_t viewPort[4];  // x, y, width, height of the device view port at the push
    float viewX, viewY, viewWidth, viewHeight, viewAngle;
    vxMatrix view;        // of the camera that was active (only when one was)
    vxMatrix projection;
    int32_t camera;       // -1 none, -2 destroyed since the push
    bool ignoreCull;
    int32_t targets[4];   // currenttargets at the push
};
extern SurfaceStackEntry SurfaceStack[kSurfaceStackSize];
// Entries in use: the stack depth; the room drawer checks it is 0 after drawing.
extern int32_t StackSP;
// Surface ids bound to colour attachments 0-3; -1 none.
extern int32_t currenttargets[4];

// The active camera as the stack saves it.
struct SurfaceCameraView {
    int32_t id;
    float x, y, width, height, angle;
    vxMatrix view, projection;
};

// Calls up to the camera, sprite, room and runner floors, installed at start-up; each is optional
// (a missing one acts as "no camera", "not in the GUI stage" and so on).
struct SurfaceHooks {
    // The active camera's view and matrices; false when no camera is active.
    bool (*activeCamera)(SurfaceCameraView& out) = nullptr;
    // Makes an existing camera active, gives it the matrices and applies them; false when the
    // manager no longer has it.
    bool (*restoreCamera)(int id, const vxMatrix& view, const vxMatrix& projection) = nullptr;
    int (*defaultCameraId)() = nullptr;
    // Points the default camera at the rectangle and makes it active.
    void (*updateDefaultCamera)(float x, float y, float width, float height, float angle) = nullptr;
    // Points the active camera at the rectangle; with matrices also gives them to it and applies.
    void (*updateActiveCamera)(float x, float y, float width, float height, float angle, const vxMatrix* view,
                               const vxMatrix* projection) = nullptr;
    // The GUI draw stage: whether it runs, and its view.
    bool (*inGUIZone)() = nullptr;
    void (*setGuiView)() = nullptr;
    bool (*getIgnoreCull)() = nullptr;
    void (*setIgnoreCull)(bool ignore) = nullptr;
    // The rectangle (left, top, right, bottom edges) of the device that the application surface
    // fills; the whole device when missing.
    void (*fullScreenOffset)(int& left, int& top, int& right, int& bottom) = nullptr;
    // A room position through the current view to a window pixel; false when it cannot be mapped.
    bool (*roomToWindow)(float x, float y, int& wx, int& wy) = nullptr;
    // A remote-debugger tag of kind 4 (surface and texture events).
    void (*addDebugTag)(const char* text) = nullptr;
};
extern SurfaceHooks g_SurfaceHooks;

// Installs the surface table's calls into the graphics device (free all on reset, the table's
// clean-up at exit, the conversion of read-back pixels).
void Surface_InstallDeviceHooks();

// ---- The table ----
// A surface with a render-target texture of the size and format: id < 0 allocates a new id,
// id >= 0 re-creates that existing record (the resize path). Returns the id, or -1 (a failed
// texture removes the record).
int GR_Surface_Create(int width, int height, int id, int format);
bool GR_Surface_Exists(int id);
RSurface* GR_Surface_Get(int id);
// The surface's render-target texture; null for no record or a released texture.
Texture* TextureOf(const RSurface* s);
// The application size for the application surface's id, else the record's; -1 when missing.
int GR_Surface_Get_Width(int id);
int GR_Surface_Get_Height(int id);
int GR_Surface_Get_Texture(int id);
// The texture's format; 0 when missing.
int GR_Surface_Get_Format(int id);
// 6 and 9-15.
bool GR_Surface_Is_Format_Supported(int format);
// Without force the application surface is left alone.
void GR_Surface_Free(int id, bool force);
// Releases a surface's texture, keeping its record and id; false when there is no record.
bool GR_Texture_Free_Only(int id);
// Re-creates the texture at the new size in rgba8unorm; false (with a script error) while the
// surface is bound or saved on the stack, or when it does not exist; a failed texture removes it.
bool GR_Surface_Resize(int id, int width, int height);
// Every surface; the device layer calls it on reset and shut-down.
void GR_Surface_FreeAll();
// Empties the table without touching textures (the texture table is gone at exit); answers how
// many records were left after emptying (0).
int Surface_ClearTable();
// Number of records in the table.
int Surface_Count();
// Visits every record in the table's order (bucket by bucket, oldest first in each).
void Surface_ForEach(void (*visit)(const RSurface& surface, void* context), void* context);
// Bound at an attachment, or saved in a stack entry.
bool FindActiveSurface(int id);

// ---- Targets ----
bool VXQSL_surface_set_target_ext(int index, int id);
bool VXQSL_surface_set_target(int id);
bool VXQSL_surface_reset_target();
int VXQSL_surface_get_target();
// -1 for an index outside 0-3.
int VXQSL_surface_get_target_ext(int index);
// The camera manager's notice that a camera was destroyed: stack entries stop naming it.
void GR_handle_destroyed_camera(int cameraId);

// ---- Drawing (false, nothing drawn, for a missing surface; angles in degrees) ----
bool GR_Surface_DrawSimple(int id, float x, float y);
bool GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Raises "Trying to use non-existing surface." for a missing surface.
bool VXQSL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha);
bool GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileHorizontally,
                          bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                          float alpha);

// ---- Read-back ----
// A rectangle of an rgba8unorm surface as a new 32-bit platform bitmap (the caller owns it); parts
// outside the surface are transparent black. Null when missing, of another format, or before the
// device is up.
IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int width, int height);
