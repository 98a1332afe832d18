// What part of the room is visible: the room extents that tiled drawing covers, the current view
// area, the extents carried into the world matrix's local space, and the view frustum that sprite
// drawing culls against.
#pragma once

#include "gfx/matrix.h"

// The visible rectangle (left, top, right, bottom), for culling and tiling.
struct RoomExtents {
    float left, top, right, bottom;
};
extern RoomExtents g_roomExtents;
// The view area: rectangle and angle in degrees (-1 until set).
extern float g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH, g_ViewAreaA;
// g_roomExtents in the local space of the current world matrix, whole numbers.
extern RoomExtents g_transRoomExtents;
extern bool g_transRoomExtentsDirty;

// Calls up to the room and runner floors, installed at start-up; each is optional.
struct ViewExtentsHooks {
    // The running room's size; false when there is no room.
    bool (*currentRoomSize)(int& width, int& height) = nullptr;
    // The GUI layer's view matrix, its inverse, and its scale and offset.
    void (*calcGUITransformMat)(vxMatrix& view, vxMatrix& screenToGUI, float& scaleX, float& scaleY, float& offsetX,
                                float& offsetY) = nullptr;
};
extern ViewExtentsHooks g_ViewExtentsHooks;

void DirtyRoomExtents();
// Recomputes g_transRoomExtents from the inverse world matrix when dirty.
void UpdateTransRoomExtents();
// g_roomExtents from a view rectangle turned by angle degrees about its centre.
void SetViewExtents(float x, float y, float w, float h, float angle);
// The view area and g_roomExtents from a view and projection; a null inverse is computed here.
void UpdateViewExtents(const vxMatrix& view, const vxMatrix& projection, const vxMatrix* inverseView,
                       const vxMatrix* inverseViewProjection);
// Sets the GUI layer's view matrix and g_roomExtents to the GUI area covering the drawable.
void Calc_GUI_Scale();

namespace Graphics {
// The frustum of the current view and projection, rebuilt first when they changed.
const vxFrustum& GetViewFrustum();
}  // namespace Graphics
