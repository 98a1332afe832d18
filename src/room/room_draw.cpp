/*
 * Draws a frame of the running room. Draw_Room keeps the application surface in step with its
 * settings and runs the pre-draw event over the whole window. It then redirects drawing to that
 * surface when it can and draws each visible view, or the whole room when views are off, through
 * DrawTheRoom, which clears and runs draw-begin, the layers and draw-end. After popping the
 * surface it runs post-draw, copies the surface to the window (keeping its aspect if asked), runs
 * the three GUI events under a GUI projection and draws the cursor sprite. The globals below are
 * shared with event code and set per phase.
 */
#include "room/room_draw.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <iterator>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "camera/window_state.h"
#include "datafile/header.h"
#include "draw/draw_color.h"
#include "draw/surface.h"
#include "gfx/device_state.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "input/io_main.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/display.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_draw_surface.h"
#include "room/room_draw_views.h"
#include "room/room_lifecycle.h"
#include "camera/transform3d.h"
#include "room/window_views.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

// Index of the view being drawn; reset to 0 after the view loop and at the end of the frame.
int32_t Current_View = 0;
// DrawCursor draws nothing when Sprite_Data finds no sprite for this index.
int32_t Cursor_Sprite = -1;
int32_t Cursor_Subimage = 0;
// Non-null only while a view draws into its own surface; DrawOneView pops the render target only
// when it is set.
Texture* g_CurrViewSurfaceTexture = nullptr;
// True only while RunGUIEvents runs the GUI draw events.
bool g_InGUI_Zone = false;
bool g_GUI_Maximise = false;
// While unset, CalcGUITransformMat uses only the half-device shift, with no user offset.
float g_GUI_Xoffset = kGUIOffsetUnset, g_GUI_Yoffset = kGUIOffsetUnset;
float g_GUI_X_Scale = 1.0f, g_GUI_Y_Scale = 1.0f;
Texture* g_MouseCursor = nullptr;

namespace {

// An object's first instance with either of these flags does not count as live for the shortcut.
constexpr uint32_t kEventSkipped = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;
// An instance draws only when it is visible and none of the other three flags is set.
constexpr uint32_t kDrawnFlags = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE |
                                 INSTANCE_FLAG_DESTROY_DEFERRED;
constexpr int kDrawBegin = 72, kDrawEnd = 73, kDrawGUI = 64, kDrawGUIBegin = 74, kDrawGUIEnd = 75;
constexpr int kPreDraw = 76, kPostDraw = 77;

float DeviceW()
{
    return static_cast<float>(g_DeviceWidth);
}

float DeviceH()
{
    return static_cast<float>(g_DeviceHeight);
}

void ClearWithWindowColour()
{
    Graphics::Clear(0xFF000000u | GR_Window_Get_Color(), 1.0f, 0, eClear_Colour | eClear_DepthStencil);
}

// The time spent clearing is added to g_GLSleepTime, as is the surface pop in Draw_Room.
void TimedClear(unsigned colour, int flags)
{
    const int64_t start = Timing_Time();
    Graphics::Clear(colour, 1.0f, 0, flags);
    g_GLSleepTime += Timing_Time() - start;
}

// Uses the temporary camera when the default camera id finds none.
CCamera* DefaultOrTempCamera()
{
    CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
    return camera != nullptr ? camera : g_CM.GetTempCamera();
}

// Covers the whole device. With useCamera under g_isOstrel, a device-sized camera is made active;
// otherwise the view area is set directly.
void FullWindowSetup(bool useCamera)
{
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    if (useCamera && g_isOstrel) {
        CCamera* camera = DefaultOrTempCamera();
        UpdateCamera(0.0f, 0.0f, DeviceW(), DeviceH(), 0.0f, camera);
        g_CM.SetActiveCamera(camera->GetID());
    } else {
        GR_D3D_Set_View_Area(0.0f, 0.0f, DeviceW(), DeviceH(), 0.0f);
    }
}

bool InstanceDrawable(const CInstance* inst)
{
    return (inst->m_Instflags & kDrawnFlags) == INSTANCE_FLAG_VISIBLE;
}

// What the draw-event shortcut finds before walking every layer.
enum class Walk { None, All, Single };

// A script instance on the layer manager always forces the full walk. Otherwise obj_numb_event
// gives how many objects have the event. With several objects, one live first instance is enough
// for All. With exactly one object, its live first instance alone yields Single, and any second
// instance, live or not, yields All. Liveness is judged only from each object's first listed
// instance.
Walk ShortcutWalk(int type, int subtype, CInstance** single)
{
    if (CLayerManager::m_pScriptInstance != nullptr) return Walk::All;
    if (type < 0 || type >= kEventListTypes || subtype < 0 || subtype >= kEventListSubtypes) return Walk::None;
    const int count = obj_numb_event[type][subtype];
    if (count <= 0) return Walk::None;
    const int32_t* objects = obj_has_event[type][subtype].m_pIndices;
    auto firstLive = [](const CObjectQS* o) {
        const SLinkedListNode* n = o != nullptr ? o->m_Instances.m_pFirst : nullptr;
        return n != nullptr && n->m_pObj != nullptr && (n->m_pObj->m_Instflags & kEventSkipped) == 0;
    };
    if (count > 1) {
        for (int i = 0; i < count; ++i)
            if (firstLive(Object_Data(objects[i]))) return Walk::All;
        return Walk::None;
    }
    const CObjectQS* object = Object_Data(objects[0]);
    if (!firstLive(object)) return Walk::None;
    const SLinkedListNode* first = object->m_Instances.m_pFirst;
    if (first->m_pNext != nullptr && first->m_pNext->m_pObj != nullptr) return Walk::All;
    *single = first->m_pObj;
    return Walk::Single;
}

// The walk shared by the draw-type events and the pre-draw event. clear: the pre-draw clear,
// done before the first instance that performs the event; null for the draw events, which set
// the drawing depth instead.
void WalkDrawEvent(const tagVXRECT* rect, int type, int subtype, bool* clear, bool* cleared)
{
    // Event code reads the extents from g_roomExtents, so they are published before any event
    // runs.
    g_roomExtents = *rect;
    DirtyRoomExtents();
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    CInstance* single = nullptr;
    const Walk walk = ShortcutWalk(type, subtype, &single);
    if (walk == Walk::None) return;
    // Draw events set the drawing depth from the instance's layer. Pre-draw instead clears the
    // window once, before the first instance that performs the event, and records that in
    // *cleared.
    auto perform = [&](CLayer* layer, CInstance* inst) {
        if (clear == nullptr) SetLayerDepth(layer);
        else if (*clear) {
            ClearWithWindowColour();
            *clear = false;
            *cleared = true;
        }
        Perform_Event(inst, inst, type, subtype);
    };
    auto performs = [&](const CInstance* inst) {
        return InstanceDrawable(inst) && inst->m_pObject != nullptr && inst->m_pObject->HasEventRecursive(type, subtype);
    };
    if (walk == Walk::Single) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, single->m_nLayerID);
        if (layer == nullptr || !layer->m_visible) return;
        LayerOpen(layer, type, subtype);
        if (performs(single)) perform(layer, single);
        LayerClose(layer, type, subtype);
        return;
    }
    // Layers are walked from the last in the room's list to the first, and the previous layer is
    // taken before any event runs on this one.
    for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr;) {
        CLayer* next = layer->m_pPrev;
        if (layer->m_visible) {
            LayerOpen(layer, type, subtype);
            if (clear == nullptr) SetLayerDepth(layer);
            // A layer's walk stops at its first non-instance element and, through the break below,
            // at its first deactivated instance.
            for (CLayerElementBase* e = layer->m_elements.m_pFirst;
                 e != nullptr && e->m_type == eLayerElementType_Instance;) {
                // The next element is taken before the event runs.
                CLayerElementBase* nextElement = e->m_pNext;
                CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                if (inst != nullptr) {
                    if ((inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0) break;
                    if (performs(inst)) perform(layer, inst);
                }
                e = nextElement;
            }
            LayerClose(layer, type, subtype);
        }
        layer = next;
    }
}

// While the surface is on, it restores the old size when the surface has just been switched on,
// creates the surface if it is missing, and applies any pending resize. While it is off, the
// application size follows the device and the surface is freed. g_bUsingAppSurface then records
// this frame's setting for the next comparison.
void KeepApplicationSurface()
{
    if (g_AppSurfaceEnabled) {
        if (!g_bUsingAppSurface) {
            g_ApplicationWidth = g_OldApplicationWidth;
            g_ApplicationHeight = g_OldApplicationHeight;
        }
        if (g_ApplicationSurface < 0 || !AppSurface::Exists(g_ApplicationSurface)) {
            g_creatingApplicationSurface = true;
            g_ApplicationSurface = AppSurface::Create(g_ApplicationWidth, g_ApplicationHeight);
            g_creatingApplicationSurface = false;
            GR_D3D_Set_Region(g_ApplicationWidth, g_ApplicationHeight);
        }
        if (g_NewApplicationSize) {
            g_NewApplicationSize = false;
            AppSurface::Resize(g_ApplicationSurface, g_NewApplicationWidth, g_NewApplicationHeight);
            g_ApplicationWidth = g_NewApplicationWidth;
            g_ApplicationHeight = g_NewApplicationHeight;
        }
    } else {
        g_ApplicationWidth = g_DeviceWidth;
        g_ApplicationHeight = g_DeviceHeight;
        if (g_ApplicationSurface != kNoApplicationSurface && AppSurface::Exists(g_ApplicationSurface))
            AppSurface::Free(g_ApplicationSurface);
        g_ApplicationSurface = kNoApplicationSurface;
    }
    g_bUsingAppSurface = g_AppSurfaceEnabled;
}

void BeginCamera(CCamera* camera)
{
    if (camera == nullptr) return;
    camera->Begin();
    camera->ApplyMatrices();
}

// A view with a live surface flushes first, so earlier batched drawing lands on the previous
// target. If pushing the surface fails, the view falls back to its port on screen, scaled by the
// display scale; for example, xport 100 at scale 2 starts at 200. The display scale is restored
// afterwards, so changes made during this view do not carry into the next one.
void DrawOneView(CRoom& room, int index)
{
    CViewQS& v = *room.m_pViews[index];
    const float savedX = g_DisplayScaleX, savedY = g_DisplayScaleY;
    Texture* surfaceTexture =
        v.surfaceId != -1 && AppSurface::Exists(v.surfaceId) ? AppSurface::TextureOf(v.surfaceId) : nullptr;
    if (surfaceTexture != nullptr) {
        Graphics::Flush();
        if (g_isOstrel) g_CM.SetActiveCamera(v.camera);
        if (!AppSurface::PushTarget(v.surfaceId)) surfaceTexture = nullptr;
    }
    if (surfaceTexture != nullptr) {
        g_CurrViewSurfaceTexture = surfaceTexture;
        GR_D3D_Set_View_Port(0, 0, AppSurface::Width(v.surfaceId), AppSurface::Height(v.surfaceId));
    } else {
        GR_D3D_Set_View_Port(static_cast<int>(static_cast<float>(v.xport) * g_DisplayScaleX),
                             static_cast<int>(static_cast<float>(v.yport) * g_DisplayScaleY),
                             static_cast<int>(static_cast<float>(v.wport) * g_DisplayScaleX),
                             static_cast<int>(static_cast<float>(v.hport) * g_DisplayScaleY));
    }
    if (g_isOstrel) {
        g_CM.SetActiveCamera(v.camera);
        BeginCamera(g_CM.GetCamera(v.camera));
    } else {
        GR_D3D_Set_View_Area(v.xview, v.yview, v.wview, v.hview, v.angle);
    }
    DrawTheRoom(&g_roomExtents);
    if (g_isOstrel) {
        g_CM.SetActiveCamera(v.camera);
        if (CCamera* camera = g_CM.GetCamera(v.camera)) camera->End();
        g_CM.SetActiveCamera(-1);
    }
    if (g_CurrViewSurfaceTexture != nullptr) {
        g_CurrViewSurfaceTexture = nullptr;
        AppSurface::PopTarget();
    }
    g_DisplayScaleX = savedX;
    g_DisplayScaleY = savedY;
}

// Maps the whole room, for example 1024 x 768, onto a port the size of the application.
void DrawWholeRoom(CRoom& room)
{
    Current_View = 0;
    Graphics::Flush();
    GR_D3D_Set_View_Port(0, 0, g_ApplicationWidth, g_ApplicationHeight);
    const float w = static_cast<float>(room.m_width), h = static_cast<float>(room.m_height);
    CCamera* camera = nullptr;
    if (g_isOstrel) {
        camera = DefaultOrTempCamera();
        UpdateCamera(0.0f, 0.0f, w, h, 0.0f, camera);
        g_CM.SetActiveCamera(camera->GetID());
        BeginCamera(camera);
    } else {
        GR_D3D_Set_View_Area(0.0f, 0.0f, w, h, 0.0f);
    }
    DrawTheRoom(&g_roomExtents);
    if (camera != nullptr) {
        camera->End();
        g_CM.SetActiveCamera(-1);
    }
}

// The view matrix moves the origin by half the device so that mouse pixel positions land in place,
// with the same z as the GUI view matrix. Culling is turned off only for this draw.
void DrawCursor()
{
    CSprite* sprite = Sprite_Data(Cursor_Sprite);
    if (sprite == nullptr) return;
    vxMatrix view;
    view.SetIdentity();
    view.m[12] = -DeviceW() / 2;
    view.m[13] = -DeviceH() / 2;
    view.m[14] = 16000.0f;
    Graphics::SetMatrix(eMatrix_View, view.m);
    const bool savedCull = CSprite::ms_ignoreCull;
    CSprite::ms_ignoreCull = true;
    sprite->Draw(static_cast<float>(Cursor_Subimage), static_cast<float>(g_MousePosX[0]),
                 static_cast<float>(g_MousePosY[0]), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    CSprite::ms_ignoreCull = savedCull;
}

// ExecuteDrawEvent reloads g_roomExtents from the rect on each call, so the saved copy gives all
// three GUI events the same extents, whatever SetGuiView computed.
void RunGUIEvents()
{
    g_InGUI_Zone = true;
    SetGuiView();
    const tagVXRECT gui = g_roomExtents;
    for (int subtype : {kDrawGUIBegin, kDrawGUI, kDrawGUIEnd}) {
        ExecuteDrawEvent(&gui, EVENT_DRAW, subtype);
        UpdateActiveLists();
    }
    g_InGUI_Zone = false;
}

}  // namespace

// A GUI size of -1 makes CalcGUITransformMat use the surface size or the device size.
void ResetDisplayAndGUIState()
{
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    g_DisplayOffsetX = g_DisplayOffsetY = 0;
    g_GUI_Width = g_GUI_Height = -1;
    g_GUI_Maximise = false;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    g_InGUI_Zone = false;
}

void ExecuteDrawEvent(const tagVXRECT* rect, int type, int subtype)
{
    WalkDrawEvent(rect, type, subtype, nullptr, nullptr);
}

// Returns true only if some instance performed the event and so caused the clear.
bool ExecutePreDrawEvent(const tagVXRECT* rect, int type, int subtype, bool clearFirst)
{
    bool clear = clearFirst, cleared = false;
    WalkDrawEvent(rect, type, subtype, &clear, &cleared);
    return cleared;
}

void DrawTheRoom(const tagVXRECT* rect)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_DrawTheRoom);
    g_roomExtents = *rect;
    DirtyRoomExtents();
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    // The room colour clear forces alpha opaque. Without it, clearDisplayBuffer clears only depth
    // and stencil, and with neither nothing is cleared.
    if (room->m_showColour)
        TimedClear(0xFF000000u | room->m_colour, eClear_Colour | eClear_DepthStencil | eClear_Stencil);
    else if (room->m_clearDisplayBuffer)
        TimedClear(0, eClear_DepthStencil | eClear_Stencil);
    // Draw-begin gets the extents as passed in; draw-end gets whatever g_roomExtents holds once
    // the layers are drawn.
    const tagVXRECT extents = g_roomExtents;
    ExecuteDrawEvent(&extents, EVENT_DRAW, kDrawBegin);
    UpdateActiveLists();
    DrawRoomLayers(&g_roomExtents);
    UpdateActiveLists();
    const tagVXRECT after = g_roomExtents;
    ExecuteDrawEvent(&after, EVENT_DRAW, kDrawEnd);
    UpdateActiveLists();
}

void Draw_Room()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_DrawRoom);
    CRoom* room = Run_Room;
    KeepApplicationSurface();
    FullWindowSetup(true);
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    const tagVXRECT window = {0.0f, 0.0f, DeviceW(), DeviceH()};
    // The pre-draw clear happens only before the first performing instance. If none performed and
    // the frame draws to the surface, the window clear is deferred until after the pop, before
    // post-draw; if it does not draw to the surface, the window is cleared now.
    const bool clearBuffer = room != nullptr && room->m_clearDisplayBuffer;
    const bool cleared = ExecutePreDrawEvent(&window, EVENT_DRAW, kPreDraw, clearBuffer);
    // Without a device the application surface cannot be made; the frame then draws as with the
    // surface off rather than popping a target it never set.
    const bool onSurface = g_bUsingAppSurface && AppSurface::PushTarget(g_ApplicationSurface);
    const bool deferredClear = clearBuffer && !cleared && onSurface;
    if (clearBuffer && !cleared && !onSurface) ClearWithWindowColour();
    UpdateViews();
    g_CurrViewSurfaceTexture = nullptr;
    if (room != nullptr && room->m_enableViews) {
        if (room->m_clearViewBackground) ClearWithWindowColour();
        // Rooms have 8 view slots; empty or invisible slots are skipped, but Current_View still
        // steps through them.
        for (int i = 0; i < 8; ++i) {
            Current_View = i;
            if (room->m_pViews[i] == nullptr || !room->m_pViews[i]->visible) continue;
            DrawOneView(*room, i);
        }
        Graphics::Flush();
    } else if (room != nullptr) {
        DrawWholeRoom(*room);
    }
    if (onSurface) {
        const int64_t start = Timing_Time();
        AppSurface::PopTarget();
        g_GLSleepTime += Timing_Time() - start;
    }
    FullWindowSetup(false);
    // Post-draw runs at scale 1; the earlier scale is restored before the surface copy.
    const float savedX = g_DisplayScaleX, savedY = g_DisplayScaleY;
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    if (deferredClear) ClearWithWindowColour();
    ExecuteDrawEvent(&window, EVENT_DRAW, kPostDraw);
    UpdateActiveLists();
    // On an unbalanced stack it returns here, so the scale restore, the surface copy, the GUI
    // events and the cursor are skipped for this frame.
    if (!AppSurface::StackEmpty()) {
        VXErrorC("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    g_DisplayScaleX = savedX;
    g_DisplayScaleY = savedY;
    if (g_isOstrel) GR_3D_Set_Depth(0.0f);
    if (g_Application_Surface_Autodraw && g_bUsingAppSurface)
        RenderSurface_AspectAdjusted(g_ApplicationSurface, 0, 0, g_DeviceWidth, g_DeviceHeight, g_KeepAspectRatio,
                                     false, true);
    RunGUIEvents();
    DrawCursor();
    Current_View = 0;
}

// The GUI size is the explicit one if set, otherwise the surface size, otherwise the device size.
// Maximised mode uses the user scale with a half-device shift. Otherwise the GUI size is mapped
// onto the Get_FullScreenOffset rect: a rect 1280 wide with a GUI 640 wide gives scaleX 2 and
// offsetX -640.
void CalcGUITransformMat(vxMatrix& guiToScreen, vxMatrix& screenToGui, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY)
{
    guiToScreen.SetIdentity();
    screenToGui.SetIdentity();
    // A surface that could not be made counts as none.
    const bool noSurface = g_ApplicationSurface == kNoApplicationSurface || !AppSurface::Exists(g_ApplicationSurface);
    const float guiW = static_cast<float>(
        g_GUI_Width >= 0 ? g_GUI_Width : noSurface ? g_DeviceWidth : AppSurface::Width(g_ApplicationSurface));
    const float guiH = static_cast<float>(
        g_GUI_Height >= 0 ? g_GUI_Height : noSurface ? g_DeviceHeight : AppSurface::Height(g_ApplicationSurface));
    if (g_GUI_Maximise) {
        const float hx = std::floor(DeviceW() * 0.5f), hy = std::floor(DeviceH() * 0.5f);
        offsetX = g_GUI_Xoffset == kGUIOffsetUnset ? -hx : g_GUI_Xoffset - hx;
        offsetY = g_GUI_Yoffset == kGUIOffsetUnset ? -hy : g_GUI_Yoffset - hy;
        scaleX = g_GUI_X_Scale;
        scaleY = g_GUI_Y_Scale;
    } else {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Get_FullScreenOffset(x1, y1, x2, y2);
        scaleX = static_cast<float>(x2 - x1) / guiW;
        scaleY = static_cast<float>(y2 - y1) / guiH;
        offsetX = -static_cast<float>(x2 - x1) / 2;
        offsetY = -static_cast<float>(y2 - y1) / 2;
    }
    guiToScreen.m[0] = scaleX;
    guiToScreen.m[5] = scaleY;
    guiToScreen.m[12] = offsetX;
    guiToScreen.m[13] = offsetY;
    guiToScreen.m[14] = 16000.0f;
    // The inverse of screen = gui * scale + offset + device/2. With device 1280, offsetX -640 and
    // scale 2, m[12] is 0, so screen x 0 maps to GUI x 0.
    screenToGui.m[0] = 1.0f / scaleX;
    screenToGui.m[5] = 1.0f / scaleY;
    screenToGui.m[12] = -(DeviceW() * 0.5f + offsetX) / scaleX;
    screenToGui.m[13] = -(DeviceH() * 0.5f + offsetY) / scaleY;
    screenToGui.m[14] = -1.0f;
}

// The extents are the device corners taken into GUI space, floored or ceiled and then truncated.
// With device 1280, sx 2 and ox -640, they run from 0 to 640.
void SetGuiView()
{
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    vxMatrix projection, view, toGui;
    vxMatrix::OrthoLH(projection, DeviceW(), -(DeviceH() * static_cast<float>(g_RenderTargetActive)), 1.0f, 32000.0f);
    float sx = 1, sy = 1, ox = 0, oy = 0;
    CalcGUITransformMat(view, toGui, sx, sy, ox, oy);
    std::copy(std::begin(toGui.m), std::end(toGui.m), g_ScreenToGUITransform);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
    Graphics::SetMatrix(eMatrix_View, view.m);
    auto whole = [](double v) { return static_cast<float>(static_cast<int>(v)); };
    g_roomExtents = {whole(std::floor((-DeviceW() / 2 - ox) / sx)), whole(std::floor((-DeviceH() / 2 - oy) / sy)),
                     whole(std::ceil((DeviceW() / 2 - ox) / sx)), whole(std::ceil((DeviceH() / 2 - oy) / sy))};
    DirtyRoomExtents();
}

// Fits the surface into w x h, centred with bars. A 320 x 240 surface in 1280 x 1024 gives height
// 960 and top 32. keepAspect false or a non-positive surface size returns the whole target.
AspectRect AspectAdjustedRect(float sw, float sh, float w, float h, bool keepAspect)
{
    AspectRect r = {0.0f, 0.0f, w, h};
    if (!keepAspect || sw <= 0.0f || sh <= 0.0f) return r;
    const float ratio = sw / sh;
    if (h > w / ratio) {
        r.height = sh / sw * w;
        r.top = (h - r.height) / 2;
    } else if (w / ratio > h) {
        r.width = ratio * h;
        r.left = (w - r.width) / 2;
    }
    return r;
}

// With manageStates set, seven render states are zeroed and the user shader is cleared, then all
// are restored and forced afterwards. The flushes keep batched geometry under the right states.
void RenderSurface_AspectAdjusted(int surface, int x, int y, int width, int height, bool keepAspect, bool,
                                  bool manageStates)
{
    Graphics::Flush();
    Texture* texture = AppSurface::TextureOf(surface);
    if (texture == nullptr) return;
    const float sw = static_cast<float>(AppSurface::Width(surface)), sh = static_cast<float>(AppSurface::Height(surface));
    const int shader = g_NextActiveUserShaderM;
    // The surface is copied as it is, opaque; the game's own states come back after the copy.
    constexpr eRenderState kPlainCopy[] = {eRS_CullMode,         eRS_ZEnable,          eRS_Lighting,     eRS_FogEnable,
                                           eRS_AlphaBlendEnable, eRS_AlphaTestEnable, eRS_StencilEnable};
    unsigned saved[std::size(kPlainCopy)] = {};
    if (manageStates) {
        for (size_t i = 0; i < std::size(kPlainCopy); ++i) {
            saved[i] = g_States.GetRenderState(kPlainCopy[i]);
            g_States.SetRenderState(kPlainCopy[i], 0);
        }
        Shader_SetM(-1);
    }
    const AspectRect r =
        AspectAdjustedRect(sw, sh, static_cast<float>(width), static_cast<float>(height), keepAspect);
    AppSurface::DrawStretched(surface, static_cast<float>(x) + r.left, static_cast<float>(y) + r.top, r.width,
                              r.height);
    Graphics::Flush();
    if (manageStates) {
        for (size_t i = 0; i < std::size(kPlainCopy); ++i) g_States.SetRenderState(kPlainCopy[i], saved[i]);
        g_States.Force();
        Shader_SetM(shader);
    }
}

// With views on, the region is the bounding extent of the visible ports, starting from 8 x 8.
// Ports at x 0 width 640 and x 640 width 320 give 960. The region is clipped to the display size
// when known and set only if it changed.
void Draw_Room_SetSize()
{
    const CRoom* room = Run_Room;
    if (room == nullptr) return;
    int w = room->m_width, h = room->m_height;
    if (room->m_enableViews) {
        // A damaged port far out must not overflow the sum.
        auto end = [](int32_t at, int32_t size) {
            return static_cast<int>(std::clamp<int64_t>(int64_t{at} + size, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
        };
        w = h = 8;
        for (const CViewQS* v : room->m_pViews) {
            if (v == nullptr || !v->visible) continue;
            w = std::max(w, end(v->xport, v->wport));
            h = std::max(h, end(v->yport, v->hport));
        }
    }
    if (g_DisplayWidth > 0) w = std::min(w, g_DisplayWidth);
    if (g_DisplayHeight > 0) h = std::min(h, g_DisplayHeight);
    int rw = 0, rh = 0;
    GR_D3D_Get_Region(rw, rh);
    if (rw != w || rh != h) GR_D3D_Set_Region(w, h);
}

// Queues a 64 x 64 quad centred on (x, y) as two triangles with g_MouseCursor, putting the alpha
// into the top byte of a white colour.
void DrawHardwareCursor(float x, float y, float alpha)
{
    const uint32_t colour = (static_cast<uint32_t>(ConvertAlpha(alpha)) << 24) | 0xFFFFFF;
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, g_MouseCursor, kVertexFormat_PosColourUV, 6));
    const float l = x - 32, t = y - 32, r = x + 32, b = y + 32;
    v[0] = {l, t, 1.0f, colour, 0.0f, 0.0f};
    v[1] = {r, t, 1.0f, colour, 1.0f, 0.0f};
    v[2] = {r, b, 1.0f, colour, 1.0f, 1.0f};
    v[3] = {r, b, 1.0f, colour, 1.0f, 1.0f};
    v[4] = {l, b, 1.0f, colour, 0.0f, 1.0f};
    v[5] = {l, t, 1.0f, colour, 0.0f, 0.0f};
}
