// The drawing layer's view of the device, in the words of a fixed pipeline: blend modes, culling,
// fog, alpha test, texture filtering and repetition, the view port, the view area (a 2D camera),
// the drawing region and the frame bracket. Each becomes requests on the render-state cache or a
// call into the OpenGL layer. Also the one-pixel solid-white texture of untextured primitives.
#pragma once

#include "gfx/view_extents.h"

struct RValue;

// The drawing region (640 x 480 until set).
extern int region_width;
extern int region_height;
// The view port (-1 until set).
extern int g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH;
// The solid-white texture: its id (-1 when absent) and its backend texture.
extern int g_SolidWhiteTexture;
struct Texture;
extern Texture* g_SolidWhiteTexturePtr;

// The projection in force.
extern bool g_ProjIsOrtho;
extern float g_ProjNear;
extern float g_ProjFar;

// Calls that go up to the drawing and debugging floors, installed at start-up; each is optional.
struct DeviceStateHooks {
    void (*freeAllSurfaces)() = nullptr;
    // A read-back pixel as a script value in the target's format: 1 on success.
    int (*convertPixel)(RValue& out, const void* pixel, int format) = nullptr;
    void (*freeFrozenVertexBuffers)() = nullptr;  // drops their GPU copies
    void (*profilerEnter)(int engineTag) = nullptr;
    void (*profilerLeave)(int engineTag) = nullptr;
    void (*setTimingOverflow)(double seconds) = nullptr;  // the performance overlay's
};
extern DeviceStateHooks g_DeviceStateHooks;

// ---- Blending, culling, lighting, shading, fog, alpha test ----
void GR_D3D_Set_Blend_Ext(int source, int destination);
// 1 additive, 2 source alpha over inverse source colour, 3 subtractive, else normal.
void GR_D3D_Set_Blend(int mode);
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Shading(bool smooth);
void GR_D3D_Set_Fog(bool on, unsigned colour, short start, short end);
bool GR_D3D_Get_Alpha_Test_Enable();
void GR_D3D_Set_Alpha_Test_Ref(unsigned ref);
unsigned GR_D3D_Get_Alpha_Test_Ref();
void GR_D3D_Set_Alpha_Test_Func(unsigned func);
unsigned GR_D3D_Get_Alpha_Test_Func();

// ---- Texture sampling (the getters read requested values) ----
void GR_D3D_Set_Texture_Interpolation(bool linear);
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear);
void GR_D3D_Set_Texture_Repeat(bool repeat);
void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat);
bool GR_D3D_Get_Texture_Interpolation();
bool GR_D3D_Get_Texture_Repeat();
bool GR_D3D_Get_Texture_Repeat_Ext(int stage);
// Flushes the batch; texture blending has no effect here.
void GR_D3D_Set_Texture_Blending(bool on);

// ---- Device, view and frame ----
// Opens the window's graphics; flags bit 3 interpolates pixels, bit 4 keeps the aspect ratio.
bool GR_D3D_Init(void* view, int width, int height, int flags);
// Sends every state to the device again from the defaults.
void GR_D3D_Settings_Init();
bool GR_D3D_Reset();
void GR_D3D_PartialReset();
void GR_D3D_End();
void GR_D3D_Set_View_Port(int x, int y, int w, int h);
void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle);
void GR_D3D_Set_Region(int w, int h);
void GR_D3D_Get_Region(int& w, int& h);
void GR_D3D_Start_Frame();
void GR_D3D_Finish_Frame(bool present);
bool GR_D3D_Refresh();
// The current target's pixel at (x, y) as a script value; false (out the real 0) when unread.
bool GR_D3D_GetPixel(int x, int y, RValue& out);

void _CreateBlankTexture();
void _DestroyBlankTexture();
// Does nothing: fog distances reach the shaders through the fog states.
void _SetFogDistances();
