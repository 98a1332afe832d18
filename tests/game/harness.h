// The game as a player runs it, driven by a test: the runner started in-process on the built data
// file through the same launch states as the program (offscreen video, dummy audio, a save area
// and a scripted zenity of the test's own), frames stepped one by one, and pointer, buttons, keys
// and typed text pushed as window-system events between frames. The test reads instances,
// globals, the sounds started, the console and the screen.
//
// The runner runs once per process, so every GAME_TEST body runs in a child process of its own
// (the test executable started again on that one test); the parent reports its result.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "support/fake_programs.h"
#include "support/temp_dirs.h"
#include "value/vx_rvalue.h"

class CInstance;

namespace gameharness {

// True in the child that runs the test; in the parent, runs the current test in a child (with
// `env`, "NAME=value" entries, added to its environment) and reports its status (false).
bool RunsAlone(const std::vector<std::string>& env = {});

// Root writes anywhere: the test's process gives up the capabilities that let it, so a folder's
// permissions hold for it as for a player. Whether it could.
bool GiveUpFileOverrides();

// A test whose body runs in a process of its own, with one Game in it.
#define GAME_TEST(suite, name)                                \
    static void suite##_##name##_Body();                      \
    TEST(suite, name)                                         \
    {                                                         \
        if (::gameharness::RunsAlone()) suite##_##name##_Body(); \
    }                                                         \
    static void suite##_##name##_Body()

// A call the game made to a watched built-in: its arguments as reals (0 for a text) and as texts
// ("" for anything else), and its result as a real.
struct Call {
    std::string function;
    std::vector<double> args;
    std::vector<std::string> texts;
    double result = 0;
};

// Where the runner's console goes while a game runs.
struct Console;

class Game {
public:
    // Starts the runner on the built data file up to its first frame: room 0 has started. Arrange
    // dialog answers before the frame that opens the dialog. `args` follow the runner's own on its
    // command line.
    explicit Game(const std::vector<std::string>& args = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---- Frames ----
    // Hands the queued events to the runner, as its shell does, and runs one frame (n frames);
    // false once the runner stopped.
    bool Frame(int n = 1);
    // Frames until `done` holds (at most `limit`); whether it did.
    template <typename F>
    bool FrameUntil(F done, int limit = 600)
    {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (!Frame()) return false;
        }
        return done();
    }
    int Room() const;
    // The room change no event of the game asks for (room 13): taken after the next frame's step.
    void GotoRoom(int room);

    // ---- Input, as window-system events that the next frame takes ----
    void MoveTo(int x, int y);
    void ButtonDown(int button = SDL_BUTTON_LEFT);
    void ButtonUp(int button = SDL_BUTTON_LEFT);
    // Move there (one frame), press (one frame), release (one frame).
    void Click(int x, int y);
    void KeyDown(SDL_Scancode key);
    void KeyUp(SDL_Scancode key);
    // Down for one frame, then up for one frame.
    void Key(SDL_Scancode key);
    void Type(const std::string& utf8);

    // A new game as a player starts it: New game clicked on the main menu, the save dialog that
    // room 1 opens answered with path. False when room 1 was not reached.
    bool NewGame(const std::string& path);
    // A new game saved in the test's folder, in the home room with the avatar stopped at (x, y)
    // (the New game click's release lands on the floor and starts a walk, undone here). False
    // when room 1 was not reached.
    bool NewGameStandingAt(int x, int y);
    // Clicks at (x, y) and frames until the room is `room` (a few frames at most).
    bool ClickInto(int x, int y, int room);

    // ---- Dialogs: the zenity stand-in (FakePrograms::Answer, Runs) ----
    testsupport::FakePrograms& Programs() { return *programs_; }
    // The n-th zenity run (from 1) chooses path / is cancelled.
    void AnswerDialog(int n, const std::string& path);
    void CancelDialog(int n);
    int DialogRuns() const;

    // ---- Instances and variables ----
    // Active instances of exactly that object, in the room's order.
    std::vector<CInstance*> Instances(int object) const;
    CInstance* First(int object) const;
    int Count(int object) const { return static_cast<int>(Instances(object).size()); }
    // A game variable or a built-in instance variable, by name.
    VXRValue Get(CInstance* instance, const char* name) const;
    double Real(CInstance* instance, const char* name) const;
    void Set(CInstance* instance, const char* name, const VXRValue& value);
    VXRValue Global(const char* name) const;
    double GlobalReal(const char* name) const;
    // A global's text ("" when it holds no text).
    std::string GlobalText(const char* name) const;
    void SetGlobal(const char* name, const VXRValue& value);
    // A point of the instance's own collision shape near the middle of its box that stays on it
    // when the hover scales the shape by `grow` about the origin (an item's origin is at the
    // avatar's feet, so a small feature moves several pixels).
    std::pair<int, int> PointOn(CInstance* instance, double grow = 0.05);
    // Runs a built-in by name with real arguments and self (null for none), its result.
    VXRValue CallBuiltin(const char* name, std::vector<VXRValue> args, CInstance* self = nullptr);

    // ---- Calls of watched built-ins (the sounds from the start: audio_play_sound,
    // audio_pause_sound, audio_resume_sound) ----
    // Watches one more (up to 12 in all); `before` runs when it is called, before it acts.
    void Watch(const std::string& name, std::function<void(const Call&)> before = {});
    std::vector<Call> Calls(const std::string& name) const;
    std::vector<Call> SoundCalls() const;
    // How many audio_play_sound calls named the sound.
    int Plays(int sound) const;
    // Forgets the calls recorded so far: the sounds' and every other watched built-in's.
    void ForgetSoundCalls();

    // ---- Console: lines the runner wrote so far ----
    std::vector<std::string> Out() const;
    std::vector<std::string> Err() const;
    bool ErrHas(const std::string& text) const;
    bool OutHas(const std::string& text) const;

    // ---- Screen: the last frame, RGBA rows top first (window = room = GUI coordinates) ----
    std::vector<uint8_t> Screen() const;
    uint32_t Pixel(int x, int y) const;  // 0xAABBGGRR
    bool SaveScreen(const std::string& path) const;
    // Saves the screen as <name>.png in the folder VX_GAME_SHOTS names, when it is set.
    void KeepScreen(const std::string& name) const;

    // The test's own folder (dialog answers, save files); the runner's save area is inside it.
    const std::string& Dir() const { return dir_.Path(); }

private:
    void Pump();
    std::vector<std::string> Lines(int fd) const;

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::FakePrograms> programs_;
    std::vector<SDL_Event> queued_;
    int pointerX_ = 0, pointerY_ = 0;
    std::unique_ptr<Console> console_;
};

}  // namespace gameharness
