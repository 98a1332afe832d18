// One frame of the running room: the application surface kept in step with its settings, the
// draw-type events in their fixed order, the layers drawn once per visible view (or once over the
// whole room), the application surface presented with its aspect kept, the GUI events under the
// GUI transform, and the cursor sprite.
#pragma once

#include <cstdint>
#include "draw/graphics_perf.h"  // g_GLSleepTime, which the frame's end clears
#include "gfx/matrix.h"
#include "room/layer_draw.h"

// ---- Drawing state ----
// Index of the view being drawn; 0 outside the views.
extern int32_t Current_View;
extern int32_t Cursor_Sprite;
extern int32_t Cursor_Subimage;
// The texture of the surface the current view draws into; null for the ordinary target.
extern struct Texture* g_CurrViewSurfaceTexture;
// True while the GUI events run.
extern bool g_InGUI_Zone;

// ---- GUI settings (2147483648 for an offset not given) ----
inline constexpr float kGUIOffsetUnset = 2147483648.0f;
extern bool g_GUI_Maximise;
extern float g_GUI_Xoffset, g_GUI_Yoffset;
extern float g_GUI_X_Scale, g_GUI_Y_Scale;
// Back to no GUI size, no maximise, unset offsets, scale 1, display scale 1, outside the GUI.
void ResetDisplayAndGUIState();

// ---- The frame ----
void Draw_Room();
// Background clear, draw begin, the layers (with the draw event), draw end.
void DrawTheRoom(const tagVXRECT* rect);
// One draw-type event to every drawable instance, layer by layer in drawing order.
void ExecuteDrawEvent(const tagVXRECT* rect, int type, int subtype);
// The same for the pre-draw event, clearing the target once before the first instance when
// clearFirst; true when it cleared.
bool ExecutePreDrawEvent(const tagVXRECT* rect, int type, int subtype, bool clearFirst);

// ---- GUI ----
// Port, projection and view for GUI drawing, and the room extents the GUI covers.
void SetGuiView();
// GUI-to-window and window-to-GUI matrices with their scale and offset.
void CalcGUITransformMat(vxMatrix& guiToScreen, vxMatrix& screenToGui, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY);

// ---- Presentation ----
// Where a surface of sw x sh lands inside a w x h rectangle: with keepAspect letterboxed or
// pillarboxed and centred, else stretched over it. left, top, width, height.
struct AspectRect {
    float left, top, width, height;
};
AspectRect AspectAdjustedRect(float sw, float sh, float w, float h, bool keepAspect);
// Draws the surface stretched into that rectangle at (x, y) of the current target.
void RenderSurface_AspectAdjusted(int surface, int x, int y, int width, int height, bool keepAspect, bool ignoredFlag,
                                  bool manageStates);
// Room start: the window region from the visible views' ports (or the room's size).
void Draw_Room_SetSize();
// A 64 x 64 quad of the mouse-cursor texture centred on (x, y).
void DrawHardwareCursor(float x, float y, float alpha);
extern struct Texture* g_MouseCursor;
