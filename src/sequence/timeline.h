// Timelines: assets that list moments (at step n, run this code), and the timeline table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CEvent;
class CInstance;

class CTimeLine {
public:
    // Registers its step list in the live-array registry.
    CTimeLine();
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int GetCount() const { return static_cast<int>(m_events.size()); }
    // Step of moment i; 0 outside 0..count-1.
    int GetStep(int i) const { return i >= 0 && i < GetCount() ? m_steps[static_cast<size_t>(i)] : 0; }
    // Event entry of moment i: a handler, null, or a script id * 2 + 1; null out of range.
    uintptr_t GetEvent(int i) const { return i >= 0 && i < GetCount() ? m_events[static_cast<size_t>(i)] : 0; }
    // Destroys every owned handler and empties both arrays.
    void Clear();
    // The first moment with exactly this step, or -1.
    int Find(int step) const;
    // The first moment at or above t; the count when t is above the last step; 0 without moments.
    int FindLarger(double t) const;
    // The last moment at or below t; -1 without moments or when t is below the first.
    int FindSmaller(double t) const;
    // A new moment running script, after every moment with a smaller step.
    void AddMomentScript(int step, int script);
    // The last moment with this step runs script instead.
    void MakeMomentScript(int step, int script);
    // The moment with exactly this step loses its code: later moments move down one place, and
    // the last keeps its step without code. The count does not change.
    void DeleteMoment(int step);
    // Compiles each moment's code; false at the first that fails.
    bool Compile();
    // Fills the timeline from its record; the record was checked with TimeLine_CheckRecord.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* file);

    CTimeLine* m_pSelf = nullptr;

    // One entry per moment: a CEvent* (owned), 0, or a script reference with the low bit set.
    std::vector<uintptr_t> m_events;
    std::vector<int32_t> m_steps;  // ascending
};

// The live-array registry: arrays registered by address with a serial; an address of 0 is a free
// entry. A full registry records nothing more, and its arrays work all the same.
struct ArrayRegistryEntry {
    const void* address;
    uint64_t serial;
};
constexpr int kArrayRegistrySize = 6144;
extern ArrayRegistryEntry g_ArrayRegistry[kArrayRegistrySize];
extern uint64_t g_ArrayRegistryCount;
extern uint64_t g_ArrayRegistrySerial;
void ArrayRegistry_Add(const void* array);
void ArrayRegistry_Remove(const void* array);

// Destroys the table with its timelines and names; the next data file fills it afresh.
void TimeLine_Init();
// Reads chunk "TMLN"; damage is a load error and leaves the table empty.
bool TimeLine_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Compiles every timeline; false at the first that fails.
bool TimeLine_Prepare();
int TimeLine_Number();
bool TimeLine_Exists(int index);
// Timeline slots in use.
int CountTimelines();
// Removes the timeline at index: later ones move down a slot, the last slot is left empty with no
// name. False when no timeline is there.
bool TimeLine_Delete(int index);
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
