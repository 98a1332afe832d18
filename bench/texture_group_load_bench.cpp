// A group of 32 external pages of 1024 x 1024 PNG loaded while frames run, against the same group
// loaded at once: frames until the group is fetched, the main thread's time in each frame's step
// of the load manager (mean and largest; largest apart for frames that made a page's texture and
// frames that did not), and how many reads and decodes ran on the main thread (the target is none;
// the largest frame should add at most one page upload plus 2 ms).
//
// One page upload is measured as the load makes it: into new driver storage, the earlier pages kept.
// On the software renderer the driver zero-fills a new texture's storage, and the first touch of
// that fresh memory is most of an upload (12 ms or more for 4 MB on the test machine, more while
// it is busy, against about 0.3 ms when the storage of a freed texture is reused), so an upload
// into reused storage would understate the target. Frames are timed by the clock and by the main
// thread's own CPU time, which a busy shared machine does not inflate by taking the core away.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "background_load.h"
#include "bench_gl.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "image/image_readers.h"
#include "platform/memory_manager.h"
#include "platform/job_manager.h"
#include "platform/save_paths.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace {

constexpr int kPages = 32;
constexpr int kSize = 1024;

void Observe(const char*)
{
    if (benchload::OnMainThread()) ++benchload::g_mainThreadWork;
}

struct Pages : benchload::PatternFiles {
    Pages() : PatternFiles("Big_", kPages, kSize, 7, 13, 3, &Observe) {}
};

// Written once for both benchmarks.
Pages& ThePages()
{
    static Pages pages;
    return pages;
}

// A fresh table holding the group's pages, none loaded.
void MakeGroup()
{
    g_pTexLoadMan->Reset();
    TextureGroupInfo_Free();
    GR_Texture_Init();
    g_NumTextureGroupInfo = 1;
    g_TextureGroupInfo = new TextureGroupInfo[1];
    TextureGroupInfo& g = g_TextureGroupInfo[0];
    g.name = "Big";
    g.extension = ".png";
    g.loadMode = 1;
    g.numTextures = kPages;
    g.textureIDs = new int32_t[kPages];
    for (int p = 0; p < kPages; ++p) {
        const int id = GR_Texture_Create(nullptr, 0, false, false);
        GR_Texture_Get_NoLoad(id)->pageIndexInGroup = p;
        g.textureIDs[p] = id;
    }
    TextureGroupInfo_UpdateTextureGroupIDs();
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The main thread's own CPU time: what a frame costs it, without the time other processes on a
// shared machine took the core away (the driver's page faults count, being this thread's work).
double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Cost {
    double wall = 0, cpu = 0;
};

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// What one page costs the main thread when its pixels arrive decoded: the record over the file
// and the upload of the pixels, as the request's last step does it. The median of several pages
// uploaded into new storage (kept until all are measured, as a group's pages are); with
// reuseStorage each page is freed before the next, so the driver recycles its storage.
Cost OnePageUpload(bool reuseStorage)
{
    const std::string file = ThePages().dir.Path() + "/Big_0.png";
    const std::string bytes = testsupport::ReadText(file);
    int width = 0, height = 0;
    uint8_t* pixels = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), &width, &height, false);
    std::vector<uint8_t> decoded(pixels, pixels + static_cast<size_t>(width) * height * 4);
    FreePNGFile();
    std::vector<double> walls, cpus;
    std::vector<Texture*> made;
    for (int run = 0; run < 9; ++run) {
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(block, bytes.data(), bytes.size());
        const double t0 = Now(), c0 = ThreadCpu();
        ImageInfo info;
        Texture* texture = Graphics::CreateTextureFromFile(block, static_cast<int>(bytes.size()), &info,
                                                           eTextureFormat_A8R8G8B8, false);
        Graphics::PrefetchTextureWithData(texture, decoded.data(), width, height);
        walls.push_back(Now() - t0);
        cpus.push_back(ThreadCpu() - c0);
        if (reuseStorage) Graphics::FreeTexture(texture);
        else made.push_back(texture);
    }
    for (Texture* texture : made) Graphics::FreeTexture(texture);
    return {Median(walls), Median(cpus)};
}

// How many of the group's pages own their texture.
int OwnedPages()
{
    const TextureGroupInfo& g = g_TextureGroupInfo[0];
    int owned = 0;
    for (int p = 0; p < g.numTextures; ++p) {
        const TextureTableEntry* entry = GR_Texture_Get_NoLoad(g.textureIDs[p]);
        if (entry != nullptr && entry->texture != nullptr && entry->lent == 0) ++owned;
    }
    return owned;
}

void BM_GroupLoadWhileFramesRun(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ThePages();
    double frames = 0, largest = 0, largestUpload = 0, largestOther = 0, largestCpu = 0, total = 0, idle = 0;
    int mostPagesInAFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeGroup();
        benchload::g_mainThreadWork = 0;
        // An idle frame's step, for comparison: the median of several.
        std::vector<double> idleSteps;
        for (int i = 0; i < 15; ++i) {
            const double i0 = Now();
            g_pTexLoadMan->Process();
            idleSteps.push_back(Now() - i0);
        }
        idle = std::max(idle, Median(idleSteps));
        state.ResumeTiming();
        g_pTexLoadMan->LoadGroup(0, true, true);
        int n = 0;
        while (TextureGroupInfo_GetStatus(0) != eTextureGroup_Fetched && n < 100000) {
            const int ownedBefore = OwnedPages();
            const double t0 = Now(), c0 = ThreadCpu();
            g_pTexLoadMan->Process();
            const double spent = Now() - t0;
            largestCpu = std::max(largestCpu, ThreadCpu() - c0);
            const int pagesMade = OwnedPages() - ownedBefore;
            mostPagesInAFrame = std::max(mostPagesInAFrame, pagesMade);
            double& largestOfKind = pagesMade > 0 ? largestUpload : largestOther;
            largestOfKind = std::max(largestOfKind, spent);
            largest = std::max(largest, spent);
            total += spent;
            ++n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));  // the rest of the frame
        }
        frames += n;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / runs;
    state.counters["largest_frame_ms"] = largest * 1e3;
    state.counters["largest_frame_cpu_ms"] = largestCpu * 1e3;
    state.counters["largest_upload_frame_ms"] = largestUpload * 1e3;
    state.counters["largest_other_frame_ms"] = largestOther * 1e3;
    state.counters["most_pages_made_in_a_frame"] = mostPagesInAFrame;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames * 1e3 : 0;
    state.counters["idle_frame_ms"] = idle * 1e3;
    // The target: the largest frame within idle + one page upload + 2 ms.
    const Cost upload = OnePageUpload(false);
    state.counters["one_page_upload_ms"] = upload.wall * 1e3;
    state.counters["one_page_upload_cpu_ms"] = upload.cpu * 1e3;
    state.counters["upload_into_reused_storage_ms"] = OnePageUpload(true).wall * 1e3;
    state.counters["main_thread_reads_decodes"] = benchload::g_mainThreadWork.load();
    g_pTexLoadMan->Reset();
}
BENCHMARK(BM_GroupLoadWhileFramesRun)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GroupLoadAtOnce(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ThePages();
    for (auto _ : state) {
        state.PauseTiming();
        MakeGroup();
        state.ResumeTiming();
        benchmark::DoNotOptimize(g_pTexLoadMan->LoadGroup(0, true, false));
    }
    g_pTexLoadMan->Reset();
}
BENCHMARK(BM_GroupLoadAtOnce)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
