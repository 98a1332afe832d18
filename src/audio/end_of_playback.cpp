/*
 * Keeps a queue of started voices for each device source name and a first-in, first-out list of
 * source names that ended, whether they stopped on the engine's side or ran dry on the device
 * thread. ProcessQueue pairs each ended name with the oldest playback still queued for that
 * source. It then raises one async map event for each pairing. The mutex guards the playback map
 * and the ended list, while the event list is drained with the lock released.
 */
#include "audio/end_of_playback.h"

#include <algorithm>
#include "audio/audio_engine.h"
#include "ds/ds_services.h"
#include "net/async_request.h"

EndOfPlaybackManager g_EndOfPlaybackManager;

namespace {

// Event code passed to CreateAsynEventWithDSMap for each ended playback.
constexpr int kEndOfPlaybackEvent = 80;

// Scoped lock that locks on construction and unlocks on destruction, so every return path releases
// the mutex; it is not copyable, so no copy can unlock a second time.
class Locked {
public:
    explicit Locked(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~Locked() { m_mutex.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Mutex& m_mutex;
};

}  // namespace

// Example: source 7 has two playbacks and is listed once, so 1 < 2 and another ending counts; a
// third report gives 2 < 2 and is dropped. operator[] adds an empty queue for an unknown name.
bool EndOfPlaybackManager::CanFinish(uint32_t name)
{
    const auto waiting = std::count(m_finished.begin(), m_finished.end(), name);
    return static_cast<size_t>(waiting) < m_playbacks[name].size();
}

void EndOfPlaybackManager::RegisterPlayback(int sourceIndex, int voiceId, int soundId)
{
    // The playback is keyed by the name the pool holds at that index, not by the index itself.
    if (g_pAudioSources == nullptr || sourceIndex < 0 || sourceIndex >= g_NumSources) return;
    Locked lock(m_mutex);
    m_playbacks[g_pAudioSources[sourceIndex]].push_back({voiceId, soundId, false});
}

void EndOfPlaybackManager::RegisterStoppage(int sourceIndex)
{
    if (g_pAudioSources == nullptr || sourceIndex < 0 || sourceIndex >= g_NumSources) return;
    const uint32_t name = g_pAudioSources[sourceIndex];
    Locked lock(m_mutex);
    // Drops a stop for a source whose ending is already listed, so running dry and then being
    // stopped yields one event.
    if (!CanFinish(name)) return;
    // The newest entry is the playback on the source now; older ones have ended already.
    m_playbacks[name].back().stopped = true;
    m_finished.push_back(name);
}

void EndOfPlaybackManager::QueueFinishedSources(const uint32_t* names, int count)
{
    if (names == nullptr || count <= 0) return;
    Locked lock(m_mutex);
    // Each name is checked against the list as it grows, so a name repeated within one pass is
    // counted as often as it has playbacks.
    for (int i = 0; i < count; ++i)
        if (CanFinish(names[i])) m_finished.push_back(names[i]);
}

void EndOfPlaybackManager::ProcessQueue()
{
    {
        Locked lock(m_mutex);
        while (!m_finished.empty()) {
            std::deque<EndOfPlaybackData>& queue = m_playbacks[m_finished.front()];
            m_finished.pop_front();
            // A name with no playback left is discarded.
            if (queue.empty()) continue;
            m_events.push_back(queue.front());
            queue.pop_front();
        }
    }
    // Events are raised after the lock is released.
    ProcessEventQueue();
}

void EndOfPlaybackManager::ProcessEventQueue()
{
    while (!m_events.empty()) {
        const EndOfPlaybackData data = m_events.front();
        m_events.pop_front();
        // Three pairs: sound_id carries the voice id, asset_id the sound id and was_stopped 1 or
        // 0.
        const int map = CreateDsMap(3, "sound_id", double(data.voiceId), nullptr, "asset_id", double(data.soundId),
                                    nullptr, "was_stopped", data.stopped ? 1.0 : 0.0, nullptr);
        CreateAsynEventWithDSMap(map, kEndOfPlaybackEvent);
    }
}

void EndOfPlaybackManager::Reset()
{
    Locked lock(m_mutex);
    // Every playback still registered becomes an event marked stopped. The ended list is cleared
    // with the map, since no playback is left to pair with it.
    for (auto& [name, queue] : m_playbacks) {
        for (EndOfPlaybackData data : queue) {
            data.stopped = true;
            m_events.push_back(data);
        }
    }
    m_playbacks.clear();
    m_finished.clear();
}

std::vector<uint32_t> EndOfPlaybackManager::PendingFinished()
{
    Locked lock(m_mutex);
    // Copies under the lock, so the snapshot is not read while the device thread appends.
    return {m_finished.begin(), m_finished.end()};
}
