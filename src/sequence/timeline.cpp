#include "sequence/timeline.h"

#include <cstdio>
#include <string>
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "room/room_lifecycle.h"
#include "script/script.h"

namespace {
struct TimelineSlot {
    CTimeLine* timeline;
    std::string name;
};
std::vector<TimelineSlot> g_Timelines;

bool InTable(int index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Timelines.size() && g_Timelines[size_t(index)].timeline;
}
}  // namespace

CTimeLine::~CTimeLine()
{
    Clear();
}

void CTimeLine::Clear()
{
    for (uintptr_t entry : m_events) {
        if (entry != 0 && (entry & 1u) == 0) delete reinterpret_cast<CEvent*>(entry);
    }
    m_events.clear();
    m_steps.clear();
}

CTimeLine* TimeLine_Data(int index)
{
    return InTable(index) ? g_Timelines[size_t(index)].timeline : nullptr;
}

int TimeLine_Add()
{
    const int index = static_cast<int>(g_Timelines.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_Timelines.push_back({new CTimeLine(), name});
    return index;
}

void TimeLine_Quit()
{
    for (TimelineSlot& slot : g_Timelines) delete slot.timeline;
    g_Timelines.clear();
}

const char* TimeLine_Name(int index)
{
    return InTable(index) ? g_Timelines[size_t(index)].name.c_str() : "<undefined>";
}

int TimeLine_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Timelines.size(); ++i)
        if (g_Timelines[i].timeline != nullptr && g_Timelines[i].name == name) return static_cast<int>(i);
    return -1;
}

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment)
{
    if (New_Room != -1) return;
    const CTimeLine* line = TimeLine_Data(timeline);
    const uintptr_t event = line != nullptr ? line->GetEvent(moment) : 0;
    if (event == 0) return;
    EventContextScope context(timeline, EVENT_TIMELINE, line->GetStep(moment));
    if ((event & 1u) != 0) {
        Script_Perform(static_cast<int>(event >> 1), self, other, 0, nullptr, nullptr);
    } else {
        reinterpret_cast<CEvent*>(event)->Execute(self, other);
    }
}
