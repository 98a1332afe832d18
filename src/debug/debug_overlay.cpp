/*
 * Sets up the Dear ImGui debug overlay and draws it each frame. DebugOverlay_InstallHooks gives
 * Init, NewFrame and Render to the graphics layer's hooks. Init creates the context once, routes
 * console output through Debug_ConsoleOutput, and chains three debug windows. NewFrame begins at
 * most one GUI frame until Render ends it, and Render draws only while display flags are nonzero.
 */
#include "debug/debug_overlay.h"

#include <imgui.h>

#include "datafile/header.h"
#include "debug/debug_link.h"
#include "debug/debug_windows.h"
#include "debug/imgui_backends.h"
#include "draw/graphics_perf.h"
#include "platform/console.h"
#include "runner/options.h"

bool g_Imgui_Inited = false;
// A flag despite its name: true from a begun GUI frame until Render ends it, so NewFrame never
// begins a second one.
bool g_Imgui_NewFrameCount = false;

void ImGui_OutputFunc(const char* text)
{
    std::lock_guard<std::mutex> hold(g_ImGuiTextBuffLock);
    g_ImGuiTextBuff.append(text);
}

void ImGui_DoInit()
{
    if (g_Imgui_Inited) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    // No settings file: the runner's folder is not the place for it.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplQS_Init();
    ImGui_ImplQSGFX_Init();
    g_Imgui_Inited = true;
    // From here on, console text reaches the overlay's log as well as the debugger.
    g_pConsoleOutputHook = &Debug_ConsoleOutput;
}

void DebugOverlay_Init()
{
    ImGui_DoInit();
    // The windows are built only once; the chain order fps, log, audio is both the menu order and
    // the draw order.
    if (g_pDebugWindows != nullptr) return;
    auto* fps = new QSFPSWindow();
    auto* log = new QSLogWindow();
    auto* audio = new QSAudioWindow();
    fps->m_pNext = log;
    log->m_pNext = audio;
    g_pDebugWindows = fps;
}

void DebugOverlay_NewFrame()
{
    if (!g_Imgui_Inited || g_Imgui_NewFrameCount) return;
    ImGui_ImplQS_NewFrame();
    ImGui_ImplQSGFX_NewFrame();
    ImGui::NewFrame();
    g_Imgui_NewFrameCount = true;
}

void DebugOverlay_Render()
{
    if (!g_Imgui_Inited || GraphicsPerf::ms_DisplayFlags == 0) return;
    // A frame ended without one begun (drawing outside the frame bracket) still gets a GUI frame.
    DebugOverlay_NewFrame();
    for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) w->BeginRender();
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("Debug")) {
            for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) ImGui::MenuItem(w->m_pName, nullptr, &w->m_open);
            ImGui::EndMenu();
        }
        // Puts the version text 400 pixels before the bar's right edge.
        ImGui::SameLine(ImGui::GetWindowWidth() - 400);
        ImGui::Text("Quillstone v%d.%d.%d.%d", 2023, 0, 0, 32908);
        if (g_pVXHeader != nullptr) {
            ImGui::SameLine();
            // The display name when it is non-empty, otherwise the project name.
            const char* name = g_pGameDisplayName != nullptr && *g_pGameDisplayName ? g_pGameDisplayName : g_pGameProjectName;
            ImGui::Text(" - v%d.%d.%d.%d %s", g_GameVersionMajor, g_GameVersionMinor, g_GameVersionRevision, g_GameVersionBuild,
                        name != nullptr ? name : "");
        }
        ImGui::EndMainMenuBar();
    }
    for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext)
        if (w->m_open) w->Render();
    ImGui::Render();
    ImGui_ImplQSGFX_RenderDrawData(ImGui::GetDrawData());
    // Cleared so the next NewFrame begins a fresh frame.
    g_Imgui_NewFrameCount = false;
    for (QSDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) w->EndRender();
}

void DebugOverlay_InstallHooks()
{
    GraphicsPerf::ms_Hooks.overlayInit = &DebugOverlay_Init;
    GraphicsPerf::ms_Hooks.overlayNewFrame = &DebugOverlay_NewFrame;
    GraphicsPerf::ms_Hooks.overlayRender = &DebugOverlay_Render;
}
