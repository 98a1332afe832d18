/*
 * Runs the SDL window and its OpenGL context, and carries SDL events into the runner's input
 * globals. Create opens the window, loads the GL functions and builds the primary render target
 * through SetRenderSize; BeginRender and EndRender bracket each frame, binding that target,
 * clearing when a resize asked for it, and presenting paced by the swap interval or by counted
 * blanks. HandleEvent turns key, text, mouse, touch, wheel and window events into the key arrays,
 * the typed string, mouse button bits and touch slots. UpdateEvents, once per frame, hands the
 * mouse buttons over to the frame and fills the mouse's input record.
 */
#include "main/game_view.h"

#include <SDL2/SDL.h>

#include <memory>
#include <mutex>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_target.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "input/io_main.h"
#include "input/touch_input.h"
#include "main/gl_utility.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "platform/timing.h"
#include "platform/window_manage.h"
#include "runner/command_line.h"
#include "runner/main_loop.h"

// Blank counts from the clock: the one CurrentVSyncCount last computed, and the one the last
// WaitForVBlank reached.
int g_CurrVSync = 0;
int g_LastVSync = 0;

namespace GameView {

// Set by Create and cleared by Destroy; the render calls, SetRenderSize and SetSplashFile do
// nothing without it.
bool bContextCreated = false;
// Asks the next BeginRender for one clear of colour and depth; set on creation, on a window size
// change and on a render size change.
bool bRequiresClear = false;
// A press since the last UpdateEvents; it picks which of the two non-zero states record 0 gets,
// and is then cleared.
bool bNewMouseDown = false;
// When set, GetTrackingFillRect returns the whole window instead of a centred rectangle of the
// render aspect.
bool bTrackWindowSize = false;

namespace {

// Recursive, so a locked handler may reach another function that locks. HandleEvent takes it for
// key, text and finger events, and UpdateEvents for the hand-over.
std::recursive_mutex g_viewLock;
// The step sees buttons only as held bits, once per frame. A press and release that arrive before
// one frame (a touchpad tap, a fast click) would leave no trace, so such a release waits: the frame
// sees the button down, the next one sees it up.
int32_t g_pressedUnseen = 0;    // pressed since the last hand-over to a frame
// Trace of a tap: the down sets the held bit and the unseen press; the up, before any
// UpdateEvents, lands here. The next UpdateEvents moves it to g_releaseNext with the held bit
// kept, so that frame sees the button down; the one after clears it.
int32_t g_releaseDeferred = 0;  // released before any frame saw the press
int32_t g_releaseNext = 0;      // to clear at the next hand-over
// The primary target's size; zeroed in Create so the first SetRenderSize never returns early as
// unchanged.
int g_renderWidth = 0;
int g_renderHeight = 0;
std::unique_ptr<GLRenderTarget> g_primaryRenderTarget;
tTexture g_splash;
// The game's colour write mask, saved while BeginRender forces every channel on for its clears,
// then put back.
GLboolean g_colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
// A fresh key-down lets the text event that follows it add its first character.
bool g_textPending = false;

void CheckGLError(const char* where)
{
    // GetError returns one error per call, so each check reports at most one.
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", where, error);
}

bool HasKeyState(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

void Press(int key)
{
    g_mac_curkey = key;
    g_mac_lastkey = key;
    // Keys outside the arrays still become the current and last key, but get no held or edge
    // state.
    if (!HasKeyState(key)) return;
    // The down edge only on a transition, so a key that is already held adds none.
    if (!g_mac_keysDown[key]) g_mac_keysDownEdge[key] = true;
    g_mac_keysDown[key] = true;
}

// Releasing one key: up edge if held, no longer held, no longer the current key.
void clearkey(int key)
{
    if (!HasKeyState(key)) return;
    if (g_mac_keysDown[key]) g_mac_keysUpEdge[key] = true;
    g_mac_keysDown[key] = false;
    // The current key falls to 0 only if it is this key; another key pressed since stays current.
    if (g_mac_curkey == key) g_mac_curkey = 0;
}

void AppendToIOString(int32_t c)
{
    // Code points outside 32 to 255 clear the last character and are not stored.
    if (c < 32 || c > 255) {
        g_mac_lastchar = 0;
        return;
    }
    g_mac_lastchar = c;
    // When the cursor reaches the last slot the string is emptied, slot 0 takes what stood in the
    // last slot, and writing resumes at index 1.
    if (g_IO_String_Curr >= IO_STRING_MAX - 1) {
        const int32_t kept = g_mac_IO_String[IO_STRING_MAX - 1];
        for (int32_t& ch : g_mac_IO_String) ch = 0;
        g_mac_IO_String[0] = kept;
        g_IO_String_Curr = 1;
    }
    // Delete removes the last character; on an empty text it stores nothing (an invisible DEL
    // would spoil whatever is typed after it).
    if (c == 127) {
        if (g_mac_IO_String[0] != 0 && g_IO_String_Curr > 0) --g_IO_String_Curr;
    } else {
        g_mac_IO_String[g_IO_String_Curr++] = c;
    }
    // Keeps the string terminated after every add or delete.
    g_mac_IO_String[g_IO_String_Curr] = 0;
}

// The four modifier groups: the event's modifier bit, the general key (0: none) and the specific
// keys of the left and right scancodes.
struct ModifierGroup {
    Uint16 bits;
    int general;
    SDL_Scancode left, right;
    int leftKey, rightKey;
};
constexpr ModifierGroup kModifiers[] = {
    {KMOD_SHIFT, 16, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, 160, 161},
    {KMOD_CTRL, 17, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, 162, 163},
    {KMOD_ALT, 18, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, 164, 165},
    {KMOD_GUI, 0, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, 92, 91},
};

bool IsModifier(SDL_Scancode code)
{
    for (const ModifierGroup& g : kModifiers)
        if (code == g.left || code == g.right) return true;
    return false;
}

// Every group is matched against the event's modifier mask, not only the group of the key that
// changed: while any bit of a group is set its general key is pressed, and once none is set it is
// released. The specific key moves only when this event's scancode is that group's left or right
// key.
void FlagsChanged(SDL_Scancode code, Uint16 mod)
{
    for (const ModifierGroup& g : kModifiers) {
        const int specific = code == g.left ? g.leftKey : code == g.right ? g.rightKey : 0;
        if ((mod & g.bits) != 0) {
            if (g.general != 0) Press(g.general);
            if (specific != 0) Press(specific);
        } else {
            if (g.general != 0) clearkey(g.general);
            if (specific != 0) clearkey(specific);
        }
    }
}

// The character a key gives that no text event brings: the control characters.
int32_t ControlCharacter(SDL_Scancode code)
{
    switch (code) {
    // Backspace gives 127, which AppendToIOString treats as a delete.
    case SDL_SCANCODE_BACKSPACE: return 127;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: return 0;
    }
}

void KeyDown(const SDL_KeyboardEvent& e)
{
    const SDL_Scancode code = e.keysym.scancode;
    if (IsModifier(code)) {
        FlagsChanged(code, e.keysym.mod);
        return;
    }
    // The scancode becomes a runner key through the fixed table, then passes through the game's
    // key mapping.
    const int key = cIO_Keymap_Get(VirtualKeyOfScancode(code));
    g_mac_curkey = key;
    g_mac_lastkey = key;
    const bool held = HasKeyState(key) && g_mac_keysDown[key];
    // A repeat of a held key neither sets a down edge nor lets its text event add a character.
    g_textPending = !held;
    if (!held) {
        if (const int32_t c = ControlCharacter(code)) {
            AppendToIOString(c);
            // A control character already is this key's character, so a following text event adds
            // nothing.
            g_textPending = false;
        }
        if (HasKeyState(key)) g_mac_keysDownEdge[key] = true;
    }
    if (HasKeyState(key)) g_mac_keysDown[key] = true;
}

void KeyUp(const SDL_KeyboardEvent& e)
{
    const SDL_Scancode code = e.keysym.scancode;
    if (IsModifier(code)) {
        FlagsChanged(code, e.keysym.mod);
        return;
    }
    const int key = cIO_Keymap_Get(VirtualKeyOfScancode(code));
    // Unlike clearkey, the up edge is set even when the key was not held.
    if (!HasKeyState(key)) return;
    g_mac_keysUpEdge[key] = true;
    g_mac_keysDown[key] = false;
    if (g_mac_curkey == key) g_mac_curkey = 0;
}

// Only the first character of the text a fresh key-down typed is added.
void TextInput(const char* text)
{
    // Only the first text event after a fresh key-down counts; text with no such key-down before
    // it is ignored.
    if (!g_textPending) return;
    g_textPending = false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int32_t c = s[0];
    // Decodes the first UTF-8 sequence by its lead byte; a truncated sequence leaves the lead byte
    // as the value. Example: C3 A9 gives (3 << 6) | 0x29 = 233, which is stored.
    if (c >= 0xC0 && c < 0xE0 && s[1] != 0)
        c = ((c & 0x1F) << 6) | (s[1] & 0x3F);
    else if (c >= 0xE0 && c < 0xF0 && s[1] != 0 && s[2] != 0)
        c = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    else if (c >= 0xF0 && s[1] != 0 && s[2] != 0 && s[3] != 0)
        c = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    if (c != 0) AppendToIOString(c);
}

// Button bit of an SDL button: left 0, right 1, middle 2, the two extra buttons 3 and 4.
int ButtonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void MouseButton(const SDL_MouseButtonEvent& e, bool down)
{
    UpdateMousePos(e.x, e.y);
    // Unknown buttons map to -1 and are ignored below.
    int bit = ButtonBit(e.button);
    // A Control-click is the right button.
    if (bit == 0 && (SDL_GetModState() & KMOD_CTRL) != 0) bit = 1;
    if (bit < 0) return;
    const int32_t mask = 1 << bit;
    if (down) {
        g_DoMouseButton |= mask;
        g_pressedUnseen |= mask;
        // A new press cancels any release still waiting from an earlier tap, so the button stays
        // down.
        g_releaseDeferred &= ~mask;
        g_releaseNext &= ~mask;
        bNewMouseDown = true;
    } else if ((g_pressedUnseen & mask) != 0) {
        g_releaseDeferred |= mask;
    } else {
        g_DoMouseButton &= ~mask;
        bNewMouseDown = false;
    }
}

void WindowEvent(const SDL_WindowEvent& e)
{
    switch (e.event) {
    // Losing focus raises the pause flag; regaining it lowers it.
    case SDL_WINDOWEVENT_FOCUS_LOST: g_OSPauseEventRaised = true; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: g_OSPauseEventRaised = false; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        bRequiresClear = true;
        MainWindowResized(e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_ENTER: ApplyMouseCursor(); break;
    // Leaving the window shows the system cursor; entering applies the game's cursor choice again.
    case SDL_WINDOWEVENT_LEAVE: SdlWindow::SetCursorVisible(true); break;
    default: break;
    }
}

// Runner keys of the SDL scancodes: the codes the game sees for the same keys elsewhere.
struct KeyTable {
    // Scancodes with no entry map to 0.
    int key[SDL_NUM_SCANCODES] = {};
    KeyTable()
    {
        // A to Z become 65 to 90 and 1 to 9 become 49 to 57, their ASCII codes.
        for (int i = 0; i < 26; ++i) key[SDL_SCANCODE_A + i] = 65 + i;
        for (int i = 0; i < 9; ++i) key[SDL_SCANCODE_1 + i] = 49 + i;
        key[SDL_SCANCODE_0] = 48;
        const std::pair<SDL_Scancode, int> pairs[] = {
            {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
            {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_MINUS, 109},
            {SDL_SCANCODE_EQUALS, 24}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_RIGHTBRACKET, 221},
            {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_APOSTROPHE, 222},
            {SDL_SCANCODE_GRAVE, 50}, {SDL_SCANCODE_NONUSBACKSLASH, 10}, {SDL_SCANCODE_COMMA, 188},
            {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
            {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114}, {SDL_SCANCODE_F4, 115},
            {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117}, {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119},
            {SDL_SCANCODE_F9, 120}, {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 128}, {SDL_SCANCODE_F12, 129},
            {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_PAGEUP, 33},
            {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_PAGEDOWN, 34},
            {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_UP, 38},
            {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_MINUS, 109},
            {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_KP_PERIOD, 110},
            {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98}, {SDL_SCANCODE_KP_3, 99},
            {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_6, 102},
            {SDL_SCANCODE_KP_7, 103}, {SDL_SCANCODE_KP_8, 104}, {SDL_SCANCODE_KP_9, 105},
            {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 162},
            {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_LALT, 164}, {SDL_SCANCODE_RALT, 165},
            {SDL_SCANCODE_LGUI, 92}, {SDL_SCANCODE_RGUI, 91},
        };
        for (const auto& [code, runnerKey] : pairs) key[code] = runnerKey;
    }
};

// The render size in pixels and the drawable's size into the device and client sizes.
void ReadDrawableSize()
{
    int w = 0, h = 0;
    SdlWindow::GetDrawableSize(&w, &h);
    // A zero or negative size leaves the previous sizes as they were.
    if (w <= 0 || h <= 0) return;
    g_DeviceWidth = g_ClientWidth = w;
    g_DeviceHeight = g_ClientHeight = h;
}

void ReadDisplaySize()
{
    int x = 0, y = 0, w = 0, h = 0;
    // The bounds of display 0; a failed or empty query keeps the old display size.
    if (SdlWindow::DisplayBounds(0, &x, &y, &w, &h) && w > 0 && h > 0) {
        g_DisplayWidth = w;
        g_DisplayHeight = h;
    }
}

}  // namespace

int VirtualKeyOfScancode(int scancode)
{
    // Built once, on first use.
    static const KeyTable table;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return table.key[scancode];
}

bool Create(const char* caption, int width, int height)
{
    if (!SdlWindow::Open(caption, width, height)) {
        dbg_csol->Output("No window: %s\n", SdlWindow::Error());
        return false;
    }
    // The GL functions load after the window opens; on failure the window is closed again.
    if (!GL_LoadFunctions(&SdlWindow::GetProcAddress)) {
        dbg_csol->Output("No window: the OpenGL functions could not be loaded\n");
        SdlWindow::Close();
        return false;
    }
    // OpenGL draw error checks run only when launched in debug mode.
    g_GLDrawErrorChecks = g_LaunchDebugMode;
    g_WindowWidth = g_ClientWidth = width;
    g_WindowHeight = g_ClientHeight = height;
    bRequiresClear = true;
    VXOpenGLUtility::LoadTextureFile("splash.png", &g_splash);
    // Zeroed so the following SetRenderSize builds the target even at the window's own size.
    g_renderWidth = g_renderHeight = 0;
    bContextCreated = true;
    SetRenderSize(width, height);
    ReadDrawableSize();
    return true;
}

void Destroy()
{
    if (!bContextCreated) return;
    // The context is made current first so the GL objects released below belong to it; the window
    // closes last.
    SdlWindow::MakeCurrent();
    Graphics::ReleaseVertexStream();
    InvalidateFrozenVBs();
    g_primaryRenderTarget.reset();
    VXOpenGLUtility::DeleteTexture(&g_splash);
    VXOpenGLUtility::Release();
    bContextCreated = false;
    SdlWindow::Close();
}

void SetSplashFile(const char* path)
{
    if (!bContextCreated) return;
    VXOpenGLUtility::DeleteTexture(&g_splash);
    VXOpenGLUtility::LoadTextureFile(path, &g_splash);
}

void SetRenderSize(int width, int height)
{
    if (!bContextCreated) {
        dbg_csol->Output("Nil context detected ");
        return;
    }
    // An unchanged size keeps the existing target and asks for no clear.
    if (width == g_renderWidth && height == g_renderHeight) return;
    bRequiresClear = true;
    SdlWindow::MakeCurrent();
    // The old target is released, with the context current, before the new one is built.
    g_primaryRenderTarget.reset();
    g_renderWidth = width;
    g_renderHeight = height;
    ReadDrawableSize();
    ReadDisplaySize();
    dbg_csol->Output("!!!!########  rendersize=(%f,%f) - displayWidthHeight(%d,%d)\n", static_cast<double>(width),
                     static_cast<double>(height), g_DeviceWidth, g_DeviceHeight);
    g_primaryRenderTarget = std::make_unique<GLRenderTarget>(width, height);
}

void GetRenderSize(int* width, int* height)
{
    *width = g_renderWidth;
    *height = g_renderHeight;
}

void UpdateDeviceSize()
{
    ReadDrawableSize();
}

void BeginRender(bool drawSplash)
{
    if (!bContextCreated) return;
    SdlWindow::MakeCurrent();
    ReadDrawableSize();
    CheckGLError("beginRender 1");
    // The render buffer stack is pushed before the primary target is bound; EndRender pops it.
    pushRenderBufferStack();
    if (g_primaryRenderTarget) g_primaryRenderTarget->bindRenderTarget();
    CheckGLError("beginRender 2");
    gl.Viewport(0, 0, g_DeviceWidth, g_DeviceHeight);
    gl.Scissor(0, 0, g_DeviceWidth, g_DeviceHeight);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_SCISSOR_TEST);
    GLfloat clear[4] = {0, 0, 0, 1};
    // The current clear colour is read back so that only its alpha becomes 1.
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    gl.ClearColor(clear[0], clear[1], clear[2], 1.0f);
    gl.ClearDepth(1.0);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, g_colourMask);
    // The clears must write every channel whatever mask the game set; the saved mask is restored
    // after them.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (bRequiresClear) {
        bRequiresClear = false;
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (drawSplash) {
        // When asked for, the splash replaces whatever the target held, every frame.
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VXOpenGLUtility::RenderFullScreenProportional(g_splash, g_DeviceWidth, g_DeviceHeight);
    }
    gl.ColorMask(g_colourMask[0], g_colourMask[1], g_colourMask[2], g_colourMask[3]);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Enable(GL_BLEND);
    gl.Enable(GL_DEPTH_TEST);
}

void EndRender(bool flip)
{
    if (!bContextCreated) return;
    popRenderBufferStack();
    CheckGLError("endRender 1");
    // Back to the default framebuffer for the present.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    CheckGLError("endRender 2");
    if (flip) {
        GLboolean mask[4];
        gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.Viewport(0, 0, g_DeviceWidth, g_DeviceHeight);
        gl.Scissor(0, 0, g_DeviceWidth, g_DeviceHeight);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.ClearDepth(1.0);
        gl.ColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    // Finish blocks until the GPU is done, so the vertex stream can be marked drained and its
    // buffers reused.
    gl.Finish();
    Graphics::VertexStreamDrained();
    // The swap interval the frame loop chose paces the present; a driver that refuses it is paced
    // by the counted blanks instead.
    if (!g_UseSleepTiming) {
        if (!SdlWindow::SetSwapInterval(g_SyncInterval) && g_SyncInterval > 0) WaitForVBlank(g_SyncInterval);
    } else {
        // With sleep timing the present never waits for a blank.
        SdlWindow::SetSwapInterval(0);
    }
    SdlWindow::Present();
}

void SetWaitForVBlank(bool wait)
{
    SdlWindow::SetSwapInterval(wait ? 1 : 0);
}

// Fills out with x, y, width and height. Example: a 1000 by 600 window and a 320 by 240 render
// size give aspect 1.333; width 1000 needs height 750, more than 600, so the rectangle is 800 by
// 600 at (100, 0).
void GetTrackingFillRect(int out[4])
{
    int w = 0, h = 0;
    SdlWindow::GetSize(&w, &h);
    out[0] = out[1] = 0;
    out[2] = w;
    out[3] = h;
    if (bTrackWindowSize || g_renderWidth <= 0 || g_renderHeight <= 0 || w <= 0 || h <= 0) return;
    const float aspect = static_cast<float>(g_renderWidth) / static_cast<float>(g_renderHeight);
    float fw = static_cast<float>(w), fh = fw / aspect;
    if (fh > static_cast<float>(h)) {
        fh = static_cast<float>(h);
        fw = fh * aspect;
    }
    out[2] = static_cast<int>(fw);
    out[3] = static_cast<int>(fh);
    out[0] = (w - out[2]) / 2;
    out[1] = (h - out[3]) / 2;
}

void UpdateMousePos(int x, int y)
{
    int w = 0, h = 0;
    SdlWindow::GetSize(&w, &h);
    if (w <= 0 || h <= 0) {
        g_MouseX = x;
        g_MouseY = y;
    } else {
        // Window coordinates scale to drawable pixels, which differ when the drawable is larger
        // than the window: at 800 window and 1600 device pixels, x 100 becomes 200.
        g_MouseX = static_cast<int32_t>(static_cast<double>(x) * g_DeviceWidth / w);
        g_MouseY = static_cast<int32_t>(static_cast<float>(y) * static_cast<float>(g_DeviceHeight) / static_cast<float>(h));
    }
    // The client origin is set to 0 on each update.
    g_WindowClientX = 0;
    g_WindowClientY = 0;
}

// Fingers of a touch device on devices 1..9, each keeping its device while it is down.
SDL_FingerID g_fingerOf[IO_MOUSE_DEVICES];

// A finger already held keeps its device; a new finger takes the lowest free device from 1,
// leaving device 0 to the mouse. A lift of an unknown finger, or any finger with all devices busy,
// is dropped. SDL's 0 to 1 position scales to device pixels.
void Finger(const SDL_TouchFingerEvent& e, bool down)
{
    int device = -1;
    for (int d = 1; d < IO_MOUSE_DEVICES && device < 0; ++d)
        if (g_TouchHeld[d] && g_fingerOf[d] == e.fingerId) device = d;
    for (int d = 1; d < IO_MOUSE_DEVICES && device < 0 && down; ++d)
        if (!g_TouchHeld[d]) device = d;
    if (device < 0) return;
    g_fingerOf[device] = e.fingerId;
    g_TouchHeld[device] = down;
    g_TouchX[device] = static_cast<int32_t>(e.x * static_cast<float>(g_DeviceWidth));
    g_TouchY[device] = static_cast<int32_t>(e.y * static_cast<float>(g_DeviceHeight));
}

void HandleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN: {
        std::lock_guard<std::recursive_mutex> lock(g_viewLock);
        KeyDown(e.key);
        break;
    }
    case SDL_KEYUP: {
        std::lock_guard<std::recursive_mutex> lock(g_viewLock);
        KeyUp(e.key);
        break;
    }
    case SDL_TEXTINPUT: {
        std::lock_guard<std::recursive_mutex> lock(g_viewLock);
        TextInput(e.text.text);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: MouseButton(e.button, true); break;
    case SDL_MOUSEBUTTONUP: MouseButton(e.button, false); break;
    case SDL_MOUSEMOTION: UpdateMousePos(e.motion.x, e.motion.y); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION: {
        std::lock_guard<std::recursive_mutex> lock(g_viewLock);
        Finger(e.tfinger, true);
        break;
    }
    case SDL_FINGERUP: {
        std::lock_guard<std::recursive_mutex> lock(g_viewLock);
        Finger(e.tfinger, false);
        break;
    }
    case SDL_MOUSEWHEEL:
        // Each direction only sets a flag, so a frame sees at most one wheel step per direction.
        if (e.wheel.y > 0) g_MouseWheelUp = true;
        if (e.wheel.y < 0) g_MouseWheelDown = true;
        break;
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    default: break;
    }
}

void UpdateEvents()
{
    std::lock_guard<std::recursive_mutex> lock(g_viewLock);
    // Releases deferred before the previous frame take effect now; this poll's wait one frame.
    g_DoMouseButton &= ~g_releaseNext;
    g_releaseNext = g_releaseDeferred;
    g_releaseDeferred = 0;
    g_pressedUnseen = 0;
    // Record 0 carries the mouse: 0 with no button held, else one of two states, chosen by whether
    // a press arrived since the last hand-over.
    InputEvent& record = g_InputEvents[0];
    if (g_DoMouseButton == 0)
        record.state = 0;
    else
        record.state = bNewMouseDown ? static_cast<int32_t>(0x80000003u) : static_cast<int32_t>(0x80000002u);
    record.x = g_MouseX;
    record.y = g_MouseY;
    bNewMouseDown = false;
}

void ClearKeys()
{
    // Clears held and edge flags together, with no up edges for keys that were held.
    for (int i = 0; i < IO_KEY_COUNT; ++i) g_mac_keysDown[i] = g_mac_keysDownEdge[i] = g_mac_keysUpEdge[i] = false;
}

}  // namespace GameView

int CurrentVSyncCount()
{
    // Counts blanks since the clock's start, from its microseconds times the refresh rate, 60 Hz
    // if unknown: 2,000,000 at 60 Hz gives 120.
    const float refresh = g_DisplayRefresh > 0.0f ? g_DisplayRefresh : 60.0f;
    g_CurrVSync = static_cast<int>(static_cast<double>(Timing_Time()) * refresh / 1000000.0);
    return g_CurrVSync;
}

int WaitForVBlank(int intervals)
{
    // Waits until intervals blanks past the last one reached.
    const int target = g_LastVSync + intervals;
    const int64_t start = Timing_Time();
    const int ahead = target - CurrentVSyncCount();
    // With two or more blanks ahead, the time of all but one, less 2000, goes first to
    // CleanUpStructs, and what it hands back is slept, at most 3,000,000. Example at 60 Hz with 3
    // ahead: 16666 times 2 less 2000 is 31332.
    if (ahead >= 2) {
        const int64_t perBlank = g_DisplayRefresh > 0.0f ? static_cast<int64_t>(1000000.0f / g_DisplayRefresh) : 0;
        int64_t budget = perBlank * (ahead - 1) - 2000;
        if (budget > 0) budget = CleanUpStructs(budget);
        if (budget > 0) Timing_Sleep(budget < 3000000 ? budget : 3000000, false);
    }
    while (CurrentVSyncCount() < target && Timing_Time() - start < 100000000) Timing_Sleep(200, false);
    // g_CurrVSync is the count from the last check: the target or beyond, unless the poll gave up.
    g_LastVSync = g_CurrVSync;
    return g_LastVSync;
}
