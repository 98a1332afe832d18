// The frame of a wardrobe click: the left press on a garment puts it on the avatar and writes the
// whole game state to the save file synchronously, on the main thread. Measured is that one frame
// (from handing the press to the runner to the end of its drawing, as time the main thread spent
// working), beside a frame in which the
// pointer only rests on the same garment, and the save alone; the save file's size is reported
// with them.
//
// The runner runs once per process, so one game serves every benchmark here.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include "game_frame.h"

namespace {

constexpr int kBlueCrop = 180;  // a female top, in room 12
constexpr int kTopsRoom = 12;

struct Wardrobe {
    gamebench::KeepConsole console;
    gameharness::Game game;
    std::string save;
    int x = 0, y = 0;

    Wardrobe()
    {
        save = game.Dir() + "/save.dat";
        game.NewGame(save);
        game.Frame();
        game.ClickInto(960, 670, 2);
        game.GotoRoom(kTopsRoom);
        game.Frame(2);
        const auto point = game.PointOn(game.First(kBlueCrop));
        x = point.first;
        y = point.second;
        game.MoveTo(x, y);
        game.Frame();
        console.Restore();
    }
};

Wardrobe& Shared()
{
    static auto* wardrobe = new Wardrobe();
    return *wardrobe;
}

using gamebench::FrameSeconds;
using gamebench::ThreadSeconds;

void BM_WardrobeClickFrame(benchmark::State& state)
{
    Wardrobe& w = Shared();
    if (w.game.Room() != kTopsRoom) {
        state.SkipWithError("the tops room was not reached");
        return;
    }
    for (auto _ : state) {
        w.game.ButtonDown();
        state.SetIterationTime(FrameSeconds(w.game));
        w.game.ButtonUp();
        w.game.Frame();
    }
    state.counters["save_bytes"] = static_cast<double>(std::filesystem::file_size(w.save));
    state.counters["saved"] = w.game.GlobalReal("saved");
}
BENCHMARK(BM_WardrobeClickFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same frame without the click: the pointer rests on the garment.
void BM_WardrobeRestingFrame(benchmark::State& state)
{
    Wardrobe& w = Shared();
    for (auto _ : state) state.SetIterationTime(FrameSeconds(w.game));
}
BENCHMARK(BM_WardrobeRestingFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The save alone, as the click makes it: the time the main thread is held (wall, the file's sync
// to disc included) and its own work.
void BM_WardrobeSave(benchmark::State& state)
{
    Wardrobe& w = Shared();
    const VXRValue path(w.save.c_str());
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        w.game.CallBuiltin("game_save", {path});
        cpu += ThreadSeconds() - start;
    }
    state.counters["main_thread_cpu_ms"] =
        benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    state.counters["save_bytes"] = static_cast<double>(std::filesystem::file_size(w.save));
}
BENCHMARK(BM_WardrobeSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
