// The debug overlay: starts the GUI library with the runner's back ends, keeps the console log,
// and draws the "Debug" menu bar and the open windows at the end of each frame that shows them.
// Installed into the performance overlay's hooks at start-up.
#pragma once

// Puts the overlay's start, new-frame and render calls into the performance overlay.
void DebugOverlay_InstallHooks();

// The GUI context, both back ends and the console hook, once.
void ImGui_DoInit();
void ImGui_OutputFunc(const char* text);
extern bool g_Imgui_Inited;
// A GUI frame is open (started and not yet rendered).
extern bool g_Imgui_NewFrameCount;

// The overlay's three steps as the performance overlay calls them.
void DebugOverlay_Init();
void DebugOverlay_NewFrame();
void DebugOverlay_Render();
