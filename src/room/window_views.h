// The window layer's table of views (which room rectangle shows in which rectangle of the
// application surface) and the mappings between window, surface and room positions through it.
#pragma once

#include <cstdint>

// Whether the game window is shown; the mouse stage runs only while it is.
extern bool g_Visible;

inline constexpr int kMaxWindowViews = 32;

struct SWindowView {
    bool defined = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int32_t surface = -1;
    int32_t camera = -1;
};

extern SWindowView _views[kMaxWindowViews];
extern int _views_count;

// Application-surface size over the size of the visible views' ports' bounding box.
extern float g_DisplayScaleX, g_DisplayScaleY;
extern bool g_AppSurfaceEnabled;  // defined with the surfaces (draw/surface.cpp)
extern bool g_bUsingAppSurface;
// GUI layer size (negative: the device size) and its display offset.
extern int g_GUI_Width, g_GUI_Height;
extern int g_DisplayOffsetX, g_DisplayOffsetY;

void INITIALIZE_Graphics_Window();
void GR_View_Undefine_All();
// Indices outside 0..31 are ignored.
void GR_Window_View_Define(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface, int camera);
// The entry keeps its values.
void GR_Window_View_UnDefine(int index);

// The rectangle of the drawable that the application surface fills.
void Get_FullScreenOffset(int& left, int& top, int& right, int& bottom);
// Window position to room position through one view; false (nothing written) for an index out of
// range, an undefined entry or an empty port.
bool GR_Window_View_Convert(int index, int wx, int wy, int& rx, int& ry);
// Room position to port (application-surface) position through one view; the rounded room
// position when the view cannot map it.
void GR_Window_View_Convert_World(int index, float x, float y, int& wx, int& wy);
// The view under a window position, -1 when none.
int GR_Window_Views_Get_ID(int wx, int wy);
void GR_Window_Views_Convert(int wx, int wy, int& rx, int& ry);
void GR_Window_GUI_Convert(int wx, int wy, int& gx, int& gy);

int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
// Device 0 through one view; 0 when the view cannot map it.
int GR_Window_View_Mouse_Get_X(int index);
int GR_Window_View_Mouse_Get_Y(int index);
// Device 0..9's position in room coordinates (0 for another device); its raw window position
// without a running room.
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);
void GR_Window_Views_Mouse_Get_XY(int& x, int& y, int device);
// Moves the pointer to where room point (x, y) shows through one view.
void GR_Window_View_Mouse_Set(int index, float x, float y);
// The same through the lowest-numbered defined view.
void GR_Window_Views_Mouse_Set(float x, float y);
