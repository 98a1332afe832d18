// Timelines: assets that list moments (at step n, run this code), and the timeline table. What is
// here is what running a moment needs; loading, editing and the timeline built-ins come with the
// timelines' own work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CEvent;
class CInstance;

class CTimeLine {
public:
    virtual ~CTimeLine();

    int GetCount() const { return static_cast<int>(m_events.size()); }
    // Step of moment i; 0 outside 0..count-1.
    int GetStep(int i) const { return i >= 0 && i < GetCount() ? m_steps[static_cast<size_t>(i)] : 0; }
    // Event entry of moment i: a handler, null, or a script id * 2 + 1; null out of range.
    uintptr_t GetEvent(int i) const { return i >= 0 && i < GetCount() ? m_events[static_cast<size_t>(i)] : 0; }
    // Destroys every owned handler and empties both arrays.
    void Clear();

    // One entry per moment: a CEvent* (owned), 0, or a script reference with the low bit set.
    std::vector<uintptr_t> m_events;
    std::vector<int32_t> m_steps;  // ascending
};

// The timeline, or null for a negative, out-of-range or empty index.
CTimeLine* TimeLine_Data(int index);
// Appends a new empty timeline named "__newtimeline%d" and returns its index.
int TimeLine_Add();
// Destroys the table and its timelines.
void TimeLine_Quit();
// The time line's name, or "<undefined>" for a negative index, one outside the table or an empty
// slot; never null.
const char* TimeLine_Name(int index);
// The first time line with exactly this name, or -1.
int TimeLine_Find(const char* name);

// Runs moment `moment` of the timeline on self, with the timeline as the current object and the
// moment's step as the event number; nothing while a room change is pending. A moment does not
// count towards the dispatch nesting depth.
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment);
