/*
 * Times engine regions, code blocks and built-in calls into a call tree, and reports them either
 * as a text file at an interval or as binary data with an optional per-frame graph. Paired Push
 * and Pop calls find or create a child of the current node by a key packed from kind and id. The
 * stack holds start times, and m_overhead accumulates the profiler's own cost so that it is
 * subtracted from every measurement. BeginFrame and EndFrame bracket a frame and switch
 * g_bProfile, BeginStep and EndStep time the DoAStep region, and WriteProfileData serialises the
 * totals and then resets them.
 */
#include "script/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include "platform/console.h"
#include "platform/save_paths.h"
#include "platform/timing.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"

bool g_bProfile = false;
int64_t g_ProfileCodeTime = 0;
CProfiler g_Profiler;

namespace {

// The kind takes the top 4 bits and the id the low 28: Key(2, 5) is 0x20000005.
constexpr uint32_t kKindShift = 28;
constexpr uint32_t kIdMask = (1u << kKindShift) - 1;
// The entry stack grows 10 entries at a time.
constexpr size_t kStackGrowth = 10;
constexpr size_t kFirstNodeCapacity = 128;
constexpr size_t kFirstGraphCapacity = 32768;
constexpr size_t kMaxReportPath = 1024;
// The index given to PlatformName for the report header.
constexpr int kThisPlatform = 1;

// Indexed by region id, with PROFILE_REGION_COUNT entries.
const char* const kRegionNames[PROFILE_REGION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

const char* PlatformName(int platform)
{
    static const char* const names[] = {"Win32",   "MacOSX",      "PSP",  "iOS",  "Android", "Symbian", "Linux",
                                        "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                        "BB10",    "PS4",         "XboxOne", "PS3", "Xbox360", "Windows UWP"};
    // An index outside the table gives "?".
    return platform >= 0 && platform < static_cast<int>(std::size(names)) ? names[platform] : "?";
}

uint32_t Key(int kind, int id)
{
    return (static_cast<uint32_t>(kind) << kKindShift) | (static_cast<uint32_t>(id) & kIdMask);
}

template <typename T> void Put(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// One report line: at most 1022 characters and a newline.
void Line(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* file, const char* format, ...)
{
    char text[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fputs(text, file);
    std::fputc('\n', file);
}

// Averages of a report over no frames or no calls are 0, not a division by zero.
float Per(float amount, float count)
{
    return count > 0.0f ? amount / count : 0.0f;
}

}  // namespace

const char* Profile_RegionName(int region)
{
    return region >= 0 && region < PROFILE_REGION_COUNT ? kRegionNames[region] : nullptr;
}

void CProfiler::Init(const char* path, int interval, bool ostrel)
{
    // Re-initialising cleans the previous state first.
    if (m_initialised) Clean();
    m_initialised = true;
    // With a path, file mode is enabled at once; without a path and without ostrel, graph mode is
    // on and profiling waits for Enable.
    m_fileMode = path != nullptr;
    m_graphMode = path == nullptr && !ostrel;
    m_enabled = false;
    m_paused = false;
    m_inFrame = false;
    m_lastReport = 0;
    m_interval = interval;
    m_overhead = 0;
    m_frameCount = 0;
    m_frameStart = 0;
    m_frameTotal = m_betweenFrames = m_stepTotal = 0;
    m_stepStart = 0;
    m_lastStep = 0;

    m_stack.reserve(kStackGrowth);
    m_nodes.reserve(kFirstNodeCapacity);
    ResetTree();
    g_bProfile = false;

    m_numFunctions = the_numb;
    // Uses the larger of the two code counts, so code ids from either range pass ValidId.
    m_numCodeEntries = std::max(g_TotalCodeBlocks, g_nVXCode);
    m_codeNames.clear();
    m_codeNamesBuilt = false;

    if (m_graphMode) m_graph.reserve(kFirstGraphCapacity);
    if (m_fileMode) {
        m_enabled = true;
        // A path with no '/' is put under the save prefix; the result is cut to 1024 characters.
        m_path = std::strchr(path, '/') == nullptr ? std::string(sysGetSavePrePend()) + path : path;
        if (m_path.size() > kMaxReportPath) m_path.resize(kMaxReportPath);
    }
}

void CProfiler::SetGameName(const char* name)
{
    m_gameName = name != nullptr ? name : "";
}

void CProfiler::Clean()
{
    std::vector<StackEntry>().swap(m_stack);
    std::vector<Node>().swap(m_nodes);
    std::vector<uint32_t>().swap(m_graph);
    std::vector<const char*>().swap(m_codeNames);
    m_codeNamesBuilt = false;
    m_path.clear();
    m_current = 0;
    m_initialised = false;
    m_enabled = false;
    m_inFrame = false;
    g_bProfile = false;
}

void CProfiler::ResetTree()
{
    m_stack.clear();
    m_nodes.clear();
    m_nodes.push_back(Node());
    m_current = 0;
}

void CProfiler::BeginFrame()
{
    // Resetting m_frameStart means the next active frame does not count the inactive gap as time
    // between frames.
    if (!m_initialised || !m_enabled || m_paused) {
        g_bProfile = false;
        m_frameStart = 0;
        return;
    }
    g_bProfile = true;
    m_inFrame = true;
    // The overhead collected since the last frame is handed to g_ProfileCodeTime, and counting
    // restarts.
    g_ProfileCodeTime = m_overhead;
    m_overhead = 0;
    m_stack.clear();
    m_current = 0;
    const int64_t now = Timing_Time();
    // Adds the time between the starts of consecutive active frames.
    if (m_frameStart != 0) m_betweenFrames += static_cast<uint64_t>(now - m_frameStart);
    m_frameStart = now;
}

void CProfiler::BeginStep()
{
    // The start is shifted back by the current overhead, so EndStep's subtraction removes only the
    // overhead incurred during the step.
    m_stepStart = Timing_Time() - m_overhead;
    m_lastStep = 0;
    Push(PROFILE_KIND_ENGINE, PROFILE_DoAStep);
}

void CProfiler::EndStep()
{
    Pop();
    m_lastStep = static_cast<int32_t>(Timing_Time() - m_overhead - m_stepStart);
    m_stepTotal += static_cast<uint64_t>(m_lastStep);
}

void CProfiler::EndFrame()
{
    m_inFrame = false;
    if (!g_bProfile) return;
    ++m_frameCount;
    const int64_t now = Timing_Time();
    // The frame's own overhead is subtracted; a negative time counts as 0 in the total but goes
    // unclamped into the graph.
    const int64_t frameTime = now - m_frameStart - m_overhead;
    m_frameTotal += static_cast<uint64_t>(std::max<int64_t>(frameTime, 0));
    if (m_graphMode) AppendGraphRecord(static_cast<int32_t>(frameTime));
    // Reports only when interval is at least 1. The first frame only records the time; after that,
    // with interval 2, a report is dumped once more than 2,000,000 Timing_Time units have passed
    // since the last.
    if (m_fileMode && m_interval >= 1) {
        if (m_lastReport == 0) {
            m_lastReport = now;
        } else if (now - m_lastReport > static_cast<int64_t>(m_interval) * 1000000) {
            DumpProfileData();
            m_lastReport = now;
        }
    }
}

void CProfiler::AppendGraphRecord(int32_t frameTime)
{
    // Each record is frame time, last step time and node count, followed by three words per node
    // when there is more than the root. Capacity doubles from 32768 until the record fits.
    const size_t n = m_nodes.size();
    size_t capacity = std::max(m_graph.capacity(), kFirstGraphCapacity);
    while (m_graph.size() + 3 * n + 3 > capacity) capacity *= 2;
    m_graph.reserve(capacity);
    m_graph.push_back(static_cast<uint32_t>(frameTime));
    m_graph.push_back(static_cast<uint32_t>(m_lastStep));
    m_graph.push_back(static_cast<uint32_t>(n));
    if (n < 2) return;
    for (Node& node : m_nodes) {
        // The key is written as id + kind * 100000, so kind 2 id 5 gives 200005. The sibling goes
        // in the high 16 bits and the first child in the low 16 (-1 becomes 0xFFFF). Each node's
        // frameTime is zeroed after writing, so it covers a single frame.
        m_graph.push_back((node.key & kIdMask) + (node.key >> kKindShift) * 100000u);
        m_graph.push_back(static_cast<uint32_t>(node.frameTime));
        m_graph.push_back((static_cast<uint32_t>(node.nextSibling) << 16) | (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
        node.frameTime = 0;
    }
}

bool CProfiler::ValidId(int kind, int id) const
{
    // Negative ids, and kinds other than the three, are invalid.
    if (id < 0) return false;
    switch (kind) {
    case PROFILE_KIND_BUILTIN: return id < m_numFunctions;
    case PROFILE_KIND_CODE: return id < m_numCodeEntries;
    case PROFILE_KIND_ENGINE: return id < PROFILE_REGION_COUNT;
    default: return false;
    }
}

int32_t CProfiler::Child(uint32_t key)
{
    int32_t last = -1;
    // Searches the current node's children for the key; a new node is appended at the end of the
    // sibling list, so children keep first-seen order. Indices are used because push_back can move
    // the nodes.
    for (int32_t i = m_nodes[m_current].firstChild; i != -1; i = m_nodes[i].nextSibling) {
        if (m_nodes[i].key == key) return i;
        last = i;
    }
    Node node;
    node.key = key;
    m_nodes.push_back(node);
    const auto index = static_cast<int32_t>(m_nodes.size() - 1);
    if (last == -1) {
        m_nodes[m_current].firstChild = index;
    } else {
        m_nodes[last].nextSibling = index;
    }
    return index;
}

void CProfiler::Push(int kind, int id)
{
    const int64_t t0 = Timing_Time();
    // An id outside its kind still takes a stack entry, without a node, so that its Pop stays
    // paired with it.
    const int32_t node = ValidId(kind, id) ? Child(Key(kind, id)) : -1;
    if (node != -1) m_current = node;
    // Capacity grows by kStackGrowth instead of the vector's own growth.
    if (m_stack.size() == m_stack.capacity()) m_stack.reserve(m_stack.capacity() + kStackGrowth);
    // Storing the start minus the overhead so far lets Pop remove only the overhead added in
    // between: pushed at 100 with overhead 10 (stored 90), popped at 150 with overhead 15, the
    // node gets 150 - 90 - 15 = 45.
    m_stack.push_back({kind, id, node, t0 - m_overhead});
    m_overhead += Timing_Time() - t0;
}

void CProfiler::Pop()
{
    // A Pop with no matching Push does nothing.
    if (m_stack.empty()) return;
    const StackEntry entry = m_stack.back();
    m_stack.pop_back();
    // Entries without a valid node are only removed from the stack.
    if (entry.node >= 0 && entry.node < static_cast<int32_t>(m_nodes.size())) {
        const int64_t elapsed = std::max<int64_t>(Timing_Time() - entry.start - m_overhead, 0);
        Node& node = m_nodes[entry.node];
        ++node.calls;
        node.total += static_cast<uint64_t>(elapsed);
        node.frameTime += static_cast<int32_t>(elapsed);
    }
    // The current node becomes the nearest remaining entry that has a node, or the root.
    m_current = 0;
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->node >= 0) {
            m_current = it->node;
            break;
        }
    }
}

void CProfiler::AddNodeDirect(int kind, int id, int64_t micros)
{
    // Adds a timed call under the current node without a stack entry; ignored while not profiling
    // or for an invalid id.
    if (!g_bProfile || !ValidId(kind, id)) return;
    Node& node = m_nodes[Child(Key(kind, id))];
    ++node.calls;
    node.total += static_cast<uint64_t>(std::max<int64_t>(micros, 0));
    // The total clamps a negative duration to 0, but frameTime takes it as given.
    node.frameTime += static_cast<int32_t>(micros);
}

void CProfiler::Pause(bool paused)
{
    m_paused = paused;
    if (paused) g_bProfile = false;
}

void CProfiler::Enable(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) g_bProfile = false;
}

void CProfiler::ResetData()
{
    m_frameCount = 0;
    m_frameTotal = m_stepTotal = m_betweenFrames = 0;
    ResetTree();
}

void CProfiler::WriteProfileData(std::vector<uint8_t>& out)
{
    // Mid-frame or with no frames, only a count of 0 is written.
    if (m_inFrame || m_frameCount == 0) {
        Put<int32_t>(out, 0);
        return;
    }
    Put<int32_t>(out, m_frameCount);
    // Totals are scaled by 0.001, as the text report's milliseconds are.
    Put<float>(out, static_cast<float>(m_frameTotal) * 0.001f);
    Put<float>(out, static_cast<float>(m_stepTotal) * 0.001f);
    Put<float>(out, static_cast<float>(m_betweenFrames) * 0.001f);
    const auto n = static_cast<int32_t>(m_nodes.size());
    Put<int32_t>(out, n);
    // The node count is always written; the nodes themselves only when there is more than the
    // root.
    if (n > 1) {
        for (const Node& node : m_nodes) {
            Put<uint32_t>(out, (node.key & kIdMask) + (node.key >> kKindShift) * 100000u);
            Put<uint32_t>(out, static_cast<uint32_t>(node.calls));
            Put<uint32_t>(out, static_cast<uint32_t>(node.total));
            Put<int32_t>(out, node.firstChild);
            Put<int32_t>(out, node.nextSibling);
        }
    }
    if (m_graphMode) {
        // A flag of 1 is followed by the raw graph words, and the graph is then emptied.
        Put<uint32_t>(out, 1);
        for (uint32_t word : m_graph) Put<uint32_t>(out, word);
        m_graph.clear();
    } else {
        Put<uint32_t>(out, 0);
    }
    // Counts and tree are reset, so each write covers only what was recorded since the previous
    // one.
    ResetData();
}

void CProfiler::ProfileDump()
{
    if (m_initialised && m_fileMode && !m_path.empty()) DumpProfileData();
}

void CProfiler::BuildCodeNames()
{
    // The name table is built on the first name request; codes whose index is out of range are
    // skipped.
    m_codeNames.assign(static_cast<size_t>(m_numCodeEntries), nullptr);
    for (const CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext)
        if (code->m_index < m_codeNames.size()) m_codeNames[code->m_index] = code->m_pName;
    m_codeNamesBuilt = true;
}

std::string CProfiler::NodeName(uint32_t key)
{
    const int kind = static_cast<int>(key >> kKindShift);
    const int id = static_cast<int>(key & kIdMask);
    const char* name = nullptr;
    if (ValidId(kind, id)) {
        switch (kind) {
        case PROFILE_KIND_BUILTIN:
            if (id < the_numb) name = the_functions[id].name;
            break;
        case PROFILE_KIND_CODE:
            if (!m_codeNamesBuilt) BuildCodeNames();
            name = m_codeNames[static_cast<size_t>(id)];
            break;
        case PROFILE_KIND_ENGINE:
            // Engine regions are named in brackets.
            return std::string("[") + kRegionNames[id] + "]";
        default: break;
        }
    }
    // An invalid id or an unnamed entry reads "<?>".
    return name != nullptr ? name : "<?>";
}

void CProfiler::DumpProfileData()
{
    dbg_csol->Output("Dumping profile data to %s\n", m_path.c_str());
    // Mode "w" replaces the file, so it holds only the latest report.
    FILE* file = std::fopen(m_path.c_str(), "w");
    if (file == nullptr) {
        dbg_csol->Output("...FAILED to open file\n");
        return;
    }
    struct Merged {
        uint32_t key;
        uint64_t calls, total;
    };
    std::vector<Merged> merged;
    std::unordered_map<uint32_t, size_t> byKey;
    // Merges nodes with the same key from every place in the tree, skipping the root at 0. The
    // stable sort orders by descending total and keeps first-seen order on ties.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        const auto [it, added] = byKey.try_emplace(node.key, merged.size());
        if (added) merged.push_back({node.key, 0, 0});
        merged[it->second].calls += node.calls;
        merged[it->second].total += node.total;
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.total > b.total; });

    const auto frames = static_cast<float>(m_frameCount);
    Line(file, "%s (%s)\n", m_gameName.c_str(), PlatformName(kThisPlatform));
    Line(file, "%-30s %d", "Frame Count:", m_frameCount);
    Line(file, "%-30s %d", "Frame total ms:", static_cast<int>(m_frameTotal / 1000));
    // Averages use Per, so a report over zero frames shows 0.
    Line(file, "%-30s %.2f", "Average frame time(ms):", Per(static_cast<float>(m_frameTotal) * 0.001f, frames));
    Line(file, "%-30s %.2f", "Average step time(ms):", Per(static_cast<float>(m_stepTotal) * 0.001f, frames));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Merged& m : merged) {
        const auto total = static_cast<float>(m.total);
        const auto calls = static_cast<float>(m.calls);
        // The columns are milliseconds per frame, milliseconds per call and calls per frame for
        // each merged key.
        Line(file, "%-50s %-12.3f %-12.3f %.3f", NodeName(m.key).c_str(), Per(total, frames) * 0.001f,
             Per(total, calls) * 0.001f, Per(calls, frames));
    }
    std::fclose(file);
}
