/*
 * Draws a text table of the current context's sources onto a canvas that the overlay installs, one
 * row per playing, paused or stopped source, followed by a strip of boxes for that source's buffer
 * queue. The canvas and the voice-slot query are file-level pointers set through the setters
 * below. VXAudioDrawDebug draws nothing until both a current context and a canvas exist. It holds
 * the context lock for the whole walk and hands each qualifying source to DrawRow, with column
 * positions measured from the canvas font.
 */
#include "audio/al_debug.h"

#include <cstdio>
#include "audio/al.h"

namespace {

AudioDebugCanvas* g_pDebugCanvas = nullptr;
AudioVoiceSlotQuery g_pVoiceSlotQuery = nullptr;

constexpr int kLeft = 10;
constexpr int kTop = 100;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOutline = 0xFF00000u;
constexpr uint32_t kMarker = 0xFFFF0000u;

uint32_t RowColour(uint32_t state)
{
    switch (state) {
    case AL_PLAYING: return 0xFFFFFFFFu;
    case AL_PAUSED: return 0xFF00FFFFu;
    case AL_STOPPED: return 0xFF0000FFu;
    default: return 0;
    }
}

void DrawRow(AudioDebugCanvas& canvas, const ALsource* s, int y, const int* columns, int boxes, int height)
{
    const uint32_t colour = RowColour(s->state);
    // Source ids map to voice slots one lower, so id 1 asks about slot 0. Id 0 or a missing query
    // counts as no live voice, which shows the buffer column as -1 and the name as none.
    const bool voiceLive = g_pVoiceSlotQuery != nullptr && s->id > 0 && g_pVoiceSlotQuery(s->id - 1);
    const ALbuffer* current = voiceLive ? s->currentBuffer : nullptr;
    char text[7][64];
    std::snprintf(text[0], sizeof(text[0]), "%d", int(s->id));
    std::snprintf(text[1], sizeof(text[1]), "%d", current != nullptr ? int(current->id) : -1);
    std::snprintf(text[2], sizeof(text[2]), "%d", int(s->buffersProcessed));
    std::snprintf(text[3], sizeof(text[3]), "%d", int(s->buffersQueued));
    // Gain is shown in 16.16 fixed point: 1.0 prints as 65536 and 0.5 as 32768.
    std::snprintf(text[4], sizeof(text[4]), "%d", int(s->appliedGain * 65536.0f));
    std::snprintf(text[5], sizeof(text[5]), "%-10s",
                  current != nullptr && current->debugName != nullptr ? current->debugName : "none");
    std::snprintf(text[6], sizeof(text[6]), "%08x", s->sampleOffset);
    for (int c = 0; c < 7; ++c) canvas.Text(columns[c], y, text[c], colour, kOutline);

    int x = boxes;
    // Each queued buffer gets a 100-pixel box with a 5-pixel gap, walked in queue order.
    for (const ALbuffer* b = s->queueFirst; b != nullptr; b = b->queueNext, x += 105) {
        canvas.Box(x, y, x + 100, y + height, colour);
        char id[16];
        std::snprintf(id, sizeof(id), "%d", int(b->id));
        canvas.Text(x + 40, y, id, kMarker, 0);
        if (b == s->currentBuffer && b->loopEnd > 0) {
            // The marker sits at the offset's share of the loop end across the 100-pixel box, so
            // offset 2205 of 4410 lands 50 pixels in. The 64-bit product keeps offset times 100
            // from overflowing.
            const int at = x + static_cast<int>(uint64_t(s->sampleOffset) * 100 / b->loopEnd);
            canvas.Line(at, y, at, y + height, kMarker);
        }
    }
}

}  // namespace

void VXAudioSetDebugCanvas(AudioDebugCanvas* canvas) { g_pDebugCanvas = canvas; }
AudioDebugCanvas* VXAudioGetDebugCanvas() { return g_pDebugCanvas; }
void VXAudioSetVoiceSlotQuery(AudioVoiceSlotQuery query) { g_pVoiceSlotQuery = query; }

void VXAudioDrawDebug()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    AudioDebugCanvas* canvas = g_pDebugCanvas;
    if (ctx == nullptr || canvas == nullptr) return;
    ctx->lock.Lock();
    const int height = canvas->FontHeight();
    canvas->Text(kLeft, kTop, "Audio Debug!", kWhite, kOutline);
    canvas->Text(kLeft, kTop + height, "Active Sources", kWhite, kOutline);
    const int a = canvas->TextWidth("MMM");
    const int b = canvas->TextWidth("MMMMM");
    const int c = canvas->TextWidth("MMMMMMMM");
    // The first four columns are three M's wide, gain five M's, the name two eight-M widths and
    // the offset one, after which the boxes start.
    const int columns[7] = {kLeft, kLeft + a, kLeft + 2 * a, kLeft + 3 * a, kLeft + 4 * a, kLeft + 4 * a + b,
                            kLeft + 4 * a + b + 2 * c};
    const int boxes = kLeft + 4 * a + b + 3 * c;
    int y = kTop + 2 * height;
    for (const ALsource* s = ctx->firstSource; s != nullptr; s = s->next) {
        if (s->state != AL_PLAYING && s->state != AL_PAUSED && s->state != AL_STOPPED) continue;
        DrawRow(*canvas, s, y, columns, boxes, height);
        y += height;
    }
    ctx->lock.Unlock();
}
