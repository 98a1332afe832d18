// The sprite storm: the runner plays a writer-made game in an 800 x 600 offscreen window with
// vertical sync off, in which N instances each draw one sprite and bounce around the room. After a
// few warm-up frames it times 300 frames and prints the median frame time, the main thread's CPU
// time per sprite and the CPU time per frame of the main thread, the driver's GL thread, its
// rasteriser threads and the rest; --find searches (in child runs) for the N whose median frame is
// 16.7 ms; --gl-calls times every GL entry on the main thread and lists them.
//
// --dump PREFIX writes the window's pixels after the first frame and after a later one, as raw
// RGBA rows (bottom first), to PREFIX_first.rgba and PREFIX_later.rgba for comparing builds.
//
// --hidden makes the balls invisible: what is left of the main thread's time is their stepping.
//
//   sprite_storm [--size 32|4] [--n N] [--frames 300] [--find] [--gl-calls] [--dump PREFIX] [--hidden]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builtin/hooks.h"
#include "datafile_writer.h"
#include "gfx/gl_api.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "main/launch.h"
#include "objt_writer.h"
#include "page_formats.h"
#include "platform/sdl_window.h"
#include "room/room.h"
#include "room_writer.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "script/compiled.h"
#include "sprite_writer.h"

extern char** environ;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kWarmUp = 10;
constexpr int kBall = 0, kControl = 1;

int g_size = 32;
int g_count = 10000;
int g_frames = 300;

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// With --gl-calls every GL entry is timed on the calling thread: with the driver's own GL thread a
// draw call only queues its work, and the driver's time on the main thread sits in the calls that
// wait for that thread (queries, uploads too large to queue) or run queued work themselves.
struct EntryTime {
    long long calls = 0;
    double cpu = 0, wall = 0;
};
EntryTime g_entries[VXGL_COUNT];
bool g_listEntries = false;
std::string g_dump;
bool g_hidden = false;

// The window holds the last frame presented (the offscreen driver's surface has one buffer).
void DumpWindow(const char* which)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::ofstream(g_dump + "_" + which + ".rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

struct EntryScope {
    explicit EntryScope(int id) : entry(g_entries[id]), cpu(ThreadNow()), wall(Now()) {}
    ~EntryScope()
    {
        ++entry.calls;
        entry.cpu += ThreadNow() - cpu;
        entry.wall += Now() - wall;
    }
    EntryTime& entry;
    double cpu, wall;
};

template <int I, class F>
struct TimedEntry;
template <int I, class R, class... A>
struct TimedEntry<I, R(APIENTRY*)(A...)> {
    static inline R(APIENTRY* real)(A...) = nullptr;
    static R APIENTRY Call(A... a)
    {
        EntryScope scope(I);
        return real(a...);
    }
};

void TimeEveryEntry()
{
#define VX_GL_TIME(name)                                                                           \
    TimedEntry<VXGL_##name, decltype(gl.name)>::real = gl.name;                                    \
    gl.name = &TimedEntry<VXGL_##name, decltype(gl.name)>::Call;
    VX_GL_FUNCTIONS(VX_GL_TIME)
#undef VX_GL_TIME
}

EntryTime EntryTotal()
{
    EntryTime total;
    for (const EntryTime& e : g_entries) {
        total.calls += e.calls;
        total.cpu += e.cpu;
        total.wall += e.wall;
    }
    return total;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Balls turn back at the room's edges.
void qsl_Object_oBall_Step_0(CInstance* self, CInstance*)
{
    const float limitX = static_cast<float>(kWidth - g_size), limitY = static_cast<float>(kHeight - g_size);
    if ((self->i_x < 0 && self->i_hspeed < 0) || (self->i_x > limitX && self->i_hspeed > 0)) self->i_hspeed = -self->i_hspeed;
    if ((self->i_y < 0 && self->i_vspeed < 0) || (self->i_y > limitY && self->i_vspeed > 0)) self->i_vspeed = -self->i_vspeed;
}

// CPU time of the process's threads by role, from the kernel's per-thread run time: the main
// thread, the driver's GL thread, its rasteriser threads and the rest.
struct ThreadTimes {
    double main = 0, glThread = 0, rasteriser = 0, other = 0;
};

ThreadTimes ReadThreadTimes()
{
    ThreadTimes t;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream statFile(task.path() / "schedstat"), commFile(task.path() / "comm");
        double ns = 0;
        std::string comm;
        if (!(statFile >> ns)) continue;
        std::getline(commFile, comm);
        const double seconds = ns * 1e-9;
        if (task.path().filename() == self) t.main += seconds;
        else if (comm.find(":gl") != std::string::npos) t.glThread += seconds;
        else if (comm.rfind("llvmpipe", 0) == 0) t.rasteriser += seconds;
        else t.other += seconds;
    }
    return t;
}

void PrintEntries(int frames)
{
    std::vector<int> order;
    for (int i = 0; i < VXGL_COUNT; ++i)
        if (g_entries[i].calls > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [](int a, int b) { return g_entries[a].wall > g_entries[b].wall; });
    for (int i : order)
        std::printf("  %-28s calls_per_frame %8.1f cpu_us_per_frame %8.1f wall_us_per_frame %8.1f\n",
                    GL_FunctionName(static_cast<VXGLFunction>(i)), static_cast<double>(g_entries[i].calls) / frames,
                    g_entries[i].cpu * 1e6 / frames, g_entries[i].wall * 1e6 / frames);
}

// The controller makes the balls on its first step, then stamps every frame; after the timed
// frames it prints the figures and leaves.
void qsl_Object_oControl_Step_0(CInstance*, CInstance*)
{
    static int frame = 0;
    static double lastWall = 0, lastCpu = 0;
    static std::vector<double> wall, cpu;
    static EntryTime entriesBefore;
    static ThreadTimes threadsBefore;
    if (frame == 0) {
        // Frames run back to back: no room-speed pacing and no swap interval left over from it.
        g_bRoomSpeedSync = false;
        g_SyncInterval = 0;
        if (g_listEntries) TimeEveryEntry();
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> x(0, kWidth - g_size), y(0, kHeight - g_size), speed(-3, 3);
        for (int i = 0; i < g_count; ++i) {
            CInstance* ball = Run_Room->AddInstance(x(random), y(random), kBall);
            ball->i_hspeed = speed(random);
            ball->i_vspeed = speed(random);
        }
    }
    if (!g_dump.empty() && frame == 2) DumpWindow("first");
    if (!g_dump.empty() && frame == kWarmUp + g_frames / 2) DumpWindow("later");
    const double w = Now(), c = ThreadNow();
    if (frame > kWarmUp) {
        wall.push_back(w - lastWall);
        cpu.push_back(c - lastCpu);
    } else if (frame == kWarmUp) {
        for (EntryTime& e : g_entries) e = EntryTime{};
        threadsBefore = ReadThreadTimes();
    }
    lastWall = w;
    lastCpu = c;
    if (++frame > kWarmUp + g_frames) {
        const ThreadTimes threads = ReadThreadTimes();
        const EntryTime entries = EntryTotal();
        const double medianFrame = Median(wall), medianCpu = Median(cpu), n = g_count, f = g_frames;
        // Main-thread CPU is the kernel's count for the thread that runs the game; the per-frame
        // thread figures are means over the timed frames.
        std::printf("sprites %d size %d frames %d median_frame_ms %.3f main_cpu_ms %.3f ns_per_sprite %.1f "
                    "thread_ms main %.3f glthread %.3f rasteriser %.3f other %.3f",
                    g_count, g_size, g_frames, medianFrame * 1e3, medianCpu * 1e3, medianCpu * 1e9 / n,
                    (threads.main - threadsBefore.main) * 1e3 / f, (threads.glThread - threadsBefore.glThread) * 1e3 / f,
                    (threads.rasteriser - threadsBefore.rasteriser) * 1e3 / f,
                    (threads.other - threadsBefore.other) * 1e3 / f);
        // With every entry timed: the main thread's CPU and wall time inside GL calls (queueing,
        // waits for the driver's thread, work a wait runs on the caller), per sprite and per frame.
        if (g_listEntries)
            std::printf(" in_gl_ns %.1f outside_gl_ns %.1f in_gl_wall_ms %.3f", entries.cpu * 1e9 / f / n,
                        (medianCpu - entries.cpu / f) * 1e9 / n, entries.wall * 1e3 / f);
        std::printf("\n");
        if (g_listEntries) PrintEntries(g_frames);
        std::fflush(stdout);
        std::_Exit(0);
    }
}

SCompiledFunction g_functions[] = {
    {"qsl_Object_oBall_Step_0", {.event = qsl_Object_oBall_Step_0}, nullptr},
    {"qsl_Object_oControl_Step_0", {.event = qsl_Object_oControl_Step_0}, nullptr},
};

std::vector<uint8_t> MakeGame()
{
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0};
    header.width = kWidth;
    header.height = kHeight;
    header.projectName = "SpriteStorm";
    header.maxInstanceId = 100001;  // the controller's; the balls are numbered after it
    vxdf::WriteHeader(w, header);
    vxdf::Options options;
    options.syncVertex = 0;
    vxdf::WriteOptions(w, options);
    vxdf::WriteCode(w, {{"qsl_Object_oBall_Step_0"}, {"qsl_Object_oControl_Step_0"}});
    const int s = g_size;
    std::vector<vxdf::Label> entries;
    vxdf::WriteTexturePageEntries(w, {{0, 0, static_cast<int16_t>(s), static_cast<int16_t>(s), 0, 0,
                                       static_cast<int16_t>(s), static_cast<int16_t>(s), static_cast<int16_t>(s),
                                       static_cast<int16_t>(s), 0}},
                                  &entries);
    std::vector<uint8_t> rgba(static_cast<size_t>(s) * s * 4);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * s + x) * 4];
            p[0] = static_cast<uint8_t>(255 * x / s), p[1] = static_cast<uint8_t>(255 * y / s), p[2] = 160, p[3] = 255;
        }
    vxdf::TexturePage page;
    page.width = page.height = static_cast<uint32_t>(s);
    page.image = vxdf::EncodePNGPage(rgba.data(), s, s);
    vxdf::WriteTextures(w, {page});
    vxdf::SpriteRecord sprite;
    sprite.name = "sBall";
    sprite.width = sprite.height = s;
    sprite.bboxRight = sprite.bboxBottom = s - 1;
    sprite.frames = entries;
    sprite.masks.assign(1, std::vector<uint8_t>(static_cast<size_t>((s + 7) / 8) * s, 0xFF));
    vxdf::WriteSprites(w, {sprite});
    vxdf::ObjectRecord ball;
    ball.name = "oBall";
    ball.sprite = 0;
    ball.visible = !g_hidden;
    ball.events = {{EVENT_STEP, {{0, 0}}}};
    vxdf::ObjectRecord control;
    control.name = "oControl";
    control.visible = false;
    control.events = {{EVENT_STEP, {{0, 1}}}};
    vxdf::WriteObjects(w, {ball, control});
    vxdf::Room room;
    room.name = "rStorm";
    room.width = kWidth;
    room.height = kHeight;
    room.speed = 60;
    vxdf::RoomInstance controller;
    controller.objectIndex = kControl;
    controller.id = 100001;
    room.instances = {controller};
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    layer.instances = {controller.id};
    room.layers = {layer};
    vxdf::WriteRooms(w, {room});
    return w.Finish();
}

int RunGame(const char* self)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sprite_storm_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "game.ios";
    const std::vector<uint8_t> image = MakeGame();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string game = file.string();
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("-game"), game.data(), nullptr};
    Builtin_InstallHooks();
    Launch_Init(3, argv);
    Launch_StartGame();
    while (engineState != kStateEnded) {
        SDL_Event event;
        while (SdlWindow::PollEvent(&event)) Launch_HandleEvent(event);
        PerformGameStep();
    }
    std::filesystem::remove_all(dir);
    std::fprintf(stderr, "the game ended before its frames were timed\n");
    return 1;
}

// A child run's median frame in milliseconds; negative when it failed.
double ChildMedian(const char* self, int count)
{
    int pipes[2];
    if (pipe(pipes) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    const std::string n = std::to_string(count), size = std::to_string(g_size), frames = std::to_string(g_frames);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--n"), const_cast<char*>(n.c_str()),
                    const_cast<char*>("--size"), const_cast<char*>(size.c_str()), const_cast<char*>("--frames"),
                    const_cast<char*>(frames.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    std::string out;
    char buffer[512];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(pipes[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
    close(pipes[0]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    const size_t at = out.find("median_frame_ms ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 16);
}

int Find(const char* self)
{
    constexpr double kTarget = 16.7;
    int low = 0, high = 1000;
    while (true) {
        const double ms = ChildMedian(self, high);
        if (ms < 0) return 1;
        if (ms > kTarget) break;
        low = high;
        high *= 2;
    }
    while (high - low > std::max(100, low / 50)) {
        const int mid = (low + high) / 2;
        const double ms = ChildMedian(self, mid);
        if (ms < 0) return 1;
        (ms <= kTarget ? low : high) = mid;
    }
    std::printf("size %d: %d sprites within a %.1f ms median frame\n", g_size, low, kTarget);
    return 0;
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCodeEntries = static_cast<int>(std::size(g_functions));
    vars->pFunctions = g_functions;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

int main(int argc, char** argv)
{
    bool find = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--find") find = true;
        else if (a == "--size" && i + 1 < argc) g_size = std::max(1, std::atoi(argv[++i]));
        else if (a == "--n" && i + 1 < argc) g_count = std::max(1, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc) g_frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--gl-calls") g_listEntries = true;
        else if (a == "--dump" && i + 1 < argc) g_dump = argv[++i];
        else if (a == "--hidden") g_hidden = true;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    return find ? Find(self) : RunGame(self);
}
