// The demo game's data file: building it from the table source with the game's art (seconds, and
// the file's size), and the runner loading it, from the process's start to its main loop (with the
// moments it has read the file, read every chunk and prepared the game).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/build_game.h"
#include "support/headless_run.h"

namespace {

// The same drawers serve the in-process build and the file built for the load benchmark.
const builder::Drawers kArt{art::DrawAvatar, art::DrawFurniture, art::DrawFinish, art::DrawUi};

void BM_BuildGameData(benchmark::State& state)
{
    std::string error;
    // The tables are read once, outside the timed loop; a read failure skips the benchmark with
    // its message.
    const auto tables = gametables::ReadTables(VX_GAME_TABLES, error);
    if (!tables) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // Sprites and sounds are made afresh each iteration, so drawing and sound making are timed
        // with the data file itself.
        builder::SpriteSlots sprites;
        builder::SoundEntries sounds;
        if (!builder::DrawSprites(*tables, kArt, sprites, error) || !builder::MakeSounds(*tables, sounds, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        bytes = builder::MakeGameData(*tables, sprites, sounds).size();
    }
    // The size of the last built file, in units of 1024 * 1024 bytes.
    state.counters["MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildGameData)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LoadGameData(benchmark::State& state)
{
    std::string error;
    // The file is built once before timing in the temporary folder and removed at the end.
    const std::string game = (std::filesystem::temp_directory_path() / "vx_game_data_bench.ios").string();
    builder::Options options;
    options.output = game;
    if (!builder::BuildFromSource(VX_GAME_TABLES, kArt, options, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Each log line the runner prints is paired with the counter that records when it appeared.
    const std::vector<std::pair<std::string, std::string>> marks = {
        {"Reading File", "read_from_ms"},          {"Loaded File", "read_to_ms"},
        {"LoadGameData()", "chunks_from_ms"},      {"PrepareGame()", "chunks_to_ms"},
        {"Finished PrepareGame()", "prepared_ms"}, {"Entering main loop.", "main_loop_ms"}};
    std::vector<std::string> lines;
    for (const auto& [line, counter] : marks) lines.push_back(line);
    std::map<std::string, double> sums;
    for (auto _ : state) {
        const auto run = testsupport::RunHeadless(VX_RUNNER_PROGRAM, game, lines);
        const auto& at = run.at;
        if (!run.Looped()) {
            state.SkipWithError("the runner did not reach its main loop");
            break;
        }
        // A line that never appeared adds 0 to its sum.
        for (const auto& [line, counter] : marks) sums[counter] += at.contains(line) ? at.at(line) : 0.0;
    }
    // Each sum is averaged over the iterations run.
    for (const auto& [counter, sum] : sums) state.counters[counter] = sum / static_cast<double>(state.iterations());
    std::filesystem::remove(game);
}
BENCHMARK(BM_LoadGameData)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
