/*
 * Times each frame as nested, coloured blocks, turns the frame's length into frame-rate figures,
 * and draws debug text and rectangles through the vertex batcher. BeginFrame empties the block
 * table and opens "Total" at index 0. Push appends a block and pushes its index on a file-local
 * stack, Pop stamps the innermost open block's end, and EndFrame closes every block still open
 * before reading block 0. Push and EndFrame begin a frame themselves when none is open. Debug
 * displays draw between BeginDebugDraw and EndDebugDraw, which share one saved-state record, so
 * the pair cannot nest.
 */
#include "draw/graphics_perf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "draw/font.h"
#include "draw/text_layout.h"
#include "gfx/device_state.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "platform/timing.h"

uint32_t GraphicsPerf::ms_DisplayFlags = 0;
uint32_t GraphicsPerf::ms_frameCount = 0;
int64_t GraphicsPerf::ms_Time = 0;
int64_t GraphicsPerf::ms_TimingOverflow = 0;
// Both extremes start past any real value, so the first recorded frame sets minimum and maximum
// alike.
int32_t GraphicsPerf::ms_minFPS = std::numeric_limits<int32_t>::max();
int32_t GraphicsPerf::ms_maxFPS = std::numeric_limits<int32_t>::min();
// A running average that halves the weight of older frames: from the seed of 30, a 60 fps frame
// gives (60 + 30) / 2 = 45.
int32_t GraphicsPerf::ms_avgFPS = 30;
float GraphicsPerf::ms_heightFont = 0.0f;
GraphicsPerf::TimingBlock GraphicsPerf::ms_Blocks[GraphicsPerf::kMaxBlocks];
int GraphicsPerf::ms_BlockCount = 0;
GraphicsPerf::Hooks GraphicsPerf::ms_Hooks;
float g_curRoomFPS = 0.0f;
bool g_BeginPerf = false;
int64_t g_GLSleepTime = 0;

namespace {

// The open blocks, innermost last; as deep as the block table, so a push never overflows it.
int g_TimingStack[GraphicsPerf::kMaxBlocks];
// The next free stack slot, which is also the number of open blocks.
int g_SP = 0;

// What debug drawing changes, as it was before.
struct SavedDrawState {
    unsigned zEnable, cullMode, lighting, fog;
    float view[16], projection[16];
    bool projIsOrtho;
    float projNear, projFar;
};
SavedDrawState g_saved;

// The character codes the font table covers; anything outside them is never looked up.
constexpr int kFirstChar = 32, kLastChar = 136;

// The font table's record of a character the table covers.
const uint8_t* Glyph(unsigned c)
{
    // Four bytes per character: Print reads bytes 0 and 1 as the glyph's corner in a 256 by 128
    // texture and bytes 2 and 3 as its width and height. c must lie in the covered range; '!' (33)
    // starts at byte 4.
    return &GeneralFontTable[(c - kFirstChar) * 4];
}

// The pen advance of a character: a table width; characters past the table advance as a space,
// control characters not at all.
float Advance(unsigned c)
{
    if (c < static_cast<unsigned>(kFirstChar)) return 0.0f;
    if (c > static_cast<unsigned>(kLastChar)) c = ' ';
    return static_cast<float>(Glyph(c)[2]);
}

size_t Length(const char* text, int maxChars)
{
    const size_t n = std::strlen(text);
    // A negative maxChars means the whole string; any other value is capped by strlen, so the
    // terminator is never passed.
    return maxChars < 0 ? n : std::min(n, static_cast<size_t>(maxChars));
}

}  // namespace

void GraphicsPerf::Init()
{
    g_SP = 0;
    DebugFontTexture();
    g_BeginPerf = false;
    // Line height is the '@' glyph's height plus two pixels of spacing.
    ms_heightFont = static_cast<float>(Glyph('@')[3]) + 2.0f;
    if (ms_Hooks.overlayInit != nullptr) ms_Hooks.overlayInit();
}

void GraphicsPerf::BeginFrame()
{
    g_SP = 0;
    g_BeginPerf = true;
    ms_Time = Timing_Time();
    ms_BlockCount = 0;
    g_numVertexBatches = 0;
    g_numTextureSwaps = 0;
    if (ms_Hooks.overlayNewFrame != nullptr) ms_Hooks.overlayNewFrame();
    // Opened first, so block 0 spans the whole frame; EndFrame measures the frame from it.
    Push(0xFF000080u, "Total");
}

void GraphicsPerf::Push(uint32_t colour, const char* name)
{
    // BeginFrame sets g_BeginPerf before it pushes "Total", so this call does not recurse a second
    // time.
    if (!g_BeginPerf) BeginFrame();
    // With the table full, nothing is recorded and nothing is pushed, so the stack never outgrows
    // its array.
    if (ms_BlockCount >= kMaxBlocks) return;
    const int index = ms_BlockCount++;
    ms_Blocks[index] = {Timing_Time(), 0, colour, name};
    g_TimingStack[g_SP++] = index;
}

void GraphicsPerf::Pop()
{
    // A Pop with no open block does nothing.
    if (g_SP > 0) ms_Blocks[g_TimingStack[--g_SP]].end = Timing_Time();
}

void GraphicsPerf::EndFrame()
{
    if (!g_BeginPerf) BeginFrame();
    const int64_t now = Timing_Time();
    while (g_SP > 0) ms_Blocks[g_TimingStack[--g_SP]].end = now;
    // A frame shorter than the clock's resolution counts as one microsecond.
    const int64_t t = std::max<int64_t>(1, ms_Blocks[0].end - ms_Blocks[0].start);
    // ms_frameCount counts ended frames, so frames 0 to 100 are skipped and statistics start with
    // the 102nd.
    if (ms_frameCount >= 101) {
        // Present time is included here: t = 16000 with an overflow of 667 gives 1000000 / 16667,
        // truncated to 59.
        const auto fps = static_cast<int32_t>(1000000.0f / static_cast<float>(t + ms_TimingOverflow));
        ms_minFPS = std::min(ms_minFPS, fps);
        ms_maxFPS = std::max(ms_maxFPS, fps);
        ms_avgFPS = (fps + ms_avgFPS) / 2;
    }
    ++ms_frameCount;
    g_GLSleepTime = 0;
    if (ms_DisplayFlags != 0 && ms_Hooks.overlayRender != nullptr) ms_Hooks.overlayRender();
    // This figure leaves the overflow out: t = 16000 gives 62.5.
    g_curRoomFPS = 1000000.0f / static_cast<float>(t);
    // Only a frame that shows a debug display pays for the bracket.
    const bool audio = (ms_DisplayFlags & kAudioSyncDisplay) != 0 && ms_Hooks.audioSyncDisplay != nullptr;
    const bool groups = (ms_DisplayFlags & kTextureGroupDisplay) != 0 && ms_Hooks.textureGroupDisplay != nullptr;
    if (audio || groups) {
        BeginDebugDraw();
        if (audio) ms_Hooks.audioSyncDisplay();
        if (groups) ms_Hooks.textureGroupDisplay();
        EndDebugDraw();
    }
    // Cleared last, so the hooks above still run inside the open frame and a Push from them does
    // not begin another.
    g_BeginPerf = false;
}

void GraphicsPerf::BeginDebugDraw()
{
    // Each changed state is also read into g_saved, because EndDebugDraw puts those back by hand.
    g_States.SaveStates();
    g_saved.zEnable = g_States.GetRenderState(eRS_ZEnable);
    g_saved.cullMode = g_States.GetRenderState(eRS_CullMode);
    g_saved.lighting = g_States.GetRenderState(eRS_Lighting);
    g_saved.fog = g_States.GetRenderState(eRS_FogEnable);
    Graphics::GetMatrix(eMatrix_View, g_saved.view);
    Graphics::GetMatrix(eMatrix_Projection, g_saved.projection);
    g_saved.projIsOrtho = g_ProjIsOrtho;
    g_saved.projNear = g_ProjNear;
    g_saved.projFar = g_ProjFar;

    // Clamped to 1 so that the 1/W and 1/H offsets below never divide by zero.
    const int W = std::max(1, g_DeviceWidth), H = std::max(1, g_DeviceHeight);
    vxMatrix view, projection, world;
    view.SetIdentity();
    // Moves the origin from the screen centre to the top-left corner, plus a sub-pixel bias; for W
    // = 640 this is -320 - 1/640.
    view.m[12] = static_cast<float>(-(W / 2)) - 1.0f / static_cast<float>(W);
    view.m[13] = static_cast<float>(-(H / 2)) + 1.0f / static_cast<float>(H);
    // Pushes the drawn z (0 to 0.7) deep inside the 1 to 32000 range of the projection below.
    view.m[14] = 16000.0f;
    // The negative height makes y grow downwards, as screen pixels do.
    vxMatrix::OrthoLH(projection, static_cast<float>(W), static_cast<float>(-H), 1.0f, 32000.0f);
    world.SetIdentity();
    Graphics::SetMatrices(world.m, view.m, projection.m);
    g_ProjIsOrtho = true;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;

    g_States.SetRenderState(eRS_CullMode, eCull_None);
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    // A negative default stage falls back to stage 0, in both the bind here and the unbind in
    // EndDebugDraw.
    Graphics::SetTexture(g_DefaultTextureStage < 0 ? 0 : g_DefaultTextureStage, DebugFontTexture());
}

void GraphicsPerf::EndDebugDraw()
{
    Graphics::SetTexture(g_DefaultTextureStage < 0 ? 0 : g_DefaultTextureStage, nullptr);
    g_States.SetRenderState(eRS_CullMode, g_saved.cullMode);
    g_States.SetRenderState(eRS_ZEnable, g_saved.zEnable);
    g_States.SetRenderState(eRS_Lighting, g_saved.lighting);
    g_States.SetRenderState(eRS_FogEnable, g_saved.fog);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetMatrix(eMatrix_View, g_saved.view);
    Graphics::SetMatrix(eMatrix_Projection, g_saved.projection);
    g_ProjIsOrtho = g_saved.projIsOrtho;
    g_ProjNear = g_saved.projNear;
    g_ProjFar = g_saved.projFar;
    g_States.RestoreStates(false);
}

int GraphicsPerf::Print(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars)
{
    if (text == nullptr) return 0;
    const size_t n = Length(text, maxChars);
    if (n == 0) return 0;
    // Six vertices per character, two triangles, are reserved up front; tabs, spaces and uncovered
    // characters use none, and the surplus is freed at the end. "a b" reserves 18, uses 12 and
    // frees 6.
    const int reserved = static_cast<int>(n) * 6;
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, DebugFontTexture(), kVertexFormat_PosColourUV, reserved));
    // The text starts on whole pixels.
    const float left = std::trunc(x);
    const float top = std::trunc(y);
    float pen = left;
    int used = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            // Moves to the next multiple of 64 measured from x = 0, not from the text's start: pen
            // 70 becomes 128, while pen 64 stays at 64.
            pen = std::trunc((pen + 63.0f) * (1.0f / 64.0f)) * 64.0f;
            continue;
        }
        if (c == ' ' || c > kLastChar || c < kFirstChar) {
            pen += Advance(c) * xscale;
            continue;
        }
        const uint8_t* g = Glyph(c);
        const float right = pen + static_cast<float>(g[2]) * xscale;
        const float bottom = top + static_cast<float>(g[3]) * yscale;
        // Texture coordinates are divided by the font texture's 256 by 128 size.
        const float u0 = static_cast<float>(g[0]) / 256.0f, u1 = static_cast<float>(g[0] + g[2]) / 256.0f;
        const float v0 = static_cast<float>(g[1]) / 128.0f, v1 = static_cast<float>(g[1] + g[3]) / 128.0f;
        const Vertex_PosColourUV tl{pen, top, 0.7f, colour, u0, v0}, tr{right, top, 0.7f, colour, u1, v0};
        const Vertex_PosColourUV br{right, bottom, 0.7f, colour, u1, v1}, bl{pen, bottom, 0.7f, colour, u0, v1};
        Vertex_PosColourUV* q = v + used;
        // Triangles tl-tr-br and br-bl-tl cover the glyph's quad.
        q[0] = tl, q[1] = tr, q[2] = br, q[3] = br, q[4] = bl, q[5] = tl;
        used += 6;
        pen = right;
    }
    Graphics::FreeVerts(reserved - used);
    // The width includes tab jumps and is truncated to whole pixels.
    return static_cast<int>(pen - left);
}

int GraphicsPerf::oprintf(float x, float y, uint32_t outlineColour, uint32_t colour, const char* format, ...)
{
    if (format == nullptr) return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    // Output longer than the buffer is cut to 2047 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The four diagonal copies go first, so the main text is drawn over them.
    Print(x - 1, y - 1, 1, 1, outlineColour, text, -1);
    Print(x + 1, y - 1, 1, 1, outlineColour, text, -1);
    Print(x - 1, y + 1, 1, 1, outlineColour, text, -1);
    Print(x + 1, y + 1, 1, 1, outlineColour, text, -1);
    // The 2 covers the one-pixel outline on each side.
    return Print(x, y, 1, 1, colour, text, -1) + 2;
}

int GraphicsPerf::strwidth(const char* text, int maxChars)
{
    if (text == nullptr) return 0;
    const size_t n = Length(text, maxChars);
    float width = 0;
    // Unscaled, and a tab counts as 0 here because it is a control character, whereas Print moves
    // to the next 64-pixel stop.
    for (size_t i = 0; i < n; ++i) width += Advance(static_cast<unsigned char>(text[i]));
    return static_cast<int>(width);
}

void GraphicsPerf::RenderRectangle(float x, float y, float width, float height, uint32_t colour)
{
    // No texture, so only the colour shows; the strip order bottom-left, top-left, bottom-right,
    // top-right makes two triangles.
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColourUV, 4));
    v[0] = {x, y + height, 0, colour, 0, 0};
    v[1] = {x, y, 0, colour, 0, 0};
    v[2] = {x + width, y + height, 0, colour, 0, 0};
    v[3] = {x + width, y, 0, colour, 0, 0};
}
