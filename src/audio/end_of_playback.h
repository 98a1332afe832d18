// End-of-playback events: every started voice is remembered against its device source; sources
// that stop (run dry on the device thread, or stopped by the engine) become one event 80 each,
// raised on the main thread in the order they ended.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>
#include "platform/mutex.h"

struct EndOfPlaybackData {
    int32_t voiceId;
    int32_t soundId;
    bool stopped;
};

class EndOfPlaybackManager {
public:
    EndOfPlaybackManager() : m_mutex("EndOfPlaybackManager Mutex") {}
    EndOfPlaybackManager(const EndOfPlaybackManager&) = delete;
    EndOfPlaybackManager& operator=(const EndOfPlaybackManager&) = delete;

    // A voice started on the source at that index of the pool (main thread).
    void RegisterPlayback(int sourceIndex, int voiceId, int soundId);
    // The playback now on that source was stopped; ignored when it has already ended.
    void RegisterStoppage(int sourceIndex);
    // Sources that ran out of data in one mixing pass, in the device's order (device thread).
    void QueueFinishedSources(const uint32_t* names, int count);
    // Turns ended playbacks into events, then raises them (first step of the audio tick).
    void ProcessQueue();
    // Raises event 80 for each waiting entry, in order.
    void ProcessEventQueue();
    // Every registered playback ends as stopped (the source pool is rebuilt); raised by the next
    // ProcessQueue.
    void Reset();

    // Source names reported ended and not yet processed, oldest first; for diagnostics.
    std::vector<uint32_t> PendingFinished();

private:
    // Under the mutex: fewer entries of name wait in m_finished than it has playbacks, so an
    // ending of that source is one not counted yet.
    bool CanFinish(uint32_t name);

    std::map<uint32_t, std::deque<EndOfPlaybackData>> m_playbacks;
    std::deque<uint32_t> m_finished;
    std::deque<EndOfPlaybackData> m_events;
    Mutex m_mutex;
};

extern EndOfPlaybackManager g_EndOfPlaybackManager;
