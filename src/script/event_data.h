// The map an event being dispatched hands its code through event_data; -1 outside such a
// dispatch.
#pragma once

#include <cstdint>

extern int32_t g_Generic_EventData;

// Sets g_Generic_EventData for its scope and puts the old value back however the scope ends.
class EventDataScope {
public:
    explicit EventDataScope(int32_t map) : m_old(g_Generic_EventData) { g_Generic_EventData = map; }
    ~EventDataScope() { g_Generic_EventData = m_old; }
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;

private:
    int32_t m_old;
};
