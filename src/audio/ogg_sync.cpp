// Sync groups: several streams decoded on the group's own thread and summed, each with its gain,
// into one 16-bit buffer pair on the group's own source, so the tracks can never drift apart.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "audio/al.h"
#include "audio/audio_sound.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_internal.h"
#include "platform/console.h"
#include "platform/timing.h"

namespace {

// Room for both mix buffers plus alignment padding: 2 × 16384 + 127 = 32895, so a start rounded up
// to the next multiple of 128 still leaves 32768 bytes.
constexpr int kMixMemoryBytes = 32895;
// One mix buffer and one device buffer: 8192 16-bit samples, the same size as one decode half.
constexpr int kMixBufferBytes = 16384;
// Stride of each track's slot in m_commandScratch: track i's command lands at byte i × 16.
constexpr int kScratchBytes = 16;
// Target length of one pass of the group thread; the loop sleeps off whatever the pass did not
// use.
constexpr int kPollMs = 16;

// The group's lock for a scope.
class GroupLock {
public:
    // Requires m_pMutex to exist; public callers check it for null before taking the lock.
    explicit GroupLock(COggSyncThread* group) : m_group(group) { m_group->m_pMutex->Lock(); }
    ~GroupLock() { m_group->m_pMutex->Unlock(); }
    GroupLock(const GroupLock&) = delete;
    GroupLock& operator=(const GroupLock&) = delete;

private:
    COggSyncThread* m_group;
};

void CloseTrack(SOggChannel* track)
{
    track->ClearDecoder();
    track->m_streamState = OGG_STATE_CLOSED;
}

// Streamed sounds decode from the file at the bundle path; the others decode their compressed
// bytes in memory through Ogg_ov_callbacks, which read from the track starting at m_readPosition.
// m_decoderOpen is set only on success, so a failed open leaves nothing for CloseTrack.
bool OpenTrack(SOggChannel* track)
{
    cAudio_Sound* sound = track->m_pSound;
    if (sound == nullptr) return false;
    if (sound->m_bStreamed) {
        FILE* file = sound->m_pBundlePath != nullptr ? std::fopen(sound->m_pBundlePath, "rb") : nullptr;
        if (file == nullptr) return false;
        if (ov_open(file, &track->m_decoder, nullptr, 0) != 0) {
            // The decoder did not take the file, so it is closed here.
            std::fclose(file);
            return false;
        }
    } else {
        if (!sound->m_bCompressed || sound->m_pCompressedData == nullptr) return false;
        track->m_readPosition = 0;
        if (ov_open_callbacks(track, &track->m_decoder, nullptr, 0, Ogg_ov_callbacks) != 0) return false;
    }
    track->m_decoderOpen = true;
    return true;
}

void Upload(COggSyncThread* group, int index)
{
    // Always sends the full 16384 bytes; tracks that filled less leave the rest at the zeros
    // written before mixing, which play as silence.
    alBufferData(group->m_buffers[index], group->m_format, group->m_pMixBuffers[index], kMixBufferBytes,
                 group->m_sampleRate);
}

// Opens every track afresh and queues the first two mixed blocks; false when a track did not open.
bool StartGroup(COggSyncThread* group)
{
    // Both blocks are zeroed because tracks are added into them, not copied.
    std::memset(group->m_pMixBuffers[0], 0, kMixBufferBytes);
    std::memset(group->m_pMixBuffers[1], 0, kMixBufferBytes);
    group->ResetSyncPos();
    group->m_currentMixBuffer = 0;
    const bool loop = group->m_loop != 0;
    for (int i = 0; i < group->m_trackCount; ++i) {
        SOggChannel* track = &group->m_tracks[i];
        // Starting the gain ramp at the current gain keeps the first block from fading in from an
        // old value.
        track->m_previousGain = track->m_pSound != nullptr ? track->m_pSound->m_gain.Get() : 1.0f;
        if (track->m_decoderOpen) CloseTrack(track);
        if (!OpenTrack(track)) {
            group->LogError("failed to open stream file!");
            GroupLock lock(group);
            group->m_failed = 1;
            return false;
        }
        track->m_active = 1;
        track->m_streamState = loop ? OGG_STATE_LOOPING : OGG_STATE_STREAMING;
        track->m_pInfo = ov_info(&track->m_decoder, -1);
        track->m_syncLength = ov_pcm_total(&track->m_decoder, -1);
        track->m_currentHalf = 0;
        // Mixes this track's first block into buffer 0 as it opens; a track that yields nothing is
        // closed and dropped, but the group still starts.
        if (MixSyncChannel(track, group, loop) == 0) {
            CloseTrack(track);
            GroupLock lock(group);
            track->m_active = 0;
        }
    }
    const vorbis_info* first = group->m_tracks[0].m_pInfo;
    // Format and rate come from track 0 alone, read after its first block was mixed; the other
    // tracks are assumed to match.
    const int channels = first != nullptr ? first->channels : group->m_tracks[0].m_pSound->m_nChannels;
    group->m_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    group->m_sampleRate = first != nullptr ? int32_t(first->rate) : group->m_tracks[0].m_pSound->m_nSampleRate;
    group->UpdateSyncPos();

    Upload(group, 0);
    // Buffer 1 is mixed through MixSyncChannels, which also re-seeks tracks and updates the group
    // position.
    group->m_currentMixBuffer = 1;
    MixSyncChannels(group->m_tracks.get(), group->m_trackCount, group, loop);
    Upload(group, 1);
    alSourceQueueBuffers(group->m_source, 2, group->m_buffers);
    alSourcef(group->m_source, AL_GAIN, 1.0f);
    // A stopped source keeps its offset: a new start begins at the first frame.
    alSourcef(group->m_source, AL_SAMPLE_OFFSET, 0.0f);
    alSourcePlay(group->m_source);
    // Reset so the first refill of a processed buffer mixes into block 0 again.
    group->m_currentMixBuffer = 0;
    GroupLock lock(group);
    group->m_playState = COggSyncThread::Playing;
    return true;
}

// One pass; false when the thread must end.
bool SyncPass(COggSyncThread* group, int& restarts)
{
    // The shared request fields are copied and cleared under the lock so the mixing below runs
    // without it; each pass takes at most one group command.
    int32_t command = 0;
    bool leave = false;
    {
        GroupLock lock(group);
        leave = group->m_failed || group->m_quit;
        command = group->m_requestedCommand;
        group->m_requestedCommand = 0;
        for (int i = 0; i < group->m_numChannels; ++i) {
            SOggChannel& track = group->m_tracks[i];
            group->m_commandScratch[size_t(i) * kScratchBytes] = track.m_pendingCommand;
            track.m_pendingCommand = 0;
            // Sounds given by Play_Sound reach the tracks here, on the group thread.
            track.m_pSound = track.m_pPendingSound;
            track.m_seekTargetMs = int32_t(track.m_pendingTime * 1000.0f);
        }
    }
    const uint32_t source = group->m_source;
    // Read before any command so a restart below can tell whether the source had stopped on its
    // own.
    const int32_t stateAtStart = SourceState(source);
    // Checked after the requests were cleared, so a command given together with quit is dropped.
    if (leave) return false;

    switch (command) {
    case 2:
        // A failed start returns true: m_failed is now set, so the next pass leaves the loop.
        if (stateAtStart != AL_PLAYING && !StartGroup(group)) return true;
        break;
    case 4:
        if (SourceState(source) == AL_PAUSED) alSourcePlay(source);
        {
            GroupLock lock(group);
            group->m_playState = COggSyncThread::Playing;
        }
        break;
    case 3:
        if (SourceState(source) == AL_PLAYING) alSourcePause(source);
        {
            GroupLock lock(group);
            group->m_playState = COggSyncThread::Paused;
        }
        break;
    case 1:
        alSourceStop(source);
        // After a stop every queued buffer counts as processed, so the queue is emptied for the
        // next StartGroup.
        UnqueueAll(source);
        group->ResetSyncPos();
        {
            GroupLock lock(group);
            group->m_playState = COggSyncThread::Stopped;
        }
        break;
    default: break;
    }

    if (group->m_playState != COggSyncThread::Playing) {
        // The restart count only matters within one stretch of playing.
        restarts = 0;
        return true;
    }
    bool streaming = false;
    for (int i = 0; i < group->m_trackCount; ++i) streaming = streaming || group->m_tracks[i].IsStreaming();
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // With no track still streaming, nothing is refilled: queued blocks play out and the group
    // becomes Stopped once the queue is empty.
    if (!streaming) {
        UnqueueAll(source);
        int queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) {
            GroupLock lock(group);
            group->m_playState = COggSyncThread::Stopped;
        }
        return true;
    }
    // Each processed buffer is refilled with the next mixed block and queued again, so the device
    // always holds two consecutive blocks; the mix buffers alternate with each refill.
    for (int i = 0; i < processed; ++i) {
        uint32_t buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        const int index = group->m_currentMixBuffer;
        std::memset(group->m_pMixBuffers[index], 0, kMixBufferBytes);
        MixSyncChannels(group->m_tracks.get(), group->m_trackCount, group, group->m_loop != 0);
        alBufferData(buffer, group->m_format, group->m_pMixBuffers[index], kMixBufferBytes, group->m_sampleRate);
        alSourceQueueBuffers(source, 1, &buffer);
        group->m_currentMixBuffer ^= 1;
    }
    // The source ran dry before its refills arrived. The first restart after a pass that was not
    // playing is not counted; every later one adds to m_fails.
    if (stateAtStart != AL_PLAYING) {
        alSourcePlay(source);
        if (restarts++ > 0) ++group->m_fails;
    }
    return true;
}

intptr_t OggSyncThreadFunc(CThread* thread)
{
    auto* group = static_cast<COggSyncThread*>(thread->m_pUserArgs);
    int restarts = 0;
    for (;;) {
        const int64_t t0 = Timing_Time();
        // While a suspend is requested passes are skipped but the loop keeps polling; it ends only
        // when SyncPass returns false.
        if (!g_bOggSuspendRequest && !SyncPass(group, restarts)) break;
        // The elapsed time is scaled by 1000 to compare with kPollMs; a pass that took 16 or more
        // skips the sleep.
        const int64_t elapsed = (Timing_Time() - t0) / 1000;
        if (kPollMs - elapsed > 0) CThread::Sleep(int(kPollMs - elapsed));
    }
    const int32_t state = SourceState(group->m_source);
    // Teardown on the group's own thread: the source is stopped and emptied before the decoders
    // close, so no buffer holds data from a closed stream.
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(group->m_source);
    UnqueueAll(group->m_source);
    {
        GroupLock lock(group);
        for (int i = 0; i < group->m_numChannels; ++i) {
            CloseTrack(&group->m_tracks[i]);
            group->m_tracks[i].m_active = 0;
        }
    }
    // Cleared last, after every track is closed; Quit waits for the thread to exit before
    // releasing anything.
    group->m_running = 0;
    return 0;
}

}  // namespace

// ---- Mixing ----

int MixSyncChannel(SOggChannel* track, COggSyncThread* group, bool loop)
{
    // Decodes into the track's current half, then adds it sample by sample into the group's
    // current mix block; returns the bytes mixed, 0 on a read error or at the end of a track that
    // does not loop.
    auto* destination = reinterpret_cast<char*>(track->m_pHalves[track->m_currentHalf]);
    int filled = 0;
    // Starts true so the first end of data may wrap.
    bool readSinceWrap = true;
    while (filled < kOggHalfBytes) {
        int section = 0;
        const long n = ov_read(&track->m_decoder, destination + filled, kOggHalfBytes - filled, &section);
        if (n < 0) {
            group->LogError("ov_read returned %d -> %s\n", int(n), GetLibVorbisErrorMsg(int(n)));
            // Flipping the half on every return keeps the half alternation the same on success and
            // failure.
            track->m_currentHalf ^= 1;
            return 0;
        }
        if (n == 0) {
            // A wrap that reads nothing before the next one would spin for ever on a damaged stream.
            if (!loop || !readSinceWrap || track->m_syncLength <= 0) break;
            // Wraps to the start: with a length of 44100 frames, a tell of 44100 seeks to 0.
            const int result = ov_pcm_seek(&track->m_decoder, ov_pcm_tell(&track->m_decoder) % track->m_syncLength);
            if (result != 0) {
                group->LogError("ov_pcm_seek returned %d -> %s\n", result, GetLibVorbisErrorMsg(1));
                break;
            }
            readSinceWrap = false;
            continue;
        }
        filled += int(n);
        readSinceWrap = true;
    }
    if (filled == 0) {
        track->m_currentHalf ^= 1;
        return 0;
    }

    // Sample count, not frames: 16384 bytes give n = 8192, which fits the 8192-sample mix block.
    const int n = filled / 2;
    const auto* in = reinterpret_cast<const int16_t*>(destination);
    int16_t* mix = group->m_pMixBuffers[group->m_currentMixBuffer];
    const float g0 = track->m_previousGain;
    const float g1 = track->m_pSound != nullptr ? track->m_pSound->m_gain.Get() : g0;
    // Linear ramp from the last block's gain to the current one across the block: from 1.0 to 0.5
    // over 8192 samples, each step adds -0.5 / 8192.
    const float step = (g1 - g0) / float(n);
    for (int i = 0; i < n; ++i) {
        const float v = float(mix[i]) + float(in[i]) * (g0 + float(i) * step);
        // Sums beyond 16-bit range are clamped, not wrapped.
        mix[i] = int16_t(std::clamp(int(v), -32767, 32767));
    }
    track->m_previousGain = g1;
    const int channels = track->m_pInfo != nullptr ? std::max(track->m_pInfo->channels, 1) : 1;
    // Position is counted in frames: 16384 stereo bytes advance it by 4096.
    track->m_syncPosition += filled / (2 * channels);
    // Keeps a looping track's position inside its own length, matching the seek done at a wrap.
    if (loop && track->m_syncLength > 0) track->m_syncPosition %= track->m_syncLength;
    track->m_currentHalf ^= 1;
    return filled;
}

void MixSyncChannels(SOggChannel* tracks, int count, COggSyncThread* group, bool loop)
{
    for (int i = 0; i < count; ++i) {
        SOggChannel* track = &tracks[i];
        if (!track->m_active) continue;
        // Puts a decoder that drifted from its counted position back there before mixing, so all
        // tracks stay on the same frame; a position past the length is left alone.
        if (ov_pcm_tell(&track->m_decoder) != track->m_syncPosition && track->m_syncPosition <= track->m_syncLength)
            ov_pcm_seek(&track->m_decoder, track->m_syncPosition);
        if (MixSyncChannel(track, group, loop) == 0) {
            // A track that yields nothing is closed and skipped by later passes; the others keep
            // playing.
            track->m_streamState = OGG_STATE_DRAINING;
            CloseTrack(track);
            GroupLock lock(group);
            track->m_active = 0;
        }
    }
    group->UpdateSyncPos();
}

// ---- COggSyncThread ----

COggSyncThread::COggSyncThread(bool loop) : m_loop(loop ? 1 : 0) {}

COggSyncThread::~COggSyncThread()
{
    // Quit returns at once when Release already ran, so calling Quit and then deleting, as
    // Delete_SyncThread does, is harmless.
    Quit();
}

bool COggSyncThread::Create(int index, int threadCount, int capacity)
{
    (void)threadCount;
    m_numChannels = std::max(capacity, 0);
    // The arrays hold at least one element, so a capacity of 0 still allocates.
    m_tracks = std::make_unique<SOggChannel[]>(size_t(std::max(m_numChannels, 1)));
    m_errorPending = 0;
    m_failed = 0;
    m_quit = 0;
    m_suspended = 0;
    m_groupIndex = index;

    m_pMixMemory = new uint8_t[kMixMemoryBytes];
    // Rounds up to a multiple of 128: an address of 0x1005 becomes 0x1080.
    auto aligned = (reinterpret_cast<uintptr_t>(m_pMixMemory) + 127) & ~uintptr_t(127);
    m_pMixBuffers[0] = reinterpret_cast<int16_t*>(aligned);
    m_pMixBuffers[1] = reinterpret_cast<int16_t*>(aligned + kMixBufferBytes);
    alGenSources(1, &m_source);
    // Silent until StartGroup sets the gain to 1.
    alSourcef(m_source, AL_GAIN, 0.0f);
    alSourcei(m_source, AL_DISTANCE_MODEL, 0);
    alSourcei(m_source, AL_DIRECT, 1);
    alGenBuffers(2, m_buffers);
    m_currentMixBuffer = 0;
    for (int i = 0; i < m_numChannels; ++i) {
        m_tracks[i].Init(0);
        m_tracks[i].mSourceIndex = -1;
    }
    m_commandScratch = std::make_unique<uint8_t[]>(size_t(std::max(m_numChannels, 1)) * kScratchBytes);
    m_pMutex = std::make_unique<Mutex>("OggMutex");
    m_termMutex = std::make_unique<Mutex>("TermMutex");
    m_thread.m_pTermMutex = m_termMutex.get();
    // The thread starts only after every field it reads is set; on failure everything is released
    // and the group stays unusable, with m_pMutex null.
    if (!m_thread.Start(OggSyncThreadFunc, this, "Ogg Sync Thread", CThread::ePriority_Low)) {
        dbg_csol->Output("Error %d creating ogg thread\n", int(m_thread.m_CreateError));
        Release();
        return false;
    }
    m_running = 1;
    return true;
}

void COggSyncThread::Release()
{
    // Runs only once the thread has ended or never started; m_pTermMutex is cleared before the
    // mutex it points to is destroyed.
    delete[] m_pMixMemory;
    m_pMixMemory = nullptr;
    m_pMixBuffers[0] = m_pMixBuffers[1] = nullptr;
    if (m_source != 0) alDeleteSources(1, &m_source);
    if (m_buffers[0] != 0) alDeleteBuffers(2, m_buffers);
    m_source = 0;
    m_buffers[0] = m_buffers[1] = 0;
    m_tracks.reset();
    m_numChannels = 0;
    m_trackCount = 0;
    m_commandScratch.reset();
    m_thread.m_pTermMutex = nullptr;
    m_termMutex.reset();
    m_pMutex.reset();
}

void COggSyncThread::Quit()
{
    // Nothing left to do once Release has run and no thread runs.
    if (!m_running && m_pMutex == nullptr) return;
    if (m_running || m_thread.m_bJoinable) {
        {
            GroupLock lock(this);
            // Set under the lock so the group thread reads it at the start of its next pass.
            m_quit = 1;
        }
        m_thread.WaitForExit();
        m_running = 0;
    }
    if (m_errorPending) {
        // Errors logged after the last Tick are written here, as no caller remains to flush them.
        dbg_csol->Write(m_errorLog);
        m_errorLog[0] = 0;
        m_errorPending = 0;
    }
    Release();
}

// Adds the sound as the next track and reports its index, or -1 when the group was not created or
// is full. The sound only reaches the track on the group thread's next pass.
void COggSyncThread::Play_Sound(int* track, cAudio_Sound* sound)
{
    *track = -1;
    if (m_pMutex == nullptr) return;
    GroupLock lock(this);
    if (m_trackCount >= m_numChannels) {
        dbg_csol->Output("Warning: Audio sync groups cannot contain more than %d tracks.\n", m_numChannels);
        return;
    }
    SOggChannel& t = m_tracks[m_trackCount];
    t.m_listenerMask = 1;
    t.m_pendingTime = 0.0f;
    t.m_pPendingSound = sound;
    t.m_active = 1;
    t.m_pendingCommand = OGG_CMD_PLAY;
    *track = m_trackCount++;
}

bool COggSyncThread::Tick()
{
    if (m_pMutex == nullptr) return false;
    GroupLock lock(this);
    // Messages from the group thread are printed here, on the caller's thread.
    FlushLog(m_errorLog, m_errorPending, m_groupIndex);
    return m_failed != 0;
}

void COggSyncThread::Request(int32_t command)
{
    if (m_pMutex == nullptr) return;
    GroupLock lock(this);
    // Starting an empty group is ignored. A newer request overwrites one the thread has not yet
    // taken.
    if (command == 2 && m_trackCount == 0) return;
    m_requestedCommand = command;
}

void COggSyncThread::LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GroupLock lock(this);
    AppendToLogV(m_errorLog, m_errorPending, format, args);
    va_end(args);
}

// The longest track's position. Looping tracks each wrap at their own length, so the largest
// position of all could be a shorter track's.
void COggSyncThread::UpdateSyncPos()
{
    GroupLock lock(this);
    int64_t position = 0;
    int64_t length = 0;
    for (int i = 0; i < m_trackCount; ++i) {
        const SOggChannel& t = m_tracks[i];
        // Ties go to the greater position. With tracks of length 1000 at 300 and length 400 at
        // 390, the group position is 300.
        if (t.m_syncLength > length || (t.m_syncLength == length && t.m_syncPosition > position)) {
            length = t.m_syncLength;
            position = t.m_syncPosition;
        }
    }
    // Never past the chosen length, even before a looping track wraps.
    m_syncPosition = std::min(position, length);
}

void COggSyncThread::ResetSyncPos()
{
    GroupLock lock(this);
    // Covers every slot, including unused ones past m_trackCount.
    for (int i = 0; i < m_numChannels; ++i) m_tracks[i].m_syncPosition = 0;
    m_syncPosition = 0;
}

// Seconds the device has played, in group frames, or -1 when the group was not created or has no
// rate or format yet.
double COggSyncThread::GetTrackPos()
{
    if (m_pMutex == nullptr) return -1.0;
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t position = 0;
    int64_t length = 0;
    {
        GroupLock lock(this);
        rate = m_sampleRate;
        channels = int32_t(channelsFromFormat(m_format));
        position = int32_t(m_syncPosition);
        for (int i = 0; i < m_trackCount; ++i)
            if (m_tracks[i].m_syncLength != INT64_MAX) length = std::max(length, m_tracks[i].m_syncLength);
    }
    if (rate <= 0 || channels == 0) return -1.0;
    // A 16384-byte block holds 8192 samples: 4096 stereo frames or 8192 mono.
    const int32_t framesPerBuffer = 8192 / channels;
    int queued = 0;
    int processed = 0;
    int offset = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    const int32_t pending = std::max(0, queued - processed);
    // The mixed position is ahead of the device by every queued block not yet processed; the
    // offset adds back what the device has played of the current one. Stereo at position 8192 with
    // two blocks pending and offset 1000 gives 1000 frames, about 0.023 s at 44100 Hz.
    int32_t frame = position + offset - pending * framesPerBuffer;
    // Mixing runs up to two buffers ahead: a looping group may have wrapped before the device did.
    if (frame < 0 && m_loop && length > 0) frame += int32_t(length);
    return double(float(frame) / float(rate));
}

// ---- COggAudio: sync groups ----

COggSyncThread* COggAudio::GetSyncGroup(int index) const
{
    if (index < 0 || size_t(index) >= m_syncGroups.size()) return nullptr;
    return m_syncGroups[size_t(index)];
}

int COggAudio::Create_SyncThread(bool loop)
{
    size_t slot = 0;
    while (slot < m_syncGroups.size() && m_syncGroups[slot] != nullptr) ++slot;
    // Reuses the first free slot and grows by 8 only when every slot is taken, so indices stay
    // stable.
    if (slot == m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + 8, nullptr);
    auto* group = new COggSyncThread(loop);
    m_syncGroups[slot] = group;
    m_syncHighWater = std::max(m_syncHighWater, int32_t(slot) + 1);
    const int threads = m_threadCount > 0 ? m_threadCount : 4;
    // Each group may hold the per-thread share of channels: 32 channels across 4 threads give 8
    // tracks. The result of Create is not checked here.
    group->Create(int(slot), threads, m_totalChannels / threads);
    return int(slot);
}

void COggAudio::Delete_SyncThread(int index)
{
    COggSyncThread* group = GetSyncGroup(index);
    if (group == nullptr) return;
    group->Quit();
    delete group;
    m_syncGroups[size_t(index)] = nullptr;
}

void COggAudio::StartSyncGroup(int index)
{
    // Commands: 2 starts, 1 stops, 3 pauses and 4 resumes; the group thread carries them out on
    // its next pass.
    if (COggSyncThread* group = GetSyncGroup(index)) group->Request(2);
}

void COggAudio::StopSyncGroup(int index)
{
    if (COggSyncThread* group = GetSyncGroup(index)) group->Request(1);
}

void COggAudio::PauseSyncGroup(int index)
{
    if (COggSyncThread* group = GetSyncGroup(index)) group->Request(3);
}

void COggAudio::ResumeSyncGroup(int index)
{
    if (COggSyncThread* group = GetSyncGroup(index)) group->Request(4);
}

bool COggAudio::IsSyncGroupPlaying(int index)
{
    COggSyncThread* group = GetSyncGroup(index);
    if (group == nullptr || group->m_pMutex == nullptr) return false;
    GroupLock lock(group);
    // A paused group still counts as playing.
    return group->m_playState == COggSyncThread::Playing || group->m_playState == COggSyncThread::Paused;
}

bool COggAudio::IsSyncGroupPaused(int index)
{
    COggSyncThread* group = GetSyncGroup(index);
    if (group == nullptr || group->m_pMutex == nullptr) return false;
    GroupLock lock(group);
    return group->m_playState == COggSyncThread::Paused;
}

double COggAudio::GetSyncGroupTrackPos(int index)
{
    COggSyncThread* group = GetSyncGroup(index);
    return group != nullptr ? group->GetTrackPos() : -1.0;
}
