// A camera: a rectangle of the room seen at an angle, the matrices built from it (2D orthographic
// or 3D perspective), an optional instance or object to follow inside a border at a limited speed,
// and the scripts run at its begin, end and per-step update.
#pragma once

#include <cstdint>
#include "gfx/matrix.h"
#include "value/collection_proxy.h"

class CCamera;
class CInstance;

// The instance a view or camera follows: an instance id (100000 and above), or the first live
// instance of an object index; null when none is live.
CInstance* Camera_FollowedInstance(int target);
// A move from old to wanted of more than speed is cut to speed; a negative speed is unlimited.
float Camera_LimitSpeed(float old, float wanted, float speed);

// Keeps a camera's method-object scripts alive: a root while its camera holds it, marking them.
class Camera_GCProxy : public VXCollectionProxy {
public:
    explicit Camera_GCProxy(CCamera* camera) : m_pCamera(camera) {}

    // Marks the proxy; when newly marked and still attached, queues the camera's three scripts.
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    // Forgets the camera and leaves the roots; the collector frees the proxy later.
    void Detach();

    CCamera* m_pCamera;
};

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // ---- Plain fields; none of these marks the view dirty ----
    void SetID(int id) { m_id = id; }
    int GetID() const { return m_id; }
    void SetViewX(float v) { m_viewX = v; }
    float GetViewX() const { return m_viewX; }
    void SetViewY(float v) { m_viewY = v; }
    float GetViewY() const { return m_viewY; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    float GetViewWidth() const { return m_viewWidth; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    float GetViewHeight() const { return m_viewHeight; }
    void SetViewSpeedX(float v) { m_speedX = v; }
    float GetViewSpeedX() const { return m_speedX; }
    void SetViewSpeedY(float v) { m_speedY = v; }
    float GetViewSpeedY() const { return m_speedY; }
    void SetViewBorderX(float v) { m_borderX = v; }
    float GetViewBorderX() const { return m_borderX; }
    void SetViewBorderY(float v) { m_borderY = v; }
    float GetViewBorderY() const { return m_borderY; }
    void SetViewAngle(float v) { m_angle = v; }
    float GetViewAngle() const { return m_angle; }
    // -1 none, 100000 and above an instance id, below an object index.
    void SetTargetInstance(int target) { m_target = target; }
    int GetTargetInstance() const { return m_target; }
    const RValue& GetBeginScript() const { return m_beginScript; }
    const RValue& GetEndScript() const { return m_endScript; }
    const RValue& GetUpdateScript() const { return m_updateScript; }
    // Null until a method object becomes one of the scripts.
    Camera_GCProxy* GetProxy() const { return m_pProxy; }
    bool Is2D() const { return m_is2D; }
    bool IsViewDirty() const { return m_viewDirty; }
    void SetViewDirty() { m_viewDirty = true; }

    // ---- Matrices ----
    vxMatrix GetProjMat() const { return m_proj; }
    vxMatrix GetViewMat() const { return m_view; }
    vxMatrix GetViewProjMat() const { return m_viewProj; }
    vxMatrix GetInvProjMat() const { return m_invProj; }
    vxMatrix GetInvViewMat() const { return m_invView; }
    vxMatrix GetInvViewProjMat() const { return m_invViewProj; }
    // Each stores the matrix and its inverse, then the view-projection product and its inverse.
    void SetViewMat(const vxMatrix& m);
    void SetProjMat(const vxMatrix& m);
    // The projection has no perspective term.
    bool IsOrthoProj() const { return m_proj.m[11] == 0.0f; }
    // Rebuilds the matrices about the view rectangle's centre, keeping the kind of projection.
    void BuildView();
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // Makes this camera the device's view and projection (rebuilt first when dirty) and sets the
    // view extents; the picture is mirrored vertically when drawing to the window.
    void ApplyMatrices();
    // Eye position, and the view's forward, up and right directions (normalised; a zero column
    // stays zero).
    vxVector3 GetCamPos() const;
    vxVector3 GetCamDir() const;
    vxVector3 GetCamUp() const;
    vxVector3 GetCamRight() const;

    // ---- Scripts and following ----
    // The new view position on one axis while following pos inside border: centred when the
    // border is at least half the size.
    static float Follow(float old, float pos, float border, float size);
    void Begin() { ExecuteScript(m_beginScript); }
    void End() { ExecuteScript(m_endScript); }
    // Runs the update script; without one follows the target inside the border, clamped to the
    // room and limited by the speed, then rebuilds the view.
    void CameraUpdate();
    // Runs a script index or method object with the manager's script instance as self; false
    // when the value names no script (-1).
    bool ExecuteScript(const RValue& value);
    // A number (script index) or a callable object; anything else is the script error
    // "<builtin> :: invalid script reference".
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);
    // Matrices, view rectangle and angle; speeds, borders, target, scripts and flags stay.
    void CopyFrom(const CCamera& other);
    // Queues the three scripts as references of the proxy.
    void Mark4GC();

    // Set on the room-copy clones the manager destroys at room end; keep saves a clone.
    bool m_clone = false;
    bool m_keep = false;

private:
    void SetScript(RValue& slot, const RValue& value, const char* builtin);
    // The is2D rule after a matrix change.
    void Evaluate2D();
    void UpdateProducts();
    void RebuildAround();

    Camera_GCProxy* m_pProxy = nullptr;
    vxMatrix m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj;
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_speedX = 0.0f, m_speedY = 0.0f;
    float m_borderX = 0.0f, m_borderY = 0.0f;
    float m_angle = 0.0f;
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript, m_endScript, m_updateScript;
    bool m_is2D = true;
    bool m_viewDirty = false;

    friend class CCameraManager;
    friend class Camera_GCProxy;
};
