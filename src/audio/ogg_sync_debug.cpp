// The sync-group debug view: the group's queue, one line per track and a strip of timing bars.
#include <cinttypes>
#include <cstdio>
#include "audio/al.h"
#include "audio/al_debug.h"
#include "audio/audio_sound.h"
#include "audio/ogg_audio.h"
#include "platform/display.h"
#include "platform/timing.h"

namespace {

// Screen-pixel origin of the debug text: the header sits at kTop, and the queue boxes and track
// lines start at kLeft.
constexpr int kLeft = 10;
constexpr int kTop = 100;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kOutline = 0xff000000u;
constexpr uint32_t kMark = 0xff0000ffu;
// Age limit for timing events in Timing_Time units. An event whose end is more than 2,000,000
// before now is dropped, and the whole window width covers this span.
constexpr int64_t kStripMicros = 2000000;

// Picks a line colour from the group source's OpenAL state. Initial, paused and stopped each get a
// fixed colour. Any other state, playing included, splits on whether the sound's gain is above
// 0.01, and a null sound takes the quiet colour.
uint32_t TrackColour(int32_t sourceState, const cAudio_Sound* sound)
{
    switch (sourceState) {
    case AL_INITIAL: return 0xff00ffffu;
    case AL_PAUSED: return 0xffff0000u;
    case AL_STOPPED: return 0xffff00ffu;
    default: return sound != nullptr && sound->m_gain.Get() > 0.01f ? 0xff00ff00u : 0xff0000ffu;
    }
}

// Draws one 100-pixel box per buffer queued on the group's source, spaced 105 pixels apart. The
// first box gets a mark for the sample offset, and the queued count is written after the last box.
void DrawQueue(AudioDebugCanvas& canvas, const COggSyncThread& group, int y, int height)
{
    int queued = 0;
    int offset = 0;
    alGetSourcei(group.m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group.m_source, AL_SAMPLE_OFFSET, &offset);
    int x = kLeft;
    if (queued > 0) {
        const cAudio_Sound* first = group.m_trackCount > 0 ? group.m_tracks[0].m_pSound : nullptr;
        // The byte scale uses the first track's channel count, or 1 when there is no track or no
        // sound.
        const int channels = first != nullptr ? first->m_nChannels : 1;
        canvas.Box(x, y, x + 100, y + height, kWhite);
        // The offset is scaled at 2 bytes per sample per channel against 16384, then mapped onto
        // the 100-pixel box. The 64-bit product keeps large offsets from overflowing. Example:
        // offset 2048 with 2 channels gives 2048*100*2*2/16384 = 50, so the mark lands at x 60.
        const int mark = kLeft + int(int64_t(offset) * 100 * 2 * channels / 16384);
        canvas.Line(mark, y, mark, y + height, kMark);
        for (int i = 1; i < queued; ++i) {
            x += 105;
            canvas.Box(x, y, x + 100, y + height, kWhite);
        }
        // The text follows the last box; with nothing queued it starts at kLeft.
        x += 105;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d buffers queued", queued);
    canvas.Text(x, y, text, kWhite, kOutline);
}

void DrawTimingStrip(AudioDebugCanvas& canvas, COggSyncThread& group, int height)
{
    const int64_t now = Timing_Time();
    // Events are pruned only from the front, and pruning stops at the first recent one. Stale
    // events behind it are skipped by the age check in the loop instead.
    auto& events = group.m_timingEvents;
    while (!events.empty() && now - events.front().end > kStripMicros) events.pop_front();
    const int width = GR_Window_Get_Width();
    const int y = GR_Window_Get_Height() - 50;
    const double scale = double(width) / 1000.0;
    for (const COggSyncThread::TimingEvent& e : events) {
        if (now - e.end > kStripMicros) continue;
        // Age maps right to left at 2000 time units per thousandth of the width. Example with
        // width 1000: an event that started 500,000 ago and lasted 20,000 is drawn at x
        // 1000-10-250 = 740 and is 10 pixels wide.
        const int x = width - 10 - int(double(now - e.start) / 2000.0 * scale);
        const int w = int(double(e.end - e.start) / 2000.0 * scale);
        canvas.Box(x, y, x + w, y + height, e.colour);
    }
}

}  // namespace

// Records one coloured span for the strip; a null group is ignored.
void AddTimingEvent(COggSyncThread* group, uint32_t colour, int64_t start, int64_t end)
{
    if (group != nullptr) group->m_timingEvents.push_back({colour, start, end});
}

void COggAudio::SyncDrawDebug()
{
    AudioDebugCanvas* canvas = VXAudioGetDebugCanvas();
    // Nothing is drawn without a canvas, or when m_debugGroup is -1.
    if (canvas == nullptr || m_debugGroup == -1) return;
    char text[512];
    COggSyncThread* group = GetSyncGroup(m_debugGroup);
    // A missing group, or one without a mutex, shows only the sync count.
    if (group == nullptr || group->m_pMutex == nullptr) {
        std::snprintf(text, sizeof text, "Audio Sync Count %d", m_syncHighWater);
        canvas->Text(kLeft, kTop, text, kWhite, kOutline);
        return;
    }
    const int height = canvas->FontHeight();
    std::snprintf(text, sizeof text, "Audio Sync Count %d Debug %d, %d channels, %d fails", m_syncHighWater,
                  m_debugGroup, group->m_trackCount, int(group->m_fails));
    canvas->Text(kLeft, kTop, text, kWhite, kOutline);
    int y = kTop + 2 * height;
    DrawQueue(*canvas, *group, y, height);

    int sourceState = 0;
    alGetSourcei(group->m_source, AL_SOURCE_STATE, &sourceState);
    // Any state but AL_INITIAL counts as started; before that the frame count is printed as 0.
    const bool started = sourceState == AL_PLAYING || sourceState == AL_PAUSED || sourceState == AL_STOPPED;
    for (int i = 0; i < group->m_trackCount; ++i) {
        y += height;
        SOggChannel& track = group->m_tracks[i];
        // A track whose sound has not yet been taken up by a pass shows its pending sound.
        cAudio_Sound* sound = track.m_pSound != nullptr ? track.m_pSound : track.m_pPendingSound;
        // A sample rate of 0 makes GetStreamInfo run first, so the printed channels and rate come
        // from the stream.
        if (sound != nullptr && sound->m_nSampleRate == 0) GetStreamInfo(sound);
        const long long frames = sound != nullptr && started ? static_cast<long long>(sound->m_nTotalFrames) : 0;
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                      sound != nullptr && sound->m_pFileName != nullptr ? sound->m_pFileName : "NULL", frames,
                      sound != nullptr ? sound->m_nChannels : 1, sound != nullptr ? sound->m_nSampleRate : 44100,
                      static_cast<long long>(track.m_syncLength), static_cast<long long>(group->m_syncPosition));
        canvas->Text(kLeft, y, text, TrackColour(sourceState, sound), kOutline);
    }
    // The strip sits near the bottom of the window whatever the number of track lines.
    DrawTimingStrip(*canvas, *group, height);
}
