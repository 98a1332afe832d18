// Decoding one 2048 x 2048 texture page: the runner's PNG reader against libpng's simplified API
// on the same file, and the same page in the QOI variant (plain and bzip2). Throughput counts
// decoded pixel bytes.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <vector>

#include "image/image_readers.h"
#include "platform/memory_manager.h"
#include "page_formats.h"

namespace {

constexpr int kSide = 2048;
constexpr int64_t kPixelBytes = int64_t(kSide) * kSide * 4;

// A gradient with noise and flat patches: some structure for the compressors, not too much.
const std::vector<uint8_t>& Pixels()
{
    // Built once on the first call and shared by every benchmark in this file, so each format
    // encodes and decodes the same 2048 x 2048 RGBA pixels (16 777 216 bytes).
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kPixelBytes));
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // A linear congruential step; the top three bits give the noise, so the noise
                // repeats identically on every run.
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 29);  // 0..7
                uint8_t* px = &p[(static_cast<size_t>(y) * kSide + x) * 4];
                // A 64 x 64 tile is flat when its tile column plus tile row is a multiple of 5, so
                // tile (2, 3) is flat and tile (2, 2) is not.
                const bool flat = ((x / 64) + (y / 64)) % 5 == 0;
                // x / 8 reaches 255 at the right edge, and adding noise can pass 255, which the
                // cast to uint8_t wraps, so 255 + 7 becomes 6.
                px[0] = static_cast<uint8_t>(flat ? 40 : x / 8 + noise);
                px[1] = static_cast<uint8_t>(flat ? 90 : y / 8 + noise);
                px[2] = static_cast<uint8_t>(flat ? 200 : (x + y) / 16);
                // x / 16 runs 0..127, so alpha falls from 255 to 128 across the page.
                px[3] = static_cast<uint8_t>(flat ? 255 : 255 - (x / 16));
            }
        return p;
    }();
    return pixels;
}

const std::vector<uint8_t>& PNGPage()
{
    static const std::vector<uint8_t> page = vxdf::EncodePNGPage(Pixels().data(), kSide, kSide);
    return page;
}

void Report(benchmark::State& state, size_t fileBytes)
{
    // Throughput counts decoded pixel bytes rather than file bytes, so formats whose files differ
    // in size compare per pixel.
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
}

void BM_ReadPNGFile(benchmark::State& state)
{
    const auto& page = PNGPage();
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = ReadPNGFile(page.data(), static_cast<int>(page.size()), &w, &h, false);
        if (pixels == nullptr || w != kSide) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        // The decoded image is released inside the loop, so the release counts in each iteration's
        // time.
        FreePNGFile();
    }
    Report(state, page.size());
}
BENCHMARK(BM_ReadPNGFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LibpngSimplified(benchmark::State& state)
{
    const auto& page = PNGPage();
    // Allocated once outside the loop, so libpng writes into the same buffer every iteration and
    // no allocation is timed.
    std::vector<uint8_t> out(static_cast<size_t>(kPixelBytes));
    for (auto _ : state) {
        // The simplified API needs a zeroed png_image with its version set before each begin call.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, page.data(), page.size())) state.SkipWithError("begin failed");
        image.format = PNG_FORMAT_RGBA;
        // A row stride of 0 lets libpng use the tightly packed stride for the width and format.
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) state.SkipWithError("finish failed");
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, page.size());
}
BENCHMARK(BM_LibpngSimplified)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The timed loop both QOI variants share; only the encoded page differs.
void QOI(benchmark::State& state, const std::vector<uint8_t>& page)
{
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = ReadQOIFFile(page.data(), static_cast<int>(page.size()), &w, &h, false);
        if (pixels == nullptr || w != kSide) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        FreeQOIFFile(pixels);
    }
    Report(state, page.size());
}

void BM_ReadQOIFFile_Plain(benchmark::State& state)
{
    // Encoded on the first run only, before the timed loop starts.
    static const std::vector<uint8_t> page = vxdf::EncodeQOIPage(Pixels().data(), kSide, kSide);
    QOI(state, page);
}
BENCHMARK(BM_ReadQOIFFile_Plain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadQOIFFile_Bzip2(benchmark::State& state)
{
    static const std::vector<uint8_t> page = vxdf::EncodeQOIBz2Page(Pixels().data(), kSide, kSide);
    QOI(state, page);
}
BENCHMARK(BM_ReadQOIFFile_Bzip2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
