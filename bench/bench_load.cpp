// Loading a 200 MB data file (read, resolution scan, full load) against a plain read of the same
// file, measured in interleaved pairs within one run. Both reads of a pair land in memory of the
// same state: fresh pages, as a starting runner reads its file (argument 0), or pages already
// touched, which shows what the load itself adds to a read at copy speed (argument 1).
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "datafile_writer.h"
#include "page_formats.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "script/function_table.h"
#include "support/game_teardown.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

namespace {

const char* kPath = "/tmp/vx_bench_load.ios";
constexpr size_t kPageBytes = 190u << 20;

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

// Texture pages of every kind whose header the load reads, 512 x 512 noise each, until about
// 190 MB of images.
std::vector<vxdf::TexturePage> NoisePages()
{
    constexpr int kSide = 512;
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    std::mt19937 random(72);
    for (uint8_t& b : rgba) b = static_cast<uint8_t>(random());
    const std::vector<std::vector<uint8_t>> kinds = {
        vxdf::EncodePNGPage(rgba.data(), kSide, kSide), vxdf::EncodeQOIPage(rgba.data(), kSide, kSide),
        vxdf::EncodeJPEGPage(rgba.data(), kSide, kSide), vxdf::EncodeGIFPage(rgba.data(), kSide, kSide),
        vxdf::EncodeRAWPage(rgba.data(), kSide, kSide)};
    std::vector<vxdf::TexturePage> pages;
    size_t bytes = 0;
    for (size_t i = 0; bytes < kPageBytes; ++i) {
        const std::vector<uint8_t>& image = kinds[i % kinds.size()];
        pages.push_back({0, 0, kSide, kSide, 0, image});
        bytes += image.size();
    }
    return pages;
}

// About 200 MB: the texture pages, 20000 strings, 5000 code records and scripts, and a function
// patched in every code record.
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
    vxdf::WriteTextures(w, NoisePages());
    if (!w.WriteFile(kPath)) std::fprintf(stderr, "cannot write %s\n", kPath);
}

// A buffer for the whole file: fresh anonymous pages, or pages touched once and kept.
class Buffer {
public:
    Buffer(size_t length, bool touched) : m_length(length), m_touched(touched)
    {
        if (touched) Map();
    }
    ~Buffer() { Unmap(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The memory for the next read; fresh pages unless the buffer keeps them.
    uint8_t* Take()
    {
        if (!m_touched) {
            Unmap();
            Map();
        }
        return m_bytes;
    }

private:
    void Map()
    {
        void* p = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_bytes = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (m_bytes != nullptr && m_touched) std::memset(m_bytes, 0, m_length);
    }
    void Unmap()
    {
        if (m_bytes != nullptr) munmap(m_bytes, m_length);
        m_bytes = nullptr;
    }

    size_t m_length;
    bool m_touched;
    uint8_t* m_bytes = nullptr;
};

size_t FileLength()
{
    FILE* f = std::fopen(kPath, "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fclose(f);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

bool ReadInto(uint8_t* bytes, size_t length)
{
    FILE* f = std::fopen(kPath, "rb");
    if (f == nullptr || bytes == nullptr) {
        if (f != nullptr) std::fclose(f);
        return false;
    }
    const bool ok = std::fread(bytes, 1, length, f) == length;
    std::fclose(f);
    return ok;
}


using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 != 0 ? v[h] : (v[h - 1] + v[h]) / 2;
}

void RegisterFunction()
{
    static bool registered = false;
    if (!registered) Function_Add("bench_function", F_Nothing, 0, false);
    registered = true;
}

void BM_LoadAgainstPlainRead(benchmark::State& state)
{
    RegisterFunction();
    WriteBigFile();
    const size_t length = FileLength();
    Buffer plainBuffer(length, state.range(0) != 0);
    Buffer loadBuffer(length, state.range(0) != 0);
    std::vector<double> reads, loads, afterReads, speeds;
    bool plainFirst = true;
    for (auto _ : state) {
        double plainSeconds = 0, loadSeconds = 0, afterRead = 0;
        bool ok = true;
        auto plainRead = [&] {
            uint8_t* bytes = plainBuffer.Take();
            const auto t0 = Clock::now();
            ok = ReadInto(bytes, length) && ok;
            plainSeconds = Seconds(t0, Clock::now());
        };
        auto fullLoad = [&] {
            uint8_t* bytes = loadBuffer.Take();
            const auto t0 = Clock::now();
            ok = ReadInto(bytes, length) && ok;
            const auto t1 = Clock::now();
            const auto size = static_cast<uint32_t>(length);
            ok = ok && GetResolution(bytes, size) && LoadGameData(bytes, size);
            const auto t2 = Clock::now();
            loadSeconds = Seconds(t0, t2);
            afterRead = Seconds(t1, t2);
        };
        // The pair runs in turns of order, so neither side always finds the other's leftovers.
        if (plainFirst) {
            plainRead();
            fullLoad();
        } else {
            fullLoad();
            plainRead();
        }
        plainFirst = !plainFirst;
        if (!ok) {
            state.SkipWithError(LoadError_Text()[0] != 0 ? LoadError_Text() : "the data file could not be read");
            testsupport::UnloadGame();
            break;
        }
        testsupport::UnloadGame();
        reads.push_back(plainSeconds);
        loads.push_back(loadSeconds);
        afterReads.push_back(afterRead);
        speeds.push_back(plainSeconds / loadSeconds);
        state.SetIterationTime(loadSeconds);
    }
    // Medians: on a shared machine single pairs stray far.
    state.counters["read_ms"] = benchmark::Counter(1000.0 * Median(reads));
    state.counters["load_ms"] = benchmark::Counter(1000.0 * Median(loads));
    state.counters["after_read_ms"] = benchmark::Counter(1000.0 * Median(afterReads));
    // Load speed as a fraction of plain-read speed, pair by pair (1.0: the load adds nothing).
    state.counters["speed_vs_read"] = benchmark::Counter(Median(speeds));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
    // The file is 200 MB: it does not stay in /tmp after the run.
    std::remove(kPath);
}
BENCHMARK(BM_LoadAgainstPlainRead)
    ->ArgName("touched_pages")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace
