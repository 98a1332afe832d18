/*
 * Holds the display and drawable sizes, all 1024 x 768 at start; the window size getters return
 * the drawable size.
 */
#include "platform/display.h"

int g_DisplayWidth = 1024;
int g_DisplayHeight = 768;
int g_DeviceWidth = 1024;
int g_DeviceHeight = 768;
int g_ClientWidth = 1024;
int g_ClientHeight = 768;
int g_WindowClientX = 0;
int g_WindowClientY = 0;

int GR_Window_Get_Width()
{
    return g_DeviceWidth;
}

int GR_Window_Get_Height()
{
    return g_DeviceHeight;
}
