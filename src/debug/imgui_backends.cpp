/*
 * Connects the immediate-mode GUI library to the runner's graphics and input. The renderer half
 * keeps a RendererData on the GUI's IO and makes the font texture on the first NewFrame after
 * Init. It draws every command as a scissored, non-indexed triangle list inside the debug-draw
 * bracket. The platform half fills the IO each frame from the device size, the frame clock, mouse
 * slot 0 and the runner's key codes, and it names those codes through ImGui_KeyNameForCode. Each
 * Init must come before its NewFrame, and each checks that it runs only once.
 */
#include "debug/imgui_backends.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "draw/graphics_perf.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "input/io_main.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "runner/step.h"

namespace {

struct RendererData {
    int32_t vertexBufferSize = 5000;  // kept, not used: vertices go straight into the batch
    int32_t indexBufferSize = 10000;
    // Set by CreateFontsTexture and cleared by DestroyFontsTexture. While it is null, NewFrame
    // makes the texture again.
    Texture* fontTexture = nullptr;
};

RendererData* Renderer()
{
    // Null when no GUI context exists, so the destroy and query calls do nothing in that case.
    return ImGui::GetCurrentContext() != nullptr ? static_cast<RendererData*>(ImGui::GetIO().BackendRendererUserData)
                                                 : nullptr;
}

// Programming errors stop the program with the library's own wording.
void Require(bool condition, const char* message)
{
    if (!condition) VXAssertFailed(message, __FILE__, __LINE__);
}

// Runner key codes and the keys they stand for.
struct KeyName {
    int code;
    const char* name;
};
// Runner codes that the ranges in ImGui_KeyNameForCode do not cover, searched one by one.
constexpr KeyName kKeys[] = {
    {8, "Backspace"},     {9, "Tab"},          {13, "Enter"},        {19, "Pause"},          {27, "Escape"},
    {32, "Space"},        {33, "PageUp"},      {34, "PageDown"},     {35, "End"},            {36, "Home"},
    {37, "LeftArrow"},    {38, "UpArrow"},     {39, "RightArrow"},   {40, "DownArrow"},      {44, "PrintScreen"},
    {45, "Insert"},       {46, "Delete"},      {91, "LeftSuper"},    {92, "RightSuper"},     {106, "KeypadMultiply"},
    {107, "KeypadAdd"},   {109, "KeypadSubtract"}, {110, "KeypadDecimal"}, {111, "KeypadDivide"}, {128, "F11"},
    {129, "F12"},         {160, "LeftShift"},  {161, "RightShift"},  {162, "LeftCtrl"},      {163, "RightCtrl"},
    {164, "LeftAlt"},     {165, "RightAlt"},   {186, "Semicolon"},   {187, "Equal"},         {188, "Comma"},
    {189, "Minus"},       {190, "Period"},     {191, "Slash"},       {192, "GraveAccent"},   {219, "LeftBracket"},
    {220, "Backslash"},   {221, "RightBracket"}, {222, "Apostrophe"},
};

// The library version here names a handful of keys and reads the rest by index from KeysDown:
// its named keys are mapped to the runner codes.
void MapNamedKeys(ImGuiIO& io)
{
    const struct {
        ImGuiKey key;
        int code;
    } map[] = {
        {ImGuiKey_Tab, 9},       {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
        {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},   {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
        {ImGuiKey_End, 35},      {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
        {ImGuiKey_Space, 32},    {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
        {ImGuiKey_C, 67},        {ImGuiKey_V, 86},         {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
        {ImGuiKey_Z, 90},
    };
    // Each named key holds a runner code, so the library reads KeysDown at that code, which
    // NewFrame fills.
    for (const auto& m : map) io.KeyMap[m.key] = m.code;
}

const char* GetClipboard(void*)
{
    // The static string keeps the returned pointer valid until the next call. A clipboard with no
    // text gives an empty string.
    static std::string text;
    text = ClipboardGetText().value_or(std::string());
    return text.c_str();
}

void SetClipboard(void*, const char* text)
{
    ClipboardSetText(text);
}

// Emits one draw command's indices as a triangle list, in pieces that fit the batch.
void EmitCommand(const ImDrawList& list, const ImDrawCmd& cmd)
{
    // Texture IDs are Texture pointers, as CreateFontsTexture sets them.
    auto* texture = static_cast<Texture*>(cmd.GetTexID());
    const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
    const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
    // The largest multiple of three that fits the batch after its reserve, and at least 3. For
    // example, 1000 verts with a reserve of 10 gives 990.
    const int most = std::max(3, (Graphics::g_BatchMaxVerts - Graphics::kBatchJoinReserve) / 3 * 3);
    for (unsigned done = 0; done < cmd.ElemCount;) {
        const int n = static_cast<int>(std::min<unsigned>(cmd.ElemCount - done, static_cast<unsigned>(most)));
        auto* out = static_cast<Vertex_PosColourUV*>(
            Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourUV, n));
        // If the batch cannot allocate, the rest of this command is dropped.
        if (out == nullptr) return;
        for (int i = 0; i < n; ++i) {
            // Indices are expanded into copied vertices because the output is not indexed.
            // VtxOffset is honoured, as Init declares.
            const ImDrawVert& v = vertices[indices[done + static_cast<unsigned>(i)]];
            out[i] = {v.pos.x, v.pos.y, 0.0f, v.col, v.uv.x, v.uv.y};
        }
        done += static_cast<unsigned>(n);
    }
}

}  // namespace

bool ImGui_ImplQSGFX_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    Require(io.BackendRendererUserData == nullptr, "Already initialized a renderer backend!");
    // Allocated through the library's allocator; Require stops a second Init.
    io.BackendRendererUserData = IM_NEW(RendererData)();
    io.BackendRendererName = "imgui_impl_qs_gfx";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

bool ImGui_ImplQSGFX_CreateFontsTexture()
{
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImageInfo info;
    // The RGBA32 atlas is handed over as A8R8G8B8, at four bytes a pixel.
    Texture* texture = Graphics::CreateTextureFromData(pixels, width * height * 4, width, height, &info, eTextureFormat_A8R8G8B8);
    // Without Init the texture is not recorded, so HasFontsTexture stays false.
    if (RendererData* bd = Renderer()) bd->fontTexture = texture;
    io.Fonts->SetTexID(static_cast<ImTextureID>(texture));
    return true;
}

void ImGui_ImplQSGFX_DestroyFontsTexture()
{
    RendererData* bd = Renderer();
    if (bd == nullptr || bd->fontTexture == nullptr) return;
    // The texture itself stays with the texture table.
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    bd->fontTexture = nullptr;
}

bool ImGui_ImplQSGFX_CreateDeviceObjects()
{
    return ImGui_ImplQSGFX_CreateFontsTexture();
}

void ImGui_ImplQSGFX_DestroyDeviceObjects()
{
    ImGui_ImplQSGFX_DestroyFontsTexture();
}

bool ImGui_ImplQSGFX_HasFontsTexture()
{
    const RendererData* bd = Renderer();
    return bd != nullptr && bd->fontTexture != nullptr;
}

void ImGui_ImplQSGFX_NewFrame()
{
    RendererData* bd = Renderer();
    Require(bd != nullptr, "Did you call ImGui_ImplOpenGL2_Init()?");
    // The font texture is made lazily: on the first frame and again after a destroy.
    if (bd->fontTexture == nullptr) ImGui_ImplQSGFX_CreateDeviceObjects();
}

void ImGui_ImplQSGFX_RenderDrawData(ImDrawData* drawData)
{
    if (drawData == nullptr) return;
    const int fbWidth = static_cast<int>(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    const int fbHeight = static_cast<int>(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    // A display of zero size draws nothing and leaves the states untouched.
    if (fbWidth == 0 || fbHeight == 0) return;
    // The debug bracket saves the states and matrices, sets the screen-sized projection and puts
    // everything back after.
    GraphicsPerf::BeginDebugDraw();
    const ImVec2 origin = drawData->DisplayPos;
    const ImVec2 scale = drawData->FramebufferScale;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList& list = *drawData->CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // Ending the bracket and starting it again puts the saved states back, as the
                // reset request asks.
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    GraphicsPerf::EndDebugDraw();
                    GraphicsPerf::BeginDebugDraw();
                } else {
                    cmd.UserCallback(&list, &cmd);
                }
                continue;
            }
            // The clip rect goes into framebuffer pixels. With origin (0,0), scale 2 and ClipRect
            // (10,20,110,70), the scissor is (20,40,200,100).
            const float x1 = (cmd.ClipRect.x - origin.x) * scale.x, y1 = (cmd.ClipRect.y - origin.y) * scale.y;
            const float x2 = (cmd.ClipRect.z - origin.x) * scale.x, y2 = (cmd.ClipRect.w - origin.y) * scale.y;
            if (x2 <= x1 || y2 <= y1) continue;
            // Vertices already queued belong to the previous scissor, so they are flushed before
            // it changes.
            Graphics::Flush();
            Graphics::ScissorRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                                  static_cast<int>(y2 - y1));
            EmitCommand(list, cmd);
        }
    }
    // Flushing inside the bracket draws with the GUI's states. The final flush and the full-screen
    // scissor keep the drawing that follows from being clipped.
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
    Graphics::Flush();
    Graphics::ScissorRect(0, 0, g_DeviceWidth, g_DeviceHeight);
}

bool ImGui_ImplQS_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    Require(io.BackendPlatformUserData == nullptr, "Already initialized a platform backend!");
    // A single byte that serves only to mark the platform half as initialized.
    io.BackendPlatformUserData = IM_NEW(uint8_t)(0);
    io.BackendPlatformName = "imgui_impl_QS";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    MapNamedKeys(io);
    io.GetClipboardTextFn = &GetClipboard;
    io.SetClipboardTextFn = &SetClipboard;
    return true;
}

void ImGui_ImplQS_AddChar(unsigned code)
{
    ImGui::GetIO().AddInputCharacter(code);
}

void ImGui_ImplQS_NewFrame()
{
    ImGuiIO& io = ImGui::GetIO();
    Require(io.BackendPlatformUserData != nullptr, "Did you call ImGui_ImplQS_Init()?");
    io.DisplaySize = ImVec2(static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight));
    // The library refuses a frame of no time; the first frame, or two in one clock tick, count a
    // microsecond.
    io.DeltaTime = static_cast<float>(std::max<int64_t>(1, g_QSL_DeltaTime)) / 1000000.0f;
    io.MousePos = ImVec2(static_cast<float>(g_MousePosX[0]), static_cast<float>(g_MousePosY[0]));
    // Runner buttons 1 to 3 become the library's buttons 0 to 2.
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = IO_Button_Down(b + 1, 0);
    // Only codes that have a name are reported as down.
    for (int code = 0; code < 256; ++code) io.KeysDown[code] = ImGui_KeyNameForCode(code) != nullptr && IO_Key_Down(code);
    // Each modifier is down when either its left or its right code is down.
    io.KeyShift = io.KeysDown[160] || io.KeysDown[161];
    io.KeyCtrl = io.KeysDown[162] || io.KeysDown[163];
    io.KeyAlt = io.KeysDown[164] || io.KeysDown[165];
    io.KeySuper = io.KeysDown[91] || io.KeysDown[92];
}

const char* ImGui_KeyNameForCode(int code)
{
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const kPad[] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4",
                                       "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9"};
    static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    // Ranges come first: 70 gives "F" (a letter) and 114 gives "F3". Codes with no name give null.
    if (code >= 48 && code <= 57) return kDigits[code - 48];
    if (code >= 65 && code <= 90) return kLetters[code - 65];
    if (code >= 96 && code <= 105) return kPad[code - 96];
    if (code >= 112 && code <= 121) return kF[code - 112];
    for (const KeyName& k : kKeys)
        if (k.code == code) return k.name;
    return nullptr;
}
