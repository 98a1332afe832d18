// Ogg Vorbis playback: whole-sound decoding at load, streaming channels that feed a voice's
// source two 16 KB buffers at a time, the four streaming threads that own the channels, and
// sync groups that mix several streams into one source of their own.
//
// The game thread never decodes. It posts commands into a channel under the owning thread's
// lock; the thread's pass (every 16 ms) consumes them, opens, refills and ends streams.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include <tremor/ivorbisfile.h>
#include "platform/mutex.h"
#include "platform/thread.h"

class cAudio_Sound;
class CNoise;
class COggThread;
class COggSyncThread;

// Decoder error codes as text ("Unknown return/error code." for any other).
const char* GetLibVorbisErrorMsg(int code);

// In-memory data source over a channel's current sound's compressed bytes.
size_t ogg_read(void* destination, size_t size, size_t count, void* channel);
int ogg_seek(void* channel, ogg_int64_t offset, int whence);
int ogg_close(void* channel);
long ogg_tell(void* channel);
extern const ov_callbacks Ogg_ov_callbacks;

// Fills a streamed or compressed sound's length, sample rate, channel count and total frames
// from its stream; a streamed sound's bundle path is resolved on the way.
void GetStreamInfo(cAudio_Sound* sound);

// Pending command flags of a channel.
enum : uint8_t {
    OGG_CMD_PLAY = 1,
    OGG_CMD_LOOP = 2,
    OGG_CMD_PAUSED = 4,
    OGG_CMD_STOP = 8,
    OGG_CMD_TIME = 16,
};

// Stream states of a channel.
enum : int32_t {
    OGG_STATE_CLOSED = 0,
    OGG_STATE_OPENING = 1,
    OGG_STATE_OPENED = 2,
    OGG_STATE_STREAMING = 3,
    OGG_STATE_LOOPING = 4,
    OGG_STATE_DRAINING = 5,
};

// One stream decoded into a pair of device buffers. Fields shared with the game thread are
// touched only under the owning thread's lock; the decoder only by the owning thread's pass.
struct SOggChannel {
    struct OffsetMarker {
        int64_t frameOffset;  // within the buffer
        int64_t position;     // stream position in frames at that offset
    };

    SOggChannel();
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Generates the two device buffers and the decode block; source 0 for sync-group tracks.
    void Init(uint32_t source);
    void SetLoopState(bool loop);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    int64_t GetTrueLoopEnd() const { return m_loopEnd > 0 ? m_loopEnd : m_totalLength; }
    bool IsInLoopSection(int64_t frame) const { return m_loopStart <= frame && frame < m_loopEnd; }
    bool IsStreaming() const { return m_streamState >= OGG_STATE_OPENING && m_streamState <= OGG_STATE_LOOPING; }
    // Clears the decoder (closing its file) when one is open.
    void ClearDecoder();

    OggVorbis_File m_decoder;  // first: the channel is the in-memory callbacks' data source
    vorbis_info* m_pInfo = nullptr;
    uint8_t* m_pDecodeBlock = nullptr;
    uint8_t* m_pHalves[2]{};
    int32_t m_currentHalf = 0;
    uint32_t m_buffers[2]{};
    uint32_t m_source = 0;
    int32_t mSourceIndex = -1;
    cAudio_Sound* m_pSound = nullptr;
    CNoise* m_pVoice = nullptr;
    uint32_t m_readPosition = 0;
    int32_t m_streamState = OGG_STATE_CLOSED;
    uint8_t m_loop = 0;
    int32_t m_startOffsetMs = 0;
    int64_t m_position = 0;
    int64_t m_totalLength = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    std::deque<std::vector<OffsetMarker>> m_offsetMarkers;
    uint8_t m_buffersCreated = 0;
    uint8_t m_active = 0;
    uint8_t m_pendingCommand = 0;
    cAudio_Sound* m_pPendingSound = nullptr;
    CNoise* m_pPendingVoice = nullptr;
    uint32_t m_listenerMask = 1;
    int32_t m_seekTargetMs = 0;
    float m_pendingTime = 0.0f;
    float m_previousGain = 1.0f;
    int64_t m_syncPosition = 0;
    int64_t m_syncLength = INT64_MAX;
    bool m_decoderOpen = false;
};

// Decodes one 16 KB buffer of a channel into the device buffer, wrapping at the loop end when
// looping; the bytes filled, 0 at the end of the data or on a decoder error (logged).
int FillOggBuffer(SOggChannel* channel, COggThread* thread, uint32_t buffer, bool looping);
// Opens a file stream on the channel (state 2 on success); errors go to the thread's log.
bool OpenOggFile(const char* path, SOggChannel* channel, COggThread* thread);
// Starts an opened stream on its source: start offset, loop section, the first two buffers.
void StartOggChannel(SOggChannel* channel, COggThread* thread);
// Stops the source, unqueues its buffers, clears the decoder; state 0.
void CloseOggChannel(SOggChannel* channel, COggThread* thread);
// The stream position in seconds of a channel's voice as the source plays it, from the offset
// markers and the source's counters; 0 when nothing is queued or the rate is unknown.
double OggChannelPlayPosition(SOggChannel* channel, COggThread* thread, int sampleRate);

// One streaming thread and the channels of every thread-count-th source.
class COggThread {
public:
    // Set once a thread fails to start: the game thread then runs every thread's pass, and no
    // further thread is started (a pass must never run on two threads at once).
    static std::atomic<bool> ms_bMainThreadPolling;

    COggThread();
    ~COggThread();
    COggThread(const COggThread&) = delete;
    COggThread& operator=(const COggThread&) = delete;

    // Channels for sources index, index + count, ...; false when the last is not a source.
    bool Create(int threadIndex, int threadCount, int channels);
    void Play_Sound(int channel, cAudio_Sound* sound, CNoise* voice);
    void Stop_Sound(int channel);
    void Seek_Sound(int channel, float seconds);
    void PauseResume_Sound(int channel, bool paused);
    void SetLoopState(int channel, bool loop);
    void SetLoopStart(int channel, double seconds);
    void SetLoopEnd(int channel, double seconds);
    void Lock() { m_pMutex->Lock(); }
    void Unlock() { m_pMutex->Unlock(); }
    // Appends to the error log that the game thread prints.
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Game thread: prints the log; runs the pass when polling on the main thread.
    void Tick();
    void Suspend();
    void Quit();
    SOggChannel* GetChannel(int channel) const;

    int64_t m_lastPollTime = 0;
    char m_errorLog[2048]{};
    std::atomic<uint8_t> m_errorPending{0};
    std::atomic<uint8_t> m_quit{0};
    uint8_t m_created = 0;
    std::unique_ptr<SOggChannel[]> m_channels;
    int32_t m_numChannels = 0;
    int32_t m_threadIndex = 0;
    std::unique_ptr<uint8_t[]> m_commandScratch;
    std::unique_ptr<Mutex> m_pMutex;
    CThread m_thread;
    std::unique_ptr<Mutex> m_termMutex;
    std::atomic<uint8_t> m_suspended{0};
};

// Every Ogg thread stands still while this is set.
extern std::atomic<bool> g_bOggSuspendRequest;

// One pass of a streaming thread; true when the thread must end.
bool OggThreadUpdate(COggThread* thread);

// Several streams mixed in lockstep into one source, on a thread of their own.
class COggSyncThread {
public:
    enum PlayState : int32_t { Stopped = 0, Playing = 1, Paused = 2 };

    explicit COggSyncThread(bool loop);
    ~COggSyncThread();
    COggSyncThread(const COggSyncThread&) = delete;
    COggSyncThread& operator=(const COggSyncThread&) = delete;

    bool Create(int index, int threadCount, int capacity);
    // Adds a track; its number through track, -1 when the group is full.
    void Play_Sound(int* track, cAudio_Sound* sound);
    // Game thread: prints the log; the failed flag.
    bool Tick();
    void Quit();
    void Request(int32_t command);
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void UpdateSyncPos();
    void ResetSyncPos();
    // Seconds played, from the mixed position and the source's counters; -1 before a start.
    double GetTrackPos();
    // Frees the mix memory, the source and buffers, the tracks, the scratch and the mutexes.
    void Release();

    char m_errorLog[2048]{};
    std::atomic<uint8_t> m_errorPending{0};
    std::atomic<uint8_t> m_failed{0};
    std::atomic<uint8_t> m_quit{0};
    std::atomic<uint8_t> m_running{0};
    std::unique_ptr<SOggChannel[]> m_tracks;
    int32_t m_numChannels = 0;
    int32_t m_trackCount = 0;
    int32_t m_groupIndex = 0;
    int64_t m_syncPosition = 0;
    uint32_t m_fails = 0;
    int32_t m_sampleRate = 0;
    uint32_t m_format = 0;
    std::unique_ptr<uint8_t[]> m_commandScratch;
    std::unique_ptr<Mutex> m_pMutex;
    CThread m_thread;
    std::unique_ptr<Mutex> m_termMutex;
    std::atomic<uint8_t> m_suspended{0};
    PlayState m_playState = Stopped;
    int32_t m_requestedCommand = 0;
    uint8_t m_loop = 0;
    uint8_t* m_pMixMemory = nullptr;
    int16_t* m_pMixBuffers[2]{};
    uint32_t m_buffers[2]{};
    uint32_t m_source = 0;
    int32_t m_currentMixBuffer = 0;

    // Spans of time the debug view draws as a strip of bars (game thread only).
    struct TimingEvent {
        uint32_t colour;
        int64_t start, end;  // microseconds
    };
    std::deque<TimingEvent> m_timingEvents;
};

// Adds a bar to a group's timing strip in the debug view.
void AddTimingEvent(COggSyncThread* group, uint32_t colour, int64_t start, int64_t end);

// Mixes one block of every active track into the group's current mix buffer.
void MixSyncChannels(SOggChannel* tracks, int count, COggSyncThread* group, bool loop);
// Mixes one block of one track, gain-ramped; the bytes decoded.
int MixSyncChannel(SOggChannel* track, COggSyncThread* group, bool loop);

// The engine's one Ogg manager. Source s is served by thread s mod threads, channel s div threads.
class COggAudio {
public:
    COggAudio();
    ~COggAudio();

    void Init(int threads, int sources);
    void Quit();
    // Game thread, once a frame: prints thread logs, ends voices whose stream ended, frees
    // destroyed streams no channel plays any more, destroys failed sync groups.
    void Tick(std::vector<CNoise*>& voices);
    void Suspend();
    void Unsuspend();

    // group -1: starts a voice's stream, the channel number or -1; group >= 0: adds a track.
    int Play_Sound(cAudio_Sound* sound, CNoise* voice, int group);
    void Stop_Sound(int source);
    void Pause_Sound(int source);
    void Resume_Sound(int source, CNoise* voice);
    void Seek_Sound(int source, float seconds);
    void SetLoopState(int source, bool loop);
    void SetLoopStart(int source, double seconds);
    void SetLoopEnd(int source, double seconds);
    COggThread* GetThreadForChannel(int source, int* channel);
    SOggChannel* GetOggChannel(int index, int group);
    // Decodes a whole sound into a new device buffer; 0 on failure.
    uint32_t DecompressOgg(cAudio_Sound* sound);
    void CalcSoundInfo(cAudio_Sound* sound);

    // Sync groups.
    int Create_SyncThread(bool loop);
    void Delete_SyncThread(int index);
    void StartSyncGroup(int index);
    void StopSyncGroup(int index);
    void PauseSyncGroup(int index);
    void ResumeSyncGroup(int index);
    bool IsSyncGroupPlaying(int index);
    bool IsSyncGroupPaused(int index);
    double GetSyncGroupTrackPos(int index);
    void DebugSyncGroup(int index) { m_debugGroup = index; }
    // The chosen group's tracks, queue and timing strip on the audio debug canvas.
    void SyncDrawDebug();
    COggSyncThread* GetSyncGroup(int index) const;

    std::unique_ptr<COggThread[]> m_threads;
    std::vector<COggSyncThread*> m_syncGroups;  // free slots (null) are reused; grows by 8
    int32_t m_threadCount = 0;
    int32_t m_totalChannels = 0;
    int32_t m_debugGroup = 0;
    int32_t m_syncHighWater = 0;
};

extern COggAudio g_OggAudio;
