/*
 * Keeps the program's table of timelines read from a TMLN chunk and runs their moments. Each
 * CTimeLine holds parallel arrays of steps and event entries. An entry is either an owned CEvent
 * pointer with its low bit clear, or a script index shifted left by one with the low bit set, and
 * zero means no code. TimeLine_Load checks every record against the data file before it builds any
 * timeline, and TimeLine_Prepare then compiles the CEvent moments. A fixed-size registry of array
 * addresses is kept here too, and each CTimeLine enters its step array in it.
 */
#include "sequence/timeline.h"

#include <cstdio>
#include <string>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "room/room_lifecycle.h"
#include "script/script.h"
#include "platform/slot_count.h"

namespace {
// named tells a slot with a name string apart from one without; a record whose name offset is zero
// loads with an empty name and named false, and TimeLine_Name and TimeLine_Find then skip it.
struct TimelineSlot {
    CTimeLine* timeline;
    std::string name;
    bool named;
};
std::vector<TimelineSlot> g_Timelines;

// Negative indices, indices past the end and empty slots all give false.
bool InTable(int index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Timelines.size() && g_Timelines[size_t(index)].timeline;
}

// An event record as the moment's code reads it: the action list and the first action inside the
// file.
bool EventRecordFits(const WadSpan& wad, uint32_t offset)
{
    // The header is 12 bytes. The count at +4 must be at least 1, and that many 4-byte words from
    // +8 must fit. The first word is the first action's offset, and its field at +32 must lie
    // inside the file. 64-bit sums keep large values from wrapping.
    if (!wad.Contains(offset, 12)) return false;
    const int32_t actions = WadS32(wad.base + offset + 4);
    if (actions < 1 || !wad.Contains(uint64_t(offset) + 8, uint64_t(actions) * 4)) return false;
    return wad.Contains(uint64_t(WadU32(wad.base + offset + 8)) + 32, 4);
}

// Checks a timeline record; the error text names what is wrong.
bool CheckRecord(const WadSpan& wad, uint32_t offset, std::string& error)
{
    // The header holds the name offset and then the moment count.
    if (!wad.Contains(offset, 8)) {
        error = "its record lies outside the data file";
        return false;
    }
    const uint32_t name = WadU32(wad.base + offset);
    // A name offset of zero means the timeline has no name, which is allowed.
    if (name != 0 && wad.Text(name) == nullptr) {
        error = "its name lies outside the data file";
        return false;
    }
    const int32_t moments = WadS32(wad.base + offset + 4);
    // Each moment takes 8 bytes, a step and then an event offset; three moments need 24 bytes from
    // offset+8.
    if (moments < 0 || !wad.Contains(uint64_t(offset) + 8, uint64_t(moments) * 8)) {
        error = "its moments run past the end of the data file";
        return false;
    }
    for (int32_t m = 0; m < moments; ++m) {
        const uint32_t event = WadU32(wad.base + offset + 8 + 8 * uint64_t(m) + 4);
        // An event offset of zero is a moment with no code and is not checked.
        if (event != 0 && !EventRecordFits(wad, event)) {
            error = "the code of moment " + std::to_string(m) + " lies outside the data file";
            return false;
        }
    }
    return true;
}
}  // namespace

// A slot with a null address is free. The serial only grows, so the first add, seen by a serial of
// zero, clears every slot.
ArrayRegistryEntry g_ArrayRegistry[kArrayRegistrySize];
uint64_t g_ArrayRegistryCount = 0;
uint64_t g_ArrayRegistrySerial = 0;

void ArrayRegistry_Add(const void* array)
{
    if (g_ArrayRegistrySerial == 0)
        for (ArrayRegistryEntry& e : g_ArrayRegistry) e = {nullptr, 0};
    ++g_ArrayRegistryCount;
    ++g_ArrayRegistrySerial;
    // The address takes the first free slot along with the new serial.
    for (ArrayRegistryEntry& e : g_ArrayRegistry) {
        if (e.address == nullptr) {
            e = {array, g_ArrayRegistrySerial};
            return;
        }
    }
}

void ArrayRegistry_Remove(const void* array)
{
    // Only the first matching entry is freed, and the count drops only on a match.
    for (ArrayRegistryEntry& e : g_ArrayRegistry) {
        if (e.address == array) {
            e = {nullptr, 0};
            --g_ArrayRegistryCount;
            return;
        }
    }
}

CTimeLine::CTimeLine()
{
    ArrayRegistry_Add(&m_steps);
    Clear();
    m_pSelf = this;
}

CTimeLine::~CTimeLine()
{
    Clear();
    ArrayRegistry_Remove(&m_steps);
}

// Only CEvent entries are deleted; script entries and zero are not pointers.
void CTimeLine::Clear()
{
    for (uintptr_t entry : m_events) {
        if (entry != 0 && (entry & 1u) == 0) delete reinterpret_cast<CEvent*>(entry);
    }
    m_events.clear();
    m_steps.clear();
}

int CTimeLine::Find(int step) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_steps[size_t(i)] == step) return i;
    return -1;
}

// Returns the index of the first step not less than t, or n past the last one. For steps
// {10,20,30}: t=15 and t=20 give 1, t=35 gives 3, and an empty timeline gives 0.
int CTimeLine::FindLarger(double t) const
{
    const int n = GetCount();
    if (n == 0) return 0;
    if (t > m_steps[size_t(n - 1)]) return n;
    int i = 0;
    while (i < n && m_steps[size_t(i)] < t) ++i;
    return i;
}

// Returns the index of the last step not greater than t, or -1 before the first. For {10,20,30},
// t=25 gives 1 and t=5 gives -1.
int CTimeLine::FindSmaller(double t) const
{
    const int n = GetCount();
    if (n == 0 || t < m_steps[0]) return -1;
    int i = n - 1;
    while (i >= 0 && m_steps[size_t(i)] > t) --i;
    return i;
}

void CTimeLine::AddMomentScript(int step, int script)
{
    // The insert point is just after the last smaller step, so a new moment goes before any
    // existing moments with the same step: {10,20,20,30} with step 20 inserts at 1.
    int at = 0;
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (m_steps[size_t(i)] < step) {
            at = i + 1;
            break;
        }
    }
    m_steps.insert(m_steps.begin() + at, step);
    // The script index is cut to 32 bits, shifted left and tagged with the low bit.
    m_events.insert(m_events.begin() + at, (uintptr_t(uint32_t(script)) << 1) | 1u);
}

void CTimeLine::MakeMomentScript(int step, int script)
{
    // Only the last moment with a matching step is replaced; if there is none, nothing changes.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (m_steps[size_t(i)] != step) continue;
        // The replaced code is reachable from nowhere else.
        uintptr_t& entry = m_events[size_t(i)];
        if (entry != 0 && (entry & 1u) == 0) delete reinterpret_cast<CEvent*>(entry);
        entry = (uintptr_t(uint32_t(script)) << 1) | 1u;
        return;
    }
}

void CTimeLine::DeleteMoment(int step)
{
    const int n = GetCount();
    if (n == 0) return;
    int i = 0;
    while (i < n - 1 && m_steps[size_t(i)] < step) ++i;
    if (m_steps[size_t(i)] != step) return;
    uintptr_t& entry = m_events[size_t(i)];
    if (entry != 0 && (entry & 1u) == 0) delete reinterpret_cast<CEvent*>(entry);
    entry = 0;
    // Later entries shift down by one. The arrays are not shrunk; the final event entry is set to
    // zero so the tail holds no code.
    for (int j = i; j + 1 < n; ++j) {
        m_events[size_t(j)] = m_events[size_t(j + 1)];
        m_steps[size_t(j)] = m_steps[size_t(j + 1)];
    }
    m_events[size_t(n - 1)] = 0;
}

bool CTimeLine::Compile()
{
    for (int i = 0; i < GetCount(); ++i) {
        const uintptr_t entry = m_events[size_t(i)];
        if (entry == 0 || (entry & 1u) != 0) continue;
        // Each compile runs under the context of Current_Object, the timeline event type and the
        // moment's step. The loop stops at the first failure.
        EventContextScope context(Current_Object, EVENT_TIMELINE, m_steps[size_t(i)]);
        if (!reinterpret_cast<CEvent*>(entry)->Compile()) return false;
    }
    return true;
}

// The record must already have passed CheckRecord. Every moment gets a CEvent, and an offset of
// zero leaves it empty.
bool CTimeLine::LoadFromChunk(const uint8_t* record, const uint8_t* file)
{
    Clear();
    const int32_t moments = WadS32(record + 4);
    m_steps.resize(size_t(moments));
    m_events.resize(size_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
        m_steps[size_t(m)] = WadS32(record + 8 + 8 * size_t(m));
        const uint32_t offset = WadU32(record + 12 + 8 * size_t(m));
        auto* event = new CEvent();
        if (offset != 0) event->LoadFromChunk(file + offset, file);
        m_events[size_t(m)] = reinterpret_cast<uintptr_t>(event);
    }
    return true;
}

void TimeLine_Init()
{
    TimeLine_Quit();
}

bool TimeLine_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    TimeLine_Init();
    // The chunk is a count followed by that many 4-byte offsets, so a count of 3 needs 16 bytes.
    if (size < 4 || 4 + 4 * uint64_t(WadU32(data)) > size) {
        LoadError("TMLN chunk lists %u timelines but holds %u bytes", size < 4 ? 0u : WadU32(data), size);
        return false;
    }
    const uint32_t count = WadU32(data);
    const WadSpan wad = Wad();
    // Every record is checked first. A damaged one returns with the table still empty after
    // TimeLine_Init.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(data + 4 + 4 * size_t(i));
        std::string error;
        if (offset != 0 && !CheckRecord(wad, offset, error)) {
            LoadError("timeline %u is damaged: %s", i, error.c_str());
            return false;
        }
    }
    // Slots whose offset is zero stay empty.
    g_Timelines.resize(count, {nullptr, std::string(), false});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(data + 4 + 4 * size_t(i));
        if (offset == 0) continue;
        auto* line = new CTimeLine();
        line->LoadFromChunk(wad.base + offset, wad.base);
        const char* name = wad.Text(WadU32(wad.base + offset));
        g_Timelines[i] = {line, name != nullptr ? name : "", name != nullptr};
    }
    return true;
}

bool TimeLine_Prepare()
{
    for (size_t i = 0; i < g_Timelines.size(); ++i) {
        if (g_Timelines[i].timeline == nullptr) continue;
        // The compile context takes the timeline's index from Current_Object.
        Current_Object = static_cast<int>(i);
        if (!g_Timelines[i].timeline->Compile()) return false;
    }
    return true;
}

int TimeLine_Number()
{
    return static_cast<int>(g_Timelines.size());
}

bool TimeLine_Exists(int index)
{
    return InTable(index);
}

bool TimeLine_Delete(int index)
{
    if (!InTable(index)) return false;
    delete g_Timelines[size_t(index)].timeline;
    // Erasing shifts every later timeline down one index.
    g_Timelines.erase(g_Timelines.begin() + index);
    // The table keeps its length: the last slot is left empty, with no name of its own.
    g_Timelines.push_back({nullptr, std::string(), false});
    return true;
}

CTimeLine* TimeLine_Data(int index)
{
    return InTable(index) ? g_Timelines[size_t(index)].timeline : nullptr;
}

int TimeLine_Add()
{
    const int index = static_cast<int>(g_Timelines.size());
    char name[32];
    // The name comes from the index, so index 4 gives "__newtimeline4".
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_Timelines.push_back({new CTimeLine(), name, true});
    return index;
}

void TimeLine_Quit()
{
    for (TimelineSlot& slot : g_Timelines) delete slot.timeline;
    g_Timelines.clear();
}

const char* TimeLine_Name(int index)
{
    return InTable(index) && g_Timelines[size_t(index)].named ? g_Timelines[size_t(index)].name.c_str() : "<undefined>";
}

int TimeLine_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Timelines.size(); ++i)
        if (g_Timelines[i].timeline != nullptr && g_Timelines[i].named && g_Timelines[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment)
{
    // No moment runs while New_Room is anything but -1.
    if (New_Room != -1) return;
    const CTimeLine* line = TimeLine_Data(timeline);
    const uintptr_t event = line != nullptr ? line->GetEvent(moment) : 0;
    if (event == 0) return;
    EventContextScope context(timeline, EVENT_TIMELINE, line->GetStep(moment));
    // The low bit chooses a script call over running the CEvent.
    if ((event & 1u) != 0) {
        Script_Perform(static_cast<int>(event >> 1), self, other, 0, nullptr, nullptr);
    } else {
        reinterpret_cast<CEvent*>(event)->Execute(self, other);
    }
}

int CountTimelines()
{
    // Counts the indices that hold a timeline, not the table's length.
    return CountLiveSlots(TimeLine_Number(), [](int i) { return TimeLine_Exists(i); });
}
