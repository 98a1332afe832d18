/*
 * Wraps one SDL window and its OpenGL context behind free functions that share one lazily built
 * State. Open starts SDL video and loads the GL library once per process, then creates the hidden
 * window and a context, retrying the context without depth and stencil when the first try fails.
 * Close frees the cursors, context and window but leaves video running, so Open can be called
 * again. The other calls check for a window, or for started video, first, and without one they do
 * nothing or report zeros or false. Failures leave their message in the shared error string that
 * Error returns.
 */
#include "platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

namespace SdlWindow {

namespace {

struct State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Set once SDL video is up; Close does not clear it, so video and the loaded GL library
    // outlive the window.
    bool videoStarted = false;
    int swapInterval = -2;  // none applied yet
    // True when SDL rejected the interval last tried; SetSwapInterval returns its negation until a
    // different interval is asked for.
    bool swapIntervalRefused = false;
    bool cursorVisible = true;
    Cursor cursorShape = Cursor::Arrow;
    // One lazily created SDL cursor per Cursor value, indexed by the enum's number (six values);
    // Close frees them.
    SDL_Cursor* cursors[6] = {};
    // The last failure's message, written by Fail; a later success does not clear it.
    std::string error;
};

// The function-local static is built on first use, so no call depends on the order of static
// initialisation.
State& S()
{
    static State state;
    return state;
}

// Arrow, and any value without its own case, maps to SDL's arrow.
SDL_SystemCursor SystemCursorOf(Cursor shape)
{
    switch (shape) {
    case Cursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case Cursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case Cursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case Cursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case Cursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Returns false so a caller can fail with one statement; the message is the stage's name, a colon
// and SDL's own message.
bool Fail(const char* what)
{
    S().error = std::string(what) + ": " + SDL_GetError();
    return false;
}

}  // namespace

void KeepDriverDrawingExact()
{
    // llvmpipe's 8-bit linear rasteriser, which it uses for tiles holding only rectangles, rounds
    // blended colours a step away from its general path: a quad's pixels would depend on what else
    // shares its tile. Its rectangle path stays on.
    setenv("LP_PERF", "no_rast_linear", 0);
}

bool Open(const char* caption, int width, int height)
{
    State& s = S();
    // A second Open while the window exists succeeds at once and ignores the new caption and size.
    if (s.window != nullptr) return true;
    if (!s.videoStarted) {
        // Mesa's GL thread takes the driver's vertex work and triangle setup off the game's thread.
        // The driver reads the option when it loads; a value the user set stands. Mesa announces
        // on standard error every option the environment sets unless its debug switch says
        // "silent", which in a release build of the driver silences nothing else (without the
        // switch it prints nothing more either); a switch the user set stands too.
        setenv("mesa_glthread", "true", 0);
        setenv("MESA_DEBUG", "silent", 0);
        KeepDriverDrawingExact();
        // On failure videoStarted stays false, so a later Open tries to start video again.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("SDL video");
        s.videoStarted = true;
        // The GL driver stays loaded until the process ends, also when the window closes: its
        // allocations then stay attributable to it.
        SDL_GL_LoadLibrary(nullptr);
    }
    // Clears attributes left by an earlier Open, such as the fallback's zero depth and stencil,
    // before the full request is set again.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A zero or negative side becomes 1, so SDL is never asked for an empty window.
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    // The window starts hidden; SetVisible(true) shows it.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    s.window = SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, flags);
    if (s.window == nullptr) return Fail("window");
    s.context = SDL_GL_CreateContext(s.window);
    if (s.context == nullptr) {
        // The fallback asks only for colour and double buffering.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        s.context = SDL_GL_CreateContext(s.window);
    }
    // Both tries failed: the window is destroyed so IsOpen stays false and Open can be retried
    // from the start.
    if (s.context == nullptr) {
        Fail("OpenGL context");
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(s.window, s.context);
    // A new context has no interval applied yet; resetting the cache makes the next
    // SetSwapInterval reach SDL even with the value used before.
    s.swapInterval = -2;
    s.swapIntervalRefused = false;
    return true;
}

void Close()
{
    State& s = S();
    // Each pointer is nulled after freeing, so SetCursorShape creates a fresh cursor after a later
    // Open.
    for (SDL_Cursor*& c : s.cursors) {
        if (c != nullptr) SDL_FreeCursor(c);
        c = nullptr;
    }
    if (s.context != nullptr) SDL_GL_DeleteContext(s.context);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s.context = nullptr;
    s.window = nullptr;
}

bool IsOpen() { return S().window != nullptr; }
const char* Error() { return S().error.c_str(); }
void* GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
void* Handle() { return S().window; }
void* Context() { return S().context; }

void MakeCurrent()
{
    if (S().window != nullptr) SDL_GL_MakeCurrent(S().window, S().context);
}

bool SetSwapInterval(int interval)
{
    State& s = S();
    if (s.window == nullptr) return false;
    // Only a changed interval reaches SDL. For example, after 1 is refused, asking for 1 again
    // returns false without a retry, while asking for 0 tries SDL again.
    if (interval != s.swapInterval) {
        s.swapInterval = interval;
        s.swapIntervalRefused = SDL_GL_SetSwapInterval(interval) != 0;
    }
    return !s.swapIntervalRefused;
}

void Present()
{
    if (S().window != nullptr) SDL_GL_SwapWindow(S().window);
}

// The outputs are zeroed first, so without a window the caller reads 0 by 0; the same holds for
// the other getters below.
void GetSize(int* width, int* height)
{
    *width = *height = 0;
    if (S().window != nullptr) SDL_GetWindowSize(S().window, width, height);
}

void GetDrawableSize(int* width, int* height)
{
    *width = *height = 0;
    if (S().window != nullptr) SDL_GL_GetDrawableSize(S().window, width, height);
}

void SetSize(int width, int height)
{
    // A zero or negative side leaves the size unchanged.
    if (S().window != nullptr && width > 0 && height > 0) SDL_SetWindowSize(S().window, width, height);
}

void SetMinimumSize(int width, int height)
{
    // Non-positive sides are raised to 1.
    if (S().window != nullptr) SDL_SetWindowMinimumSize(S().window, width > 0 ? width : 1, height > 0 ? height : 1);
}

void SetMaximumSize(int width, int height)
{
    // SDL takes 0 for "no limit" on neither side only together; a very large side means none.
    if (S().window != nullptr) SDL_SetWindowMaximumSize(S().window, width > 0 ? width : 16384, height > 0 ? height : 16384);
}

void SetResizable(bool resizable)
{
    if (S().window != nullptr) SDL_SetWindowResizable(S().window, resizable ? SDL_TRUE : SDL_FALSE);
}

void GetPosition(int* x, int* y)
{
    *x = *y = 0;
    if (S().window != nullptr) SDL_GetWindowPosition(S().window, x, y);
}

void SetPosition(int x, int y)
{
    if (S().window != nullptr) SDL_SetWindowPosition(S().window, x, y);
}

void SetCaption(const char* caption)
{
    if (S().window != nullptr) SDL_SetWindowTitle(S().window, caption != nullptr ? caption : "");
}

const char* GetCaption()
{
    return S().window != nullptr ? SDL_GetWindowTitle(S().window) : "";
}

void SetFullscreen(bool on)
{
    // Desktop fullscreen takes the desktop's current resolution instead of changing the display
    // mode.
    if (S().window != nullptr) SDL_SetWindowFullscreen(S().window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool IsFullscreen()
{
    // SDL's desktop-fullscreen flag contains the FULLSCREEN bit, so this test is true for both
    // kinds of fullscreen.
    return S().window != nullptr && (SDL_GetWindowFlags(S().window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SetVisible(bool visible)
{
    if (S().window == nullptr) return;
    if (visible)
        SDL_ShowWindow(S().window);
    else
        SDL_HideWindow(S().window);
}

bool IsVisible()
{
    return S().window != nullptr && (SDL_GetWindowFlags(S().window) & SDL_WINDOW_SHOWN) != 0;
}

bool IsMinimised()
{
    return S().window != nullptr && (SDL_GetWindowFlags(S().window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool HasFocus()
{
    return S().window != nullptr && (SDL_GetWindowFlags(S().window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Raise()
{
    if (S().window != nullptr) SDL_RaiseWindow(S().window);
}

void SetCursorVisible(bool visible)
{
    S().cursorVisible = visible;
    // The wanted visibility is recorded even before video starts; SDL is told only once video is
    // up.
    if (S().videoStarted) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool IsCursorVisible() { return S().cursorVisible; }

void SetCursorShape(Cursor shape)
{
    State& s = S();
    s.cursorShape = shape;
    if (!s.videoStarted) return;
    // The shape's enum number picks its cached slot.
    SDL_Cursor*& c = s.cursors[static_cast<int>(shape)];
    if (c == nullptr) c = SDL_CreateSystemCursor(SystemCursorOf(shape));
    // When creation fails the previous cursor stays on screen, although cursorShape already
    // records the new shape.
    if (c != nullptr) SDL_SetCursor(c);
}

Cursor GetCursorShape() { return S().cursorShape; }

void WarpMouse(int x, int y)
{
    if (S().window != nullptr) SDL_WarpMouseInWindow(S().window, x, y);
}

void WarpMouseGlobal(int x, int y)
{
    // Needs only started video, not a window.
    if (S().videoStarted) SDL_WarpMouseGlobal(x, y);
}

void GetGlobalMouse(int* x, int* y)
{
    *x = *y = 0;
    if (S().videoStarted) SDL_GetGlobalMouseState(x, y);
}

int DisplayCount()
{
    if (!S().videoStarted) return 0;
    const int n = SDL_GetNumVideoDisplays();
    // A negative error count from SDL is reported as 0 displays.
    return n > 0 ? n : 0;
}

bool DisplayBounds(int index, int* x, int* y, int* w, int* h)
{
    SDL_Rect r{0, 0, 0, 0};
    // The short-circuit skips SDL before video starts; r then stays zero, so every output reads 0
    // on failure.
    const bool ok = S().videoStarted && SDL_GetDisplayBounds(index, &r) == 0;
    *x = r.x, *y = r.y, *w = r.w, *h = r.h;
    return ok;
}

bool DisplayUsableBounds(int index, int* x, int* y, int* w, int* h)
{
    SDL_Rect r{0, 0, 0, 0};
    const bool ok = S().videoStarted && SDL_GetDisplayUsableBounds(index, &r) == 0;
    *x = r.x, *y = r.y, *w = r.w, *h = r.h;
    return ok;
}

int DisplayIndexOfWindow()
{
    if (S().window == nullptr) return 0;
    const int i = SDL_GetWindowDisplayIndex(S().window);
    // SDL's negative error result becomes display 0.
    return i >= 0 ? i : 0;
}

int DisplayRefreshRate()
{
    if (!S().videoStarted) return 0;
    SDL_DisplayMode mode;
    // Queries the window's display, which is display 0 when there is no window; a failed query or
    // a rate SDL leaves at 0 both report 0.
    if (SDL_GetCurrentDisplayMode(DisplayIndexOfWindow(), &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

bool PollEvent(SDL_Event* event)
{
    // Before video starts this is false without touching SDL.
    return S().videoStarted && SDL_PollEvent(event) != 0;
}

}  // namespace SdlWindow
