// draw_text of 10 000 characters a frame (100 lines of 100) from a texture font: the main thread's
// cost per glyph for splitting, lookup and writing the glyph quads. The batch's draw (driver time)
// is left out of the timing.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <ctime>
#include <string>
#include <vector>

#include "draw/font.h"
#include "draw/text_layout.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/matrix.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"

namespace {

constexpr int kWindow = 256;
constexpr int kLines = 100, kColumns = 100;

bool OpenTextContext()
{
    static int state = 0;
    if (state != 0) return state > 0;
    state = -1;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWindow, kWindow, SDL_WINDOW_OPENGL);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) return false;
    if (!GL_LoadFunctions(&SDL_GL_GetProcAddress)) return false;
    Graphics::OpenWindow(window, kWindow, kWindow, 0);
    vxMatrix identity, projection;
    identity.SetIdentity();
    vxMatrix::OrthoLH(projection, kWindow, -kWindow, 0, 1);
    Graphics::SetMatrices(identity.m, identity.m, projection.m);
    state = 1;
    return true;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
    if (!OpenTextContext()) {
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
        const double start = ThreadSeconds();
        GR_Text_Draw(-128, -128, text.c_str(), -1, -1);
        seconds += ThreadSeconds() - start;
        Graphics::Flush();
    }
    state.counters["main_ns_per_glyph"] =
        benchmark::Counter(seconds * 1e9 / (static_cast<double>(state.iterations()) * kLines * kColumns));
    Graphics_Text::deffont = nullptr;
    Graphics_Text::thefont = nullptr;
}
BENCHMARK(BM_DrawText10000)->Unit(benchmark::kMicrosecond);

}  // namespace
