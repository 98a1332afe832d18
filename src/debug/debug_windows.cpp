/*
 * Implements the debug overlay's windows and the global log they share. Each window's BeginRender
 * reads its open state from GraphicsPerf::ms_DisplayFlags and EndRender writes it back, and Render
 * runs between the two. The FPS window keeps one ScrollingBuffer per timing block and plots them
 * as lines and a stacked bar. The audio window plots every mix buffer per channel through
 * MyDataGetter, which reads the channel from the static ms_channel that Render sets before each
 * pass, and then lists the OpenAL sources under the context lock.
 */
#include "debug/debug_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "audio/al.h"
#include "audio/alu.h"
#include "audio/audio_engine.h"
#include "audio/noise.h"
#include "debug/debug_plot.h"
#include "draw/graphics_perf.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "platform/display.h"

QSDebugWindowBase* g_pDebugWindows = nullptr;
ImGuiTextBuffer g_ImGuiTextBuff;
std::mutex g_ImGuiTextBuffLock;
// Which interleaved channel MyDataGetter reads; Render sets it before each channel's pass over a
// block.
int QSAudioWindow::ms_channel = 0;
// The plot range for the audio window; MyDataGetter only ever widens it and nothing resets it.
float QSAudioWindow::ms_minValue = std::numeric_limits<float>::max();
float QSAudioWindow::ms_maxValue = std::numeric_limits<float>::min();

ScrollingBuffer::ScrollingBuffer(int maxSize) : MaxSize(maxSize)
{
    // With the full capacity reserved up front, the appends made before the ring wraps do not
    // reallocate.
    Data.reserve(maxSize);
}

void ScrollingBuffer::AddPoint(float x, float y)
{
    // The ring grows until it holds MaxSize points; after that Offset marks the oldest point,
    // which the next point overwrites. For example, with MaxSize 3 the fourth point lands in slot
    // 0 and Offset becomes 1.
    if (Data.size() < MaxSize) {
        Data.push_back(ImVec2(x, y));
    } else {
        Data[Offset] = ImVec2(x, y);
        Offset = (Offset + 1) % MaxSize;
    }
}

void ScrollingBuffer::Erase()
{
    if (Data.size() > 0) {
        // shrink(0) empties the vector and keeps its storage, so filling it again does not
        // allocate.
        Data.shrink(0);
        Offset = 0;
    }
}

QSDebugWindowBase::QSDebugWindowBase(const char* name, uint32_t mask) : m_pName(ImStrdup(name)), m_mask(mask) {}

void QSDebugWindowBase::BeginRender()
{
    // The overlay's own bit is masked out, so a window opens only on its own bits. For FPS (mask
    // 0x40000002) that is bit 1 alone. A mask of 0 (Log) leaves m_open to the window's close
    // button.
    if (m_mask != 0) m_open = (m_mask & GraphicsPerf::ms_DisplayFlags & 0xBFFFFFFFu) != 0;
}

void QSDebugWindowBase::EndRender()
{
    if (m_mask == 0) return;
    // Closing clears only the window's bits. For FPS, ~0x40000002 | 0x40000000 equals ~0x2, so the
    // overlay stays on.
    if (m_open)
        GraphicsPerf::ms_DisplayFlags |= m_mask;
    else
        GraphicsPerf::ms_DisplayFlags &= ~m_mask | 0x40000000u;  // the overlay's own bit stays
}

void QSLogWindow::Render()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("console", &m_open)) {
        ImGui::End();
        return;
    }
    // Other threads append to the log, so the lock is held until the text has been drawn or
    // copied.
    std::lock_guard<std::mutex> hold(g_ImGuiTextBuffLock);
    if (ImGui::Button("Clear")) g_ImGuiTextBuff.clear();
    ImGui::SameLine();
    const bool copy = ImGui::Button("Copy");
    ImGui::Separator();
    ImGui::BeginChild("scrolling", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
    // Only the text drawn between LogToClipboard and LogFinish goes to the clipboard, so Copy
    // takes exactly the log.
    if (copy) ImGui::LogToClipboard();
    ImGui::TextUnformatted(g_ImGuiTextBuff.begin(), g_ImGuiTextBuff.end());
    if (copy) ImGui::LogFinish();
    // A request to scroll to the bottom is applied once and then dropped, so the user can scroll
    // back afterwards.
    if (m_scrollToBottom) ImGui::SetScrollHereY(1.0f);
    m_scrollToBottom = false;
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::End();
}

namespace {

double BlockSeconds(int k)
{
    const GraphicsPerf::TimingBlock& b = GraphicsPerf::ms_Blocks[k];
    // The start and end counts are taken as microseconds: start 2000 and end 18667 give 0.016667
    // s.
    return static_cast<double>(b.end - b.start) / 1000000.0;
}

// A block's colour as the GUI packs colours: red and blue swapped.
ImU32 BlockColour(int k)
{
    const uint32_t c = GraphicsPerf::ms_Blocks[k].colour;
    // Swaps bytes 0 and 2 and keeps bytes 1 and 3: 0xFF112233 becomes 0xFF332211.
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

}  // namespace

void QSFPSWindow::Render()
{
    // The first five calls draw nothing and record nothing.
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    const int n = GraphicsPerf::ms_BlockCount;
    // When the block count changes, the series are rebuilt empty. The colormaps are made only
    // once, when no FPS colormap exists yet.
    if (m_pSeries == nullptr || m_numSeries != n) {
        delete[] m_pSeries;
        m_pSeries = new ScrollingBuffer[static_cast<size_t>(std::max(n, 1))];
        const bool first = m_fpsColormap < 0;
        m_numSeries = n;
        if (first) {
            ImU32 colours[1024];
            std::fill(std::begin(colours), std::end(colours), IM_COL32_WHITE);
            // Slot 0 and every slot without a block stay white. The bar colormap starts one slot
            // later, so bar k-1 takes the colour of block k.
            for (int k = 1; k <= n - 2 && k < 1023; ++k) colours[k] = BlockColour(k);
            m_fpsColormap = debugplot::AddColormap("FPS", colours, 1024);
            m_barColormap = debugplot::AddColormap("FPSBar", colours + 1, 1023);
        }
    }
    m_time += ImGui::GetIO().DeltaTime;
    // Series 0 is block 0's time on its own. Series k is the running sum of blocks 1 to k, so the
    // lines stack.
    if (n > 0) m_pSeries[0].AddPoint(m_time, static_cast<float>(BlockSeconds(0)));
    double sum = 0;
    for (int k = 1; k < n; ++k) {
        sum += BlockSeconds(k);
        m_pSeries[k].AddPoint(m_time, static_cast<float>(sum));
    }
    // While the total is under 1/30 s, the plot's top rises to the next power of ten above it and
    // never comes down. A sum of 0.0042 gives log10 -2.38, ceil -2, and a top of 0.01.
    if (sum < 1.0 / 30.0 && sum > 0) m_yTop = std::max(m_yTop, std::pow(10.0, std::ceil(std::log10(sum))));

    ImGui::SetNextWindowSize(ImVec2(0.8f * static_cast<float>(g_DeviceWidth), -1), ImGuiCond_Once);
    char title[256];
    // The part after ### is the window's ID, so the counts in the title can change every frame
    // without making a new window.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", g_numTextureSwaps, g_numVertexBatches,
                  static_cast<int>(g_curRoomFPS), m_pName);
    if (!ImGui::Begin(title, &m_open)) {
        ImGui::End();
        return;
    }
    ImGui::BeginGroup();
    ImGui::Checkbox("Stacked", &m_stacked);
    ImGui::SameLine();
    ImGui::Text("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &m_history, 1, 30, "%.1f s");
    ImGui::EndGroup();

    const std::vector<ImU32>& lineColours = debugplot::Colormap(m_fpsColormap);
    debugplot::Plot plot;
    if (plot.Begin("##Scrolling", ImVec2(-1, 200), m_time - m_history, m_time, 0, m_yTop)) {
        if (m_stacked) {
            // The widest sums first, so each block's band shows above the next.
            for (int k = n - 1; k >= 1; --k) {
                const ScrollingBuffer& s = m_pSeries[k];
                plot.Line(GraphicsPerf::ms_Blocks[k].name, s.Data.Data, s.Data.size(), s.Offset,
                          lineColours[static_cast<size_t>(std::min(k, 1023))], true);
            }
        }
        if (n > 0) plot.Line("FPS", m_pSeries[0].Data.Data, m_pSeries[0].Data.size(), m_pSeries[0].Offset, lineColours[0], true);
        plot.End();
    }
    // The bar's axis ends just above 1/30 s. Each block's own time is laid end to end, and block 0
    // is left out.
    if (n > 1 && plot.Begin("##BarGraph", ImVec2(-1, 50), 0, 0.0334, 0, 1)) {
        const std::vector<ImU32>& barColours = debugplot::Colormap(m_barColormap);
        const char* names[GraphicsPerf::kMaxBlocks];
        double lengths[GraphicsPerf::kMaxBlocks];
        ImU32 colours[GraphicsPerf::kMaxBlocks];
        for (int k = 1; k < n; ++k) {
            names[k - 1] = GraphicsPerf::ms_Blocks[k].name;
            lengths[k - 1] = BlockSeconds(k);
            colours[k - 1] = barColours[static_cast<size_t>(std::min(k - 1, 1022))];
        }
        plot.StackedBar(names, lengths, n - 1, colours);
        plot.End();
    }
    ImGui::End();
}

ImVec2 MyDataGetter(int i, const void* block, int channels, int bytesPerSample)
{
    // Samples are interleaved by frame. With 2 channels of s16, frame 3 of channel 1 is at
    // 2*(3*2+1) = 14 bytes.
    const size_t offset = static_cast<size_t>(bytesPerSample) * (static_cast<size_t>(i) * static_cast<size_t>(channels) +
                                                                  static_cast<size_t>(QSAudioWindow::ms_channel));
    const auto* bytes = static_cast<const uint8_t*>(block) + offset;
    float value = 0.0f;
    if (bytesPerSample == 4) {
        std::memcpy(&value, bytes, 4);
    } else if (bytesPerSample == 2) {
        int16_t s;
        std::memcpy(&s, bytes, 2);
        // Scales s16 to about -1 to 1: -32768 gives -1.0. Sample widths other than 4 and 2 read as
        // 0.
        value = static_cast<float>(s) * (1.0f / 32768.0f);
    }
    QSAudioWindow::ms_minValue = std::min(QSAudioWindow::ms_minValue, value);
    QSAudioWindow::ms_maxValue = std::max(QSAudioWindow::ms_maxValue, value);
    return ImVec2(static_cast<float>(i), value);
}

void QSAudioWindow::Render()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (!ImGui::Begin("Audio", &m_open)) {
        ImGui::End();
        return;
    }
    ImGui::BeginChild("##Audio");
    for (int m = 0; m < g_nMixBuffers && g_ppMixBuffers != nullptr; ++m) {
        const MixBufferEntry& mix = g_ppMixBuffers[m];
        if (mix.block == nullptr || mix.frames <= 0 || mix.channels <= 0) continue;
        char label[32];
        std::snprintf(label, sizeof label, "mix%d", m);
        if (!ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen)) continue;
        std::snprintf(label, sizeof label, "##mix%d", m);
        debugplot::Plot plot;
        // The range comes from values the getter saw on earlier calls, because this frame's values
        // are read after Begin.
        if (!plot.Begin(label, ImVec2(-1, 200), 0, mix.frames, ms_minValue, ms_maxValue)) continue;
        const int perChannel = mix.frames;
        ImVector<ImVec2> points;
        points.resize(perChannel);
        for (int ch = 0; ch < mix.channels; ++ch) {
            ms_channel = ch;
            for (int i = 0; i < perChannel; ++i) points[i] = MyDataGetter(i, mix.block, mix.channels, mix.bytes);
            char name[16];
            std::snprintf(name, sizeof name, "ch%d", ch);
            static const ImU32 kChannelColours[] = {IM_COL32(80, 160, 255, 255), IM_COL32(255, 160, 80, 255),
                                                    IM_COL32(120, 220, 120, 255), IM_COL32(220, 120, 220, 255)};
            // The colours repeat every four channels.
            plot.Line(name, points.Data, perChannel, 0, kChannelColours[ch % 4], true);
        }
        plot.End();
    }
    if (ImGui::BeginTable("##AudioTable", 8)) {
        const struct {
            const char* name;
            float width;
        } columns[] = {{"source", 50}, {"buffer", 50}, {"numProcessed", 50}, {"numQueued", 50},
                       {"gain", 50},   {"name", 0},    {"pos", 100}};
        for (const auto& c : columns)
            ImGui::TableSetupColumn(c.name, c.width > 0 ? ImGuiTableColumnFlags_WidthFixed : 0, c.width);
        ImGui::TableHeadersRow();
        // The source list is walked under the context's own lock, so the mixer cannot change it
        // while it is read.
        if (ALCcontext_struct* context = alcGetCurrentContext()) {
            context->lock.Lock();
            for (const ALsource* s = context->firstSource; s != nullptr; s = s->next) {
                uint32_t abgr;
                if (s->state == AL_PLAYING)
                    abgr = 0xFFFFFFFFu;
                else if (s->state == AL_PAUSED)
                    abgr = 0xFF00FFFFu;
                else if (s->state == AL_STOPPED)
                    abgr = 0xFF0000FFu;
                else
                    continue;
                // The word is read from the low byte up as r, g, b, a. So 0xFF00FFFF is yellow and
                // 0xFF0000FF is red.
                const ImVec4 colour(static_cast<float>(abgr & 0xFF) / 255.0f, static_cast<float>((abgr >> 8) & 0xFF) / 255.0f,
                                    static_cast<float>((abgr >> 16) & 0xFF) / 255.0f, static_cast<float>(abgr >> 24) / 255.0f);
                const size_t slot = static_cast<size_t>(s->id) - 1;
                // Source ids start at 1 and index playingsounds at id-1. Any id out of range, or a
                // sound that is not active, shows buffer -1 and the name "none".
                const CNoise* noise = s->id >= 1 && slot < playingsounds.size() ? playingsounds[slot] : nullptr;
                const bool live = noise != nullptr && noise->mActive;
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextColored(colour, "%d", static_cast<int>(s->id));
                ImGui::TableNextColumn();
                ImGui::TextColored(colour, "%d", live && s->currentBuffer != nullptr ? static_cast<int>(s->currentBuffer->id) : -1);
                ImGui::TableNextColumn();
                ImGui::TextColored(colour, "%d", static_cast<int>(s->buffersProcessed));
                ImGui::TableNextColumn();
                ImGui::TextColored(colour, "%d", static_cast<int>(s->buffersQueued));
                ImGui::TableNextColumn();
                // Gain is shown as 16.16 fixed point: 0.5 shows as 32768.
                ImGui::TextColored(colour, "%d", static_cast<int>(s->gain * 65536.0f));
                ImGui::TableNextColumn();
                const char* name = live ? Audio_GetName(noise->mSoundId) : nullptr;
                ImGui::TextColored(colour, "%-10s", name != nullptr ? name : "none");
                ImGui::TableNextColumn();
                ImGui::TextColored(colour, "%08x", s->sampleOffset);
            }
            context->lock.Unlock();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    ImGui::End();
}
