#include "game/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <array>
#include <functional>
#include <utility>
#include <sstream>

#include "builtin/hooks.h"
#include "game_units.h"
#include "instance/instance.h"
#include "main/launch.h"
#include "platform/display.h"
#include "platform/sdl_window.h"
#include "room/room.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "script/function_table.h"
#include "script/variable_access.h"
#include "support/gl_context.h"
#include "value/conversions.h"
#include "value/global_scope.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

// The parent's environment, copied entry by entry into the child's in RunsAlone.
extern char** environ;

namespace gameharness {

// Duplicates of the original fds 1 and 2, kept so they can be restored, and the files the runner's
// output goes to meanwhile.
struct Console {
    int savedOut = -1, savedErr = -1;
    std::string outPath, errPath;
};

namespace {

// Its presence in the environment marks the child; RunsAlone sets it to 1 when spawning.
constexpr const char* kChildFlag = "VX_GAME_HARNESS_CHILD";

// ---- The watched built-ins: each call is recorded, then the runner's own native runs ----

std::vector<Call> g_calls;

// A few slots, each a wrapper of its own that knows the built-in it stands in for.
struct Slot {
    // An empty name marks a free slot; slots are never freed, so a wrap lasts for the rest of the
    // process.
    std::string name;
    BuiltinFunction original = nullptr;
    std::function<void(const Call&)> before;
};
// One wrapper per slot; three are taken by the sound built-ins at start, leaving nine for Watch.
constexpr int kSlots = 12;
Slot g_slots[kSlots];

// A template per slot because a BuiltinFunction pointer carries no slot of its own. Text arguments
// record 0 in args and their text in texts; others record their real value and "". The before hook
// sees the call without a result, and the call is stored only after the original returns.
template <int N>
void Watched(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Slot& slot = g_slots[N];
    Call call;
    call.function = slot.name;
    for (int i = 0; i < argc; ++i) {
        const bool text = (args[i].kind & 0xFFFFFF) == VALUE_STRING;
        call.args.push_back(text ? 0.0 : REAL_RValue(&args[i]));
        call.texts.push_back(text && StringText(&args[i]) != nullptr ? StringText(&args[i]) : "");
    }
    if (slot.before) slot.before(call);
    slot.original(result, self, other, argc, args);
    // Any non-real result, such as a string or undefined, is recorded as 0.
    call.result = (result.kind & 0xFFFFFF) == VALUE_REAL ? result.val : 0;
    g_calls.push_back(call);
}

template <int... N>
constexpr std::array<BuiltinFunction, kSlots> Wrappers(std::integer_sequence<int, N...>)
{
    return {&Watched<N>...};
}

Slot* WatchSlot(const std::string& name)
{
    // The wrapper addresses are built once; slot i always maps to Watched<i>.
    static const auto wrappers = Wrappers(std::make_integer_sequence<int, kSlots>());
    // Watching a name again returns its slot, so a wrapper is never wrapped a second time.
    for (Slot& s : g_slots)
        if (s.name == name) return &s;
    int id = -1;
    // The id is checked against the_numb before it indexes the_functions.
    if (!Code_Function_Find(name.c_str(), &id) || id < 0 || id >= the_numb) {
        ADD_FAILURE() << "no built-in " << name;
        return nullptr;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (!g_slots[i].name.empty()) continue;
        g_slots[i].name = name;
        g_slots[i].original = the_functions[id].function;
        // From here on the game's calls reach the wrapper, which forwards to the saved original.
        the_functions[id].function = wrappers[static_cast<size_t>(i)];
        return &g_slots[i];
    }
    ADD_FAILURE() << "no watch slot left for " << name;
    return nullptr;
}

constexpr char kPlay[] = "audio_play_sound";
constexpr int kAvatarObject = 26;

// A linear search of the null-terminated g_Vars by exact name; an unknown name adds a test failure
// and yields null, which Get, Set and the global accessors treat as a no-op.
const LinkRecord* Record(const char* name)
{
    for (int i = 0; g_Vars[i] != nullptr; ++i)
        if (std::strcmp(g_Vars[i]->pName, name) == 0) return g_Vars[i];
    ADD_FAILURE() << "the game has no variable " << name;
    return nullptr;
}

SDL_Event Event(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    e.common.timestamp = SDL_GetTicks();
    return e;
}

SDL_Event MouseButton(Uint32 type, int button, int x, int y)
{
    SDL_Event e = Event(type);
    e.button.button = static_cast<Uint8>(button);
    // The state follows the type, so a down event is pressed and every other type released.
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

std::string RedirectInto(int fd, const std::string& path)
{
    // O_APPEND keeps every write at the end of the file, so Lines can reread it from the start
    // while the runner keeps writing.
    const int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0644);
    ::dup2(file, fd);
    ::close(file);
    return path;
}

// The console of the game that runs now, for a process that ends while it runs (the runner ends
// it on a script error no event caught): its lines go to the real output first.
Console* g_console = nullptr;

void PrintConsole(const Console& c)
{
    // Flushing first pushes buffered stdio text into the files before fds 1 and 2 are pointed back
    // at the originals.
    std::fflush(nullptr);
    ::dup2(c.savedOut, 1);
    ::dup2(c.savedErr, 2);
    std::ifstream out(c.outPath), err(c.errPath);
    std::fprintf(stderr, "---- the runner's standard output ----\n%s",
                 std::string(std::istreambuf_iterator<char>(out), {}).c_str());
    std::fprintf(stderr, "---- the runner's standard error ----\n%s",
                 std::string(std::istreambuf_iterator<char>(err), {}).c_str());
}

void PrintConsoleAtExit()
{
    // g_console is set only between a Game's construction and destruction, so a normal exit prints
    // nothing here.
    if (g_console == nullptr) return;
    std::fprintf(stderr, "the process ended while the game ran\n");
    PrintConsole(*g_console);
}

}  // namespace

bool RunsAlone(const std::vector<std::string>& extra)
{
    // In the child the flag is set and the test body runs in this process.
    if (std::getenv(kChildFlag) != nullptr) return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string self = "/proc/self/exe";
    // For suite Menu and test Opens this gives "--gtest_filter=Menu.Opens".
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string flag = std::string(kChildFlag) + "=1";
    std::vector<char*> env;
    // The child runs exactly its one test, whichever shard of the suite the parent runs.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GTEST_SHARD_", 12) != 0 && std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0)
            env.push_back(*e);
    // The flag is added after the copied entries, then the caller's extra entries, then the null
    // that ends the list.
    env.push_back(flag.data());
    for (const std::string& e : extra) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    // Flushing before the spawn keeps the parent's buffered output ahead of the child's.
    std::fflush(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
        ADD_FAILURE() << "cannot start the test's own process";
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal or exiting non-zero fails the parent's test; the parent returns
    // false either way, so it never runs the body.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the game's process failed (its output is above), status " << status;
    return false;
}

Game::Game(const std::vector<std::string>& args)
{
    programs_ = std::make_unique<testsupport::FakePrograms>();
    programs_->Install("zenity");
    programs_->Install("xdg-open");
    // These must be set before Launch_Init starts SDL, which reads them; XDG_DATA_HOME puts the
    // runner's save area inside the test's folder.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", (dir_.Path() + "/data").c_str(), 1);
    std::fflush(nullptr);
    console_ = std::make_unique<Console>();
    console_->savedOut = ::dup(1);
    console_->savedErr = ::dup(2);
    console_->outPath = RedirectInto(1, dir_.Path() + "/stdout.txt");
    console_->errPath = RedirectInto(2, dir_.Path() + "/stderr.txt");
    // The atexit handler is registered only once per process, through the static, and reads
    // whichever console is current.
    g_console = console_.get();
    static const bool registered = std::atexit(PrintConsoleAtExit) == 0;
    (void)registered;

    // The runner keeps pointers into its command line for the whole run.
    static std::vector<std::string> line;
    static std::vector<char*> argv;
    // The test's args follow the four fixed entries.
    line = {"runner", "-game", VX_GAME_DATA, "-runTest"};
    line.insert(line.end(), args.begin(), args.end());
    argv.clear();
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    Builtin_InstallHooks();
    Launch_Init(static_cast<int>(line.size()), argv.data());
    Launch_StartGame();
    bool watching = false;
    // At most 100 start-up steps; the loop also stops if the runner ends.
    for (int tick = 0; tick < 100 && engineState != kStateRunning && engineState != kStateEnded; ++tick) {
        PerformGameStep();
        // The built-ins are registered by the first half of the start; the game starts later.
        if (!watching && engineState > kStateStartup && engineState < kStateRunning) {
            for (const char* name : {"audio_play_sound", "audio_pause_sound", "audio_resume_sound"}) Watch(name);
            watching = true;
        }
    }
    // Frames run unpaced: the tests are about what a frame does, not when.
    g_bRoomSpeedSync = false;
    EXPECT_EQ(engineState, kStateRunning) << "the runner did not start";
}

Game::~Game()
{
    // Closing the window and running one step lets the runner shut down through its own path.
    if (engineState != kStateEnded) {
        WindowWillClose();
        PerformGameStep();
    }
    // Cleared first so the exit handler cannot print this console a second time.
    g_console = nullptr;
    // On failure the console is printed, which also restores fds 1 and 2; otherwise they are only
    // restored.
    if (testing::Test::HasFailure()) {
        PrintConsole(*console_);
    } else {
        std::fflush(nullptr);
        ::dup2(console_->savedOut, 1);
        ::dup2(console_->savedErr, 2);
    }
    ::close(console_->savedOut);
    ::close(console_->savedErr);
}

void Game::Pump()
{
    // Queued events go through SDL's own queue and SdlWindow::PollEvent to Launch_HandleEvent, the
    // path the shell uses, and are cleared so each is delivered once.
    for (SDL_Event& e : queued_) SDL_PushEvent(&e);
    queued_.clear();
    SDL_Event e;
    while (SdlWindow::PollEvent(&e)) Launch_HandleEvent(e);
}

bool Game::Frame(int n)
{
    for (int i = 0; i < n; ++i) {
        // Once the runner stops, no further events are pumped and no steps run.
        if (engineState != kStateRunning) return false;
        Pump();
        PerformGameStep();
    }
    return engineState == kStateRunning;
}

int Game::Room() const
{
    return Current_Room;
}

void Game::GotoRoom(int room)
{
    Command_GotoRoom(room);
}

void Game::MoveTo(int x, int y)
{
    SDL_Event e = Event(SDL_MOUSEMOTION);
    e.motion.x = x;
    e.motion.y = y;
    // The position is kept because button events carry it and ButtonDown and ButtonUp take no
    // coordinates.
    pointerX_ = x;
    pointerY_ = y;
    queued_.push_back(e);
}

void Game::ButtonDown(int button)
{
    queued_.push_back(MouseButton(SDL_MOUSEBUTTONDOWN, button, pointerX_, pointerY_));
}

void Game::ButtonUp(int button)
{
    queued_.push_back(MouseButton(SDL_MOUSEBUTTONUP, button, pointerX_, pointerY_));
}

void Game::Click(int x, int y)
{
    MoveTo(x, y);
    Frame();
    ButtonDown();
    Frame();
    ButtonUp();
    Frame();
}

bool Game::NewGame(const std::string& path)
{
    // The answer goes to the next zenity run: with two runs so far, run 3 gets the path.
    AnswerDialog(DialogRuns() + 1, path);
    return ClickInto(640, 330, 1);
}

bool Game::NewGameStandingAt(int x, int y)
{
    // Requires room 1 and an avatar instance of object 26 in it.
    if (!NewGame(Dir() + "/save.dat") || Room() != 1) return false;
    CInstance* avatar = First(kAvatarObject);
    if (avatar == nullptr) return false;
    Set(avatar, "x", VXRValue(x));
    Set(avatar, "y", VXRValue(y));
    Set(avatar, "speed", VXRValue(0));
    Set(avatar, "walking", VXRValue(false));
    return true;
}

bool Game::ClickInto(int x, int y, int room)
{
    Click(x, y);
    // Three frames from Click, then up to five more; true at once if the room is already reached.
    return FrameUntil([&] { return Room() == room; }, 5);
}

void Game::KeyDown(SDL_Scancode key)
{
    SDL_Event e = Event(SDL_KEYDOWN);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = key;
    queued_.push_back(e);
}

void Game::KeyUp(SDL_Scancode key)
{
    SDL_Event e = Event(SDL_KEYUP);
    e.key.state = SDL_RELEASED;
    e.key.keysym.scancode = key;
    queued_.push_back(e);
}

void Game::Key(SDL_Scancode key)
{
    KeyDown(key);
    Frame();
    KeyUp(key);
    Frame();
}

void Game::Type(const std::string& utf8)
{
    SDL_Event e = Event(SDL_TEXTINPUT);
    // Text longer than the event's fixed buffer is cut, the copy staying null-terminated.
    SDL_strlcpy(e.text.text, utf8.c_str(), sizeof e.text.text);
    queued_.push_back(e);
}

void Game::AnswerDialog(int n, const std::string& path)
{
    programs_->Answer("zenity", n, 0, path);
}

void Game::CancelDialog(int n)
{
    programs_->Answer("zenity", n, 1, "");
}

int Game::DialogRuns() const
{
    return static_cast<int>(programs_->Runs("zenity").size());
}

std::vector<CInstance*> Game::Instances(int object) const
{
    std::vector<CInstance*> found;
    // The match is on the exact object index, so instances of child objects are not found; with no
    // room the list is empty.
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == object && (i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0) found.push_back(i);
    return found;
}

CInstance* Game::First(int object) const
{
    const std::vector<CInstance*> all = Instances(object);
    return all.empty() ? nullptr : all.front();
}

VXRValue Game::Get(CInstance* instance, const char* name) const
{
    VXRValue out;
    const LinkRecord* record = Record(name);
    // ARRAY_INDEX_NO_INDEX reads the whole value; with an unknown name or null instance the
    // default VXRValue is returned.
    if (record != nullptr && instance != nullptr)
        Variable_GetValue_Direct(instance, record->id, ARRAY_INDEX_NO_INDEX, &out, false, false);
    return out;
}

double Game::Real(CInstance* instance, const char* name) const
{
    VXRValue v = Get(instance, name);
    return REAL_RValue(&v);
}

void Game::Set(CInstance* instance, const char* name, const VXRValue& value)
{
    const LinkRecord* record = Record(name);
    VXRValue copy = value;
    // A local copy is passed because the call takes a non-const pointer.
    if (record != nullptr && instance != nullptr) Variable_SetValue_Direct(instance, record->id, ARRAY_INDEX_NO_INDEX, &copy);
}

VXRValue Game::Global(const char* name) const
{
    VXRValue out;
    const LinkRecord* record = Record(name);
    if (record != nullptr) Variable_GetValue_Direct(g_pGlobal, record->id, ARRAY_INDEX_NO_INDEX, &out, false, false);
    return out;
}

double Game::GlobalReal(const char* name) const
{
    VXRValue v = Global(name);
    return REAL_RValue(&v);
}

std::string Game::GlobalText(const char* name) const
{
    VXRValue v = Global(name);
    return (v.kind & 0xFFFFFF) == VALUE_STRING && StringText(&v) != nullptr ? StringText(&v) : "";
}

void Game::SetGlobal(const char* name, const VXRValue& value)
{
    const LinkRecord* record = Record(name);
    VXRValue copy = value;
    if (record != nullptr) Variable_SetValue_Direct(g_pGlobal, record->id, ARRAY_INDEX_NO_INDEX, &copy);
}

std::pair<int, int> Game::PointOn(CInstance* i, double grow)
{
    // position_meeting tests the object index, so any instance of the same object at the point
    // counts.
    auto meets = [&](int x, int y) {
        VXRValue hit = CallBuiltin("position_meeting", {VXRValue(x), VXRValue(y), VXRValue(i->i_objectindex)});
        return BOOL_RValue(&hit);
    };
    const double rest = Real(i, "image_xscale");
    // The box follows a change of scale or mask only when something asks for it.
    i->Maybe_Compute_BoundingBox(false);
    const int cx = static_cast<int>((i->i_bbox[0] + i->i_bbox[2]) / 2);
    const int cy = static_cast<int>((i->i_bbox[1] + i->i_bbox[3]) / 2);
    // Points are tried in square rings of growing size, r 0 being the centre alone and r 1 the
    // eight around it, up to r 59.
    for (int r = 0; r < 60; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r || !meets(cx + dx, cy + dy)) continue;
                // The point is kept only if it still meets with the shape scaled by rest plus
                // grow; the scales are set back to rest before returning either way.
                Set(i, "image_xscale", VXRValue(rest + grow));
                Set(i, "image_yscale", VXRValue(rest + grow));
                const bool held = meets(cx + dx, cy + dy);
                Set(i, "image_xscale", VXRValue(rest));
                Set(i, "image_yscale", VXRValue(rest));
                if (held) return {cx + dx, cy + dy};
            }
    ADD_FAILURE() << "no point on object " << i->i_objectindex;
    // With no point found, the box centre is returned along with the failure.
    return {cx, cy};
}

VXRValue Game::CallBuiltin(const char* name, std::vector<VXRValue> args, CInstance* self)
{
    VXRValue result;
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
        ADD_FAILURE() << "no built-in " << name;
        return result;
    }
    std::vector<VXRValue*> pointers;
    for (VXRValue& a : args) pointers.push_back(&a);
    // self is passed as both self and other; the pointers refer into args, which outlives the
    // call.
    VXQSL_CallLegacyFunction(self, self, result, static_cast<int>(args.size()), id, pointers.data());
    return result;
}

void Game::Watch(const std::string& name, std::function<void(const Call&)> before)
{
    Slot* slot = WatchSlot(name);
    // An empty before leaves any earlier hook of that slot in place.
    if (slot != nullptr && before) slot->before = std::move(before);
}

std::vector<Call> Game::Calls(const std::string& name) const
{
    std::vector<Call> found;
    for (const Call& c : g_calls)
        if (c.function == name) found.push_back(c);
    return found;
}

std::vector<Call> Game::SoundCalls() const
{
    std::vector<Call> found;
    for (const Call& c : g_calls)
        if (c.function.rfind("audio_", 0) == 0) found.push_back(c);
    return found;
}

int Game::Plays(int sound) const
{
    int n = 0;
    // The first argument is compared as a real with the sound number; calls without arguments
    // never count.
    for (const Call& c : g_calls) n += c.function == kPlay && !c.args.empty() && c.args[0] == sound ? 1 : 0;
    return n;
}

void Game::ForgetSoundCalls()
{
    g_calls.clear();
}

std::vector<std::string> Game::Lines(int fd) const
{
    std::fflush(nullptr);
    // Any fd other than 1 reads the standard error file; the file is read from its start each
    // time.
    std::ifstream in(fd == 1 ? console_->outPath : console_->errPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Game::Out() const
{
    return Lines(1);
}

std::vector<std::string> Game::Err() const
{
    return Lines(2);
}

bool Game::ErrHas(const std::string& text) const
{
    for (const std::string& l : Err())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool Game::OutHas(const std::string& text) const
{
    for (const std::string& l : Out())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::vector<uint8_t> Game::Screen() const
{
    return testsupport::ReadPixels(0, 0, g_DeviceWidth, g_DeviceHeight);
}

uint32_t Game::Pixel(int x, int y) const
{
    return testsupport::PixelAt(x, y);
}

bool Game::SaveScreen(const std::string& path) const
{
    return testsupport::SavePNG(path.c_str(), Screen(), g_DeviceWidth, g_DeviceHeight);
}

void Game::KeepScreen(const std::string& name) const
{
    // SaveScreen's result is ignored, so a failed save goes unnoticed.
    if (const char* dir = std::getenv("VX_GAME_SHOTS")) SaveScreen(std::string(dir) + "/" + name + ".png");
}

bool GiveUpFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // Version 3 fills two 32-bit data words; on failure nothing is changed.
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace gameharness
