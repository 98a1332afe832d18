// The streaming threads: commands posted by the game thread, the 16 ms pass that opens, refills
// and ends streams, and the game thread's per-frame work.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_internal.h"
#include "platform/console.h"
#include "platform/timing.h"
#include "value/ref_string.h"

// Once set, threads created afterwards start no thread of their own, and Tick runs their pass on
// the game thread.
std::atomic<bool> COggThread::ms_bMainThreadPolling{false};
// Read at the start of every pass. While it is set, each pass records itself as suspended and does
// nothing else.
std::atomic<bool> g_bOggSuspendRequest{false};

namespace {

// Target period of one pass, in milliseconds.
constexpr int kPollMs = 16;
// Stride of each channel's slot in the command scratch. Only the first byte of a slot is used,
// holding the command snapshot.
constexpr int kScratchBytes = 16;

// Runs passes until OggThreadUpdate reports quit, then sleeps out the rest of the 16 ms period.
intptr_t OggThreadFunc(CThread* thread)
{
    auto* self = static_cast<COggThread*>(thread->m_pUserArgs);
    for (;;) {
        const int64_t t0 = Timing_Time();
        if (OggThreadUpdate(self)) break;
        // Pass time in thousands of Timing_Time units, compared with kPollMs. Example: a 5 ms pass
        // sleeps 11 ms, a 15 ms pass sleeps 1 ms, and a pass of 16 ms or more does not sleep.
        const int64_t elapsed = (Timing_Time() - t0) / 1000;
        if (elapsed <= kPollMs - 1) CThread::Sleep(int(kPollMs - elapsed));
    }
    return 0;
}

// m_active is cleared under the thread lock because COggAudio::Tick reads it under that lock to
// retire the voice.
void SetInactive(SOggChannel* channel, COggThread* thread)
{
    ThreadLock lock(thread);
    channel->m_active = 0;
}

// Opens the stream a play command names; false (channel closed, inactive) when it does not open.
bool OpenForPlay(SOggChannel* channel, COggThread* thread)
{
    cAudio_Sound* sound = channel->m_pSound;
    // Streamed sounds open from their bundle path. OpenOggFile must succeed and must also leave
    // the channel in OGG_STATE_OPENED.
    if (sound->m_bStreamed) {
        if (!OpenOggFile(sound->m_pBundlePath, channel, thread) || channel->m_streamState != OGG_STATE_OPENED) {
            channel->m_streamState = OGG_STATE_CLOSED;
            SetInactive(channel, thread);
            return false;
        }
        return true;
    }
    // In-memory sounds: the read position is reset before ov_open_callbacks, which gets the
    // channel as its data source.
    channel->m_readPosition = 0;
    // A sound with no compressed data is treated as an OV_EREAD failure, so it is logged and
    // closed like any decoder error.
    const int result = sound->m_pCompressedData != nullptr
                           ? ov_open_callbacks(channel, &channel->m_decoder, nullptr, 0, Ogg_ov_callbacks)
                           : OV_EREAD;
    if (result != 0) {
        thread->LogError("ov_open_callbacks returned %d -> %s\n", result, GetLibVorbisErrorMsg(result));
        channel->m_streamState = OGG_STATE_CLOSED;
        SetInactive(channel, thread);
        return false;
    }
    channel->m_decoderOpen = true;
    channel->m_streamState = OGG_STATE_OPENED;
    return true;
}

// Fills the first and, when there is more, the second buffer and plays them.
bool QueueFirstBuffers(SOggChannel* channel, COggThread* thread)
{
    // The loop flag passed to each fill comes from the stream state, not from m_loop.
    const bool looping = channel->m_streamState == OGG_STATE_LOOPING;
    channel->m_currentHalf = 0;
    // An empty first fill returns false, and the callers then close the channel.
    if (FillOggBuffer(channel, thread, channel->m_buffers[0], looping) == 0) return false;
    // Queues the first one or both entries of m_buffers, depending on whether the second fill
    // produced data.
    const int queued = FillOggBuffer(channel, thread, channel->m_buffers[1], looping) > 0 ? 2 : 1;
    alSourceQueueBuffers(channel->m_source, queued, channel->m_buffers);
    return true;
}

void SeekChannel(SOggChannel* channel, COggThread* thread)
{
    const uint32_t source = channel->m_source;
    // The state before the stop is kept so a paused source is paused again after the seek.
    const int32_t before = SourceState(source);
    // Stopping marks every queued buffer processed, so UnqueueAll empties the whole queue.
    alSourceStop(source);
    {
        // Unqueueing and clearing the offset markers happen under one lock, so the markers never
        // outlive their buffers.
        ThreadLock lock(thread);
        UnqueueAll(source);
        channel->m_offsetMarkers.clear();
    }
    ov_time_seek(&channel->m_decoder, channel->m_seekTargetMs);
    // The decode position is taken from the decoder after the seek, not from the requested time.
    channel->m_position = ov_pcm_tell(&channel->m_decoder);
    // A seek on a stream that had run out of data gives it data again.
    if (channel->m_streamState == OGG_STATE_DRAINING) channel->m_streamState = OGG_STATE_STREAMING + channel->m_loop;
    if (!QueueFirstBuffers(channel, thread)) {
        CloseOggChannel(channel, thread);
        SetInactive(channel, thread);
        return;
    }
    alcSetListenerMask(channel->m_listenerMask);
    alSourcePlay(source);
    // The new buffers begin at the seek point, so playback restarts at offset 0 within them.
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
    if (before == AL_PAUSED) alSourcePause(source);
}

// Recycles each processed buffer: it is refilled and requeued, or the stream becomes DRAINING when
// a fill returns nothing.
void Refill(SOggChannel* channel, COggThread* thread)
{
    const uint32_t source = channel->m_source;
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int i = 0; i < processed; ++i) {
        uint32_t buffer = 0;
        {
            ThreadLock lock(thread);
            alSourceUnqueueBuffers(source, 1, &buffer);
            // One offset marker is dropped per unqueued buffer so markers stay paired with queued
            // buffers.
            if (!channel->m_offsetMarkers.empty()) channel->m_offsetMarkers.pop_front();
        }
        // A zero id means nothing was unqueued, so the loop stops.
        if (buffer == 0) break;
        if (FillOggBuffer(channel, thread, buffer, channel->m_streamState == OGG_STATE_LOOPING) == 0)
            channel->m_streamState = OGG_STATE_DRAINING;
        else
            alSourceQueueBuffers(source, 1, &buffer);
    }
}

}  // namespace

// ---- Shared helpers ----

void AppendToLogV(char* log, std::atomic<uint8_t>& pending, const char* format, va_list args)
{
    char text[255];
    std::vsnprintf(text, sizeof text, format, args);
    // The message is cut to 254 characters, and strncat's limit keeps the whole log at most 2047
    // characters plus its terminator. The pending flag is set even if nothing fits.
    std::strncat(log, text, 2047 - std::strlen(log));
    pending = 1;
}

void FlushLog(char* log, std::atomic<uint8_t>& pending, int threadIndex)
{
    // The whole accumulated log is printed once behind a thread-index prefix, then emptied.
    if (!pending) return;
    dbg_csol->Output("Error (thread index %d): ", threadIndex);
    dbg_csol->Write(log);
    log[0] = 0;
    pending = 0;
}

int32_t SourceState(uint32_t source)
{
    int state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Removes processed buffers in batches of at most 8 into a local array, discarding the ids.
// Example: 11 processed gives batches of 8 and 3.
void UnqueueAll(uint32_t source)
{
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    uint32_t ids[8];
    while (processed > 0) {
        const int n = processed < 8 ? processed : 8;
        alSourceUnqueueBuffers(source, n, ids);
        processed -= n;
    }
}

void LogTo(COggThread* thread, const char* format, ...)
{
    char text[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // With a thread, the message joins that thread's error log and is printed on its next Tick;
    // without one it goes straight to the console.
    if (thread != nullptr)
        thread->LogError("%s", text);
    else
        dbg_csol->Output("%s", text);
}

uint32_t CheckDeviceError(COggThread* thread, const char* label)
{
    // alGetError also clears the device's error state, so each call reports errors raised since
    // the previous read.
    const uint32_t error = alGetError();
    if (error != 0) LogTo(thread, "OpenAL error: %d (%s)\n", int(error), label);
    return error;
}

const char* SoundName(const cAudio_Sound* sound)
{
    return sound != nullptr && sound->m_pFileName != nullptr ? sound->m_pFileName : "NULL";
}

void SetBundlePath(cAudio_Sound* sound, const char* path)
{
    // The old path is freed before the copy replaces it.
    VXStrFree(sound->m_pBundlePath);
    sound->m_pBundlePath = VXStrDup(path);
}

// ---- COggThread ----

COggThread::COggThread() = default;

COggThread::~COggThread()
{
    // Quit does nothing for a thread that was never created.
    Quit();
}

bool COggThread::Create(int threadIndex, int threadCount, int channels)
{
    // Channel k of thread t drives source t + threadCount*k, which matches the modulo and division
    // in GetThreadForChannel. The highest index must be below g_NumSources. Example: thread 1 of 4
    // with 3 channels uses sources 1, 5 and 9, so it needs g_NumSources above 9.
    if (channels < 1 || threadIndex + threadCount * (channels - 1) >= g_NumSources) return false;
    m_numChannels = channels;
    m_channels = std::make_unique<SOggChannel[]>(size_t(channels));
    m_errorPending = 0;
    m_errorLog[0] = 0;
    m_quit = 0;
    m_suspended = 0;
    m_threadIndex = threadIndex;
    for (int k = 0; k < channels; ++k) {
        const int index = threadIndex + threadCount * k;
        m_channels[k].Init(g_pAudioSources[index]);
        m_channels[k].mSourceIndex = index;
    }
    m_commandScratch = std::make_unique<uint8_t[]>(size_t(channels) * kScratchBytes);
    m_pMutex = std::make_unique<Mutex>("OggMutex");
    // Once the game thread runs the passes, a second runner of this thread's pass would race it.
    if (!ms_bMainThreadPolling) {
        m_termMutex = std::make_unique<Mutex>("TermMutex");
        m_thread.m_pTermMutex = m_termMutex.get();
        // A failed start still leaves the thread created, and its pass then runs from Tick.
        if (!m_thread.Start(OggThreadFunc, this, "OggThread", CThread::ePriority_High)) {
            dbg_csol->Output("Error %d creating ogg thread, swapping to main thread polling\n", int(m_thread.m_CreateError));
            ms_bMainThreadPolling = true;
        }
    }
    // Set last, so GetChannel returns null until every member is in place.
    m_created = 1;
    return true;
}

SOggChannel* COggThread::GetChannel(int channel) const
{
    if (!m_created || channel < 0 || channel >= m_numChannels) return nullptr;
    return &m_channels[channel];
}

void COggThread::Play_Sound(int channel, cAudio_Sound* sound, CNoise* voice)
{
    SOggChannel* ch = GetChannel(channel);
    if (ch == nullptr) return;
    {
        // The command is only posted here; the next pass takes it up under the same lock.
        ThreadLock lock(this);
        uint8_t command = OGG_CMD_PLAY;
        ch->m_listenerMask = AudioPropsCalc::CalcListenerMask(voice);
        ch->m_pendingTime = AudioPropsCalc::CalcOffset(voice);
        // Only a positive start offset sets OGG_CMD_TIME.
        if (ch->m_pendingTime > 0.0f) command |= OGG_CMD_TIME;
        if (voice->mLoop) command |= OGG_CMD_LOOP;
        ch->m_pPendingSound = sound;
        ch->m_pPendingVoice = voice;
        // m_active is set now so COggAudio::Tick does not retire the voice before a pass has
        // opened the stream.
        ch->m_active = 1;
        ch->m_pendingCommand = command;
    }
    alBufferDebugName(ch->m_buffers[0], SoundName(sound));
    alBufferDebugName(ch->m_buffers[1], SoundName(sound));
}

void COggThread::Stop_Sound(int channel)
{
    SOggChannel* ch = GetChannel(channel);
    if (ch == nullptr) return;
    ThreadLock lock(this);
    // A stop replaces any pending command, including a play no pass has taken yet.
    ch->m_pendingCommand = OGG_CMD_STOP;
}

void COggThread::Seek_Sound(int channel, float seconds)
{
    SOggChannel* ch = GetChannel(channel);
    if (ch == nullptr) return;
    ThreadLock lock(this);
    // OGG_CMD_TIME is ORed in so a pending play keeps its other bits; a later seek before the pass
    // overwrites the time.
    ch->m_pendingCommand |= OGG_CMD_TIME;
    ch->m_pendingTime = seconds;
}

void COggThread::PauseResume_Sound(int channel, bool paused)
{
    SOggChannel* ch = GetChannel(channel);
    if (ch == nullptr) return;
    ThreadLock lock(this);
    // Only a play not yet taken by a pass is changed. Sounds already on the device are paused and
    // resumed by COggAudio directly.
    if ((ch->m_pendingCommand & OGG_CMD_PLAY) == 0) return;
    if (paused)
        ch->m_pendingCommand |= OGG_CMD_PAUSED;
    else
        ch->m_pendingCommand &= uint8_t(~OGG_CMD_PAUSED);
}

void COggThread::SetLoopState(int channel, bool loop)
{
    if (SOggChannel* ch = GetChannel(channel)) {
        ThreadLock lock(this);
        ch->SetLoopState(loop);
    }
}

void COggThread::SetLoopStart(int channel, double seconds)
{
    if (SOggChannel* ch = GetChannel(channel)) {
        ThreadLock lock(this);
        ch->SetLoopStart(seconds);
    }
}

void COggThread::SetLoopEnd(int channel, double seconds)
{
    if (SOggChannel* ch = GetChannel(channel)) {
        ThreadLock lock(this);
        ch->SetLoopEnd(seconds);
    }
}

void COggThread::LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments are formatted while the lock is held, so messages from the pass and from
    // callers do not interleave.
    ThreadLock lock(this);
    AppendToLogV(m_errorLog, m_errorPending, format, args);
    va_end(args);
}

void COggThread::Tick()
{
    if (!m_created) return;
    ThreadLock lock(this);
    FlushLog(m_errorLog, m_errorPending, m_threadIndex);
    // With main-thread polling, a pass runs here at most once per 15,000 Timing_Time units.
    if (ms_bMainThreadPolling && !m_thread.IsRunning()) {
        const int64_t now = Timing_Time();
        if (now - m_lastPollTime > 15000) {
            m_lastPollTime = now;
            OggThreadUpdate(this);
        }
    }
}

void COggThread::Suspend()
{
    if (!m_created) return;
    // Only a running pass reports suspended; the game thread cannot wait on itself.
    while (m_thread.IsRunning() && !m_suspended) CThread::Sleep(1);
    dbg_csol->Output("Ogg thread %d suspended\n", m_threadIndex);
}

void COggThread::Quit()
{
    if (!m_created) return;
    {
        ThreadLock lock(this);
        // m_quit is set under the lock because the pass reads it under the same lock.
        m_quit = 1;
    }
    // A real thread closes its streams in its final pass before exiting, so Quit waits for it.
    if (m_thread.IsRunning() || m_thread.m_bJoinable) {
        m_thread.WaitForExit();
    } else {
        // Main-thread polling: the pass that closes every stream runs here.
        OggThreadUpdate(this);
    }
    m_channels.reset();
    m_commandScratch.reset();
    m_pMutex.reset();
    // The thread's pointer to the term mutex is cleared before that mutex is destroyed.
    m_thread.m_pTermMutex = nullptr;
    m_termMutex.reset();
    m_numChannels = 0;
    m_created = 0;
}

// ---- The pass ----

bool OggThreadUpdate(COggThread* thread)
{
    // Suspension is re-read on every pass; returning false keeps the thread loop alive.
    thread->m_suspended = g_bOggSuspendRequest ? 1 : 0;
    if (thread->m_suspended) return false;
    const int count = thread->m_numChannels;
    uint8_t* scratch = thread->m_commandScratch.get();
    bool quit = false;
    {
        // Snapshot under the lock: each channel's pending command is copied to scratch and
        // cleared, the pending sound and voice become the live ones, and the pending time is
        // converted to milliseconds (1.5 s becomes 1500). After this the pass works without the
        // lock.
        ThreadLock lock(thread);
        quit = thread->m_quit != 0;
        for (int k = 0; k < count; ++k) {
            SOggChannel& ch = thread->m_channels[k];
            scratch[k * kScratchBytes] = ch.m_pendingCommand;
            ch.m_pSound = ch.m_pPendingSound;
            ch.m_pVoice = ch.m_pPendingVoice;
            ch.m_seekTargetMs = int32_t(ch.m_pendingTime * 1000.0f);
            ch.m_pendingCommand = 0;
        }
    }
    // On quit, every open channel is closed and marked inactive, and true ends the thread loop.
    if (quit) {
        for (int k = 0; k < count; ++k) {
            SOggChannel& ch = thread->m_channels[k];
            if (ch.m_streamState != OGG_STATE_CLOSED) CloseOggChannel(&ch, thread);
            SetInactive(&ch, thread);
        }
        return true;
    }

    for (int k = 0; k < count; ++k) {
        SOggChannel* ch = &thread->m_channels[k];
        const uint8_t command = scratch[k * kScratchBytes];
        const int32_t state = ch->m_streamState;
        if (state == OGG_STATE_OPENING) continue;
        // A freshly opened stream is started, and nothing else is done for it this pass.
        if (state == OGG_STATE_OPENED) {
            StartOggChannel(ch, thread);
            continue;
        }
        if (command == 0 && state == OGG_STATE_CLOSED) continue;
        // A stop or play on an open channel closes it first, so a new play always starts from a
        // fresh open.
        if ((command == OGG_CMD_STOP || (command & OGG_CMD_PLAY)) && state != OGG_STATE_CLOSED) CloseOggChannel(ch, thread);
        if (command == OGG_CMD_STOP) SetInactive(ch, thread);
        if (command != OGG_CMD_STOP && (command & OGG_CMD_PLAY)) {
            ch->m_streamState = OGG_STATE_OPENING;
            ch->m_loop = (command & OGG_CMD_LOOP) ? 1 : 0;
            // The start offset comes from the seek target only when the play carries OGG_CMD_TIME.
            ch->m_startOffsetMs = (command & OGG_CMD_TIME) ? ch->m_seekTargetMs : 0;
            // On failure OpenForPlay has already closed the channel and marked it inactive.
            if (!OpenForPlay(ch, thread)) continue;
            StartOggChannel(ch, thread);
            // A voice paused before its stream started starts paused.
            if ((command & OGG_CMD_PAUSED) && ch->m_streamState != OGG_STATE_CLOSED) alSourcePause(ch->m_source);
        } else if (command & OGG_CMD_TIME) {
            if (ch->m_streamState == OGG_STATE_CLOSED) continue;
            SeekChannel(ch, thread);
        }
        if (ch->m_streamState == OGG_STATE_CLOSED) continue;

        Refill(ch, thread);
        // A stopped source that is not draining has run dry and is restarted. A draining one has
        // played its last buffer and is closed, which lets Tick retire its voice.
        if (SourceState(ch->m_source) == AL_STOPPED) {
            if (ch->m_streamState != OGG_STATE_DRAINING) {
                alcSetListenerMask(ch->m_listenerMask);
                alSourcePlay(ch->m_source);
            } else {
                CloseOggChannel(ch, thread);
                SetInactive(ch, thread);
            }
        }
    }
    return false;
}

// ---- COggAudio: streams on voices ----

COggAudio g_OggAudio;

COggAudio::COggAudio() = default;

COggAudio::~COggAudio()
{
    Quit();
}

void COggAudio::Init(int threads, int sources)
{
    (void)threads;  // the engine always asks for four
    // The thread count is fixed at 4, and sources are rounded down to a multiple of it. Example:
    // 30 sources gives 28 channels, 7 per thread. Threads are created on first use.
    m_threadCount = 4;
    m_totalChannels = sources - sources % m_threadCount;
    m_threads = std::make_unique<COggThread[]>(size_t(m_threadCount));
}

void COggAudio::Quit()
{
    // Streaming threads are shut down before the sync groups are deleted.
    for (int t = 0; t < m_threadCount; ++t) m_threads[t].Quit();
    m_threads.reset();
    m_threadCount = 0;
    for (size_t i = 0; i < m_syncGroups.size(); ++i) Delete_SyncThread(int(i));
    m_syncGroups.clear();
}

COggThread* COggAudio::GetThreadForChannel(int source, int* channel)
{
    if (m_threadCount == 0 || source < 0 || source >= m_totalChannels) return nullptr;
    // Example: source 9 with 4 threads is channel 2 of thread 1.
    const int t = source % m_threadCount;
    *channel = source / m_threadCount;
    COggThread* thread = &m_threads[t];
    // A thread is created lazily the first time one of its sources is used; null is returned if
    // that fails.
    if (!thread->m_created && !thread->Create(t, m_threadCount, m_totalChannels / m_threadCount)) return nullptr;
    return thread;
}

SOggChannel* COggAudio::GetOggChannel(int index, int group)
{
    if (group >= 0) {
        COggSyncThread* sync = GetSyncGroup(group);
        if (sync == nullptr) return nullptr;
        // Sync tracks are found by source index, not by position.
        for (int i = 0; i < sync->m_numChannels; ++i)
            if (sync->m_tracks[i].mSourceIndex == index) return &sync->m_tracks[i];
        return nullptr;
    }
    if (m_threadCount == 0 || index < 0) return nullptr;
    return m_threads[index % m_threadCount].GetChannel(index / m_threadCount);
}

int COggAudio::Play_Sound(cAudio_Sound* sound, CNoise* voice, int group)
{
    // A sync-group play returns the track chosen by the group, or 0 when the group is missing.
    if (group >= 0) {
        COggSyncThread* sync = GetSyncGroup(group);
        if (sync == nullptr) return 0;
        int track = -1;
        sync->Play_Sound(&track, sound);
        return track;
    }
    // A streamed sound whose bundle path was never resolved cannot be opened, so it is refused at
    // once.
    if (sound->m_bStreamed && sound->m_pBundlePath == nullptr) {
        dbg_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", SoundName(sound));
        return -1;
    }
    int channel = 0;
    COggThread* thread = GetThreadForChannel(voice->mSource, &channel);
    if (thread == nullptr) return -1;
    thread->Play_Sound(channel, sound, voice);
    // The value returned is the channel within its thread, not the source index.
    return channel;
}

void COggAudio::Stop_Sound(int source)
{
    int channel = 0;
    if (COggThread* thread = GetThreadForChannel(source, &channel)) thread->Stop_Sound(channel);
}

void COggAudio::Pause_Sound(int source)
{
    int channel = 0;
    COggThread* thread = GetThreadForChannel(source, &channel);
    if (thread == nullptr) return;
    const uint32_t id = g_pAudioSources[source];
    const int32_t state = SourceState(id);
    // A sound already on the device is paused through OpenAL. One not yet started has the pause
    // attached to its pending play instead.
    if (state == AL_PAUSED) return;
    if (state == AL_PLAYING)
        alSourcePause(id);
    else
        thread->PauseResume_Sound(channel, true);
}

void COggAudio::Resume_Sound(int source, CNoise* voice)
{
    int channel = 0;
    COggThread* thread = GetThreadForChannel(source, &channel);
    if (thread == nullptr) return;
    const uint32_t id = g_pAudioSources[source];
    const int32_t state = SourceState(id);
    if (state == AL_PLAYING) return;
    if (state == AL_PAUSED) {
        // The voice's listener mask is set before a paused source plays again.
        alcSetListenerMask(AudioPropsCalc::CalcListenerMask(voice));
        alSourcePlay(id);
    } else {
        thread->PauseResume_Sound(channel, false);
    }
}

void COggAudio::Seek_Sound(int source, float seconds)
{
    int channel = 0;
    if (COggThread* thread = GetThreadForChannel(source, &channel)) thread->Seek_Sound(channel, seconds);
}

void COggAudio::SetLoopState(int source, bool loop)
{
    int channel = 0;
    if (COggThread* thread = GetThreadForChannel(source, &channel)) thread->SetLoopState(channel, loop);
}

void COggAudio::SetLoopStart(int source, double seconds)
{
    int channel = 0;
    if (COggThread* thread = GetThreadForChannel(source, &channel)) thread->SetLoopStart(channel, seconds);
}

void COggAudio::SetLoopEnd(int source, double seconds)
{
    int channel = 0;
    if (COggThread* thread = GetThreadForChannel(source, &channel)) thread->SetLoopEnd(channel, seconds);
}

void COggAudio::CalcSoundInfo(cAudio_Sound* sound)
{
    if (sound == nullptr) return;
    // Streamed sounds need a bundle path before GetStreamInfo can read them.
    if (sound->m_bStreamed && sound->m_pBundlePath == nullptr) ResolveBundlePath(sound, false);
    GetStreamInfo(sound);
}

void COggAudio::Tick(std::vector<CNoise*>& voices)
{
    for (int t = 0; t < m_threadCount; ++t) {
        COggThread& thread = m_threads[t];
        if (!thread.m_created) continue;
        thread.Tick();
        for (int k = 0; k < thread.m_numChannels; ++k) {
            SOggChannel& ch = thread.m_channels[k];
            // Source indices rise with k within a thread, so once one is past the voice list, the
            // rest are too.
            if (ch.mSourceIndex >= int(voices.size())) break;
            CNoise* voice = voices[size_t(ch.mSourceIndex)];
            // Only the voice still bound to this source, active and streamed, is retired.
            if (voice == nullptr || voice->mSource != ch.mSourceIndex || !voice->mActive || !voice->mbOggSound) continue;
            uint8_t active = 0;
            {
                ThreadLock lock(&thread);
                active = ch.m_active;
            }
            // m_active is read under the lock, and a channel the pass has closed retires its voice
            // on the game thread.
            if (!active) Audio_SetNoiseInactive(voice);
        }
    }

    for (size_t i = mStreamSounds.size(); i-- > 0;) {
        cAudio_Sound* sound = mStreamSounds[i].get();
        // A destroyed streamed sound is released only when no active channel refers to it, either
        // live or pending.
        if (sound == nullptr || !sound->m_bDestroyed) continue;
        int playing = 0;
        for (int t = 0; t < m_threadCount; ++t) {
            COggThread& thread = m_threads[t];
            if (!thread.m_created) continue;
            ThreadLock lock(&thread);
            for (int k = 0; k < thread.m_numChannels; ++k) {
                const SOggChannel& ch = thread.m_channels[k];
                if (ch.m_active && (ch.m_pSound == sound || ch.m_pPendingSound == sound)) ++playing;
            }
        }
        if (playing == 0) mStreamSounds[i].reset();
    }

    // A sync group whose Tick returns true is deleted.
    for (size_t i = 0; i < m_syncGroups.size(); ++i)
        if (m_syncGroups[i] != nullptr && m_syncGroups[i]->Tick()) Delete_SyncThread(int(i));
}

void COggAudio::Suspend()
{
    // The request is raised before waiting, so each running pass can see it and report suspended.
    g_bOggSuspendRequest = true;
    for (int t = 0; t < m_threadCount; ++t) m_threads[t].Suspend();
}

void COggAudio::Unsuspend()
{
    // Passes resume on their next run; Unsuspend does not wait for them.
    g_bOggSuspendRequest = false;
}
