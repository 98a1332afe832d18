// The two back ends that join the immediate-mode GUI library to the runner: a renderer that draws
// its triangle lists through the vertex batch, and a platform side that feeds it the window size,
// the frame time, the mouse and the keys from the runner's input state. Main thread only.
#pragma once

#include <cstdint>

struct ImDrawData;

bool ImGui_ImplQSGFX_Init();
bool ImGui_ImplQSGFX_CreateFontsTexture();
void ImGui_ImplQSGFX_DestroyFontsTexture();
bool ImGui_ImplQSGFX_CreateDeviceObjects();
void ImGui_ImplQSGFX_DestroyDeviceObjects();
void ImGui_ImplQSGFX_NewFrame();
// Whether the renderer holds a font texture.
bool ImGui_ImplQSGFX_HasFontsTexture();
void ImGui_ImplQSGFX_RenderDrawData(ImDrawData* drawData);

bool ImGui_ImplQS_Init();
void ImGui_ImplQS_AddChar(unsigned code);
void ImGui_ImplQS_NewFrame();

// The key a runner key code stands for, by name ("F11", "LeftArrow", "A"), or null for a code
// with no key (122 and 123 among them).
const char* ImGui_KeyNameForCode(int code);
