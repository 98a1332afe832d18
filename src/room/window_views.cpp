/*
 * Keeps the table of window views (a port rectangle on the application surface, a view rectangle
 * in the room, an angle, a surface and a camera) and converts pointer positions between window,
 * application surface, port and room. A window position is scaled onto the surface after removing
 * the letterbox, offset by the port origin, then mapped into the room. When g_isOstrel is set the
 * mapping uses the camera's inverse view-projection; otherwise it uses the view rectangle and
 * angle. Lookups over several views walk candidates from the highest index down, so the view drawn
 * on top wins. The mouse setters run the inverse mapping.
 */
#include "room/window_views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "camera/window_state.h"
#include "datafile/header.h"
#include "gfx/gl_context.h"
#include "input/io_main.h"
#include "platform/display.h"
#include "room/room.h"

bool g_Visible = true;
SWindowView _views[kMaxWindowViews];
int _views_count = 0;
// These divide in ToSurface; a value of 0 makes that axis convert to 0.
float g_DisplayScaleX = 1.0f, g_DisplayScaleY = 1.0f;
bool g_bUsingAppSurface = false;
// A negative size makes GR_Window_GUI_Convert use the device size instead.
int g_GUI_Width = -1, g_GUI_Height = -1;
int g_DisplayOffsetX = 0, g_DisplayOffsetY = 0;

namespace {

constexpr float kPi = 3.1415927f;

struct Point {
    int x, y;
};

int Nearest(float v)
{
    // std::nearbyint rounds in the current rounding mode, which is to nearest-even by default, so
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

// v truncated; false when it has no int value (a degenerate camera matrix gives NaN or infinity).
bool Truncated(float v, int& out)
{
    // The negated test also rejects NaN. The bounds are ±2^31, so any value that passes truncates
    // into int.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;
    out = static_cast<int>(v);
    return true;
}

// a - b truncated, clamped to the int range: a damaged port far out must neither overflow the
// difference nor convert out of range.
int Offset(int a, float b)
{
    // b is truncated first, and the difference is taken in double before clamping. For example, a
    // = 10 and b = 3.7 give 10 - 3 = 7.
    return static_cast<int>(std::clamp(static_cast<double>(a) - static_cast<int64_t>(b), -2147483648.0, 2147483647.0));
}

const SWindowView* Entry(int index)
{
    // An index out of range and an undefined slot both give null, so callers handle them the same
    // way.
    return index >= 0 && index < kMaxWindowViews && _views[index].defined ? &_views[index] : nullptr;
}

bool Letterboxed()
{
    return g_KeepAspectRatio && g_bUsingAppSurface;
}

// Letterbox offsets of the application surface inside the drawable.
Point Letterbox()
{
    // Suppose the application is 320x240 (r = 1.333) and the device is 800x800. Since 800 > 800 /
    // 1.333 = 600, the bars go top and bottom: (800 - 240/320*800) / 2 = 100, giving {0, 100}.
    if (!Letterboxed() || g_ApplicationHeight == 0) return {0, 0};
    const float aw = static_cast<float>(g_ApplicationWidth), ah = static_cast<float>(g_ApplicationHeight);
    const float dw = static_cast<float>(g_DeviceWidth), dh = static_cast<float>(g_DeviceHeight);
    const float r = aw / ah;
    if (dh > dw / r) return {0, static_cast<int>((dh - ah / aw * dw) * 0.5f)};
    return {static_cast<int>((dw - r * dh) * 0.5f), 0};
}

// One axis of a window position on the application surface; 0 when the client has no room
// left beside the letterbox.
int ToSurface(int w, int application, int client, int letterbox, float scale)
{
    // The letterbox is removed twice from the client size (once per side) and once from w. For
    // example, application 320, client 800, letterbox 0, scale 1 and w 400 give 320/800*400 = 160.
    const int inner = client - 2 * letterbox;
    if (inner <= 0 || scale == 0.0f) return 0;
    return static_cast<int>(static_cast<float>(application) / static_cast<float>(inner) / scale *
                            static_cast<float>(w - letterbox));
}

Point WindowToSurface(int wx, int wy)
{
    const Point l = Letterbox();
    return {ToSurface(wx, g_ApplicationWidth, g_ClientWidth, l.x, g_DisplayScaleX),
            ToSurface(wy, g_ApplicationHeight, g_ClientHeight, l.y, g_DisplayScaleY)};
}

// Port position to room position through the camera's inverse view-projection; without a camera
// the position inside the port.
Point CameraPortToRoom(const SWindowView& v, float ax, float ay)
{
    CCamera* camera = g_CM.GetCamera(v.camera);
    if (camera == nullptr) return {static_cast<int>(ax), static_cast<int>(ay)};
    // A dirty view is rebuilt first, so the inverse matches the camera's current state.
    if (camera->IsViewDirty()) camera->BuildView();
    // Maps the port position to -1..1: ax = 0 gives -1, and ax = portWidth gives 1.
    const float nx = ax / v.portWidth * 2.0f - 1.0f, ny = ay / v.portHeight * 2.0f - 1.0f;
    const vxMatrix inverse = camera->GetInvViewProjMat();
    const float* m = inverse.m;
    Point p{0, 0};
    // Only the x and y terms are used, with z taken as 0 and w as 1 and no perspective divide. The
    // +0.5 before truncation rounds non-negative results to nearest.
    if (Truncated(m[0] * nx + m[4] * ny + m[12] + 0.5f, p.x) && Truncated(m[1] * nx + m[5] * ny + m[13] + 0.5f, p.y))
        return p;
    return {static_cast<int>(ax), static_cast<int>(ay)};
}

// Room position to port position through the camera's matrices as they stand (no rebuild);
// nothing written without a camera or where the matrices place the point nowhere.
void CameraRoomToPort(const SWindowView& v, float x, float y, int& wx, int& wy)
{
    const CCamera* camera = g_CM.GetCamera(v.camera);
    if (camera == nullptr) return;
    const vxMatrix viewProjection = camera->GetViewProjMat();
    const float* m = viewProjection.m;
    // The point is projected with z 0 and divided by w, and the -1..1 result is mapped across the
    // port from its origin. A w of 0 gives infinity or NaN, which Truncated rejects.
    const float cx = m[0] * x + m[4] * y + m[12], cy = m[1] * x + m[5] * y + m[13];
    const float w = m[3] * x + m[7] * y + m[15];
    int px = 0, py = 0;
    if (Truncated((cx / w * 0.5f + 0.5f) * v.portWidth + v.portX, px) &&
        Truncated((cy / w * 0.5f + 0.5f) * v.portHeight + v.portY, py)) {
        wx = px;
        wy = py;
    }
}

// Port position to room position.
Point PortToRoom(const SWindowView& v, float ax, float ay)
{
    if (g_isOstrel) return CameraPortToRoom(v, ax, ay);
    // For a 320x240 view with a 640x480 port, port (100, 50) scales to (50, 25). Without rotation
    // the view origin is then added.
    const float cx = ax * v.viewWidth / v.portWidth;
    const float cy = ay * v.viewHeight / v.portHeight;
    if (std::fabs(v.angle) < 0.0001f) return {Nearest(v.viewX + cx), Nearest(v.viewY + cy)};
    const float a = v.angle * (kPi / 180.0f);
    // A rotated view turns the scaled offset about the view centre by angle degrees.
    const float dx = cx - v.viewWidth / 2.0f, dy = cy - v.viewHeight / 2.0f;
    return {Nearest(v.viewX + v.viewWidth / 2.0f + std::cos(a) * dx - std::sin(a) * dy),
            Nearest(v.viewY + v.viewHeight / 2.0f + std::sin(a) * dx + std::cos(a) * dy)};
}

// Room position to port position without rounding; the caller rounds or truncates.
void RoomToPort(const SWindowView& v, float x, float y, float& px, float& py)
{
    // This undoes PortToRoom: with the same view and port, room (50, 25) gives port (100, 50). The
    // rotation below uses the opposite sign.
    const float dx = (x - v.viewX) * v.portWidth / v.viewWidth;
    const float dy = (y - v.viewY) * v.portHeight / v.viewHeight;
    if (std::fabs(v.angle) < 0.01f) {
        px = v.portX + dx;
        py = v.portY + dy;
        return;
    }
    const float a = v.angle * (kPi / 180.0f);
    const float ex = dx - v.portWidth / 2.0f, ey = dy - v.portHeight / 2.0f;
    px = v.portX + v.portWidth / 2.0f + std::cos(a) * ex + std::sin(a) * ey;
    py = v.portY + v.portHeight / 2.0f - std::sin(a) * ex + std::cos(a) * ey;
}

// A view the pointer can be seen through: a visible room view drawn to the screen.
bool Candidate(const CRoom& room, int i)
{
    // Indices above 7 are never candidates, whatever kMaxWindowViews is. A view drawn to a surface
    // (surfaceId not -1) is skipped.
    if (i > 7 || !_views[i].defined) return false;
    const CViewQS* view = room.m_pViews[i];
    return view != nullptr && view->visible && view->surfaceId == -1;
}

struct Walk {
    bool any = false;  // a candidate was tried
    // -1 when no candidate holds the point.
    int hit = -1;
    Point last{0, 0};  // the conversion of the hit, else of the last candidate tried
};

// Higher views are drawn over lower ones, so they take the pointer first.
Walk WalkCandidates(const CRoom& room, int wx, int wy, Point start = {0, 0})
{
    Walk w;
    // last starts at start, so the caller gets start back when no conversion succeeds.
    w.last = start;
    const Point s = WindowToSurface(wx, wy);
    for (int i = kMaxWindowViews - 1; i >= 0; --i) {
        if (!Candidate(room, i)) continue;
        w.any = true;
        const SWindowView& v = _views[i];
        Point p = w.last;
        // A failed conversion keeps the previous candidate's point.
        if (GR_Window_View_Convert(i, wx, wy, p.x, p.y)) w.last = p;
        // In camera mode, the surface position is tested against the port rectangle; otherwise the
        // converted room position is tested against the view rectangle.
        const bool hit = g_isOstrel ? v.portX <= s.x && s.x < v.portX + v.portWidth && v.portY <= s.y &&
                                          s.y < v.portY + v.portHeight
                                    : v.viewX <= p.x && p.x < v.viewX + v.viewWidth && v.viewY <= p.y &&
                                          p.y < v.viewY + v.viewHeight;
        if (hit) {
            w.hit = i;
            return w;
        }
    }
    return w;
}

Point DevicePoint(int device)
{
    // A device index out of range gives the origin.
    if (device < 0 || device >= IO_MOUSE_DEVICES) return {0, 0};
    const int wx = GetRawMouseX(device), wy = GetRawMouseY(device);
    // With no running room, the raw window position is returned unconverted.
    if (Run_Room == nullptr) return {wx, wy};
    Point p;
    GR_Window_Views_Convert(wx, wy, p.x, p.y);
    return p;
}

Point ViewMouse(int index)
{
    Point p{0, 0};
    // Uses device 0's position. An invalid index leaves the result at (0, 0).
    GR_Window_View_Convert(index, g_MousePosX[0], g_MousePosY[0], p.x, p.y);
    return p;
}

}  // namespace

void INITIALIZE_Graphics_Window()
{
    g_AppSurfaceEnabled = true;
    g_bUsingAppSurface = true;
    GR_View_Undefine_All();
}

void GR_View_Undefine_All()
{
    // Only the defined flags are cleared; the other fields stay until the next define overwrites
    // them.
    for (SWindowView& v : _views) v.defined = false;
    _views_count = 0;
}

void GR_Window_View_Define(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface, int camera)
{
    if (index < 0 || index >= kMaxWindowViews) return;
    SWindowView& v = _views[index];
    // The count rises only when a slot goes from undefined to defined, so redefining a slot keeps
    // it right.
    if (!v.defined) ++_views_count;
    // The aggregate order is defined, view rectangle, port rectangle, angle, surface, camera,
    // which differs from the parameter order (port first).
    v = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface, camera};
}

void GR_Window_View_UnDefine(int index)
{
    // Undefining a slot that is not defined leaves the count alone.
    if (index < 0 || index >= kMaxWindowViews || !_views[index].defined) return;
    _views[index].defined = false;
    --_views_count;
}

void Get_FullScreenOffset(int& left, int& top, int& right, int& bottom)
{
    left = top = 0;
    right = g_DeviceWidth;
    bottom = g_DeviceHeight;
    // Without letterboxing the result is the whole device. For 320x240 on 800x800, top is 100 and
    // bottom is 100 + 600 = 700.
    if (!Letterboxed() || g_ApplicationWidth == 0 || g_ApplicationHeight == 0) return;
    const float aw = static_cast<float>(g_ApplicationWidth), ah = static_cast<float>(g_ApplicationHeight);
    const float dw = static_cast<float>(g_DeviceWidth), dh = static_cast<float>(g_DeviceHeight);
    const float r = aw / ah;
    if (dh > dw / r) {
        const float h = ah / aw * dw;
        top = static_cast<int>((dh - h) * 0.5f);
        bottom = static_cast<int>(static_cast<float>(top) + h);
    } else {
        const float w = r * dh;
        left = static_cast<int>((dw - w) * 0.5f);
        right = static_cast<int>(static_cast<float>(left) + w);
    }
}

bool GR_Window_View_Convert(int index, int wx, int wy, int& rx, int& ry)
{
    const SWindowView* v = Entry(index);
    // A zero port size would divide by zero in PortToRoom.
    if (v == nullptr || v->portWidth == 0.0f || v->portHeight == 0.0f) return false;
    Point s = WindowToSurface(wx, wy);
    // Subtracting the port origin gives the position inside the port.
    s.x = Offset(s.x, v->portX);
    s.y = Offset(s.y, v->portY);
    const Point p = PortToRoom(*v, static_cast<float>(s.x), static_cast<float>(s.y));
    rx = p.x;
    ry = p.y;
    return true;
}

void GR_Window_View_Convert_World(int index, float x, float y, int& wx, int& wy)
{
    // The outputs are preset to the rounded room position. That value is returned for an undefined
    // view, and it is kept when the camera projection fails.
    wx = Nearest(x);
    wy = Nearest(y);
    const SWindowView* v = Entry(index);
    if (v == nullptr || v->viewWidth == 0.0f || v->viewHeight == 0.0f) return;
    if (g_isOstrel) {
        CameraRoomToPort(*v, x, y, wx, wy);
        return;
    }
    float px, py;
    RoomToPort(*v, x, y, px, py);
    wx = Nearest(px);
    wy = Nearest(py);
}

int GR_Window_Views_Get_ID(int wx, int wy)
{
    if (Run_Room == nullptr) return -1;
    return WalkCandidates(*Run_Room, wx, wy).hit;
}

void GR_Window_Views_Convert(int wx, int wy, int& rx, int& ry)
{
    // The window position less the letterbox seeds the walk.
    const Point l = Letterbox();
    rx = wx - l.x;
    ry = wy - l.y;
    const CRoom* room = Run_Room;
    if (room == nullptr) return;
    const Walk w = WalkCandidates(*room, wx, wy, {rx, ry});
    // Once any candidate has been tried, its last converted point is returned even when nothing
    // was hit.
    if (w.any) {
        rx = w.last.x;
        ry = w.last.y;
        return;
    }
    // With no candidate, the inner client area is stretched over the room. For example, client 800
    // with no letterbox, room width 320 and wx 400 give 160.
    const int iw = g_ClientWidth - 2 * l.x, ih = g_ClientHeight - 2 * l.y;
    rx = iw > 0 ? static_cast<int>(static_cast<float>(wx - l.x) * static_cast<float>(room->m_width) / iw) : 0;
    ry = ih > 0 ? static_cast<int>(static_cast<float>(wy - l.y) * static_cast<float>(room->m_height) / ih) : 0;
}

void GR_Window_GUI_Convert(int wx, int wy, int& gx, int& gy)
{
    // int64 keeps the product with the window offset from overflowing. With g_GUI_Width at -1, gx
    // is simply wx - g_DisplayOffsetX.
    const int64_t gw = g_GUI_Width < 0 ? g_DeviceWidth : g_GUI_Width;
    const int64_t gh = g_GUI_Height < 0 ? g_DeviceHeight : g_GUI_Height;
    gx = g_DeviceWidth != 0 ? static_cast<int>(gw * (wx - g_DisplayOffsetX) / g_DeviceWidth) : 0;
    gy = g_DeviceHeight != 0 ? static_cast<int>(gh * (wy - g_DisplayOffsetY) / g_DeviceHeight) : 0;
}

int GR_Window_Mouse_Get_X() { return g_MousePosX[0]; }
int GR_Window_Mouse_Get_Y() { return g_MousePosY[0]; }
int GR_Window_View_Mouse_Get_X(int index) { return ViewMouse(index).x; }
int GR_Window_View_Mouse_Get_Y(int index) { return ViewMouse(index).y; }
int GR_Window_Views_Mouse_Get_X(int device) { return DevicePoint(device).x; }
int GR_Window_Views_Mouse_Get_Y(int device) { return DevicePoint(device).y; }

void GR_Window_Views_Mouse_Get_XY(int& x, int& y, int device)
{
    const Point p = DevicePoint(device);
    x = p.x;
    y = p.y;
}

void GR_Window_View_Mouse_Set(int index, float x, float y)
{
    const SWindowView* v = Entry(index);
    if (v == nullptr || v->viewWidth == 0.0f || v->viewHeight == 0.0f) return;
    // In camera mode, the projected port position is rounded before it is passed on.
    if (g_isOstrel) {
        int wx, wy;
        GR_Window_View_Convert_World(index, x, y, wx, wy);
        GR_Window_Mouse_Set(wx, wy);
        return;
    }
    float px, py;
    RoomToPort(*v, x, y, px, py);
    // Outside camera mode, the port position is truncated and then passed to GR_Window_Mouse_Set.
    GR_Window_Mouse_Set(static_cast<int>(px), static_cast<int>(py));
}

void GR_Window_Views_Mouse_Set(float x, float y)
{
    // Only the lowest-index defined view is used.
    for (int i = 0; i < kMaxWindowViews; ++i)
        if (_views[i].defined) {
            GR_Window_View_Mouse_Set(i, x, y);
            return;
        }
}
