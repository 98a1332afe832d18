// Loading a 200 MB data file (read, resolution scan, full load) against a plain read of the same
// file; the ratio is measured within one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include "datafile_writer.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "script/function_table.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

namespace {

const char* kPath = "/tmp/vx_bench_load.ios";

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

// About 200 MB: 190 texture pages of 1 MiB (filler that the load notes as undecodable on the quiet
// console), 20000 strings, 5000 code records and scripts, and a function patched in every code
// record.
void WriteBigFile()
{
    vxdf::Writer w;
    vxdf::WriteHeader(w, vxdf::Header());
    std::vector<vxdf::CodeRecord> code;
    std::vector<vxdf::ScriptRecord> scripts;
    for (int i = 0; i < 5000; ++i) {
        code.push_back({"qsl_Script_s" + std::to_string(i), 0, 0, {0u, 0u}, 0});
        scripts.push_back({"qsl_Script_s" + std::to_string(i), static_cast<uint32_t>(i)});
    }
    std::vector<vxdf::Label> words;
    vxdf::WriteCode(w, code, &words);
    vxdf::WriteFunctions(w, {{"bench_function", words}}, {});
    vxdf::WriteScripts(w, scripts);
    for (int i = 0; i < 20000; ++i) w.Pool("text number " + std::to_string(i));
    std::vector<vxdf::TexturePage> pages(190);
    for (vxdf::TexturePage& p : pages) {
        p.width = 512;
        p.height = 512;
        p.image.assign(1 << 20, 0x5A);
    }
    vxdf::WriteTextures(w, pages);
    if (!w.WriteFile(kPath)) std::fprintf(stderr, "cannot write %s\n", kPath);
}

struct Image {
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
};

Image ReadWhole()
{
    Image image;
    FILE* f = std::fopen(kPath, "rb");
    if (f == nullptr) return image;
    std::fseek(f, 0, SEEK_END);
    image.length = static_cast<size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    image.bytes.reset(new uint8_t[image.length]);
    if (std::fread(image.bytes.get(), 1, image.length, f) != image.length) image.length = 0;
    std::fclose(f);
    return image;
}

void Unload()
{
    DataFile_Free();
    FreeAllObjects();
    DoFullGC();
    EndGCThread();
    ResetGC();
    VXObjectBase::FreeAll();
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_LoadAgainstPlainRead(benchmark::State& state)
{
    static bool registered = false;
    if (!registered) {
        Function_Add("bench_function", F_Nothing, 0, false);
        registered = true;
    }
    static bool written = false;
    if (!written) {
        WriteBigFile();
        written = true;
    }
    double read = 0;
    double load = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Image plain = ReadWhole();
        benchmark::DoNotOptimize(plain.bytes.get());
        const auto t1 = std::chrono::steady_clock::now();
        Image image = ReadWhole();
        const auto length = static_cast<uint32_t>(image.length);
        bytes = image.length;
        const bool ok = GetResolution(image.bytes.get(), length) && LoadGameData(image.bytes.get(), length);
        const auto t2 = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError(LoadError_Text());
        read += Seconds(t0, t1);
        load += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
        Unload();
    }
    state.counters["read_ms"] = benchmark::Counter(1000.0 * read / static_cast<double>(state.iterations()));
    state.counters["load_ms"] = benchmark::Counter(1000.0 * load / static_cast<double>(state.iterations()));
    state.counters["load_per_read"] = benchmark::Counter(read > 0 ? load / read : 0.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    // The file is 200 MB: it does not stay in /tmp after the run.
    std::remove(kPath);
    written = false;
}
BENCHMARK(BM_LoadAgainstPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
