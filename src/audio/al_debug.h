// The debug view of the device layer's source table, drawn by the debug overlay.
#pragma once

#include <cstdint>

// What the view draws with: the overlay's debug font and shapes, in its colour words.
class AudioDebugCanvas {
public:
    virtual ~AudioDebugCanvas() = default;
    virtual int FontHeight() = 0;
    virtual int TextWidth(const char* text) = 0;
    virtual void Text(int x, int y, const char* text, uint32_t colour, uint32_t outline) = 0;
    virtual void Box(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
};

// The overlay installs its canvas (null removes it); without one nothing is drawn.
void VXAudioSetDebugCanvas(AudioDebugCanvas* canvas);
AudioDebugCanvas* VXAudioGetDebugCanvas();
// Whether the engine's playing-voice slot holds an active voice; installed by the engine. Without
// it every slot counts as empty.
using AudioVoiceSlotQuery = bool (*)(uint32_t slot);
void VXAudioSetVoiceSlotQuery(AudioVoiceSlotQuery query);

// One row per playing, paused or stopped source of the current context: id, buffer, processed,
// queued, gain, buffer name and offset, then a box per queued buffer.
void VXAudioDrawDebug();
