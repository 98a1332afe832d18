// Sizes the platform's view keeps current: the display and the drawable area being rendered.
#pragma once

// The display (screen) size; 1024 x 768 until the platform knows better.
extern int g_DisplayWidth;
extern int g_DisplayHeight;
// The drawable size of the window, set as each frame's rendering begins.
extern int g_DeviceWidth;
extern int g_DeviceHeight;
// The same drawable size as the window layer reads it, and the content's offset (always 0).
extern int g_ClientWidth;
extern int g_ClientHeight;
extern int g_WindowClientX;
extern int g_WindowClientY;

// The window's drawable size in pixels.
int GR_Window_Get_Width();
int GR_Window_Get_Height();
