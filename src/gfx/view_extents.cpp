/*
 * Tracks which part of the room is visible. SetViewExtents turns a view rectangle into
 * g_roomExtents, either directly or through the view area that UpdateViewExtents derives from an
 * orthographic view and projection. Calc_GUI_Scale fills g_roomExtents with the GUI area instead.
 * UpdateTransRoomExtents carries the extents into the world matrix's local space, but only after
 * DirtyRoomExtents has marked them. GetViewFrustum rebuilds the frustum from the current matrices
 * only when the viewport code has flagged it.
 */
#include "gfx/view_extents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/viewport.h"
#include "platform/display.h"

RoomExtents g_roomExtents = {0.0f, 0.0f, 0.0f, 0.0f};
// -1 marks each value as not yet set; UpdateViewExtents is the only code here that writes them.
float g_ViewAreaX = -1.0f, g_ViewAreaY = -1.0f, g_ViewAreaW = -1.0f, g_ViewAreaH = -1.0f, g_ViewAreaA = -1.0f;
RoomExtents g_transRoomExtents = {0.0f, 0.0f, 0.0f, 0.0f};
// Starts true so the first UpdateTransRoomExtents computes the box rather than keeping the zero
// rectangle.
bool g_transRoomExtentsDirty = true;
ViewExtentsHooks g_ViewExtentsHooks;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// Widens an unturned view so that a sprite edge on the view's border is not culled by rounding.
constexpr float kMargin = 0.999f;

float Length(float x, float y, float z)
{
    const float squared = x * x + y * y + z * z;
    // A NaN sum also falls to 0, since the comparison fails.
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// A whole number in the 32-bit range; NaN (a zero GUI scale) becomes 0.
float ToInt32Float(double v)
{
    if (std::isnan(v)) return 0.0f;
    // Infinities from a division by zero clamp to the range ends; the cast then truncates toward
    // zero.
    const double clamped = std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    return static_cast<float>(static_cast<int32_t>(clamped));
}

}  // namespace

void DirtyRoomExtents()
{
    g_transRoomExtentsDirty = true;
}

void UpdateTransRoomExtents()
{
    if (!g_transRoomExtentsDirty) return;
    // Works on a copy so m_CurrentMatrix itself stays untouched.
    vxMatrix inverse = m_CurrentMatrix[eMatrix_World];
    // A singular world matrix is used as it stands; Invert leaves it unchanged.
    inverse.Invert();
    const float* m = inverse.m;
    const float corners[4][2] = {{g_roomExtents.left, g_roomExtents.top},
                                 {g_roomExtents.right, g_roomExtents.top},
                                 {g_roomExtents.right, g_roomExtents.bottom},
                                 {g_roomExtents.left, g_roomExtents.bottom}};
    RoomExtents box{};
    for (int i = 0; i < 4; ++i) {
        // Row-vector transform of (x, y, 0, 1), using the first two columns and the translation
        // row; truncation drops fractions toward zero.
        const float x = std::trunc(corners[i][0] * m[0] + corners[i][1] * m[4] + m[12]);
        const float y = std::trunc(corners[i][0] * m[1] + corners[i][1] * m[5] + m[13]);
        // The first corner seeds the box and the rest widen it, so a turned world matrix yields
        // the axis-aligned box around the turned room rectangle.
        if (i == 0) {
            box = {x, y, x, y};
            continue;
        }
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    g_transRoomExtents = box;
    g_transRoomExtentsDirty = false;
}

void SetViewExtents(float x, float y, float w, float h, float angle)
{
    // Angles within a thousandth of a degree count as unturned and skip the trigonometry.
    if (std::fabs(angle) < 0.001f) {
        g_roomExtents = {x - kMargin, y - kMargin, x + w + kMargin, y + h + kMargin};
        return;
    }
    const float radians = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(radians)), c = std::fabs(std::cos(radians));
    // The turned rectangle's bounding box keeps the same centre: for w 100 and h 50 at 90 degrees,
    // s is 1 and c about 0, so boundW is 50 and boundH 100, giving left x + 25, top y - 25, right
    // x + 75 and bottom y + 75.
    const float boundW = s * h + c * w;
    const float boundH = c * h + s * w;
    g_roomExtents = {x + (w - boundW) / 2, y + (h - boundH) / 2, x + (w + boundW) / 2, y + (h + boundH) / 2};
}

void UpdateViewExtents(const vxMatrix& view, const vxMatrix& projection, const vxMatrix* inverseView,
                       const vxMatrix* inverseViewProjection)
{
    // NaN counts as perspective too.
    if (!(projection.m[11] == 0.0f)) {
        int width = 1, height = 1;
        if (g_ViewExtentsHooks.currentRoomSize == nullptr || !g_ViewExtentsHooks.currentRoomSize(width, height)) {
            width = height = 1;
        }
        g_ViewAreaX = g_ViewAreaY = g_ViewAreaA = 0.0f;
        g_ViewAreaW = static_cast<float>(width);
        g_ViewAreaH = static_cast<float>(height);
        SetViewExtents(0.0f, 0.0f, g_ViewAreaW, g_ViewAreaH, 0.0f);
        return;
    }
    vxMatrix invView, invViewProj;
    if (inverseView != nullptr) {
        invView = *inverseView;
    } else {
        invView = view;
        invView.Invert();
    }
    if (inverseViewProjection != nullptr) {
        invViewProj = *inverseViewProjection;
    } else {
        vxMatrix::Multiply(invViewProj, view, projection);
        invViewProj.Invert();
    }
    // Unprojected (1, 0) minus (-1, 0), and (0, 1) minus (0, -1).
    const float across[3] = {2 * invViewProj.m[0], 2 * invViewProj.m[1], 2 * invViewProj.m[2]};
    const float down[3] = {2 * invViewProj.m[4], 2 * invViewProj.m[5], 2 * invViewProj.m[6]};
    const float w = Length(across[0], across[1], across[2]);
    const float h = Length(down[0], down[1], down[2]);
    // The inverse view's translation row is the camera position, taken as the view centre.
    const float x = invView.m[12] - w / 2;
    const float y = invView.m[13] - h / 2;
    // A collapsed view has no direction; it counts as unturned rather than NaN.
    float angle = 0.0f;
    if (h > 0.0f) {
        // The angle is measured from the +y axis to the down vector: down (0, h) gives 0, (h, 0)
        // gives 90 and (-h, 0) gives 270, with negative x reflected past 180.
        angle = std::acos(std::clamp(down[1] / h, -1.0f, 1.0f));
        if (down[0] / h < 0.0f) angle = kTwoPi - angle;
        angle = angle / kTwoPi * 360.0f;
    }
    g_ViewAreaX = x;
    g_ViewAreaY = y;
    g_ViewAreaW = w;
    g_ViewAreaH = h;
    g_ViewAreaA = angle;
    SetViewExtents(x, y, w, h, angle);
}

void Calc_GUI_Scale()
{
    if (g_ViewExtentsHooks.calcGUITransformMat == nullptr) return;
    vxMatrix view, screenToGUI;
    view.SetIdentity();
    screenToGUI.SetIdentity();
    float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
    g_ViewExtentsHooks.calcGUITransformMat(view, screenToGUI, sx, sy, ox, oy);
    Graphics::SetMatrix(eMatrix_View, view.m);
    const double hx = g_DeviceWidth / 2.0, hy = g_DeviceHeight / 2.0;
    // For an 800 by 600 device with scale 2 and no offset, this gives -200, -150, 200 and 150;
    // floor and ceil push fractional edges outward.
    g_roomExtents = {ToInt32Float(std::floor((-hx - ox) / sx)), ToInt32Float(std::floor((-hy - oy) / sy)),
                     ToInt32Float(std::ceil((hx - ox) / sx)), ToInt32Float(std::ceil((hy - oy) / sy))};
    // The new extents replace the view's, so the transformed box must be recomputed.
    DirtyRoomExtents();
}

const vxFrustum& Graphics::GetViewFrustum()
{
    // Graphics::SetMatrix and SetMatrices set the flag only for view or projection changes, so a
    // world change keeps the frustum.
    if (m_ViewFrustumDirty) {
        vxMatrix viewProj;
        vxMatrix::Multiply(viewProj, m_CurrentMatrix[eMatrix_View], m_CurrentMatrix[eMatrix_Projection]);
        m_ViewFrustum.FromViewProjMat(viewProj);
        m_ViewFrustumDirty = false;
    }
    return m_ViewFrustum;
}
