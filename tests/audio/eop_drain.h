// The asynchronous events the audio engine queued, taken off the request queue with their maps
// read out (and the bytes of an attached buffer named by "buffer_id").
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>
#include "buffer/buffer_manager.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "net/async_request.h"
#include "platform/mutex.h"
#include "value/ref_string.h"

namespace audiotest {

struct AsyncEvent {
    int kind = -1;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<uint8_t> bufferBytes;

    double Num(const std::string& key) const
    {
        auto it = numbers.find(key);
        return it != numbers.end() ? it->second : -12345.0;
    }
};

inline std::vector<AsyncEvent> DrainAsyncEvents()
{
    std::vector<AsyncEvent> events;
    HttpLock lock;
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        g_pHttpHead = r->m_pNext;
        AsyncEvent event;
        int map = -1;
        event.kind = r->m_pProcess(r, r->m_pUserData, &map);
        if (CDS_Map* m = DS_GetMap(map)) {
            for (RValue* key = m->FindFirst(); key != nullptr; key = m->FindNext(key)) {
                const std::string name = StringText(key) != nullptr ? StringText(key) : "";
                MapStore* entry = m->Find(key);
                if ((entry->m_value.kind & 0xFFFFFF) == VALUE_STRING)
                    event.texts[name] = StringText(&entry->m_value) ? StringText(&entry->m_value) : "";
                else
                    event.numbers[name] = entry->m_value.val;
            }
        }
        auto buffer = event.numbers.find("buffer_id");
        if (event.kind == 73 && buffer != event.numbers.end()) {
            if (IBuffer* b = GetIBuffer(int(buffer->second)))
                event.bufferBytes.assign(b->m_Data, b->m_Data + b->m_UsedSize);
        }
        if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
        delete r;
        events.push_back(std::move(event));
    }
    return events;
}

// An end-of-playback event (80) as its map reads.
struct Ended {
    int voice;
    int sound;
    int stopped;
    bool operator==(const Ended&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Ended& e)
{
    return out << "{" << e.voice << ", " << e.sound << ", " << e.stopped << "}";
}

// The end-of-playback events among the queued ones, in order; the others are dropped.
inline std::vector<Ended> DrainEndedEvents()
{
    std::vector<Ended> ended;
    for (const AsyncEvent& e : DrainAsyncEvents())
        if (e.kind == 80) ended.push_back({int(e.Num("sound_id")), int(e.Num("asset_id")), int(e.Num("was_stopped"))});
    return ended;
}

}  // namespace audiotest
