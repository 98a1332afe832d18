// The first lookup of a glyph of a font rasterised with distance fields at 48 points: a sound glyph,
// and one whose damaged outline spans 16 em (tests/draw/fixtures/damaged_glyph.ttf). The cache
// refuses the damaged one from its outline's box and shows the missing-character glyph, so its
// lookup costs about what a sound glyph's does; rendering its field took about 1.5 s, and it was
// rendered again on every lookup.
#include <benchmark/benchmark.h>

#include <optional>

#include "draw/font.h"
#include "draw/font_freetype.h"
#include "gfx/gl_api.h"
#include "platform/save_paths.h"

namespace {

void BM_FirstDistanceFieldLookup48pt(benchmark::State& state)
{
    const auto character = static_cast<uint32_t>(state.range(0));
    GL_QuietStandIns(true);
    Font_InitFreeType();
    // The fixtures' folder is the bundle the font file is read from.
    sysSetGameFilePath(VX_BENCH_FONT_FIXTURES "game.ios");
    std::optional<CFontQS> font;
    for (auto _ : state) {
        state.PauseTiming();
        font.reset();
        font.emplace("damaged_glyph.ttf", 48.0f, false, false, 32, 127);
        font->EnableSDFRendering(true);
        font->SetSDFSpread(8);
        Font_Start_Rendering_SDF(&*font);
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->GetGlyph(character));
    }
    font.reset();
    sysSetGameFilePath(nullptr);
}
BENCHMARK(BM_FirstDistanceFieldLookup48pt)->Arg('A')->Arg('H')->Unit(benchmark::kMillisecond);

}  // namespace
