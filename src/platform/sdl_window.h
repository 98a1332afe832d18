// The game window: one SDL window with an OpenGL 2.1 context (depth 24, stencil 8, double
// buffered). Everything above the platform floor reaches the window system through this.
#pragma once

#include <cstdint>

union SDL_Event;

namespace SdlWindow {

// Sets the software GL driver's options that keep its drawing the same whatever shares a tile,
// unless the user set them; before the driver loads (Open does it).
void KeepDriverDrawingExact();
// Initialises SDL's video and opens the window (hidden until shown) with its context current.
// False, with the reason in Error(), when there is no video driver or no context.
bool Open(const char* caption, int width, int height);
void Close();
bool IsOpen();
const char* Error();

// The context's function loader (SDL_GL_GetProcAddress), for the graphics layer's table.
void* GetProcAddress(const char* name);
// Opaque handles: the SDL_Window and the SDL_GLContext.
void* Handle();
void* Context();
void MakeCurrent();

// Presents the back buffer. The swap interval is applied when it changes; false when the driver
// refuses it (the caller then paces frames itself).
bool SetSwapInterval(int interval);
void Present();

// Size of the content area in points and of the drawable in pixels.
void GetSize(int* width, int* height);
void GetDrawableSize(int* width, int* height);
void SetSize(int width, int height);
void SetMinimumSize(int width, int height);
void SetMaximumSize(int width, int height);
void SetResizable(bool resizable);
// Position of the window's content on the desktop (top-left origin).
void GetPosition(int* x, int* y);
void SetPosition(int x, int y);
void SetCaption(const char* caption);
const char* GetCaption();
void SetFullscreen(bool on);
bool IsFullscreen();
void SetVisible(bool visible);
bool IsVisible();
bool IsMinimised();
bool HasFocus();
void Raise();

// Cursor: shown or hidden, and its shape: 0 arrow, 1 pointing hand, 2 left-right resize,
// 3 up-down resize, 4 I-beam, 5 crosshair.
enum class Cursor { Arrow, Hand, SizeWE, SizeNS, IBeam, Crosshair };
void SetCursorVisible(bool visible);
bool IsCursorVisible();
void SetCursorShape(Cursor shape);
Cursor GetCursorShape();
// Moves the pointer to a position in the window, or on the desktop.
void WarpMouse(int x, int y);
void WarpMouseGlobal(int x, int y);
// The pointer's desktop position.
void GetGlobalMouse(int* x, int* y);

// Displays: their count and bounds (desktop coordinates, top-left origin), the usable part of the
// first, and the first display's refresh rate in Hz (0 when unknown).
int DisplayCount();
bool DisplayBounds(int index, int* x, int* y, int* w, int* h);
bool DisplayUsableBounds(int index, int* x, int* y, int* w, int* h);
int DisplayIndexOfWindow();
int DisplayRefreshRate();

// The next pending event of the window system; false when none is waiting.
bool PollEvent(SDL_Event* event);

}  // namespace SdlWindow
