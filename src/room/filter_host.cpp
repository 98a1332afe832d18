/*
 * Runs a filter effect's shader over what a layer draws. The constructor looks up uniform and
 * sampler handles once and exposes native methods that reach the C++ methods through HostOf; Step
 * keeps the elapsed time the shader receives. In single-layer mode, LayerBegin moves drawing onto
 * a pooled surface, saving matrices, target sign and render states, and LayerEnd restores them and
 * draws that surface through the shader onto the original target. Otherwise LayerEnd filters the
 * current target into a pooled surface and copies the result back unshaded.
 */
#include <cstdio>
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "instance/event_context.h"
#include "instance/event.h"
#include "platform/timing.h"
#include "room/effects.h"
#include "room/layer.h"
#include "script/arg_getters.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/struct_builtins.h"

VXObjectBase* g_pFilterHostPrototype = nullptr;
int64_t FilterHost::ms_handleLookups = 0;

namespace {

FilterHost* HostOf(CInstance* self)
{
    // Native methods receive their object as self. The kind tag guards the downcast, so a call on
    // anything but a FilterHost does nothing.
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(obj) : nullptr;
}

int LayerIdArg(int argc, RValue* args)
{
    // Without arguments the layer id is -1; LayerBegin and LayerEnd ignore it either way.
    return argc > 0 ? VXGetInt32(args, 0) : -1;
}

void F_FilterHost_cleanup(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->Cleanup();
}
void F_FilterHost_step(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->Step();
}
void F_FilterHost_layer_begin(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int id = LayerIdArg(argc, args);
    if (FilterHost* h = HostOf(self)) h->LayerBegin(id);
}
void F_FilterHost_layer_end(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int id = LayerIdArg(argc, args);
    if (FilterHost* h = HostOf(self)) h->LayerEnd(id);
}
void F_FilterHost_room_start(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->RoomStart();
}
void F_FilterHost_room_end(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->RoomEnd();
}
void F_FilterHost_dispose(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->Cleanup();
}

bool InDrawEvent()
{
    // Filtering happens only in draw event 0; calls from any other event return at once.
    return Current_Event_Type == EVENT_DRAW && Current_Event_Number == 0;
}

bool SingleLayer(FilterHost* host)
{
    // Reads the flag as the host's own or inherited member; a missing flag means whole-target
    // mode.
    const RValue* v = ObjectMember(host, "qsAffectsSingleLayerOnly");
    return v != nullptr && VXGetBool(v, 0);
}

vxMatrix Matrix(eMatrix slot)
{
    vxMatrix m;
    Graphics::GetMatrix(slot, m.m);
    return m;
}

vxMatrix Identity()
{
    vxMatrix m;
    m.SetIdentity();
    return m;
}

// The temporary camera takes the view and projection and puts them in force.
void ApplyCamera(const vxMatrix& view, const vxMatrix& projection)
{
    CCamera* camera = g_CM.GetTempCamera();
    if (camera == nullptr) return;
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
}

void UseUserShader(Shader* shader)
{
    Shader_Set(shader);
    FlushShader();
}

float Reciprocal(int size)
{
    // Sizes below 1 give 0 rather than dividing by zero; 256 gives 0.00390625.
    return size < 1 ? 0.0f : 1.0f / static_cast<float>(size);
}

// Draws the source over the whole current target under identity matrices.
void DrawWhole(int source, int width, int height)
{
    // Under identity matrices the quad spans clip space. x starts at -1 and scales by 2/width, so
    // 640 pixels cover 2 units. y starts at the render-target sign s and scales by -2/height times
    // s, so it runs down from +1 when s is 1 and up from -1 when s is -1. Depth is zeroed, and the
    // batch is flushed before the caller changes the target or the shader.
    const float s = static_cast<float>(g_RenderTargetActive);
    GR_Depth = 0.0f;
    GR_Surface_Draw(source, -1.0f, s, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height) * s, 0.0f,
                    0xFFFFFF, 1.0f);
    Graphics::Flush();
}

// Back to the target before the last one was set, with the render-target sign it had then: the
// device would call the first surface of its stack the window again.
void ResetTarget(int sign)
{
    VXQSL_surface_reset_target();
    g_RenderTargetActive = sign;
}

Texture* FrameTexture(const CSprite* sprite)
{
    // -1 means no first frame. With texture page entries the value points to one and its tp field
    // is the texture id; otherwise the value is the id itself.
    const intptr_t frame = sprite->GetTexture(0);
    if (frame == -1) return nullptr;
    const int id = sprite->m_ppTPE != nullptr ? reinterpret_cast<const VXTPageEntry*>(frame)->tp : static_cast<int>(frame);
    TextureTableEntry* entry = GR_Texture_Get(id);
    return entry != nullptr ? entry->texture : nullptr;
}

}  // namespace

FilterHost::FilterHost(Shader* shader, EffectInfo* info) : VXObjectBase(0, VALUE_UNSET), m_pShader(shader), m_pInfo(info)
{
    GCRegisterNewObject(this);
    // Tagged with the kind that HostOf and the effect checks rely on.
    m_kind = OBJECT_KIND_FILTER_HOST;
    JS_SharedPrototypeObjectConstructor(this, &g_pFilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    struct Method {
        const char* name;
        JSNativeFunction fn;
        int argc;
    };
    static const Method kMethods[] = {
        {"cleanup", &F_FilterHost_cleanup, 0},       {"step", &F_FilterHost_step, 0},
        {"layer_begin", &F_FilterHost_layer_begin, 1}, {"layer_end", &F_FilterHost_layer_end, 1},
        {"room_start", &F_FilterHost_room_start, 0}, {"room_end", &F_FilterHost_room_end, 0},
        {"@@Dispose@@", &F_FilterHost_dispose, 0},
    };
    // Each method becomes a native function member; "cleanup" and "@@Dispose@@" both only forget
    // the temporary surface.
    for (const Method& m : kMethods) Add(m.name, JS_SetupFunction(m.fn, m.argc, false), 0);
    // Without a shader no handles are looked up. Custom handles also need the effect info; without
    // it the handle vectors stay empty, so LayerEnd uploads no parameters.
    if (shader == nullptr) return;
    GetCommonShaderConstants();
    if (info != nullptr) GetCustomShaderConstants();
}

void FilterHost::Free(bool keepMap)
{
    // The base part is freed first and then the object deletes itself, so it must have been made
    // with new and is gone on return.
    VXObjectBase::Free(keepMap);
    delete this;
}

void FilterHost::ThreadFree(bool keepMap, GCContext* ctx)
{
    VXObjectBase::ThreadFree(keepMap, ctx);
    delete this;
}

void FilterHost::GetCommonShaderConstants()
{
    // Names are indexed by the Common enum, so m_common[kCamOffset] holds the handle for
    // "qs_pCamOffset".
    static const char* const kNames[kCommonCount] = {"qs_vTime",          "qs_pTime",       "qs_pSurfaceDimensions",
                                                     "qs_pSurfaceTexelSize", "qs_pCamOffset", "qs_pPreMultiplyAlpha"};
    for (int i = 0; i < kCommonCount; ++i) m_common[i] = Shader_Get_Uniform_Handle(m_pShader, kNames[i]);
    ms_handleLookups += kCommonCount;
}

void FilterHost::GetCustomShaderConstants()
{
    // The three vectors run parallel to m_pInfo->params by index, with -1 wherever no handle is
    // set.
    const size_t n = m_pInfo->params.size();
    m_paramHandles.assign(n, -1);
    m_dimensionHandles.assign(n, -1);
    m_texelSizeHandles.assign(n, -1);
    char name[512];
    for (size_t j = 0; j < n; ++j) {
        const EffectParameterInfo& p = m_pInfo->params[j];
        // A sampler's first handle is its sampler index, which LayerEnd uses as a texture stage.
        // Its size uniforms add suffixes: "noise" gives "noiseDimensions" and "noiseTexelSize".
        if (p.type == FAE_PARAM_SAMPLER) {
            m_paramHandles[j] = Shader_Get_Sampler_Index(m_pShader, p.name.c_str());
            std::snprintf(name, sizeof name, "%sDimensions", p.name.c_str());
            m_dimensionHandles[j] = Shader_Get_Uniform_Handle(m_pShader, name);
            std::snprintf(name, sizeof name, "%sTexelSize", p.name.c_str());
            m_texelSizeHandles[j] = Shader_Get_Uniform_Handle(m_pShader, name);
            ms_handleLookups += 3;
        } else {
            m_paramHandles[j] = Shader_Get_Uniform_Handle(m_pShader, p.name.c_str());
            ++ms_handleLookups;
        }
    }
}

void FilterHost::Step()
{
    const int64_t now = Timing_Time();
    // The first step only records the start, so the elapsed time stays 0 for that frame; LayerEnd
    // divides it by 1,000,000 to get seconds.
    if (m_startTime == -1) m_startTime = now;
    else m_elapsedTime = now - m_startTime;
}

void FilterHost::RoomEnd()
{
    // The surface is freed outright. The pool drops any entry whose surface no longer exists at
    // its next ageing.
    if (m_tempSurface != -1) GR_Surface_Free(m_tempSurface, false);
    m_tempSurface = -1;
}

void FilterHost::LayerBegin(int)
{
    // Only single-layer filters redirect drawing here; whole-target filters do all their work in
    // LayerEnd.
    if (!InDrawEvent() || !SingleLayer(this)) return;
    const int target = VXQSL_surface_get_target();
    // The surface matches the current target, or the frame buffer when the window is the target,
    // so LayerEnd's sizes agree with the original target.
    const int width = target != -1 ? GR_Surface_Get_Width(target) : g_CurrentFrameBufferWidth;
    const int height = target != -1 ? GR_Surface_Get_Height(target) : g_CurrentFrameBufferHeight;
    m_tempSurface = g_EffectsManager.AcquireTempSurface(width, height);
    if (m_tempSurface < 0) {
        // No surface to draw the layer into: it draws unfiltered, and its "layer_end" passes.
        m_tempSurface = -1;
        m_beginFailed = true;
        return;
    }
    // World, view, projection and the target sign are kept for LayerEnd to put back;
    // m_storedProjection is the copy adjusted for the surface.
    m_savedWorld = Matrix(eMatrix_World);
    m_savedView = Matrix(eMatrix_View);
    m_beginProjection = Matrix(eMatrix_Projection);
    m_storedProjection = m_beginProjection;
    m_beginSign = g_RenderTargetActive;
    m_beganOnWindow = m_beginSign == 1;
    // On the window, the projection's second column (entries 1, 5, 9 and 13) is negated, flipping
    // y.
    if (m_beganOnWindow) {
        // The window's projection is mirrored in y; a bound surface's is not.
        for (int row = 0; row < 4; ++row) m_storedProjection.m[row * 4 + 1] = -m_storedProjection.m[row * 4 + 1];
    }
    VXQSL_surface_set_target_ext(0, m_tempSurface);
    // Clearing with alpha 0 leaves the surface fully transparent, so only the layer's own drawing
    // shows through later.
    GR_Draw_Clear_Alpha(0, 0.0);
    // The saved world and view, with the adjusted projection, are put in force again so that the
    // layer draws onto the surface with the same transforms.
    Graphics::SetMatrix(eMatrix_World, m_savedWorld.m);
    ApplyCamera(m_savedView, m_storedProjection);
    // Saved before the blend change, so that the first RestoreStates in LayerEnd undoes it.
    g_States.SaveStates();
    // Only the standard alpha blend is changed. Alpha then becomes src*(1-dst)+dst, so two 50%
    // draws give 0.5 and then 0.75, while colour blends as before.
    if (g_States.GetRenderState(eRS_SeparateAlphaBlendEnable) == 0 &&
        g_States.GetRenderState(eRS_SrcBlend) == eBlend_SrcAlpha && g_States.GetRenderState(eRS_DestBlend) == eBlend_InvSrcAlpha) {
        // Coverage accumulates in alpha so that the layer comes out pre-multiplied.
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlendAlpha, eBlend_InvDestAlpha);
        g_States.SetRenderState(eRS_DestBlendAlpha, eBlend_One);
    }
}

void FilterHost::LayerEnd(int)
{
    // A failed begin is consumed here, so the next pair starts clean, and nothing is filtered.
    if (m_beginFailed) {
        m_beginFailed = false;
        return;
    }
    // Both modes need a bound surface: in single-layer mode the temporary one from LayerBegin,
    // otherwise the layer's own target. Drawing straight to the window is left unfiltered.
    if (!InDrawEvent() || VXQSL_surface_get_target() == -1) return;
    const int width = GR_Surface_Get_Width(VXQSL_surface_get_target());
    const int height = GR_Surface_Get_Height(VXQSL_surface_get_target());
    // The mode follows whether a begin surface is held, not the flag, so a flag changed between
    // begin and end cannot split the pair.
    const bool single = m_tempSurface != -1;
    int source, destination = -1;
    if (single) {
        // Pairs with the SaveStates in LayerBegin. Then the target and sign from before the
        // temporary surface come back, with the saved world and camera.
        g_States.RestoreStates(false);
        ResetTarget(m_beginSign);
        Graphics::SetMatrix(eMatrix_World, m_savedWorld.m);
        ApplyCamera(m_savedView, m_storedProjection);
        source = m_tempSurface;
    } else {
        destination = g_EffectsManager.AcquireTempSurface(width, height);
        // Without a surface to filter into, the target stays as drawn.
        if (destination < 0) return;
        source = VXQSL_surface_get_target();
    }
    // The state the filter pass changes is captured here and restored at the end: target sign,
    // user shader, render states, matrices and depth.
    const int sign = g_RenderTargetActive;
    Shader* userShader = g_ActiveUserShader;
    g_States.SaveStates();
    const vxMatrix world = Matrix(eMatrix_World), view = Matrix(eMatrix_View), projection = Matrix(eMatrix_Projection);
    const float depth = GR_Depth;
    CCamera* active = g_CM.GetActiveCamera();
    // The active camera's view position feeds qs_pCamOffset; without a camera it is 0,0.
    const float camX = active != nullptr ? active->GetViewX() : 0.0f;
    const float camY = active != nullptr ? active->GetViewY() : 0.0f;
    if (!single) VXQSL_surface_set_target_ext(0, destination);
    UseUserShader(m_pShader);
    // Depth, blending and culling are off and every colour channel is written, so the full-screen
    // quad lays down the shader output as is unless single-layer mode turns blending back on
    // below.
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0xFFFFFFFFu);
    g_States.SetRenderState(eRS_CullMode, eCull_None);
    const vxMatrix identity = Identity();
    Graphics::SetMatrices(identity.m, identity.m, identity.m);

    // Elapsed time becomes seconds, so 2,500,000 gives 2.5; both time uniforms get the same value.
    const double seconds = static_cast<double>(m_elapsedTime) / 1000000.0;
    Shader_Set_Uniform_F(m_common[kVTime], 1, seconds, 0, 0, 0);
    Shader_Set_Uniform_F(m_common[kPTime], 1, seconds, 0, 0, 0);
    Shader_Set_Uniform_F(m_common[kSurfaceDimensions], 2, width, height, 0, 0);
    Shader_Set_Uniform_F(m_common[kSurfaceTexelSize], 2, Reciprocal(width), Reciprocal(height), 0, 0);
    Shader_Set_Uniform_F(m_common[kCamOffset], 2, camX, camY, 0, 0);
    // 1 tells the shader its source is pre-multiplied, which LayerBegin's alpha setup makes true
    // for the temporary surface.
    Shader_Set_Uniform_F(m_common[kPreMultiplyAlpha], 1, single ? 1.0 : 0.0, 0, 0, 0);
    if (m_pInfo != nullptr && !m_paramHandles.empty()) {
        for (size_t j = 0; j < m_pInfo->params.size(); ++j) {
            const EffectParameterInfo& p = m_pInfo->params[j];
            // Each parameter is read every frame from the host's own or inherited member of the
            // same name; missing ones are skipped.
            const RValue* v = ObjectMember(this, p.name.c_str());
            if (v == nullptr) continue;
            const bool integer = p.type == FAE_PARAM_INT || p.type == FAE_PARAM_BOOL;
            // An array uploads every element, as ints for int and bool parameters and as floats
            // for float ones; sampler arrays upload nothing.
            if (KIND_RValue(v) == VALUE_ARRAY) {
                RefDynamicArrayOfRValue* a = v->pArray;
                const int n = a != nullptr ? a->length : 0;
                if (integer) {
                    std::vector<int> values(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = VXGetInt32(Array_GetEntry(a, i), 0);
                    Shader_Set_Uniform_IA(m_paramHandles[j], n, values.data());
                } else if (p.type == FAE_PARAM_FLOAT) {
                    std::vector<float> values(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<float>(VXGetReal(Array_GetEntry(a, i), 0));
                    Shader_Set_Uniform_FA(m_paramHandles[j], n, values.data());
                }
                continue;
            }
            if (integer) {
                Shader_Set_Uniform_I(m_paramHandles[j], 1, VXGetInt32(v, 0), 0, 0, 0);
            } else if (p.type == FAE_PARAM_FLOAT) {
                Shader_Set_Uniform_F(m_paramHandles[j], 1, VXGetReal(v, 0), 0, 0, 0);
            } else if (p.type == FAE_PARAM_SAMPLER) {
                // The value is a sprite index. Unknown indices and vector or skeleton sprites bind
                // nothing.
                const CSprite* sprite = Sprite_Data(VXGetInt32(v, 0));
                if (sprite == nullptr || sprite->m_kind == SPRITE_KIND_VECTOR || sprite->m_kind == SPRITE_KIND_SKELETON) continue;
                const int stage = m_paramHandles[j];
                if (Texture* texture = FrameTexture(sprite)) Shader_Set_Texture(stage, texture);
                // The sprite's size and its reciprocal fill the two size uniforms; 64 by 32 gives
                // texel sizes 0.015625 and 0.03125.
                Shader_Set_Uniform_F(m_dimensionHandles[j], 2, sprite->m_width, sprite->m_height, 0, 0);
                Shader_Set_Uniform_F(m_texelSizeHandles[j], 2, Reciprocal(sprite->m_width), Reciprocal(sprite->m_height), 0, 0);
                // Sampler states are set only for a stage inside the device's range: both address
                // modes follow p.repeat and both filters follow p.filter.
                if (stage >= 0 && stage < kTextureStages) {
                    g_States.SetSamplerState(stage, eSS_AddressU, p.repeat ? 0 : 1);
                    g_States.SetSamplerState(stage, eSS_AddressV, p.repeat ? 0 : 1);
                    g_States.SetSamplerState(stage, eSS_MagFilter, p.filter ? 1 : 0);
                    g_States.SetSamplerState(stage, eSS_MinFilter, p.filter ? 1 : 0);
                }
            }
        }
    }
    // The pre-multiplied layer is composited over the original target: source colour times one,
    // plus destination times one minus source alpha.
    if (single) {
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
        g_States.SetRenderState(eRS_SrcBlend, eBlend_One);
        g_States.SetRenderState(eRS_DestBlend, eBlend_InvSrcAlpha);
    }
    DrawWhole(source, width, height);
    // Whole-target mode returns to the earlier target and copies the filtered surface back with no
    // user shader and blending still off, replacing the target's contents.
    if (!single) {
        ResetTarget(sign);
        Graphics::SetMatrices(identity.m, identity.m, identity.m);
        UseUserShader(nullptr);
        DrawWhole(destination, width, height);
        g_EffectsManager.ReleaseTempSurface(destination);
    } else {
        // The surface goes back to the pool and the host forgets it, so a LayerEnd with no begin
        // of its own runs in whole-target mode.
        g_EffectsManager.ReleaseTempSurface(m_tempSurface);
        m_tempSurface = -1;
    }
    // Pairs with the SaveStates above; the user shader and depth from before the pass come back
    // too.
    g_States.RestoreStates(false);
    UseUserShader(userShader);
    GR_Depth = depth;
    // Begun on the window, the layers after this one draw with the projection from before it,
    // not with the mirrored one the surface needed.
    const vxMatrix& after = single && m_beganOnWindow ? m_beginProjection : projection;
    Graphics::SetMatrices(world.m, view.m, after.m);
}
