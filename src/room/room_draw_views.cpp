/*
 * Keeps cameras in step with the running room's views each frame. UpdateViews moves the visible
 * views: legacy ones follow their instance, others run their camera's update. It then redeclares
 * all eight views to the window layer and derives the display scale from the union of their ports.
 * UpdateCamera builds 3D cameras directly, while 2D ones are found in or stored into a 16-slot
 * cache that reuses each camera's target-instance field as a frame stamp. UpdateDefaultCamera
 * applies this to the default camera, makes it active and hands back the camera that was active on
 * entry.
 */
#include "room/room_draw_views.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "draw/graphics_perf.h"
#include "gfx/view_extents.h"
#include "instance/instance.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/window_views.h"
#include "value/vx_rvalue.h"
#include "script/script.h"

CCamera CachedDefaultCameras[kCachedCameraCount];

namespace {

constexpr float kDegreesToRadians = -0.017453292f;

bool SlotFree(const CCamera& c)
{
    return c.GetTargetInstance() == -1;
}

int CurrentFrame()
{
    return static_cast<int>(GraphicsPerf::ms_frameCount);
}

bool Near(float a, float b)
{
    // A NaN difference fails the comparison, so never matches.
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= g_QSLMathEpsilon;
}

void Update3DCamera(float x, float y, float w, float h, float angle, CCamera* camera)
{
    // The angle comes in degrees and is converted with a negative factor. The up vector (sin, cos,
    // 0) built from it turns the view.
    const float rad = angle * kDegreesToRadians;
    vxMatrix view, projection;
    // The eye sits over the view's centre, one view-width back along z, looking at the same point
    // on the z = 0 plane.
    vxMatrix::LookAtLH(view, {x + w * 0.5f, y + h * 0.5f, -w}, {x + w * 0.5f, y + h * 0.5f, 0.0f},
                       {std::sin(rad), std::cos(rad), 0.0f});
    vxMatrix::PerspectiveLH(projection, 1.0f, -h / w, 1.0f, 32000.0f);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
    // On this 3D path the view-area globals and the view extents are set here directly from the
    // arguments.
    g_ViewAreaX = x;
    g_ViewAreaY = y;
    g_ViewAreaW = w;
    g_ViewAreaH = h;
    g_ViewAreaA = angle;
    SetViewExtents(x, y, w, h, angle);
}

// Legacy views follow their object or instance inside their borders, clamped to the room and
// limited by their speed.
void FollowInstance(const CRoom& room, CViewQS& v)
{
    CInstance* inst = Camera_FollowedInstance(v.object);
    if (inst == nullptr) return;
    // A stale bounding box is refreshed before following. The position is floored, so the view
    // tracks whole pixels.
    if ((inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
    const float ix = std::floor(inst->i_x), iy = std::floor(inst->i_y);
    // Negative corners clamp to 0, and the next two lines pull the view back inside the room's
    // right and bottom edges. For example, in a room 1000 wide, a 320-wide view asked to start at
    // 700 is set to 680.
    float x = std::max(0.0f, CCamera::Follow(v.xview, ix, static_cast<float>(v.hborder), v.wview));
    float y = std::max(0.0f, CCamera::Follow(v.yview, iy, static_cast<float>(v.vborder), v.hview));
    if (x + v.wview > static_cast<float>(room.m_width)) x = static_cast<float>(room.m_width) - v.wview;
    if (y + v.hview > static_cast<float>(room.m_height)) y = static_cast<float>(room.m_height) - v.hview;
    v.xview = Camera_LimitSpeed(v.xview, x, static_cast<float>(v.hspeed));
    v.yview = Camera_LimitSpeed(v.yview, y, static_cast<float>(v.vspeed));
}

void MoveViews(CRoom& room)
{
    for (int i = 0; i < 8; ++i) {
        CViewQS* v = room.m_pViews[i];
        if (v == nullptr || !v->visible) continue;
        // Without g_isOstrel each visible view follows its instance instead of updating a camera.
        if (!g_isOstrel) {
            FollowInstance(room, *v);
            continue;
        }
        CCamera* camera = v->camera != -1 ? g_CM.GetCamera(v->camera) : nullptr;
        if (camera == nullptr) continue;
        // Current_View names the view only while its camera updates, then goes back to 0.
        Current_View = i;
        camera->CameraUpdate();
        Current_View = 0;
    }
}

}  // namespace

void CreateDefaultCamera()
{
    g_DefaultCameraID = g_CM.CreateCamera()->GetID();
}

CCamera* FindCachedCamera(float x, float y, float width, float height, float angle)
{
    for (CCamera& c : CachedDefaultCameras) {
        if (SlotFree(c)) continue;
        // The first occupied slot within epsilon on all five components wins and is restamped, so
        // it counts as recently used.
        if (Near(height, c.GetViewHeight()) && Near(width, c.GetViewWidth()) && Near(x, c.GetViewX()) &&
            Near(y, c.GetViewY()) && Near(angle, c.GetViewAngle())) {
            c.SetTargetInstance(CurrentFrame());
            return &c;
        }
    }
    return nullptr;
}

void CacheCamera(CCamera* camera)
{
    if (camera == nullptr) return;
    const int now = CurrentFrame();
    CCamera* slot = nullptr;
    for (CCamera& c : CachedDefaultCameras) {
        if (SlotFree(c)) {
            slot = &c;
            break;
        }
        const int stamp = c.GetTargetInstance();
        // A free slot ends the search at once; otherwise the oldest stamp not after now is kept.
        // Example: with stamps 5, 3, 9 and now 8, the slot stamped 3 is chosen, and 9 never can
        // be.
        if (stamp <= now && (slot == nullptr || stamp < slot->GetTargetInstance())) slot = &c;
    }
    if (slot == nullptr) return;
    slot->SetTargetInstance(now);
    slot->CopyFrom(*camera);
}

void ClearCachedCameras()
{
    for (CCamera& c : CachedDefaultCameras) c.SetTargetInstance(-1);
}

void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (camera == nullptr) return;
    if (!camera->Is2D()) {
        Update3DCamera(x, y, width, height, angle, camera);
        return;
    }
    // A hit copies the whole prepared camera and skips Build2DView.
    if (CCamera* cached = FindCachedCamera(x, y, width, height, angle)) {
        camera->CopyFrom(*cached);
        camera->ApplyMatrices();
        return;
    }
    // On a miss the camera is built around the view's centre and then cached, so the same
    // rectangle next frame is a hit.
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->Build2DView(x + width * 0.5f, y + height * 0.5f);
    camera->ApplyMatrices();
    CacheCamera(camera);
}

CCamera* UpdateDefaultCamera(float x, float y, float width, float height, float angle)
{
    CCamera* before = g_CM.GetActiveCamera();
    CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
    // Used when no camera has the default id.
    if (camera == nullptr) camera = g_CM.GetTempCamera();
    UpdateCamera(x, y, width, height, angle, camera);
    g_CM.SetActiveCamera(camera->GetID());
    return before;
}

void UpdateViews()
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    if (!room->m_enableViews) {
        for (int i = 0; i < 8; ++i) GR_Window_View_UnDefine(i);
        return;
    }
    MoveViews(*room);
    // The union starts inverted, so the first visible port sets it. Ports (0,0,640,480) and
    // (640,0,640,480) give 1280 x 480, and an application width of 1280 then gives scale 1.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < 8; ++i) {
        // Each index is undefined first, so a view hidden since the last frame does not stay
        // defined.
        GR_Window_View_UnDefine(i);
        const CViewQS* v = room->m_pViews[i];
        if (v == nullptr || !v->visible) continue;
        const float px = static_cast<float>(v->xport), py = static_cast<float>(v->yport);
        const float pw = static_cast<float>(v->wport), ph = static_cast<float>(v->hport);
        GR_Window_View_Define(i, px, py, pw, ph, v->xview, v->yview, v->wview, v->hview, v->angle, v->surfaceId,
                              v->camera);
        left = std::min(left, px);
        top = std::min(top, py);
        right = std::max(right, px + pw);
        bottom = std::max(bottom, py + ph);
    }
    // With no visible view the union stays inverted and the scale comes out negative; nothing
    // is drawn through views then.
    g_DisplayScaleX = static_cast<float>(g_ApplicationWidth) / (right - left);
    g_DisplayScaleY = static_cast<float>(g_ApplicationHeight) / (bottom - top);
}
