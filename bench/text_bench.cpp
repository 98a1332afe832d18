// draw_text of 10 000 characters a frame (100 lines of 100) from a texture font: the main thread's
// cost per glyph for splitting, lookup and writing the glyph quads. The batch's draw (driver time)
// is left out of the timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_gl.h"
#include "draw/font.h"
#include "draw/text_layout.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

constexpr int kLines = 100, kColumns = 100;

// Printable ASCII, 8 x 12 cells on a 128 x 96 texture.
struct BenchFont {
    std::vector<VXGlyph2> glyphs;
    std::vector<VXGlyph2*> pointers;
    CFontQS font;
    int texture = -1;
    BenchFont()
    {
        for (int c = 32; c < 128; ++c) {
            const int i = c - 32;
            glyphs.push_back({static_cast<uint16_t>(c), static_cast<int16_t>(i % 16 * 8), static_cast<int16_t>(i / 16 * 12),
                              6, 10, 7, 0, 0});
        }
        for (VXGlyph2& g : glyphs) pointers.push_back(&g);
        std::vector<uint8_t> alpha(128 * 96, 255);
        texture = GR_Texture_Create_Bytes(128, 96, alpha.data());
        font.m_ppGlyphs = pointers.data();
        font.m_numGlyphs = static_cast<int32_t>(pointers.size());
        font.m_lineHeight = 12;
        font.m_texture = texture;
    }
    ~BenchFont()
    {
        font.m_ppGlyphs = nullptr;
        font.m_numGlyphs = 0;
        font.m_texture = -1;
        GR_Texture_Free(texture);
    }
};

void BM_DrawText10000(benchmark::State& state)
{
    if (!benchgl::OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    BenchFont bench;
    Graphics_Text::deffont = &bench.font;
    Graphics_Text::fontid = -1;
    std::string text;
    for (int line = 0; line < kLines; ++line) {
        for (int c = 0; c < kColumns; ++c) text += static_cast<char>(33 + (line * 7 + c) % 94);
        if (line + 1 < kLines) text += '\n';
    }
    GR_Text_Draw(-128, -128, text.c_str(), -1, -1);  // warm: the batch has its size
    Graphics::Flush();
    double seconds = 0;
    for (auto _ : state) {
        const double start = benchgl::ThreadSeconds();
        GR_Text_Draw(-128, -128, text.c_str(), -1, -1);
        seconds += benchgl::ThreadSeconds() - start;
        Graphics::Flush();
    }
    state.counters["main_ns_per_glyph"] =
        benchmark::Counter(seconds * 1e9 / (static_cast<double>(state.iterations()) * kLines * kColumns));
    Graphics_Text::deffont = nullptr;
    Graphics_Text::thefont = nullptr;
}
BENCHMARK(BM_DrawText10000)->Unit(benchmark::kMicrosecond);

}  // namespace
