// The game window as the runner and the window layer see it: the size the game asks for and the
// size it got, position, centring, full screen, size limits, the cursor, titles, the screens'
// visible rectangles and the pause notice of a window that lost the focus.
#pragma once

#include <cstdint>

// The size the game asks for its content (from the header, then from size requests).
extern int g_WantedWindowWidth;
extern int g_WantedWindowHeight;
// The content size as the runner knows it, and the region size kept equal to it.
extern int g_WindowWidth;
extern int g_WindowHeight;
extern int wind_regionwidth;
extern int wind_regionheight;
extern bool wind_fullscreen;
extern bool g_FS_Flags_AllowDockAndMenuPopup;
extern bool g_NeedsResizeAfterFullScreen;
// The window frame saved when full screen was entered; -1 until then.
extern int g_LastWindowX, g_LastWindowY, g_LastWindowWidth, g_LastWindowHeight;
// Content-size limits set by the game; a maximum of 0 or less means none.
extern int g_WindowMinWidth, g_WindowMinHeight, g_WindowMaxWidth, g_WindowMaxHeight;
extern bool g_CursorHidden;
// The game's cursor kind: -1 none; negative values select a system cursor.
extern int gMainWindowCursor;
extern bool PassedInitialSetup;
// The header's window flags as the window options applied them (bit 6 resizable, bit 7 full-screen
// switching allowed).
extern uint32_t g_WindowOptionFlags;
extern bool bWindowResizable;
// The window lost the focus (raised), and the notice that lasts one frame.
extern bool g_OSPauseEventRaised;
extern bool g_OSPauseEvent;
// The name shown in the title bar.
extern char DisplayedGameName[520];

// Calls up into the shell, installed when it starts; each is optional.
struct WindowHooks {
    // Opens the window of the size (with its context); false when there is none.
    bool (*openWindow)(int width, int height) = nullptr;
    // The header's window options, applied once the window exists.
    void (*setWindowOptions)() = nullptr;
    // The game view's render size after a size change.
    void (*setRenderSize)(int width, int height) = nullptr;
    // The pointer was moved to a window position.
    void (*mouseMoved)(int x, int y) = nullptr;
};
extern WindowHooks g_WindowHooks;

void CreateDesktopWindow(int width, int height);
void DisplayMainWindow();
void SetWindowSize(int width, int height);
void SetWindowPosition(int x, int y);
void Window_Center();
int GetWindowX();
int GetWindowY();
void SetMousePosition(int x, int y);
void HideMouseCursor();
void ShowMouseCursor();
// Re-applies the cursor: hidden when g_CursorHidden is set or the game's cursor is -1.
void ApplyMouseCursor();
// Number of screens; *out (malloc'ed, the caller frees) holds 8 doubles per screen: the part of
// the rectangle visible on it, then its own rectangle (all 0 for the first four when it misses).
int Display_Get_Visible_Rects(double left, double top, double right, double bottom, double** out);
// The window's title (quotes already removed), kept in DisplayedGameName.
void Window_SetTitle(const char* name);
// Brings the window's full-screen state in line with wind_fullscreen (only when the header allows
// full-screen switching).
void MacExitFullScreen();
// Toggles full screen when the header allows full-screen switching.
void SafeToggleFullScreen();
void ToggleFullScreen();
// Fits the wanted size to the screen and applies it with the render size.
void UpdateRoomSize();
// The window was resized by its user (content size in points).
void MainWindowResized(int width, int height);
// Turns a raised pause notice into a one-frame notice.
void UpdateOSEvents();
