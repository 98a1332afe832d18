/*
 * Holds the window settings the script layer reads and writes (outside-view colour, caption,
 * cursor, size limits, fullscreen flag) and forwards moves and resizes to the platform window
 * calls. GetDisplayFromWindow chooses a display for a window rectangle from the platform's list of
 * visible display rectangles. EnsureWindowIsVisible uses it to move a window lying wholly off
 * every display onto the nearest one. Mouse position queries read the input globals.
 */
#include "camera/window_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/io_main.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "platform/window_manage.h"

uint32_t g_OutsideViewColour = 0xFF000000u;

void GR_Window_Set_Color(uint32_t colour)
{
    // The top byte is forced on when stored and stripped when read: 0x123456 is stored as
    // 0xFF123456 and read back as 0x123456.
    g_OutsideViewColour = colour | 0xFF000000u;
}

uint32_t GR_Window_Get_Color()
{
    return g_OutsideViewColour & 0x00FFFFFFu;
}


bool g_DontMoveWindow = false;

namespace {
char* g_pWindowCaption = nullptr;
}  // namespace

void GR_Window_Set_FullScreen(bool on) { wind_fullscreen = on; }
bool GR_Window_Get_FullScreen() { return wind_fullscreen; }
void GR_Window_Set_Min_Width(int v) { g_WindowMinWidth = v; }
void GR_Window_Set_Max_Width(int v) { g_WindowMaxWidth = v; }
void GR_Window_Set_Min_Height(int v) { g_WindowMinHeight = v; }
void GR_Window_Set_Max_Height(int v) { g_WindowMaxHeight = v; }
int GR_Window_Get_Region_Width() { return wind_regionwidth; }
int GR_Window_Get_Region_Height() { return wind_regionheight; }
void GR_Window_Set_Showborder(bool) {}
bool GR_Window_Get_Showborder() { return true; }

void GR_Window_Set_Caption(const char* caption)
{
    // A null caption is stored as an empty one.
    if (caption == nullptr) caption = "";
    const size_t n = std::strlen(caption);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    // When the copy cannot be allocated, the old caption and title stay.
    if (copy == nullptr) return;
    std::memcpy(copy, caption, n + 1);
    // The old caption is freed only after the copy, so passing the current caption back in still
    // works.
    std::free(g_pWindowCaption);
    g_pWindowCaption = copy;
    Window_SetTitle(copy);
}

const char* GR_Window_Get_Caption() { return g_pWindowCaption; }

void GR_Window_Set_Cursor(int kind)
{
    gMainWindowCursor = kind;
    // Kind -1 hides the cursor; any other kind shows it.
    if (kind == -1)
        HideMouseCursor();
    else
        ShowMouseCursor();
}

int GR_Window_Get_Cursor() { return gMainWindowCursor; }
void GR_Window_Mouse_Set(int x, int y) { SetMousePosition(x, y); }
void GR_Window_Center() { Window_Center(); }
void GR_Window_Set_Position(int x, int y) { SetWindowPosition(x, y); }

void GR_Window_Set_Size(int w, int h)
{
    // A width or height of zero or below leaves the size as it is.
    if (w > 0 && h > 0) SetWindowSize(w, h);
}

void GR_Window_Set_Rectangle(int x, int y, int w, int h)
{
    GR_Window_Set_Position(x, y);
    GR_Window_Set_Size(w, h);
    // Marks that the window was placed explicitly.
    g_DontMoveWindow = true;
}

int GR_Window_Get_X() { return GetWindowX(); }
int GR_Window_Get_Y() { return GetWindowY(); }

int GR_Display_Get_Visible_Rects(double left, double top, double right, double bottom, double** out)
{
    return Display_Get_Visible_Rects(left, top, right, bottom, out);
}

int GetDisplayFromWindow(int x, int y, int w, int h, int count, const double* rects, bool nearest)
{
    int best = -1, nearestIndex = -1;
    double bestArea = -1.0, nearestDistance = INFINITY;
    const double r = x + w, b = y + h;
    for (int i = 0; i < count; ++i) {
        // Each display takes eight doubles, of which elements 4..7 are used as left, top, right
        // and bottom.
        const double* s = rects + static_cast<size_t>(i) * 8;
        const double sl = s[4], st = s[5], sr = s[6], sb = s[7];
        // A disjoint display only competes on distance: a window whose right edge is 100 with a
        // display whose left edge is 150, overlapping in y, gives dx 50, dy 0, distance 50.
        if (sl > r || x > sr || b < st || y > sb) {
            const double dx = sl > r ? sl - r : sr < x ? sr - x : 0.0;
            const double dy = st > b ? st - b : sb < y ? sb - y : 0.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < nearestDistance) {
                nearestDistance = d;
                nearestIndex = i;
            }
            continue;
        }
        nearestDistance = 0.0;
        const double area = (std::min(sr, r) - std::max(sl, static_cast<double>(x))) *
                            (std::min(sb, b) - std::max(st, static_cast<double>(y)));
        // The largest overlap wins, and on a tie the earlier display stays.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0) return best;
    // With no overlap, the nearest display is returned only when asked for; otherwise -1.
    return nearest ? nearestIndex : -1;
}

void EnsureWindowIsVisible()
{
    const int x = GR_Window_Get_X(), y = GR_Window_Get_Y(), w = g_ClientWidth, h = g_ClientHeight;
    double* rects = nullptr;
    const int n = GR_Display_Get_Visible_Rects(x, y, x + w, y + h, &rects);
    if (n > 0 && rects != nullptr) {
        const int overlapping = GetDisplayFromWindow(x, y, w, h, n, rects, false);
        // The nearest display is searched only when no display overlaps the window at all.
        const int screen = overlapping >= 0 ? -1 : GetDisplayFromWindow(x, y, w, h, n, rects, true);
        if (screen >= 0) {
            const double* s = rects + static_cast<size_t>(screen) * 8;
            double nx = x, ny = y;
            // Each axis moves only when the window lies wholly beyond that edge: ending left of
            // the display's left edge snaps its left to that edge, starting right of the right
            // edge puts its right on it.
            if (x + w < s[4]) nx = s[4];
            else if (x > s[6]) nx = s[6] - w;
            if (y + h < s[5]) ny = s[5];
            else if (y > s[7]) ny = s[7] - h;
            GR_Window_Set_Position(static_cast<int>(nx), static_cast<int>(ny));
            GR_Window_Set_Size(w, h);
            g_DontMoveWindow = true;
        }
    }
    // Freed whether or not any rectangles came back.
    std::free(rects);
}

int DisplayGetMouseX() { return g_MouseX; }
int DisplayGetMouseY() { return g_MouseY; }
void DisplaySetMouse(int x, int y) { SdlWindow::WarpMouseGlobal(x, y); }
int GetOrientation() { return 0; }
