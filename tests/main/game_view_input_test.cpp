// Window-system events pushed into SDL's queue (offscreen driver) and pumped through the game
// view reach the platform input copies, and from there the step's input state.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "input/io_main.h"
#include "main/game_view.h"
#include "main/launch.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "platform/window_manage.h"

namespace {

// Builds a keyboard event whose state follows its type, pressed for a key-down and released
// otherwise; repeat marks the auto-repeat downs that the tests expect to give no new press or
// character.
SDL_Event Key(Uint32 type, SDL_Scancode code, Uint16 mod = 0, bool repeat = false)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event Down(SDL_Scancode code, Uint16 mod = 0) { return Key(SDL_KEYDOWN, code, mod); }
SDL_Event Repeat(SDL_Scancode code) { return Key(SDL_KEYDOWN, code, 0, true); }
SDL_Event Up(SDL_Scancode code, Uint16 mod = 0) { return Key(SDL_KEYUP, code, mod); }

// SDL_strlcpy cuts the text to the event's fixed buffer and always ends it with a terminator, so a
// longer string is shortened rather than written past the buffer.
SDL_Event Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    return e;
}

// The default position is never checked by the button tests, which look only at which button
// changed and how.
SDL_Event Button(Uint32 type, Uint8 button, int x = 10, int y = 20)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event Press(Uint8 button) { return Button(SDL_MOUSEBUTTONDOWN, button); }
SDL_Event Release(Uint8 button) { return Button(SDL_MOUSEBUTTONUP, button); }

SDL_Event Wheel(int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

SDL_Event Motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, so the tests expect the fraction times
// the device size, truncated to int.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// data1 and data2 carry the new size for SDL_WINDOWEVENT_SIZE_CHANGED; the other window events
// used here leave them zero.
SDL_Event Window(Uint8 event, int a = 0, int b = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// One game view serves the whole suite: it is created on the first SetUp and destroyed with the
// suite. SetUp resets every input global the tests read, and table loops call it again, so each
// case starts with no key, character, button, wheel or pause state.
class GameViewInput : public ::testing::Test {
protected:
    // The suite's window goes with it: later suites open theirs at their own sizes.
    static void TearDownTestSuite() { GameView::Destroy(); }
    void SetUp() override
    {
        // The driver has to be chosen before the view is created; the offscreen driver opens a
        // window without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Created only once, so later SetUp calls, including those made inside table loops, reuse
        // the open view.
        if (!GameView::bContextCreated) ASSERT_TRUE(GameView::Create("input", 200, 100));
        IO_Init();
        GameView::ClearKeys();
        g_mac_curkey = g_mac_lastkey = g_mac_lastchar = 0;
        g_IO_String_Curr = 0;
        for (int32_t& c : g_mac_IO_String) c = 0;
        g_DoMouseButton = 0;
        g_MouseWheelUp = g_MouseWheelDown = false;
        g_OSPauseEventRaised = false;
        // SDL keeps its own modifier state, which key and click handling reads; clearing it stops
        // a modifier left by an earlier case from changing the next one, and the control-click
        // case depends on this.
        SDL_SetModState(KMOD_NONE);
        SDL_Event e;
        // Drains events already in SDL's queue, such as those raised when the window was created,
        // so Pump sees only the events a test pushes.
        while (SdlWindow::PollEvent(&e)) {
        }
    }

    // Pushes the events, pumps them as the shell's loop does, and takes one step's input.
    void Pump(const std::vector<SDL_Event>& events)
    {
        // SDL_PushEvent takes a non-const pointer and returns 1 when the event is queued, so each
        // event is copied before it is pushed.
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        SDL_Event e;
        while (SdlWindow::PollEvent(&e)) Launch_HandleEvent(e);
        // Order matters here: UpdateEvents hands the pumped input over to record 0 of
        // g_InputEvents, m_handedOver copies that record, and only then does IO_Start_Step build
        // the step's state and consume the record.
        GameView::UpdateEvents();
        m_handedOver = g_InputEvents[0];
        IO_Start_Step();
    }

    // Record 0 as the hand-over left it, before the step's virtual keys consumed it.
    InputEvent m_handedOver{};

    // Rebuilds the typed text from the first g_IO_String_Curr entries, narrowing each to char, so
    // a kept latin-1 value such as 0xE9 becomes the single byte "\xe9".
    static std::string Typed()
    {
        std::string s;
        for (int i = 0; i < g_IO_String_Curr; ++i) s += static_cast<char>(g_mac_IO_String[i]);
        return s;
    }
};

// Each case checks both edges of one key: down, pressed and current after the press, then
// released, with no current key and the same code kept as the last key.
TEST_F(GameViewInput, KeysReachTheStepAsTheirRunnerCodes)
{
    struct Case {
        SDL_Scancode code;
        int key;
    } const cases[] = {
        {SDL_SCANCODE_A, 65},          {SDL_SCANCODE_Z, 90},       {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_9, 57},          {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_F11, 128},       {SDL_SCANCODE_F12, 129},    {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_LEFT, 37},    {SDL_SCANCODE_KP_7, 103},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_MINUS, 109},  {SDL_SCANCODE_SPACE, 32},
    };
    // All cases share one SetUp: each release leaves nothing held, so the next case starts clean
    // apart from the last-key value, which it overwrites.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Pump({Down(c.code)});
        EXPECT_TRUE(IO_Key_Down(c.key));
        EXPECT_TRUE(IO_Key_Pressed(c.key));
        EXPECT_EQ(IO_Key_Current_Get(), c.key);
        Pump({Up(c.code)});
        EXPECT_FALSE(IO_Key_Down(c.key));
        EXPECT_TRUE(IO_Key_Released(c.key));
        EXPECT_EQ(IO_Key_Current_Get(), 0);
        EXPECT_EQ(IO_Key_Last_Get(), c.key);
    }
}

TEST_F(GameViewInput, AHeldKeyGivesOnePressAndOneCharacterHoweverManyRepeats)
{
    // Three repeats in one frame, each with a character, still count as a single press and a
    // single typed character.
    Pump({Down(SDL_SCANCODE_A), Text("a"), Repeat(SDL_SCANCODE_A), Text("a"), Repeat(SDL_SCANCODE_A), Text("a")});
    EXPECT_TRUE(IO_Key_Pressed(65));
    EXPECT_EQ(Typed(), "a");
    // A repeat in a later frame keeps the key down, but it is neither a new press nor a new
    // character, while the last character stays 'a'.
    Pump({Repeat(SDL_SCANCODE_A), Text("a")});
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(65));
    EXPECT_EQ(Typed(), "a");
    EXPECT_EQ(IO_Char_Last_Get(), 'a');
}

TEST_F(GameViewInput, TypedTextIsFilteredLikeTheKeysThatMadeIt)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::string typed;
        int lastChar;
    };
    // Backspace sets the last character to 127 even when there is nothing to remove, and a key
    // that makes no character, like return, sets it to 0.
    const std::vector<Case> cases = {
        {"plain letters", {Down(SDL_SCANCODE_H), Text("h"), Up(SDL_SCANCODE_H), Down(SDL_SCANCODE_I), Text("i")}, "hi", 'i'},
        {"only the first character of one key", {Down(SDL_SCANCODE_E), Text("ab")}, "a", 'a'},
        {"backspace removes the last", {Down(SDL_SCANCODE_H), Text("h"), Down(SDL_SCANCODE_I), Text("i"),
                                        Down(SDL_SCANCODE_BACKSPACE)}, "h", 127},
        {"backspace on nothing stores nothing", {Down(SDL_SCANCODE_BACKSPACE)}, "", 127},
        {"backspace on nothing, then letters",
         {Down(SDL_SCANCODE_BACKSPACE), Down(SDL_SCANCODE_O), Text("o")},
         "o",
         'o'},
        {"return is no character", {Down(SDL_SCANCODE_X), Text("x"), Down(SDL_SCANCODE_RETURN)}, "x", 0},
        {"beyond 255 is no character", {Down(SDL_SCANCODE_Q), Text("\xd0\x96")}, "", 0},
        {"latin-1 is kept", {Down(SDL_SCANCODE_E), Text("\xc3\xa9")}, "\xe9", 0xE9},
        {"text with no key down is dropped", {Text("z")}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling SetUp for each case stops typed text and the last character from carrying over
        // from the case before.
        SetUp();
        Pump(c.events);
        EXPECT_EQ(Typed(), c.typed);
        EXPECT_EQ(g_mac_lastchar, c.lastChar);
    }
}

TEST_F(GameViewInput, ModifiersSetTheirGeneralAndSpecificKeys)
{
    // Modifier keys carry their own bits in mod, as SDL reports them; the left shift sets both the
    // general code 16 and its side code 160.
    Pump({Down(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)});
    EXPECT_TRUE(IO_Key_Down(16));
    EXPECT_TRUE(IO_Key_Down(160));
    // The right shift, pressed while the left is held, sends both shift bits.
    Pump({Down(SDL_SCANCODE_RSHIFT, KMOD_LSHIFT | KMOD_RSHIFT)});
    EXPECT_TRUE(IO_Key_Down(161));
    // Releasing one of two held shift keys leaves the general key held.
    Pump({Up(SDL_SCANCODE_LSHIFT, KMOD_RSHIFT)});
    EXPECT_TRUE(IO_Key_Down(16));
    EXPECT_FALSE(IO_Key_Released(16));
    // The general key goes up and reports a release only once no shift bit remains.
    Pump({Up(SDL_SCANCODE_RSHIFT, KMOD_NONE)});
    EXPECT_FALSE(IO_Key_Down(16));
    EXPECT_TRUE(IO_Key_Released(16));
    EXPECT_FALSE(IO_Key_Down(161));

    // general is 0 for the GUI keys, which have only a side-specific code here, so the loop skips
    // the general checks for them.
    struct Case {
        SDL_Scancode code;
        Uint16 mod;
        int general, specific;
    } const cases[] = {
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL, 17, 162}, {SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17, 163},
        {SDL_SCANCODE_LALT, KMOD_LALT, 18, 164},   {SDL_SCANCODE_RALT, KMOD_RALT, 18, 165},
        {SDL_SCANCODE_LGUI, KMOD_LGUI, 0, 92},     {SDL_SCANCODE_RGUI, KMOD_RGUI, 0, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specific);
        Pump({Down(c.code, c.mod)});
        if (c.general != 0) EXPECT_TRUE(IO_Key_Pressed(c.general));
        EXPECT_TRUE(IO_Key_Pressed(c.specific));
        Pump({Up(c.code, KMOD_NONE)});
        if (c.general != 0) EXPECT_TRUE(IO_Key_Released(c.general));
        EXPECT_TRUE(IO_Key_Released(c.specific));
    }
}

TEST_F(GameViewInput, MouseButtonsWheelAndMotionReachTheStep)
{
    struct Case {
        const char* name;
        Uint8 button;
        SDL_Keymod mods;
        int bit;  // -1: no button
    } const cases[] = {
        {"left", SDL_BUTTON_LEFT, KMOD_NONE, 0},        {"right", SDL_BUTTON_RIGHT, KMOD_NONE, 1},
        {"middle", SDL_BUTTON_MIDDLE, KMOD_NONE, 2},    {"extra 1", SDL_BUTTON_X1, KMOD_NONE, 3},
        {"extra 2", SDL_BUTTON_X2, KMOD_NONE, 4},       {"control-click", SDL_BUTTON_LEFT, KMOD_LCTRL, 1},
        {"unknown button", 9, KMOD_NONE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp clears the modifiers first, then SDL_SetModState sets the case's own, which the
        // press reads; this is how a control-click with the left button reaches the step as bit 1.
        SetUp();
        SDL_SetModState(c.mods);
        Pump({Press(c.button)});
        // A button outside the known set neither sets a bit nor hands over a contact.
        if (c.bit < 0) {
            EXPECT_EQ(g_DoMouseButton, 0);
            EXPECT_EQ(m_handedOver.state, 0);
            continue;
        }
        // g_DoMouseButton keeps one bit per button, while IO_Button_Pressed counts buttons from 1,
        // hence bit + 1; the second argument is the device, 0 for the mouse.
        EXPECT_EQ(g_DoMouseButton, 1 << c.bit);
        EXPECT_TRUE(IO_Button_Pressed(c.bit + 1, 0));
        EXPECT_EQ(static_cast<uint32_t>(m_handedOver.state), 0x80000003u);
        EXPECT_EQ(g_InputEvents[0].state, 0) << "the step consumes the contact";
        // An empty pump is a frame with the button still held, and the hand-over's state changes
        // from the value of the first frame.
        Pump({});
        EXPECT_EQ(static_cast<uint32_t>(m_handedOver.state), 0x80000002u);
        Pump({Release(c.button)});
        EXPECT_EQ(g_DoMouseButton, 0);
        EXPECT_TRUE(IO_Button_Released(c.bit + 1, 0));
        EXPECT_EQ(m_handedOver.state, 0);
    }

    SetUp();
    // A zero wheel delta sets neither direction; any positive y counts as up and any negative y as
    // down, whatever its size.
    Pump({Wheel(0)});
    EXPECT_FALSE(IO_WheelUp[0]);
    EXPECT_FALSE(IO_WheelDown[0]);
    Pump({Wheel(2)});
    EXPECT_TRUE(IO_WheelUp[0]);
    Pump({Wheel(-1)});
    EXPECT_TRUE(IO_WheelDown[0]);

    // The window is 200 x 100 points over a drawable of the same size.
    Pump({Motion(150, 40)});
    // Window points are scaled to device pixels: x 150 of 200 points on a 200-pixel device gives
    // 150, with the multiply done before the integer divide.
    EXPECT_EQ(g_MousePosX[0], 150 * g_DeviceWidth / 200);
    EXPECT_EQ(g_MousePosY[0], 40 * g_DeviceHeight / 100);
    EXPECT_EQ(g_InputEvents[0].x, g_MousePosX[0]);
}

// A click whose press and release both arrive before one frame (a touchpad tap) is still a click:
// the frame sees the press, the next one the release.
TEST_F(GameViewInput, FingersHoldButtonOneOfTheirOwnDevices)
{
    // Each new finger takes the next free device counting from 1, so finger 7 is device 1 and
    // finger 9 is device 2, while the mouse, device 0, stays up.
    Pump({Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), Finger(SDL_FINGERDOWN, 9, 0.1f, 0.9f)});
    EXPECT_TRUE(IO_Button_Pressed(1, 1));
    EXPECT_TRUE(IO_Button_Down(1, 2));
    EXPECT_FALSE(IO_Button_Down(1, 0));
    EXPECT_EQ(g_MousePosX[1], static_cast<int>(0.5f * static_cast<float>(g_DeviceWidth)));
    EXPECT_EQ(g_MousePosY[2], static_cast<int>(0.9f * static_cast<float>(g_DeviceHeight)));
    // Moving finger 9 changes only device 2's position, and lifting finger 7 releases device 1.
    Pump({Finger(SDL_FINGERMOTION, 9, 0.2f, 0.9f), Finger(SDL_FINGERUP, 7, 0.5f, 0.25f)});
    EXPECT_TRUE(IO_Button_Released(1, 1));
    // Device 2 was pressed in the frame before, so now it is only down, not pressed.
    EXPECT_FALSE(IO_Button_Pressed(1, 2));
    EXPECT_EQ(g_MousePosX[2], static_cast<int>(0.2f * static_cast<float>(g_DeviceWidth)));
    // A new finger takes the free device.
    Pump({Finger(SDL_FINGERDOWN, 11, 0.3f, 0.3f), Finger(SDL_FINGERUP, 9, 0.2f, 0.9f)});
    EXPECT_TRUE(IO_Button_Pressed(1, 1));
    EXPECT_TRUE(IO_Button_Released(1, 2));
    Pump({Finger(SDL_FINGERUP, 11, 0.3f, 0.3f)});
    EXPECT_FALSE(IO_Button_Down(1, 1));
}

TEST_F(GameViewInput, APressAndReleaseBeforeOneFrameGivesAPressThenARelease)
{
    // A press and release within one frame report only the press; the release is held back to the
    // next frame, so a script that polls each step still sees the click.
    Pump({Press(SDL_BUTTON_LEFT), Release(SDL_BUTTON_LEFT)});
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_FALSE(IO_Button_Released(1, 0));
    EXPECT_EQ(static_cast<uint32_t>(m_handedOver.state), 0x80000003u);
    Pump({});
    EXPECT_FALSE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_EQ(g_DoMouseButton, 0);
    // The deferred release is reported for a single frame.
    Pump({});
    EXPECT_FALSE(IO_Button_Released(1, 0));

    // Pressed again before the deferred release took effect: the button stays down.
    Pump({Press(SDL_BUTTON_RIGHT), Release(SDL_BUTTON_RIGHT), Press(SDL_BUTTON_RIGHT)});
    Pump({});
    // 2 is the right button's bit, still set because the later press dropped the deferred release.
    EXPECT_EQ(g_DoMouseButton, 2);
    EXPECT_FALSE(IO_Button_Released(2, 0));
    Pump({Release(SDL_BUTTON_RIGHT)});
    EXPECT_EQ(g_DoMouseButton, 0);
    EXPECT_TRUE(IO_Button_Released(2, 0));
}

TEST_F(GameViewInput, FocusLossRaisesThePauseNoticeForOneFrame)
{
    // Focus loss sets the raised flag; the first UpdateOSEvents turns it into g_OSPauseEvent and
    // clears the flag, so the next call drops the event.
    Pump({Window(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_TRUE(g_OSPauseEventRaised);
    UpdateOSEvents();
    EXPECT_TRUE(g_OSPauseEvent);
    EXPECT_FALSE(g_OSPauseEventRaised);
    UpdateOSEvents();
    EXPECT_FALSE(g_OSPauseEvent);
    // A focus gain after a loss in the same pump cancels the raised flag.
    Pump({Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_FALSE(g_OSPauseEventRaised);
}

TEST_F(GameViewInput, AResizeAsksForAClearAndACloseRequestEndsTheGameOnce)
{
    // Cleared first so the check can only pass if the resize set the flag.
    GameView::bRequiresClear = false;
    Pump({Window(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200)});
    EXPECT_TRUE(GameView::bRequiresClear);

    // Each of these states turns a quit request into kStateEnding.
    for (int state : {kStateStartup, kStateSplash, kStateRunning}) {
        EnterState(state);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        Pump({quit});
        EXPECT_EQ(engineState, kStateEnding) << state;
    }
    // Once the game has ended, a close request leaves the state alone, so ending happens only
    // once.
    EnterState(kStateEnded);
    Pump({Window(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(engineState, kStateEnded);
}

}  // namespace
