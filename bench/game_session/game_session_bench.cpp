// The demo game's heaviest moments: the busiest frame (room 1 in edit mode with the furniture
// catalogue open, 126 entries and the panel, over 20 placed items), as main-thread CPU per frame
// over 600 frames with its median and 99th percentile; and start-up, from the process's start to
// the first presented frame of the main menu, as the median of 10 fresh processes.
//
// The runner runs once per process: the busiest frame shares one game, and each start-up is a
// process of its own (this program started again with --first-frame).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ctime>
#include <string>
#include <vector>
#include "game/harness.h"
#include "game_frame.h"

extern char** environ;

namespace {

// Where a start-up child reports its first presented frame.
constexpr int kReportFd = 9;
constexpr int kFurniture = 117, kEditRoom = 900, kCatalogue = 1140, kRowY = 670, kEditRowY = 672;

// Room 1 of a new game in edit mode, with 20 items taken from the catalogue and put down on the
// floor, and the catalogue open again.
struct Busiest {
    gamebench::KeepConsole console;
    gameharness::Game game;
    bool ready = false;
    int placed = 0;

    // Furniture items and catalogue entries: every instance of the furniture base's children.
    int Furniture()
    {
        const VXRValue n = game.CallBuiltin("instance_number", {VXRValue(kFurniture)});
        return static_cast<int>(n.val);
    }

    Busiest()
    {
        game.NewGame(game.Dir() + "/save.dat");
        game.Frame();
        game.Click(kEditRoom, kRowY);
        game.Frame();
        for (int k = 0; k < 20; ++k) {
            game.Click(kCatalogue, kEditRowY);
            game.Frame();
            // The k-th entry of the first row, taken and dragged to its place on the floor.
            game.MoveTo(105 + 50 * (k % 20), 105);
            game.Frame();
            game.ButtonDown();
            game.Frame();
            const int x = 200 + 180 * (k % 5), y = 300 + 80 * (k / 5);
            for (int s = 1; s <= 4; ++s) {
                game.MoveTo(105 + 50 * (k % 20) + (x - 105 - 50 * (k % 20)) * s / 4, 105 + (y - 105) * s / 4);
                game.Frame();
            }
            game.ButtonUp();
            game.Frame();
            // Deselected, so the tools leave.
            game.MoveTo(640, 600);
            game.Frame();
        }
        game.Click(kCatalogue, kEditRowY);
        game.MoveTo(640, 400);
        game.Frame(2);
        placed = Furniture() - 126;
        ready = game.Room() == 1 && game.GlobalReal("mode") == 2 && game.GlobalReal("inventory") == 1 && placed == 20;
        console.Restore();
    }
};

// Made by the first run of the busiest frame; the game ends with the program.
std::unique_ptr<Busiest> g_busiest;

void BM_BusiestFrame(benchmark::State& state)
{
    if (!g_busiest) g_busiest = std::make_unique<Busiest>();
    Busiest* busiest = g_busiest.get();
    if (!busiest->ready) {
        const std::string why = "room 1 in edit mode with 20 items and the catalogue was not reached (" +
                                std::to_string(busiest->placed) + " placed)";
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const double took = gamebench::FrameSeconds(busiest->game);
        state.SetIterationTime(took);
        ms.push_back(took * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["placed"] = busiest->placed;
    state.counters["furniture"] = busiest->Furniture();
}
BENCHMARK(BM_BusiestFrame)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

// One start-up: this program again, which prints "presented" once its first frame is presented.
double StartUpMs(const char* self)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], kReportFd);
    std::string program = self, flag = "--first-frame";
    char* argv[] = {program.data(), flag.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    double ms = -1;
    char line[16] = {};
    if (started && ::read(pipe[0], line, sizeof line - 1) > 0 && std::strncmp(line, "presented", 9) == 0)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(pipe[0]);
    if (started) ::waitpid(pid, nullptr, 0);
    return ms;
}

const char* g_self = nullptr;

void BM_StartUpToFirstFrame(benchmark::State& state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const double took = StartUpMs(g_self);
        if (took < 0) {
            state.SkipWithError("the runner did not present a frame");
            return;
        }
        state.SetIterationTime(took / 1e3);
        ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_StartUpToFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The child of one start-up: the runner's launch on the demo game to its first presented frame.
int FirstFrame()
{
    {
        gameharness::Game game;
        game.Frame();
        if (::write(kReportFd, "presented\n", 10) != 10) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--first-frame") == 0) return FirstFrame();
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_busiest.reset();
    return 0;
}
