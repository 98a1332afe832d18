// The profiler: a call tree per frame of engine regions, code entries and built-in calls, with
// its own cost measured and left out of every time it reports. Feeds the debugger's status reply
// and the text report of -profiledump. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Node kinds.
constexpr int PROFILE_KIND_BUILTIN = 0;  // id: built-in function table index
constexpr int PROFILE_KIND_CODE = 1;     // id: code index of a script or event body
constexpr int PROFILE_KIND_ENGINE = 6;   // id: engine region below

// Engine regions; the report prints their names in brackets.
enum ProfileRegion {
    PROFILE_HandleCollision, PROFILE_Collision_Instance, PROFILE_Compute_BoundingBox, PROFILE_PreciseCollision,
    PROFILE_HandleStep, PROFILE_HandleInstanceMovement, PROFILE_PhysicsWorldUpdate, PROFILE_UpdateActiveLists,
    PROFILE_HandleAlarm, PROFILE_HandleMouse, PROFILE_HandleOther, PROFILE_ParticleSystem_UpdateAll,
    PROFILE_DrawRoom, PROFILE_DrawTheRoom, PROFILE_GraphicsFlush, PROFILE_SpriteDraw, PROFILE_SpriteDrawSimple,
    PROFILE_SoundTick, PROFILE_ProcessMessages, PROFILE_Mainloop_Process, PROFILE_RoomSpeedSync, PROFILE_DoAStep,
    PROFILE_RoundTrip, PROFILE_ProfileCode, PROFILE_TickDebugger, PROFILE_Start_Frame, PROFILE_End_Frame,
    PROFILE_REGION_COUNT
};
const char* Profile_RegionName(int region);

// True while the current frame is profiled; every caller tests it before Push and Pop.
extern bool g_bProfile;
// The profiler's own time in the last profiled frame, in microseconds.
extern int64_t g_ProfileCodeTime;

class CProfiler {
public:
    // With a path: report to that file (a bare name goes to the save area) every interval seconds
    // (none when interval < 1) and at game end, profiling from the first frame. Without: graph
    // mode for the debugger (unless ostrel), which enables profiling when it wants it.
    void Init(const char* path, int interval, bool ostrel = false);
    // The game name that heads the report; copied.
    void SetGameName(const char* name);
    void Clean();

    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();

    // Enter and leave a node under the current one; a node per distinct call path.
    void Push(int kind, int id);
    void Pop();
    // A finished call of the given length under the current node.
    void AddNodeDirect(int kind, int id, int64_t micros);

    void Pause(bool paused);
    void Enable(bool enabled);

    // The debugger's status data (little-endian), then the counts start again.
    void WriteProfileData(std::vector<uint8_t>& out);
    void ResetData();
    // Writes the report at game end when reporting to a file.
    void ProfileDump();
    void DumpProfileData();

    bool Initialised() const { return m_initialised; }
    bool Enabled() const { return m_enabled; }
    bool Paused() const { return m_paused; }
    bool GraphMode() const { return m_graphMode; }
    bool FileMode() const { return m_fileMode; }
    const std::string& ReportPath() const { return m_path; }
    int FrameCount() const { return m_frameCount; }
    int NodeCount() const { return static_cast<int>(m_nodes.size()); }

private:
    struct Node {
        uint32_t key = 0;
        uint64_t calls = 0;
        uint64_t total = 0;
        int32_t firstChild = -1;
        int32_t nextSibling = -1;
        int32_t frameTime = 0;
    };
    struct StackEntry {
        int32_t kind, id, node;
        int64_t start;
    };

    bool ValidId(int kind, int id) const;
    int32_t Child(uint32_t key);
    void ResetTree();
    void AppendGraphRecord(int32_t frameTime);
    std::string NodeName(uint32_t key);
    void BuildCodeNames();

    int64_t m_overhead = 0;
    std::vector<StackEntry> m_stack;
    std::vector<Node> m_nodes;
    int32_t m_current = 0;

    bool m_initialised = false, m_enabled = false, m_paused = false, m_inFrame = false;
    bool m_graphMode = false, m_fileMode = false;

    std::string m_path;
    std::string m_gameName;
    int64_t m_lastReport = 0;
    int32_t m_interval = 0;
    std::vector<const char*> m_codeNames;
    bool m_codeNamesBuilt = false;

    int32_t m_frameCount = 0;
    int32_t m_numFunctions = 0, m_numCodeEntries = 0;
    int64_t m_frameStart = 0;
    uint64_t m_frameTotal = 0, m_betweenFrames = 0, m_stepTotal = 0;
    int64_t m_stepStart = 0;
    int32_t m_lastStep = 0;

    std::vector<uint32_t> m_graph;
};

extern CProfiler g_Profiler;

// A node for the scope's life when the frame is profiled; a throw out of the scope still leaves
// it. Costs one test of g_bProfile when profiling is off.
class ProfileScope {
public:
    ProfileScope(int kind, int id) : m_on(g_bProfile)
    {
        if (m_on) [[unlikely]] g_Profiler.Push(kind, id);
    }
    ~ProfileScope()
    {
        // A pause in between emptied nothing that is ours to take off.
        if (m_on && g_bProfile) [[unlikely]] g_Profiler.Pop();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_on;
};
