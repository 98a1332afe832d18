// The script face of surfaces and of the screen: creating, resizing and freeing surfaces, binding
// them as targets, drawing them, reading pixels back as script values, copying one surface into
// another, and saving a surface or the screen as a PNG in the save area.
#pragma once

struct RValue;
class CInstance;

// One read-back pixel in a surface format as a script value (the result is first the real 0):
// a real for the packed formats, a four-element array for the float formats. 1 on success, -1
// for a format it does not know, 0 for a null pixel.
int ConvertSurfColToRValue(RValue& result, const void* pixel, int format);

// The screen grab behind the legacy screenshot command: the whole window as a PNG.
void Command_ScreenShot(const char* name);

#define VX_SURFACE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SURFACE_BUILTIN(F_SurfaceCreate);
VX_SURFACE_BUILTIN(F_SurfaceCreateExt);
VX_SURFACE_BUILTIN(F_SurfaceFormatIsSupported);
VX_SURFACE_BUILTIN(F_SurfaceGetFormat);
VX_SURFACE_BUILTIN(F_SurfaceResize);
VX_SURFACE_BUILTIN(F_SurfaceFree);
VX_SURFACE_BUILTIN(F_SurfaceExists);
VX_SURFACE_BUILTIN(F_SurfaceGetWidth);
VX_SURFACE_BUILTIN(F_SurfaceGetHeight);
VX_SURFACE_BUILTIN(F_SurfaceGetTexture);
VX_SURFACE_BUILTIN(F_SurfaceGetTarget);
VX_SURFACE_BUILTIN(F_SurfaceSetTarget);
VX_SURFACE_BUILTIN(F_SurfaceGetTargetExt);
VX_SURFACE_BUILTIN(F_SurfaceSetTargetExt);
VX_SURFACE_BUILTIN(F_SurfaceResetTarget);
VX_SURFACE_BUILTIN(F_SurfaceDepthDisable);
VX_SURFACE_BUILTIN(F_SurfaceGetDepthDisable);
VX_SURFACE_BUILTIN(F_DrawSurface);
VX_SURFACE_BUILTIN(F_DrawSurfaceExt);
VX_SURFACE_BUILTIN(F_DrawSurfaceStretched);
VX_SURFACE_BUILTIN(F_DrawSurfaceStretchedExt);
VX_SURFACE_BUILTIN(F_DrawSurfacePart);
VX_SURFACE_BUILTIN(F_DrawSurfacePartExt);
VX_SURFACE_BUILTIN(F_DrawSurfaceGeneral);
VX_SURFACE_BUILTIN(F_DrawSurfaceTiled);
VX_SURFACE_BUILTIN(F_DrawSurfaceTiledExt);
VX_SURFACE_BUILTIN(F_SurfaceSave);
VX_SURFACE_BUILTIN(F_SurfaceSavePart);
VX_SURFACE_BUILTIN(F_SurfaceGetPixel);
VX_SURFACE_BUILTIN(F_SurfaceGetPixelExt);
VX_SURFACE_BUILTIN(F_SurfaceCopy);
VX_SURFACE_BUILTIN(F_SurfaceCopyPart);
VX_SURFACE_BUILTIN(F_ScreenSave);
VX_SURFACE_BUILTIN(F_ScreenSavePart);
VX_SURFACE_BUILTIN(F_DrawGetPixel);
VX_SURFACE_BUILTIN(F_DrawGetPixelExt);
VX_SURFACE_BUILTIN(F_ShaderEnableCornerId);
VX_SURFACE_BUILTIN(F_AppSurfaceEnable);
VX_SURFACE_BUILTIN(F_QSLApplicationSurfaceDrawEnable);
VX_SURFACE_BUILTIN(F_AppSurfaceIsEnabled);
#undef VX_SURFACE_BUILTIN
