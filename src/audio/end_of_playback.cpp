#include "audio/end_of_playback.h"

#include "platform/mutex.h"

namespace {

Mutex g_endOfPlaybackMutex("EndOfPlaybackMutex");
std::vector<uint32_t> g_finished;

}  // namespace

void EndOfPlaybackManager::QueueFinishedSources(const uint32_t* ids, int count)
{
    if (ids == nullptr || count <= 0) return;
    g_endOfPlaybackMutex.Lock();
    g_finished.insert(g_finished.end(), ids, ids + count);
    g_endOfPlaybackMutex.Unlock();
}

std::vector<uint32_t> EndOfPlaybackManager::TakeFinishedSources()
{
    g_endOfPlaybackMutex.Lock();
    std::vector<uint32_t> taken;
    taken.swap(g_finished);
    g_endOfPlaybackMutex.Unlock();
    return taken;
}
