#include "sequence/timeline.h"

#include <cstdio>
#include <string>
#include "instance/event.h"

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
