// Mouse positions in room coordinates: a device's window position seen through the room view
// under it.
#pragma once

// Whether the game window is shown; the mouse stage runs only while it is.
extern bool g_Visible;

// Device 0..9's position in room coordinates (0 for another device); its raw window position
// without a running room.
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);
