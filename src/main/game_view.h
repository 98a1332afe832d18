// The game view: the window's OpenGL surface and the program's source of keyboard and mouse input.
// It owns the context, keeps the device-size globals in step with the drawable, brackets every
// frame and turns window-system events into the platform input copies.
#pragma once

union SDL_Event;

namespace GameView {

extern bool bContextCreated;
extern bool bRequiresClear;
extern bool bNewMouseDown;
extern bool bTrackWindowSize;

// Opens the window with its context, loads the GL table and the splash; false (with a console
// line) when no window can be made.
bool Create(const char* caption, int width, int height);
// Closes the window and frees the view's GL objects.
void Destroy();

void SetRenderSize(int width, int height);
void GetRenderSize(int* width, int* height);
// Reads the drawable size into the device and client sizes.
void UpdateDeviceSize();
// Replaces the splash image (a PNG file); a file that cannot be read gives an empty splash.
void SetSplashFile(const char* path);

// Frame brackets.
void BeginRender(bool drawSplash);
void EndRender(bool flip);
// The swap interval: 1 waits for vertical blank, 0 does not.
void SetWaitForVBlank(bool wait);

// The largest rectangle of the render size's aspect ratio centred in the view (the whole view
// with bTrackWindowSize): x, y, width, height.
void GetTrackingFillRect(int out[4]);

// Event handling: one window-system event into the platform input copies.
void HandleEvent(const SDL_Event& event);
// The per-step hand-over of the mouse state into the input events.
void UpdateEvents();
// Releases every key of the platform copies.
void ClearKeys();
void UpdateMousePos(int x, int y);
// Runner key code of an SDL scancode (identity for codes the table does not know).
int VirtualKeyOfScancode(int scancode);

}  // namespace GameView

// The vertical-blank counter and its wait: blanks are counted from the clock at the display's
// refresh rate (g_DisplayRefresh), as no display link exists here.
extern int g_CurrVSync;
extern int g_LastVSync;
int CurrentVSyncCount();
int WaitForVBlank(int intervals);
