/*
 * D3D-style setters and getters over the render-state cache g_States (blending, culling, lighting,
 * shading, fog, alpha test and per-stage sampling), plus device lifetime, viewport and 2D camera,
 * frame timing and a one-pixel screen read. Optional behaviour goes through g_DeviceStateHooks,
 * and each hook is tested for null before it is called. GR_D3D_Init opens the window and
 * re-initialises the texture table and state. It then sets the viewport and view area and
 * recreates the solid-white texture; GR_D3D_End destroys that texture and frees surfaces before
 * quitting.
 */
#include "gfx/device_state.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "datafile/header.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/pixel_transfer.h"
#include "gfx/render_state.h"
#include "gfx/state_translate.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "platform/memory_manager.h"
#include "value/rvalue.h"

// Region size after clamping to the display; GR_D3D_Set_Region compares against it to skip
// unchanged sizes.
int region_width = 640;
int region_height = 480;
// The last viewport passed to Graphics::SetViewPort; -1 until one is applied.
int g_ViewPortX = -1, g_ViewPortY = -1, g_ViewPortW = -1, g_ViewPortH = -1;
// Handle and texture of the 1x1 white texture; -1 and null while none exists.
int g_SolidWhiteTexture = -1;
Texture* g_SolidWhiteTexturePtr = nullptr;
// Describes the projection that GR_D3D_Set_View_Area last set: always orthographic with kNear and
// kFar.
bool g_ProjIsOrtho = true;
float g_ProjNear = 1.0f;
float g_ProjFar = 32000.0f;
DeviceStateHooks g_DeviceStateHooks;

namespace {

constexpr int kEngineTagStartFrame = 25;
constexpr int kEngineTagFinishFrame = 26;
constexpr float kNear = 1.0f;
constexpr float kFar = 32000.0f;
// Degrees to radians, used for the view-area angle.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Runs work inside one of the profiler's engine tags.
template <typename Work> void Profiled(int tag, Work&& work)
{
    if (g_DeviceStateHooks.profilerEnter != nullptr) g_DeviceStateHooks.profilerEnter(tag);
    work();
    if (g_DeviceStateHooks.profilerLeave != nullptr) g_DeviceStateHooks.profilerLeave(tag);
}

// Render states are unsigned, so float states such as fog distances travel as their bit pattern;
// for example, 100.0f is sent as 0x42C80000.
unsigned FloatBits(float value)
{
    return std::bit_cast<unsigned>(value);
}

// Both filters, or both wrap modes, of one stage.
void SetStagePair(int stage, eSamplerState first, eSamplerState second, unsigned value)
{
    g_States.SetSamplerState(stage, first, value);
    g_States.SetSamplerState(stage, second, value);
}

bool ValidStage(int stage)
{
    return stage >= 0 && stage < kTextureStages;
}

// Only shrinks; a size inside the display is kept as it is.
void ClampToDisplay(int& w, int& h)
{
    w = std::min(w, Graphics_DisplayWidth());
    h = std::min(h, Graphics_DisplayHeight());
}

// Flushes first so batched geometry is drawn with the old viewport before the new one is recorded
// and applied.
void ApplyViewPort(int x, int y, int w, int h)
{
    Graphics::Flush();
    g_ViewPortX = x;
    g_ViewPortY = y;
    g_ViewPortW = w;
    g_ViewPortH = h;
    Graphics::SetViewPort(x, y, w, h);
}

void ClearTarget()
{
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_DepthStencil | eClear_Stencil);
}

}  // namespace

// ---- Blending, culling, lighting, shading, fog, alpha test ----

void GR_D3D_Set_Blend_Ext(int source, int destination)
{
    // The alpha channel always gets the same factors as the colour channels.
    g_States.SetRenderState(eRS_SrcBlend, static_cast<unsigned>(source));
    g_States.SetRenderState(eRS_SrcBlendAlpha, static_cast<unsigned>(source));
    g_States.SetRenderState(eRS_DestBlend, static_cast<unsigned>(destination));
    g_States.SetRenderState(eRS_DestBlendAlpha, static_cast<unsigned>(destination));
}

void GR_D3D_Set_Blend(int mode)
{
    // Any mode other than 1–3, including 0, gets source alpha with inverse source alpha.
    switch (mode) {
    case 1: GR_D3D_Set_Blend_Ext(eBlend_SrcAlpha, eBlend_One); break;
    case 2: GR_D3D_Set_Blend_Ext(eBlend_SrcAlpha, eBlend_InvSrcColour); break;
    case 3: GR_D3D_Set_Blend_Ext(eBlend_Zero, eBlend_InvSrcColour); break;
    default: GR_D3D_Set_Blend_Ext(eBlend_SrcAlpha, eBlend_InvSrcAlpha); break;
    }
}

void GR_D3D_Set_Culling(bool on)
{
    g_States.SetRenderState(eRS_CullMode, on ? eCull_CCW : eCull_None);
}

void GR_D3D_Set_Lighting(bool on)
{
    g_States.SetRenderState(eRS_Lighting, on ? 1 : 0);
}

void GR_D3D_Set_Shading(bool smooth)
{
    g_States.SetRenderState(eRS_ShadeMode, smooth ? 2 : 1);
}

// Turning fog off sets only the enable flag. Fog type 2 uses vertex fog with range fog and type 1
// table fog; any other type turns fog off again and returns before colour or distances are set.
// The colour keeps its low 24 bits with alpha forced opaque, so 0x12345678 becomes 0xFF345678.
void GR_D3D_Set_Fog(bool on, unsigned colour, short start, short end)
{
    if (!on) {
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    g_States.SetRenderState(eRS_FogEnable, 1);
    switch (Graphics::FogType()) {
    case 2:
        g_States.SetRenderState(eRS_FogVertexMode, 3);
        g_States.SetRenderState(eRS_RangeFogEnable, 1);
        break;
    case 1:
        g_States.SetRenderState(eRS_FogTableMode, 3);
        break;
    default:
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    g_States.SetRenderState(eRS_FogColor, 0xFF000000u | (colour & 0xFFFFFFu));
    g_States.SetRenderState(eRS_FogStart, FloatBits(static_cast<float>(start)));
    g_States.SetRenderState(eRS_FogEnd, FloatBits(static_cast<float>(end)));
}

void _SetFogDistances() {}

bool GR_D3D_Get_Alpha_Test_Enable()
{
    return g_States.GetRenderState(eRS_AlphaTestEnable) != 0;
}

void GR_D3D_Set_Alpha_Test_Ref(unsigned ref)
{
    g_States.SetRenderState(eRS_AlphaRef, ref);
}

unsigned GR_D3D_Get_Alpha_Test_Ref()
{
    return g_States.GetRenderState(eRS_AlphaRef);
}

void GR_D3D_Set_Alpha_Test_Func(unsigned func)
{
    g_States.SetRenderState(eRS_AlphaFunc, func);
}

unsigned GR_D3D_Get_Alpha_Test_Func()
{
    return g_States.GetRenderState(eRS_AlphaFunc);
}

// ---- Texture sampling ----

void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear)
{
    // Out-of-range stages are ignored; both filters get 1 for linear or 0 otherwise.
    if (ValidStage(stage)) SetStagePair(stage, eSS_MagFilter, eSS_MinFilter, linear ? 1 : 0);
}

void GR_D3D_Set_Texture_Interpolation(bool linear)
{
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_Set_Texture_Interpolation_Ext(stage, linear);
}

void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat)
{
    // Repeat writes 0 and clamp 1, the value GR_D3D_Get_Texture_Repeat_Ext tests for.
    if (ValidStage(stage)) SetStagePair(stage, eSS_AddressU, eSS_AddressV, repeat ? 0 : 1);
}

void GR_D3D_Set_Texture_Repeat(bool repeat)
{
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_Set_Texture_Repeat_Ext(stage, repeat);
}

bool GR_D3D_Get_Texture_Interpolation()
{
    // Reports only stage 0's magnification filter.
    return g_States.GetSamplerState(0, eSS_MagFilter) == 1;
}

bool GR_D3D_Get_Texture_Repeat()
{
    return GR_D3D_Get_Texture_Repeat_Ext(0);
}

bool GR_D3D_Get_Texture_Repeat_Ext(int stage)
{
    return ValidStage(stage) && g_States.GetSamplerState(stage, eSS_AddressU) == 0;
}

// The argument is ignored; the call only flushes pending drawing.
void GR_D3D_Set_Texture_Blending(bool)
{
    Graphics::Flush();
}

// ---- Device, view and frame ----

void GR_D3D_Settings_Init()
{
    // A no-op before graphics is initialised. It flushes before g_States.Force so pending drawing
    // is not affected by the forced states.
    if (!g_GraphicsInitialised) return;
    g_DefaultTextureStage = 0;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetTexture(0, nullptr);
    GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels);
    Graphics::Flush();
    g_States.Force();
}

// A failed window open returns false before any matrix, texture or state is touched.
// _CreateBlankTexture runs last because the handle was cleared, so a fresh texture is made in the
// new table.
bool GR_D3D_Init(void* view, int width, int height, int flags)
{
    ClampToDisplay(width, height);
    region_width = width;
    region_height = height;
    if (!Graphics::OpenWindow(view, width, height, flags)) return false;
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrix(eMatrix_World, identity.m);
    GR_Texture_Init();
    // The solid-white texture's entry went with the table.
    g_SolidWhiteTexture = -1;
    g_SolidWhiteTexturePtr = nullptr;
    g_States.Reset();
    GR_D3D_Settings_Init();
    ClearTarget();
    if (g_GraphicsInitialised) ApplyViewPort(0, 0, g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Area(0.0f, 0.0f, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight), 0.0f);
    Graphics::Init();
    _CreateBlankTexture();
    return true;
}

// Surfaces are freed before the reset is attempted; a failed reset returns false without clearing.
// With g_isOstrel set, the cached states are only forced rather than re-initialised.
bool GR_D3D_Reset()
{
    if (g_DeviceStateHooks.freeAllSurfaces != nullptr) g_DeviceStateHooks.freeAllSurfaces();
    if (!Graphics::GraphicsReset()) return false;
    ClearTarget();
    if (g_isOstrel)
        g_States.Force();
    else
        GR_D3D_Settings_Init();
    return true;
}

void GR_D3D_PartialReset()
{
    Graphics::UpdateWindowSize();
}

// The white texture is freed first, while the texture table still exists, and the window is closed
// last.
void GR_D3D_End()
{
    _DestroyBlankTexture();
    if (g_DeviceStateHooks.freeAllSurfaces != nullptr) g_DeviceStateHooks.freeAllSurfaces();
    if (g_DeviceStateHooks.freeFrozenVertexBuffers != nullptr) g_DeviceStateHooks.freeFrozenVertexBuffers();
    Graphics::Quit();
}

void GR_D3D_Set_View_Port(int x, int y, int w, int h)
{
    if (!g_GraphicsInitialised) return;
    ApplyViewPort(x, y, w, h);
}

// The camera sits at the area's centre at z -16000, looking toward z 0, with its up vector turned
// by -angle. For example, angle 90 gives up = (-1, 0). The world matrix is left as it is because
// nullptr is passed for it.
void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle)
{
    g_ViewAreaX = x;
    g_ViewAreaY = y;
    g_ViewAreaW = w;
    g_ViewAreaH = h;
    g_ViewAreaA = angle;
    SetViewExtents(x, y, w, h, angle);

    const float centreX = x + w / 2, centreY = y + h / 2;
    const vxVector3 eye = {centreX, centreY, -16000.0f};
    const vxVector3 at = {centreX, centreY, 0.0f};
    const double up = -angle * kDegrees;
    const vxVector3 upVector = {static_cast<float>(std::sin(up)), static_cast<float>(std::cos(up)), 0.0f};
    vxMatrix viewMatrix, projection;
    vxMatrix::LookAtLH(viewMatrix, eye, at, upVector);
    vxMatrix::OrthoLH(projection, w, -h * static_cast<float>(g_RenderTargetActive), kNear, kFar);
    g_ProjIsOrtho = true;
    g_ProjNear = kNear;
    g_ProjFar = kFar;
    Graphics::SetMatrices(nullptr, viewMatrix.m, projection.m);
}

// When the clamped size matches the stored region, the call returns without resetting the viewport
// or view area.
void GR_D3D_Set_Region(int w, int h)
{
    ClampToDisplay(w, h);
    if (w == region_width && h == region_height) return;
    region_width = w;
    region_height = h;
    if (g_GraphicsInitialised) ApplyViewPort(0, 0, w, h);
    GR_D3D_Set_View_Area(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
}

void GR_D3D_Get_Region(int& w, int& h)
{
    w = region_width;
    h = region_height;
}

void GR_D3D_Start_Frame()
{
    if (!g_GraphicsInitialised) return;
    Profiled(kEngineTagStartFrame, [] { Graphics::SceneBegin(); });
}

// SceneEnd runs even without presenting; only the flip is timed, and its duration in seconds goes
// to the timing hook.
void GR_D3D_Finish_Frame(bool present)
{
    Profiled(kEngineTagFinishFrame, [] { Graphics::SceneEnd(); });
    if (!present) return;
    const auto start = std::chrono::steady_clock::now();
    Graphics::Flip();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (g_DeviceStateHooks.setTimingOverflow != nullptr) g_DeviceStateHooks.setTimingOverflow(took.count());
}

bool GR_D3D_Refresh()
{
    Graphics::SceneBegin();
    Graphics::SceneEnd();
    Graphics::Flip();
    return true;
}

// out is 0 on every failure. The grabbed block is freed whether or not conversion succeeds.
bool GR_D3D_GetPixel(int x, int y, RValue& out)
{
    out = RealRValue(0.0);
    int w = 1, h = 1;
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    auto* pixels = static_cast<uint8_t*>(Graphics::GrabScreenRect(0, 0, x, y, &w, &h, &format));
    if (pixels == nullptr) return false;
    const bool converted = g_DeviceStateHooks.convertPixel != nullptr &&
                           g_DeviceStateHooks.convertPixel(out, pixels, format) == 1;
    VX_MM_FREE(pixels);
    if (!converted) {
        out = RealRValue(0.0);
        return false;
    }
    if (KIND_RValue(&out) == VALUE_REAL) {
        // A whole non-negative number: the low 32 bits of the truncated value, unsigned.
        const double truncated = std::trunc(out.val);
        // Non-finite values or values of 9.2e18 or more in size become 0. Otherwise the value
        // wraps to 32 bits: -1.5 truncates to -1 and becomes 4294967295, while 4294967296.7
        // becomes 0.
        const int64_t whole = std::isfinite(truncated) && std::fabs(truncated) < 9.2e18 ? static_cast<int64_t>(truncated) : 0;
        out = RealRValue(static_cast<double>(static_cast<uint32_t>(whole)));
    }
    return true;
}

void _CreateBlankTexture()
{
    // Only one white texture exists at a time; a second call keeps the existing one.
    if (g_SolidWhiteTexture >= 0) return;
    const uint32_t white = 0xFFFFFFFFu;
    g_SolidWhiteTexture = GR_Texture_Create_And_Fill(1, 1, const_cast<uint32_t*>(&white), 4, eTextureFormat_A8R8G8B8);
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(g_SolidWhiteTexture);
    // The texture pointer is cached once from the table entry, and is null when the entry cannot
    // be found.
    g_SolidWhiteTexturePtr = entry != nullptr ? entry->texture : nullptr;
}

void _DestroyBlankTexture()
{
    if (g_SolidWhiteTexture < 0) return;
    GR_Texture_Free(g_SolidWhiteTexture);
    g_SolidWhiteTexture = -1;
    g_SolidWhiteTexturePtr = nullptr;
}
