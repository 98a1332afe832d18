// The frame that opens the furniture catalogue in the home room in edit mode: the catalogue
// script creates the panel and 126 entries, each with its item's set-up, and the frame then steps
// and draws them all for the first time. Measured is the main thread's work for the script and
// that frame together, with each part reported beside it: the process's first opening apart
// (it reads the thumbnails' texture page), then the openings after it, and a frame with the
// catalogue closed for comparison.
//
// The runner runs once per process, so one game serves every benchmark here.
#include <benchmark/benchmark.h>

#include "game_frame.h"

namespace {

constexpr int kAvatar = 26, kController = 347, kPanel = 46;
constexpr int kCatalogueScript = 100004;
constexpr int kEntries = 126;

struct Home {
    gamebench::KeepConsole console;
    gameharness::Game game;

    Home()
    {
        game.NewGame(game.Dir() + "/save.dat");
        game.Frame();
        CInstance* avatar = game.First(kAvatar);
        if (avatar != nullptr) {
            game.Set(avatar, "speed", VXRValue(0));
            game.Set(avatar, "walking", VXRValue(false));
            game.Set(avatar, "visible", VXRValue(false));
        }
        game.SetGlobal("mode", VXRValue(2));
        game.SetGlobal("inventory", VXRValue(0));
        game.Frame(2);
        console.Restore();
    }
};

Home& Shared()
{
    static auto* home = new Home();
    return *home;
}

// Every instance in the room, through the built-in that counts them.
double InstanceCount(gameharness::Game& game)
{
    return game.CallBuiltin("instance_number", {VXRValue(-3)}).val;
}

// One opening and its frame; false when the catalogue did not open as it should. The catalogue
// is closed again afterwards, outside the time.
bool Open(benchmark::State& state, Home& h, double& script, double& frame)
{
    const double before = InstanceCount(h.game);
    const double start = gamebench::ThreadSeconds();
    h.game.CallBuiltin("script_execute", {VXRValue(kCatalogueScript)}, h.game.First(kController));
    const double ran = gamebench::ThreadSeconds();
    h.game.Frame();
    const double end = gamebench::ThreadSeconds();
    state.SetIterationTime(end - start);
    script += ran - start;
    frame += end - ran;
    const double created = InstanceCount(h.game) - before;
    state.counters["created"] = created;
    if (h.game.Count(kPanel) != 1 || created != kEntries + 1) {
        state.SkipWithError("the catalogue did not open with its panel and 126 entries");
        return false;
    }
    h.game.SetGlobal("inventory", VXRValue(0));
    h.game.Frame(2);
    return true;
}

void Openings(benchmark::State& state)
{
    Home& h = Shared();
    if (h.game.Room() != 1) {
        state.SkipWithError("the home room was not reached");
        return;
    }
    double script = 0, frame = 0;
    for (auto _ : state)
        if (!Open(state, h, script, frame)) return;
    const double n = static_cast<double>(state.iterations());
    state.counters["script_ms"] = script * 1e3 / n;
    state.counters["frame_ms"] = frame * 1e3 / n;
}

// The first opening of the process: the first draw of the thumbnails reads their texture page.
void BM_FurnitureCatalogueFirstOpeningFrame(benchmark::State& state)
{
    Openings(state);
}
BENCHMARK(BM_FurnitureCatalogueFirstOpeningFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FurnitureCatalogueOpeningFrame(benchmark::State& state)
{
    Openings(state);
}
BENCHMARK(BM_FurnitureCatalogueOpeningFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame of the same room in edit mode with no catalogue open.
void BM_EditModeRestingFrame(benchmark::State& state)
{
    Home& h = Shared();
    for (auto _ : state) state.SetIterationTime(gamebench::FrameSeconds(h.game));
}
BENCHMARK(BM_EditModeRestingFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
