/*
 * The script builtins for surfaces and the screen. Each reads its arguments through I, F and
 * Colour, checks the surface id with Existing, which raises the missing-surface error, and hands
 * the work to the surface table, target and draw calls. Pixel reads grab a small buffer and turn
 * it into a script value with ConvertSurfColToRValue. Saves grab a rectangle and pass it to
 * SaveRGBA, which writes the PNG and frees the buffer. A copy binds the destination as target 0
 * and saves the render states before changing them, then restores the states and resets the target
 * in reverse order.
 */
#include "draw/surface_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "datafile/header.h"
#include "draw/draw_color.h"
#include "draw/surface.h"
#include "gfx/device_state.h"
#include "gfx/pixel_transfer.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/texture_direct.h"
#include "gfx/texture_table.h"
#include "gfx/view_extents.h"
#include "image/image_readers.h"
#include "platform/display.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"

// The shared builtin signature; self and other are left unnamed because no builtin here reads
// them.
#define VX_ARGS RValue& result, CInstance*, CInstance*, int argc, RValue* args

namespace {

// The colour the plain draw variants pass, together with the current draw alpha.
constexpr uint32_t kWhite = 0xFFFFFF;
// Upper bound on each side, checked only by surface_resize; F_SurfaceCreate checks only that sides
// are at least 1.
constexpr int kMaxSurfaceSide = 8192;
constexpr char kMissing[] = "Trying to use non-existing surface.";

float F(const RValue* args, int i) { return VXGetFloat(args, i); }
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
// Reinterprets the int32 bits, so an argument of -1 becomes 0xFFFFFFFF.
uint32_t Colour(const RValue* args, int i) { return static_cast<uint32_t>(VXGetInt32(args, i)); }

// Script booleans are the reals 1 and 0.
void SetBool(RValue& result, bool b) { SetResultReal(result, b ? 1.0 : 0.0); }

// The surface of the first argument; raises the missing-surface error when there is none.
RSurface* Existing(const RValue* args, int i = 0)
{
    RSurface* s = GR_Surface_Get(I(args, i));
    // Null comes back after the error is raised, so every caller still checks it and returns.
    if (s == nullptr) VXErrorC(kMissing);
    return s;
}

// Debugger tags are for the newer data files of release builds.
void Tag(const char* format, int a, int b = 0, int c = 0)
{
    // No tag for older data files, for debug builds, or when no debugger hook is installed.
    if (!g_isOstrel || g_DebugBuild || g_SurfaceHooks.addDebugTag == nullptr) return;
    char text[128];
    // Each format takes up to three ints, and unused trailing ones are ignored; snprintf truncates
    // text past 127 characters.
    std::snprintf(text, sizeof text, format, a, b, c);
    g_SurfaceHooks.addDebugTag(text);
}

// Decodes an IEEE binary16 value. For 0x3C00 the exponent is 15 and the mantissa 0, so (0x400) *
// 2^(15-25) = 1024 / 1024 = 1.0. With exponent 0 the value is subnormal: mantissa * 2^-24.
float HalfToFloat(uint16_t h)
{
    const int sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float value;
    // Subnormal and zero halves have no implicit leading bit.
    if (exponent == 0) value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31) value = mantissa != 0 ? NAN : INFINITY;
    else value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return sign ? -value : value;
}

// Copies the bytes rather than casting the pointer, so unaligned buffers are read correctly; index
// counts in units of T, not bytes.
template <typename T>
T Read(const uint8_t* p, int index)
{
    T v;
    std::memcpy(&v, p + index * sizeof(T), sizeof(T));
    return v;
}

// A 4-bit field scaled to a byte.
uint32_t Nibble(uint16_t v, int shift)
{
    // 255/15 is 17, so 0xF gives 255 and 0x8 gives 136; the min guards against float rounding past
    // 255.
    return std::min(static_cast<uint32_t>(static_cast<float>((v >> shift) & 0xF) * (255.0f / 15.0f)), 255u);
}

// Clips a rectangle to a w x h area: a negative origin shortens the side by as much and becomes 0.
bool Clip(int& x, int& y, int& width, int& height, int areaWidth, int areaHeight)
{
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = static_cast<int>(std::min<int64_t>(width, int64_t(areaWidth) - x));
    height = static_cast<int>(std::min<int64_t>(height, int64_t(areaHeight) - y));
    return width >= 1 && height >= 1;
}

// Writes grabbed pixels of a surface or the screen; a grab of another format raises `message`.
void SaveRGBA(const char* name, uint8_t* pixels, int width, int height, int format, bool opaque, const char* message)
{
    // A failed grab writes nothing and raises nothing.
    if (pixels == nullptr) return;
    if (format == eTextureFormat_A8R8G8B8) {
        if (opaque)
            for (size_t i = 3; i < static_cast<size_t>(width) * height * 4; i += 4) pixels[i] = 0xFF;
        WritePNG32(name, pixels, width, height);
    } else {
        // The message gets one %s, the grabbed format's name.
        VXError(message, GetSurfaceFormatName(format));
    }
    // The buffer is freed on both paths; callers must not touch it afterwards.
    MemoryManager::Free(pixels);
}

// A rectangle of the current target (the window), written with opaque alpha.
void SaveScreenRect(const char* name, int x, int y, int width, int height, const char* message)
{
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    // The grab may change width, height and format through the pointers, and those returned values
    // are what get saved.
    auto* pixels = static_cast<uint8_t*>(Graphics::GrabScreenRect(0, 0, x, y, &width, &height, &format));
    SaveRGBA(name, pixels, width, height, format, true, message);
}

void SurfaceSave(const char* name, const RSurface* s, int x, int y, int width, int height, const char* message)
{
    Texture* texture = TextureOf(s);
    // A missing record or a released texture saves nothing, silently.
    if (texture == nullptr) return;
    // The format is checked before any read-back, so nothing is grabbed for other formats; this
    // message takes two %s, the actual format and the required one.
    if (texture->format != eTextureFormat_A8R8G8B8) {
        VXError(message, GetSurfaceFormatName(texture->format), GetSurfaceFormatName(eTextureFormat_A8R8G8B8));
        return;
    }
    auto* pixels = static_cast<uint8_t*>(Graphics::Surface_GrabRect(texture, x, y, width, height));
    SaveRGBA(name, pixels, width, height, texture->format, false, message);
}

// The pixel at (x, y) of a surface with its alpha; outside the surface the real 0.
void SurfacePixel(RValue& result, const RValue* args)
{
    const RSurface* s = Existing(args);
    if (s == nullptr) return;
    Texture* texture = TextureOf(s);
    const int x = I(args, 1), y = I(args, 2);
    // Setting 0 first means every early return below reports 0.
    SetResultReal(result, 0);
    // Bounds are checked against the record's size, so a released texture (width 0) also yields 0.
    if (texture == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return;
    void* pixel = Graphics::Surface_GrabRect(texture, x, y, 1, 1);
    // Returns -1 only for an unknown format; a null grab leaves the 0 already set. The pixel is
    // freed in every case.
    if (ConvertSurfColToRValue(result, pixel, texture->format) == -1)
        VXError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                GetSurfaceFormatName(texture->format));
    MemoryManager::Free(pixel);
}

// Drops the alpha of a pixel value: an array keeps its first three elements, a real its colour.
void DropAlpha(RValue& result)
{
    // An array is cut to its first three channels. A real is masked to its low 24 bits, so
    // 0x80FF0000 becomes 0xFF0000.
    if (KIND_RValue(&result) == VALUE_ARRAY) ResizeArray(result.pArray, 3);
    else if (KIND_RValue(&result) == VALUE_REAL)
        SetResultReal(result, static_cast<double>(static_cast<int64_t>(result.val) & 0xFFFFFF));
}

void RoomPixel(RValue& result, const RValue* args)
{
    int wx = 0, wy = 0;
    SetResultReal(result, 0);
    // Without the hook, or when the position does not map to a window pixel, the result stays 0.
    if (g_SurfaceHooks.roomToWindow == nullptr || !g_SurfaceHooks.roomToWindow(F(args, 0), F(args, 1), wx, wy)) return;
    // Reads the window pixel at the mapped position into result.
    GR_D3D_GetPixel(wx, wy, result);
}

void Copy(const RValue* args, bool part)
{
    // Argument layout: destination, x, y, source, then left, top, width and height for the part
    // variant.
    const RSurface* destination = Existing(args, 0);
    if (destination == nullptr) return;
    const RSurface* source = Existing(args, 3);
    if (source == nullptr) return;
    const int x = I(args, 1), y = I(args, 2);
    const int left = part ? I(args, 4) : 0, top = part ? I(args, 5) : 0;
    // A full copy uses the source record's whole size from its origin.
    const int width = part ? I(args, 6) : source->width, height = part ? I(args, 7) : source->height;
    // If the destination cannot be bound, nothing is copied and no state has been changed yet.
    if (!VXQSL_surface_set_target_ext(0, destination->id)) return;
    // Saved before the two changes so that RestoreStates puts back depth testing and blending.
    g_States.SaveStates();
    g_States.SetRenderState(eRS_ZEnable, 0);
    // The copy replaces the destination's pixels, alpha included, rather than blending over them.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    Graphics::SurfaceCopy(TextureOf(destination), x, y, TextureOf(source), left, top, width, height);
    g_States.RestoreStates(true);
    // Pops the target bound above; it must pair with that set.
    VXQSL_surface_reset_target();
}

void TiledOverRoom(const RValue* args, float xscale, float yscale, uint32_t colour, float alpha)
{
    int roomWidth = 0, roomHeight = 0;
    // With no room size nothing is drawn, and no missing-surface error is raised either, because
    // the check comes afterwards.
    if (g_ViewExtentsHooks.currentRoomSize == nullptr || !g_ViewExtentsHooks.currentRoomSize(roomWidth, roomHeight))
        return;
    if (Existing(args) == nullptr) return;
    // Tiles across the whole room, from (0, 0) to the room's width and height.
    GR_Surface_DrawTiled(I(args, 0), F(args, 1), F(args, 2), xscale, yscale, true, true, 0, 0,
                         static_cast<float>(roomWidth), static_cast<float>(roomHeight), colour, alpha);
}

}  // namespace

int ConvertSurfColToRValue(RValue& result, const void* pixel, int format)
{
    SetResultReal(result, 0);
    if (pixel == nullptr) return 0;
    const auto* p = static_cast<const uint8_t*>(pixel);
    switch (format) {
        // One 32-bit word, returned as a real.
        case eTextureFormat_A8R8G8B8: SetResultReal(result, Read<uint32_t>(p, 0)); return 1;
        // Single-channel float formats fill only the first element; the other three are 0.
        case eTextureFormat_Float16: CreateArray(&result, 4, double(HalfToFloat(Read<uint16_t>(p, 0))), 0.0, 0.0, 0.0); return 1;
        case eTextureFormat_Float32: CreateArray(&result, 4, double(Read<float>(p, 0)), 0.0, 0.0, 0.0); return 1;
        case eTextureFormat_A4R4G4B4: {
            // Read back as 4-4-4-4 shorts: red in the top field, alpha in the lowest.
            const uint16_t v = Read<uint16_t>(p, 0);
            // The fields are repacked with red in the lowest byte and alpha in the top: 0xF00F
            // gives 0xFF0000FF.
            SetResultReal(result, Nibble(v, 12) | Nibble(v, 8) << 8 | Nibble(v, 4) << 16 | Nibble(v, 0) << 24);
            return 1;
        }
        case eTextureFormat_R8: SetResultReal(result, p[0]); return 1;
        // Red plus 256 times green, e.g. bytes 0x10 and 0x02 give 16 + 512 = 528.
        case eTextureFormat_R8G8: SetResultReal(result, p[0] + 256.0 * p[1]); return 1;
        case eTextureFormat_Float16x4:
            CreateArray(&result, 4, double(HalfToFloat(Read<uint16_t>(p, 0))), double(HalfToFloat(Read<uint16_t>(p, 1))),
                        double(HalfToFloat(Read<uint16_t>(p, 2))), double(HalfToFloat(Read<uint16_t>(p, 3))));
            return 1;
        case eTextureFormat_Float32x4:
            CreateArray(&result, 4, double(Read<float>(p, 0)), double(Read<float>(p, 1)), double(Read<float>(p, 2)),
                        double(Read<float>(p, 3)));
            return 1;
        // The result stays the real 0 set above.
        default: return -1;
    }
}

void Command_ScreenShot(const char* name)
{
    // A null name is treated like an empty one.
    if (name == nullptr || name[0] == 0) {
        VXErrorC("Trying to save screen to empty image file name.");
        return;
    }
    SaveScreenRect(name, 0, 0, GR_Window_Get_Width(), GR_Window_Get_Height(),
                   "Command_ScreenShot() trying to save screen from surface with unsupported format %s");
}

void F_SurfaceCreate(VX_ARGS)
{
    const int width = I(args, 0), height = I(args, 1);
    // Set to -1 first, so every rejected call returns -1.
    SetResultReal(result, -1);
    if (width < 1 || height < 1) {
        VXErrorC("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    int format = eTextureFormat_A8R8G8B8;
    // The format is checked only when given; the default A8R8G8B8 skips both checks.
    if (argc >= 3) {
        format = I(args, 2);
        if (!GR_Surface_Is_Format_Supported(format)) {
            VXError("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_Texture_Is_Format_Supported(format)) {
            VXError("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    // -1 when the texture could not be made; the id is returned either way.
    const int id = GR_Surface_Create(width, height, -1, format);
    SetResultReal(result, id);
    // The tag is sent whatever id came back, including -1.
    Tag("Create %ix%i surface (id %i)", width, height, id);
}

void F_SurfaceCreateExt(VX_ARGS)
{
    SetResultReal(result, -1);
    VXErrorC("surface_create_ext() not supported");
}

void F_SurfaceFormatIsSupported(VX_ARGS)
{
    const int format = I(args, 0);
    SetBool(result, GR_Surface_Is_Format_Supported(format) && GR_Texture_Is_Format_Supported(format));
}

void F_SurfaceGetFormat(VX_ARGS) { SetResultReal(result, GR_Surface_Get_Format(I(args, 0))); }

void F_SurfaceResize(VX_ARGS)
{
    const int id = I(args, 0), width = I(args, 1), height = I(args, 2);
    // Each side must lie in 1 to 8192.
    if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide) {
        VXErrorC("Invalid surface dimensions");
        return;
    }
    // The application surface is not resized here: the new size is recorded for the room drawer to
    // apply, and true is returned without checking that the surface exists.
    if (id == g_ApplicationSurface) {
        g_NewApplicationWidth = width;
        g_NewApplicationHeight = height;
        g_NewApplicationSize = true;
        SetBool(result, true);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        VXErrorC("Surface does not exist");
        return;
    }
    // Fails, with its own script error, while the surface is bound or saved on the stack.
    const bool resized = GR_Surface_Resize(id, width, height);
    SetBool(result, resized);
    if (resized) Tag("Resize surface to %ix%i (id %i)", width, height, id);
}

void F_SurfaceFree(VX_ARGS)
{
    const int id = I(args, 0);
    // Negative ids are ignored without an error.
    if (id < 0) return;
    // Refused while the surface is bound at an attachment or saved in a stack entry.
    if (FindActiveSurface(id)) {
        VXErrorC("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                 "surface stack.");
        return;
    }
    // Without force, freeing the application surface leaves it in place.
    GR_Surface_Free(id, false);
    Tag("Free surface (id %i)", id);
}

void F_SurfaceExists(VX_ARGS) { SetBool(result, GR_Surface_Exists(I(args, 0))); }
void F_SurfaceGetWidth(VX_ARGS) { SetResultReal(result, GR_Surface_Get_Width(I(args, 0))); }
void F_SurfaceGetHeight(VX_ARGS) { SetResultReal(result, GR_Surface_Get_Height(I(args, 0))); }
// The texture-table id is returned as a pointer-kind value.
void F_SurfaceGetTexture(VX_ARGS) { SetResult(result, VALUE_PTR, GR_Surface_Get_Texture(I(args, 0))); }
void F_SurfaceGetTarget(VX_ARGS) { SetResultReal(result, VXQSL_surface_get_target()); }
void F_SurfaceSetTarget(VX_ARGS) { SetBool(result, VXQSL_surface_set_target_ext(0, I(args, 0))); }
void F_SurfaceGetTargetExt(VX_ARGS) { SetResultReal(result, VXQSL_surface_get_target_ext(I(args, 0))); }
void F_SurfaceSetTargetExt(VX_ARGS) { SetBool(result, VXQSL_surface_set_target_ext(I(args, 0), I(args, 1))); }
void F_SurfaceResetTarget(VX_ARGS) { SetBool(result, VXQSL_surface_reset_target()); }
// The flag is stored inverted: an argument of true turns surface depth buffers off.
void F_SurfaceDepthDisable(VX_ARGS) { g_createsurfacedepthbuffers = !VXGetBool(args, 0); }
void F_SurfaceGetDepthDisable(VX_ARGS) { SetBool(result, !g_createsurfacedepthbuffers); }

void F_DrawSurface(VX_ARGS)
{
    if (Existing(args) != nullptr) GR_Surface_DrawSimple(I(args, 0), F(args, 1), F(args, 2));
}

void F_DrawSurfaceExt(VX_ARGS)
{
    if (Existing(args) != nullptr)
        GR_Surface_Draw(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Colour(args, 6),
                        F(args, 7));
}

void F_DrawSurfaceStretched(VX_ARGS)
{
    if (Existing(args) != nullptr)
        GR_Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite,
                                 GR_Draw_Get_Alpha());
}

void F_DrawSurfaceStretchedExt(VX_ARGS)
{
    if (Existing(args) != nullptr)
        GR_Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Colour(args, 5),
                                 F(args, 6));
}

// No Existing check here; the part-draw call raises the missing-surface error itself.
void F_DrawSurfacePart(VX_ARGS)
{
    VXQSL_draw_surface_part_ext(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1,
                                1, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfacePartExt(VX_ARGS)
{
    VXQSL_draw_surface_part_ext(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                F(args, 7), F(args, 8), Colour(args, 9), F(args, 10));
}

void F_DrawSurfaceGeneral(VX_ARGS)
{
    if (Existing(args) != nullptr)
        GR_Surface_DrawGeneral(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                               F(args, 7), F(args, 8), F(args, 9), Colour(args, 10), Colour(args, 11), Colour(args, 12),
                               Colour(args, 13), F(args, 14));
}

// Scale 1, white, and the current draw alpha.
void F_DrawSurfaceTiled(VX_ARGS) { TiledOverRoom(args, 1, 1, kWhite, GR_Draw_Get_Alpha()); }
void F_DrawSurfaceTiledExt(VX_ARGS) { TiledOverRoom(args, F(args, 3), F(args, 4), Colour(args, 5), F(args, 6)); }

void F_SurfaceSave(VX_ARGS)
{
    const RSurface* s = Existing(args);
    if (s != nullptr)
        SurfaceSave(VXGetString(args, 1), s, 0, 0, GR_Surface_Get_Width(s->id), GR_Surface_Get_Height(s->id),
                    "F_SurfaceSave: surface format is %s but must be %s");
}

void F_SurfaceSavePart(VX_ARGS)
{
    const RSurface* s = Existing(args);
    if (s == nullptr) return;
    // Arguments after the file name: x, y, width, height.
    int x = I(args, 2), y = I(args, 3), width = I(args, 4), height = I(args, 5);
    // Reading past the surface's edge would read memory that is not the surface's.
    if (!Clip(x, y, width, height, s->width, s->height)) return;
    SurfaceSave(VXGetString(args, 1), s, x, y, width, height, "F_SurfaceSavePart: surface format is %s but must be %s");
}

void F_SurfaceGetPixel(VX_ARGS)
{
    SurfacePixel(result, args);
    DropAlpha(result);
}

void F_SurfaceGetPixelExt(VX_ARGS) { SurfacePixel(result, args); }
void F_SurfaceCopy(VX_ARGS) { Copy(args, false); }
void F_SurfaceCopyPart(VX_ARGS) { Copy(args, true); }

void F_ScreenSave(VX_ARGS)
{
    // Defaults to the whole device. The hook narrows it to the edges the application surface
    // fills, and these are turned into a width and a height below.
    int left = 0, top = 0, right = g_DeviceWidth, bottom = g_DeviceHeight;
    if (g_SurfaceHooks.fullScreenOffset != nullptr) g_SurfaceHooks.fullScreenOffset(left, top, right, bottom);
    SaveScreenRect(VXGetString(args, 0), left, top, right - left, bottom - top,
                   "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(VX_ARGS)
{
    int x = I(args, 1), y = I(args, 2), width = I(args, 3), height = I(args, 4);
    // Clipped to the window; nothing is saved when no part of the rectangle lies inside.
    if (!Clip(x, y, width, height, GR_Window_Get_Width(), GR_Window_Get_Height())) return;
    SaveScreenRect(VXGetString(args, 0), x, y, width, height,
                   "screen_save_part() trying to save screen from surface with unsupported format %s");
}

void F_DrawGetPixel(VX_ARGS)
{
    RoomPixel(result, args);
    DropAlpha(result);
}

void F_DrawGetPixelExt(VX_ARGS) { RoomPixel(result, args); }
void F_ShaderEnableCornerId(VX_ARGS) { g_MarkVerts = VXGetBool(args, 0); }

void F_AppSurfaceEnable(VX_ARGS)
{
    // Any call made while enabled records the current size, even one that keeps the surface
    // enabled.
    if (g_AppSurfaceEnabled) {
        g_OldApplicationWidth = g_ApplicationWidth;
        g_OldApplicationHeight = g_ApplicationHeight;
    }
    // Anything above 0.5 counts as true, so 0.4 disables.
    g_AppSurfaceEnabled = VXGetReal(args, 0) > 0.5;
}

// Same 0.5 threshold as application_surface_enable.
void F_QSLApplicationSurfaceDrawEnable(VX_ARGS) { g_Application_Surface_Autodraw = VXGetReal(args, 0) > 0.5; }
void F_AppSurfaceIsEnabled(VX_ARGS) { SetBool(result, g_AppSurfaceEnabled); }
