/*
 * Builds and holds one camera's state: a view rectangle and angle turned into view and projection
 * matrices, with their inverses and products, plus the scripts run around it. The matrix setters
 * keep every derived matrix in step. The Build*View methods produce matrices from the rectangle,
 * so fields changed through plain setters take effect only after SetViewDirty and a later rebuild
 * in ApplyMatrices or CameraUpdate. CameraUpdate either runs the update script or moves the
 * rectangle after a followed instance. Method-object scripts stay reachable for the collector
 * through a Camera_GCProxy, which the camera creates lazily and detaches in its destructor.
 */
#include "camera/camera.h"

#include <cmath>

#include "camera/camera_manager.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "script/script.h"
#include "value/gc.h"
#include "value/method_call.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Instances carrying any of these flags are skipped when a follow target is resolved.
constexpr uint32_t kNotFollowed = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_DEFERRED;

// Script slots hold -1 as a real when no script is set, and ExecuteScript reads -1 as none.
RValue NoScript()
{
    return RealRValue(-1.0);
}

vxVector3 Normalised(float x, float y, float z)
{
    // A zero-length vector returns zero rather than dividing by zero.
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / length, y / length, z / length};
}

vxMatrix Inverse(const vxMatrix& m)
{
    // The copy is made first so the caller's matrix is left untouched by Invert.
    vxMatrix inverse = m;
    inverse.Invert();
    return inverse;
}

// Restores the current object on every way out of a camera script.
class CurrentObjectScope {
public:
    // Current_Object becomes the given id, here the camera's, for as long as the scope lives.
    explicit CurrentObjectScope(int object) : m_saved(Current_Object) { Current_Object = object; }
    ~CurrentObjectScope() { Current_Object = m_saved; }
    CurrentObjectScope(const CurrentObjectScope&) = delete;
    CurrentObjectScope& operator=(const CurrentObjectScope&) = delete;
private:
    int32_t m_saved;
};

}  // namespace

// The instance a target follows: an instance id, or the first live instance of an object index.
CInstance* Camera_FollowedInstance(int target)
{
    // Negative targets, such as -1 for none, follow nothing.
    if (target < 0) return nullptr;
    // Values of 100000 and above are looked up as instance ids; a flagged instance counts as not
    // found, with no fallback to its object.
    if (target >= 100000) {
        CInstance* inst = g_ID2Instance.Find(target);
        return inst != nullptr && (inst->m_Instflags & kNotFollowed) == 0 ? inst : nullptr;
    }
    CObjectQS* object = Object_Data(target);
    if (object == nullptr) return nullptr;
    // The object's instance list is walked in order, so the first unflagged instance wins, not the
    // nearest.
    for (SLinkedListNode* n = object->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext) {
        if (n->m_pObj != nullptr && (n->m_pObj->m_Instflags & kNotFollowed) == 0) return n->m_pObj;
    }
    return nullptr;
}

// A move of more than speed from old is cut to speed; a negative speed is unlimited.
float Camera_LimitSpeed(float old, float wanted, float speed)
{
    // Example: old 10, wanted 30, speed 5 gives 15; wanted 12 is within 5 and is returned
    // unchanged.
    if (speed < 0.0f) return wanted;
    if (wanted < old && old - wanted > speed) return old - speed;
    if (wanted > old && wanted - old > speed) return old + speed;
    return wanted;
}

bool Camera_GCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // When the base call reports that the proxy was not newly marked, the scripts are not queued
    // again.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    if (m_pCamera != nullptr) m_pCamera->Mark4GC();
    return true;
}

void Camera_GCProxy::Detach()
{
    // Cleared before leaving the container, so a later mark cannot reach the destroyed camera.
    m_pCamera = nullptr;
    LeaveGlobalContainer();
}

CCamera::CCamera() : m_beginScript(NoScript()), m_endScript(NoScript()), m_updateScript(NoScript())
{
    // All six start as identity, so IsOrthoProj holds and the first rebuild makes a 2D view.
    for (vxMatrix* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj}) m->SetIdentity();
}

CCamera::~CCamera()
{
    // Detached before the scripts are freed, so the proxy stops marking them; the proxy itself is
    // not deleted here.
    if (m_pProxy != nullptr) {
        m_pProxy->Detach();
        m_pProxy = nullptr;
    }
    FREE_RValue(&m_beginScript);
    FREE_RValue(&m_endScript);
    FREE_RValue(&m_updateScript);
}

void CCamera::UpdateProducts()
{
    // The product and its inverse are recomputed from both current matrices, so setting one matrix
    // keeps the other's part.
    vxMatrix::Multiply(m_viewProj, m_view, m_proj);
    m_invViewProj = Inverse(m_viewProj);
    Evaluate2D();
}

void CCamera::SetViewMat(const vxMatrix& m)
{
    m_view = m;
    m_invView = Inverse(m);
    UpdateProducts();
}

void CCamera::SetProjMat(const vxMatrix& m)
{
    m_proj = m;
    m_invProj = Inverse(m);
    UpdateProducts();
}

void CCamera::Evaluate2D()
{
    const float* p = m_proj.m;
    const float* v = m_view.m;
    // Holds when the projection has zeros in entries 1, 2, 4, 6, 8, 9 and 11, and the view's
    // forward column (entries 2 and 6, as GetCamDir reads them) has no x or y part.
    m_is2D = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f && p[2] == 0.0f &&
             p[6] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}

void CCamera::BuildView()
{
    RebuildAround();
}

void CCamera::RebuildAround()
{
    // Centre of the view rectangle: x 100 with width 320 gives cx 260.
    const float cx = m_viewX + m_viewWidth / 2, cy = m_viewY + m_viewHeight / 2;
    // The kind of projection currently stored decides the rebuild, so a projection set by script
    // keeps its kind.
    if (!IsOrthoProj()) Build3DView(cx, cy);
    else Build2DView(cx, cy);
}

void CCamera::Build2DView(float cx, float cy)
{
    // Degrees are turned to radians and negated: angle 0 gives up (0, 1, 0), and angle 90 gives up
    // (-1, 0, 0).
    const float up = -m_angle * kDegreesToRadians;
    vxMatrix view, projection;
    // The eye sits 16000 in front of the z 0 plane; with depth 0 to 32000, the view covers z from
    // -16000 to 16000.
    vxMatrix::LookAtLH(view, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(up), std::cos(up), 0.0f});
    SetViewMat(view);
    vxMatrix::OrthoLH(projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetProjMat(projection);
    // Cleared after both matrices are set, so ApplyMatrices and the getters skip a further
    // rebuild.
    m_viewDirty = false;
}

void CCamera::Build3DView(float cx, float cy)
{
    const float up = -m_angle * kDegreesToRadians;
    vxMatrix view, projection;
    // The eye stands back from the plane by the view width along z.
    vxMatrix::LookAtLH(view, {cx, cy, -m_viewWidth}, {cx, cy, 0.0f}, {std::sin(up), std::cos(up), 0.0f});
    SetViewMat(view);
    // A zero width has no aspect: the projection stays identity as for any zero size.
    const float height = m_viewWidth != 0.0f ? -m_viewHeight / m_viewWidth : 0.0f;
    vxMatrix::PerspectiveLH(projection, 1.0f, height, 1.0f, 32000.0f);
    SetProjMat(projection);
    m_viewDirty = false;
}

void CCamera::ApplyMatrices()
{
    if (m_viewDirty) BuildView();
    // Extents come from the stored matrices; the mirror below changes only the copy handed to the
    // device.
    UpdateViewExtents(m_view, m_proj, &m_invView, &m_invViewProj);
    vxMatrix projection = m_proj;
    // Column 1 is negated when g_RenderTargetActive is not -1, and m_proj itself stays unmirrored.
    if (g_RenderTargetActive != -1) {
        // Times the y mirror: column 1 negated.
        for (int row = 0; row < 4; ++row) projection.m[row * 4 + 1] = -projection.m[row * 4 + 1];
    }
    Graphics::SetMatrices(nullptr, m_view.m, projection.m);
}

vxVector3 CCamera::GetCamPos() const
{
    // The eye position is the translation row of the inverse view.
    return {m_invView.m[12], m_invView.m[13], m_invView.m[14]};
}

vxVector3 CCamera::GetCamDir() const
{
    // Forward, up and right are read from the third, second and first columns of the view matrix.
    return Normalised(m_view.m[2], m_view.m[6], m_view.m[10]);
}

vxVector3 CCamera::GetCamUp() const
{
    return Normalised(m_view.m[1], m_view.m[5], m_view.m[9]);
}

vxVector3 CCamera::GetCamRight() const
{
    return Normalised(m_view.m[0], m_view.m[4], m_view.m[8]);
}

bool CCamera::ExecuteScript(const RValue& value)
{
    // The guard also restores Current_Object on both early returns below.
    CurrentObjectScope scope(m_id);
    CInstance* self = g_CM.GetScriptInstance();
    RValue result;
    SetUndefined(&result);
    const uint32_t kind = KIND_RValue(&value);
    if (kind == VALUE_OBJECT) {
        RValue fn = value;
        Call_RValue(self, &result, &fn, 0, nullptr);
    } else {
        // A number is truncated to a script index. -1 means none, and a missing script instance
        // skips the call yet still counts as run.
        const int script = static_cast<int>(REAL_RValue(&value));
        if (script == -1) return false;
        if (self == nullptr) return true;
        Script_Perform(script, self, self, 0, &result, nullptr);
    }
    FREE_RValue(&result);
    return true;
}

void CCamera::SetScript(RValue& slot, const RValue& value, const char* builtin)
{
    const uint32_t kind = KIND_RValue(&value);
    // Booleans and integers count as script indices, as reals do.
    const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    const bool callable = kind == VALUE_OBJECT && value.pObj != nullptr && JS_IsCallable_Object(value.pObj);
    if (!number && !callable) {
        VXError("%s :: invalid script reference", builtin);
        return;
    }
    // The proxy is made on the first callable script only, so a camera that only ever holds
    // numbers never gets one.
    if (callable && m_pProxy == nullptr) m_pProxy = new Camera_GCProxy(this);
    // Without a proxy the value is a plain number and needs no owner.
    if (m_pProxy == nullptr) {
        COPY_RValue(&slot, &value);
        return;
    }
    // Once a proxy exists, every copy, number or not, is made inside a ContextStackScope of the
    // proxy.
    ContextStackScope owner(m_pProxy);
    COPY_RValue(&slot, &value);
}

void CCamera::SetBeginScript(const RValue& value)
{
    SetScript(m_beginScript, value, "camera_set_begin_script");
}

void CCamera::SetEndScript(const RValue& value)
{
    SetScript(m_endScript, value, "camera_set_end_script");
}

void CCamera::SetUpdateScript(const RValue& value)
{
    SetScript(m_updateScript, value, "camera_set_update_script");
}

void CCamera::Mark4GC()
{
    for (const RValue* script : {&m_beginScript, &m_endScript, &m_updateScript}) AddGCRefRValue(script, m_pProxy);
}

void CCamera::CopyFrom(const CCamera& other)
{
    // Products and inverses are copied as they are rather than recomputed.
    m_proj = other.m_proj;
    m_view = other.m_view;
    m_viewProj = other.m_viewProj;
    m_invProj = other.m_invProj;
    m_invView = other.m_invView;
    m_invViewProj = other.m_invViewProj;
    m_viewX = other.m_viewX;
    m_viewY = other.m_viewY;
    m_viewWidth = other.m_viewWidth;
    m_viewHeight = other.m_viewHeight;
    m_angle = other.m_angle;
}

float CCamera::Follow(float old, float pos, float border, float size)
{
    // Example with border 32, size 200 and old 100: pos 90 gives 58, since pos lies within the
    // border of the left edge; pos 150 keeps 100; border 120 centres the view at pos - 100.
    if (2 * border >= size) return pos - size / 2;
    if (old > pos - border) return pos - border;
    if (pos + border > old + size) return pos + border - size;
    return old;
}

void CCamera::CameraUpdate()
{
    // A script that runs replaces following; only a -1 script slot falls through to following.
    if (!ExecuteScript(m_updateScript)) {
        if (CInstance* inst = Camera_FollowedInstance(m_target)) {
            if ((inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
            // Floored, so the view follows whole units of the target's position.
            const float px = std::floor(inst->i_x), py = std::floor(inst->i_y);
            const float w = m_viewWidth, h = m_viewHeight;
            // Clamped at 0 before the room clamp, so a room smaller than the view can still push x
            // or y below 0.
            float x = std::max(0.0f, Follow(m_viewX, px, m_borderX, w));
            float y = std::max(0.0f, Follow(m_viewY, py, m_borderY, h));
            int roomWidth = 0, roomHeight = 0;
            // Room limits apply only when the hook exists and reports a size.
            if (g_ViewExtentsHooks.currentRoomSize != nullptr &&
                g_ViewExtentsHooks.currentRoomSize(roomWidth, roomHeight)) {
                if (x + w > static_cast<float>(roomWidth)) x = static_cast<float>(roomWidth) - w;
                if (y + h > static_cast<float>(roomHeight)) y = static_cast<float>(roomHeight) - h;
            }
            // The speed limit applies to the clamped position, so it bounds the move made in one
            // update.
            m_viewX = Camera_LimitSpeed(m_viewX, x, m_speedX);
            m_viewY = Camera_LimitSpeed(m_viewY, y, m_speedY);
            RebuildAround();
        }
    } else {
        // The update script has placed the view: it is rebuilt from there, whether or not the
        // script marked it dirty.
        RebuildAround();
    }
    // Covers a missing or unfollowable target: a view dirtied by setters is still rebuilt each
    // update.
    if (m_viewDirty) RebuildAround();
}
