// The hand-over of sources that ran out of data: the device thread queues their ids, the engine
// takes them on its own thread.
#pragma once

#include <cstdint>
#include <vector>

class EndOfPlaybackManager {
public:
    // Appends the ids in order. Safe on the device thread.
    static void QueueFinishedSources(const uint32_t* ids, int count);
    // The ids queued since the last call, oldest first.
    static std::vector<uint32_t> TakeFinishedSources();
};
