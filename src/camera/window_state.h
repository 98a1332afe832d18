// State of the game window that the runner keeps for the window layer.
#pragma once

#include <cstdint>

// Colour drawn outside the views: red in the low byte, then green, blue; alpha always 255.
extern uint32_t g_OutsideViewColour;

// Stores the colour with alpha 255.
void GR_Window_Set_Color(uint32_t colour);
// The stored colour without its alpha byte.
uint32_t GR_Window_Get_Color();

// ---- The rest of the window state scripts read back, and requests passed to the window ----
// Stores the full-screen request; the caller asks for the display reset that applies it.
void GR_Window_Set_FullScreen(bool on);
bool GR_Window_Get_FullScreen();
void GR_Window_Set_Min_Width(int v);
void GR_Window_Set_Max_Width(int v);
void GR_Window_Set_Min_Height(int v);
void GR_Window_Set_Max_Height(int v);
int GR_Window_Get_Region_Width();
int GR_Window_Get_Region_Height();
void GR_Window_Set_Showborder(bool on);
bool GR_Window_Get_Showborder();
// A null or empty caption is stored as empty; the window is retitled.
void GR_Window_Set_Caption(const char* caption);
// Null before the first caption.
const char* GR_Window_Get_Caption();
// -1 hides the pointer, any other kind shows it.
void GR_Window_Set_Cursor(int kind);
int GR_Window_Get_Cursor();
void GR_Window_Mouse_Set(int x, int y);
void GR_Window_Center();
void GR_Window_Set_Position(int x, int y);
// Ignored unless both sides are above 0.
void GR_Window_Set_Size(int w, int h);
void GR_Window_Set_Rectangle(int x, int y, int w, int h);
int GR_Window_Get_X();
int GR_Window_Get_Y();
int GR_Display_Get_Visible_Rects(double left, double top, double right, double bottom, double** out);
// Index of the screen holding most of the window rectangle; the nearest one when none overlaps and
// nearest is set, else -1. rects: 8 doubles per screen, its own rectangle in elements 4..7.
int GetDisplayFromWindow(int x, int y, int w, int h, int count, const double* rects, bool nearest);
// Moves the window onto the nearest screen when no screen shows any of it.
void EnsureWindowIsVisible();
int DisplayGetMouseX();
int DisplayGetMouseY();
void DisplaySetMouse(int x, int y);
int GetOrientation();

// The game placed the window itself: automatic placement leaves it alone.
extern bool g_DontMoveWindow;
