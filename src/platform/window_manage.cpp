/*
 * Keeps the runner's window globals (wanted size, current and region size, fullscreen state,
 * cursor) in step with SdlWindow, and calls the optional hooks for opening, window options, render
 * size and mouse moves. A size change goes through SetWindowSize, which refits the window to the
 * usable screen in UpdateRoomSize and then reads back the size it got. Entering fullscreen saves
 * the window's position and size, and leaving restores them when all four were saved. A pause
 * event raised by the OS stays visible to the game for one UpdateOSEvents call.
 */
#include "platform/window_manage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/sdl_window.h"

int g_WantedWindowWidth = 800;
int g_WantedWindowHeight = 480;
int g_WindowWidth = 640;
int g_WindowHeight = 480;
int wind_regionwidth = 640;
int wind_regionheight = 480;
bool wind_fullscreen = false;
bool g_FS_Flags_AllowDockAndMenuPopup = false;
bool g_NeedsResizeAfterFullScreen = false;
// -1 marks a value not yet saved or set.
int g_LastWindowX = -1, g_LastWindowY = -1, g_LastWindowWidth = -1, g_LastWindowHeight = -1;
int g_WindowMinWidth = -1, g_WindowMinHeight = -1, g_WindowMaxWidth = -1, g_WindowMaxHeight = -1;
bool g_CursorHidden = false;
int gMainWindowCursor = 0;
bool PassedInitialSetup = false;
uint32_t g_WindowOptionFlags = 0;
bool bWindowResizable = false;
bool g_OSPauseEventRaised = false;
bool g_OSPauseEvent = false;
char DisplayedGameName[520] = {};
WindowHooks g_WindowHooks;

namespace {

// The region size is always kept equal to the window size.
void StoreSize(int width, int height)
{
    g_WindowWidth = width;
    g_WindowHeight = height;
    wind_regionwidth = width;
    wind_regionheight = height;
}

// The wanted size, scaled down with its aspect ratio kept until it fits the usable screen.
void SetContentSize()
{
    float w = static_cast<float>(g_WantedWindowWidth);
    float h = static_cast<float>(g_WantedWindowHeight);
    int ux = 0, uy = 0, uw = 0, uh = 0;
    // For example, wanted 3000 by 1000 on a usable 1920 by 1040: the width exceeds, so the height
    // becomes 1000 / (3000 / 1920) = 640 and the width 1920; the height then fits, giving 1920 by
    // 640. If the usable bounds cannot be read, the wanted size is used unchanged.
    if (SdlWindow::DisplayUsableBounds(SdlWindow::DisplayIndexOfWindow(), &ux, &uy, &uw, &uh) && uw > 0 && uh > 0) {
        const float aw = static_cast<float>(uw), ah = static_cast<float>(uh);
        if (w > aw) {
            h /= w / aw;
            w = aw;
        }
        if (h > ah) {
            w /= h / ah;
            h = ah;
        }
    }
    std::printf("Setting content size to %f %f\n", static_cast<double>(w), static_cast<double>(h));
    // The int casts truncate fractional sides.
    SdlWindow::SetSize(static_cast<int>(w), static_cast<int>(h));
}

void EnterFullScreen()
{
    // The windowed geometry is saved before the switch, while it is still the windowed one.
    SdlWindow::GetPosition(&g_LastWindowX, &g_LastWindowY);
    SdlWindow::GetSize(&g_LastWindowWidth, &g_LastWindowHeight);
    ApplyMouseCursor();
    SdlWindow::SetFullscreen(true);
    wind_fullscreen = true;
    dbg_csol->Output("windowDidEnterFullScreen\n");
}

void LeaveFullScreen()
{
    SdlWindow::SetFullscreen(false);
    // Geometry is restored only when all four values were saved.
    if (g_LastWindowX != -1 && g_LastWindowY != -1 && g_LastWindowWidth != -1 && g_LastWindowHeight != -1) {
        SdlWindow::SetSize(g_LastWindowWidth, g_LastWindowHeight);
        SdlWindow::SetPosition(g_LastWindowX, g_LastWindowY);
    }
    // Set by SetWindowSize when it ran during fullscreen, so the room size is worked out again
    // now.
    if (g_NeedsResizeAfterFullScreen) {
        dbg_csol->Output("Call to updateRoomSize as we exited full screen\n");
        UpdateRoomSize();
    }
    wind_fullscreen = false;
}

}  // namespace

void CreateDesktopWindow(int width, int height)
{
    // A hook that refuses the open stops here and leaves every global untouched.
    if (g_WindowHooks.openWindow != nullptr && !g_WindowHooks.openWindow(width, height)) return;
    SetWindowSize(width, height);
    // Records the requested size as wanted and current, over whatever SetWindowSize read back.
    g_WantedWindowWidth = width;
    g_WantedWindowHeight = height;
    StoreSize(width, height);
    DisplayMainWindow();
}

void DisplayMainWindow()
{
    if (g_WindowHooks.setWindowOptions != nullptr) g_WindowHooks.setWindowOptions();
}

void UpdateRoomSize()
{
    // The wanted size is taken before fitting, so the render-size hook gets the requested size,
    // not the fitted window size.
    const int w = g_WantedWindowWidth, h = g_WantedWindowHeight;
    SetContentSize();
    ApplyMouseCursor();
    if (!SdlWindow::IsFullscreen()) dbg_csol->Output("Not updating glView as not fullscreen (1)\n");
    if (g_WindowHooks.setRenderSize != nullptr) g_WindowHooks.setRenderSize(w, h);
}

void SetWindowSize(int width, int height)
{
    // A size equal to the current one does nothing, even when the wanted size differs from it.
    if (width == g_WindowWidth && height == g_WindowHeight) return;
    g_WantedWindowWidth = width;
    g_WantedWindowHeight = height;
    StoreSize(width, height);
    // Before the window opens only the globals change.
    if (!SdlWindow::IsOpen()) return;
    UpdateRoomSize();
    // The window may have been fitted smaller than asked.
    if (!SdlWindow::IsFullscreen()) {
        int w = 0, h = 0;
        SdlWindow::GetSize(&w, &h);
        g_WantedWindowWidth = w;
        g_WantedWindowHeight = h;
        StoreSize(w, h);
    } else {
        g_NeedsResizeAfterFullScreen = true;
        dbg_csol->Output("Setting needs resize flag in setwindowsize\n");
    }
}

// Ignored in fullscreen. After moving, the pointer's desktop position minus the window's new
// position is reported to the hook as a window-relative position.
void SetWindowPosition(int x, int y)
{
    if (wind_fullscreen) return;
    SdlWindow::SetPosition(x, y);
    int mx = 0, my = 0, wx = 0, wy = 0;
    SdlWindow::GetGlobalMouse(&mx, &my);
    SdlWindow::GetPosition(&wx, &wy);
    if (g_WindowHooks.mouseMoved != nullptr && SdlWindow::IsOpen()) g_WindowHooks.mouseMoved(mx - wx, my - wy);
}

void Window_Center()
{
    if (wind_fullscreen || !SdlWindow::IsOpen()) return;
    int x = 0, y = 0, w = 0, h = 0;
    SdlWindow::DisplayBounds(SdlWindow::DisplayIndexOfWindow(), &x, &y, &w, &h);
    // For example, a display at x 1920 that is 1920 wide and a 640-wide window give cx 640, so the
    // window goes to x 2560.
    const float cx = (static_cast<float>(w) - static_cast<float>(g_WindowWidth)) * 0.5f;
    const float cy = (static_cast<float>(h) - static_cast<float>(g_WindowHeight)) * 0.5f;
    SdlWindow::SetPosition(x + static_cast<int>(cx), y + static_cast<int>(cy));
}

int GetWindowX()
{
    int x = 0, y = 0;
    SdlWindow::GetPosition(&x, &y);
    return x;
}

int GetWindowY()
{
    int x = 0, y = 0;
    SdlWindow::GetPosition(&x, &y);
    return y;
}

void SetMousePosition(int x, int y)
{
    if (!SdlWindow::IsOpen()) return;
    // The hook hears the new position before the pointer is warped there.
    if (g_WindowHooks.mouseMoved != nullptr) g_WindowHooks.mouseMoved(x, y);
    SdlWindow::WarpMouse(x, y);
}

void HideMouseCursor()
{
    if (g_CursorHidden) return;
    SdlWindow::SetCursorVisible(false);
    g_CursorHidden = true;
}

void ShowMouseCursor()
{
    if (g_CursorHidden) {
        SdlWindow::SetCursorVisible(true);
        g_CursorHidden = false;
    }
    using SdlWindow::Cursor;
    Cursor shape = Cursor::Arrow;
    // Any value without its own case, -1 included, gives the arrow.
    switch (gMainWindowCursor) {
    case -21:
    case -12: shape = Cursor::Hand; break;
    case -9: shape = Cursor::SizeWE; break;
    case -7: shape = Cursor::SizeNS; break;
    case -4: shape = Cursor::IBeam; break;
    case -3: shape = Cursor::Crosshair; break;
    default: break;
    }
    SdlWindow::SetCursorShape(shape);
}

// Sets only visibility: hidden when HideMouseCursor hid it or the cursor value is -1; the shape is
// left as it was.
void ApplyMouseCursor()
{
    if (g_CursorHidden || gMainWindowCursor == -1)
        SdlWindow::SetCursorVisible(false);
    else
        SdlWindow::SetCursorVisible(true);
}

int Display_Get_Visible_Rects(double left, double top, double right, double bottom, double** out)
{
    *out = nullptr;
    const int n = SdlWindow::DisplayCount();
    if (n <= 0) return 0;
    // Eight doubles per display, zero-filled by calloc, so a display that does not overlap keeps
    // zeros in its first four; the caller frees the block with free.
    auto* rects = static_cast<double*>(std::calloc(static_cast<size_t>(n) * 8, sizeof(double)));
    if (rects == nullptr) return 0;
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        SdlWindow::DisplayBounds(i, &x, &y, &w, &h);
        const double sl = x, st = y, sr = sl + w, sb = st + h;
        double* r = rects + static_cast<size_t>(i) * 8;
        // The edge tests are strict, so a rectangle that only touches a screen's edge counts as no
        // overlap. For example, the screen 0,0,1920,1080 and the rectangle 1800,100,2000,200 give
        // 1800,100,1920,200.
        if (sl < right && left < sr && st < bottom && top < sb) {
            // A NaN side leaves the screen's own value (the comparisons fail towards it).
            r[0] = left > sl ? left : sl;
            r[1] = top > st ? top : st;
            r[2] = right < sr ? right : sr;
            r[3] = bottom < sb ? bottom : sb;
        }
        // Entries 4 to 7 always hold the screen's own left, top, right and bottom.
        r[4] = sl, r[5] = st, r[6] = sr, r[7] = sb;
    }
    *out = rects;
    return n;
}

void Window_SetTitle(const char* name)
{
    if (name == nullptr) name = "";
    size_t len = std::strlen(name);
    // Longer names are cut to 519 bytes so the terminator fits in the 520-byte buffer.
    if (len >= sizeof DisplayedGameName) len = sizeof DisplayedGameName - 1;
    std::memcpy(DisplayedGameName, name, len);
    DisplayedGameName[len] = 0;
    SdlWindow::SetCaption(DisplayedGameName);
}

void ToggleFullScreen()
{
    if (!SdlWindow::IsOpen()) return;
    // Decides by SDL's actual state, not by wind_fullscreen.
    if (SdlWindow::IsFullscreen())
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void SafeToggleFullScreen()
{
    // Toggles only when option bit 0x80 is set.
    if ((g_WindowOptionFlags & 0x80) != 0) ToggleFullScreen();
}

void MacExitFullScreen()
{
    if (!SdlWindow::IsOpen()) return;
    // Acts only when the recorded fullscreen flag and SDL's state disagree.
    if (wind_fullscreen != SdlWindow::IsFullscreen()) SafeToggleFullScreen();
}

void MainWindowResized(int width, int height)
{
    // The new size is only logged, never stored, and only when the window is resizable.
    if (!bWindowResizable) return;
    dbg_csol->Output("window width = %f, window height = %f\n", static_cast<double>(width), static_cast<double>(height));
}

void UpdateOSEvents()
{
    // A raised event sets g_OSPauseEvent for exactly one call: the next call clears it unless the
    // event is raised again.
    if (g_OSPauseEventRaised) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_OSPauseEvent = true;
        g_OSPauseEventRaised = false;
    } else if (g_OSPauseEvent) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_OSPauseEvent = false;
    }
}
