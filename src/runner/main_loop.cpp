#include "runner/main_loop.h"


#include <algorithm>
#include <cmath>
#include "audio/audio_engine.h"
#include "buffer/buffer_manager.h"
#include "datafile/header.h"
#include "draw/graphics_perf.h"
#include "gfx/device_state.h"
#include "gfx/gl_context.h"
#include "gfx/texture_load.h"
#include "input/virtual_keys.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/frame.h"
#include "platform/job_manager.h"
#include "platform/mutex.h"
#include "platform/timing.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/window_views.h"
#include "runner/game_globals.h"
#include "runner/game_lifecycle.h"
#include "runner/run_state.h"
#include "runner/step.h"
#include "runner/time_source.h"
#include "runner/command_line.h"
#include "script/profiler.h"
#include "value/object_base.h"
#include "value/ref_string.h"

int64_t g_curtime = 0;
int64_t g_lasttime = 0;
int64_t g_lastfpstime = 0;
int32_t g_newfps = 0;
bool g_bRoomSpeedSync = true;
bool g_UseSleepTiming = false;
bool g_ForceSleepTiming = false;
int32_t g_SyncInterval = 0;
float g_DisplayRefresh = 60.0f;
int32_t g_DoReset = 0;
char* g_pExecuteGame = nullptr;

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int kFreeCheckEvery = 8;

// The speed a frame aims at, and whether the display's vertical sync may pace it.
struct FrameTarget {
    int64_t speed = 60;
    bool syncMayPace = true;
    bool timed = true;  // false: a game timer without a target rate runs unpaced
};

// A room speed of 0 or less is corrected in the room itself.
int64_t RoomSpeed()
{
    if (Run_Room == nullptr) return 60;
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    return Run_Room->m_speed;
}

FrameTarget TargetSpeed()
{
    FrameTarget t;
    if (g_isOstrel) {
        g_GameTimer.Update();
        if (g_GameTimer.m_frameRate.load(std::memory_order_relaxed) > 0.0) {
            t.speed = static_cast<int64_t>(g_GameTimer.GetFPS());
        } else {
            t.speed = 60;
            t.syncMayPace = false;
            t.timed = false;
        }
    } else {
        t.speed = RoomSpeed();
    }
    return t;
}

// What is left of the frame's time after the part already spent since the last frame.
int64_t WaitBudget(const FrameTarget& t)
{
    if (!t.timed) return 0;
    const float spent = static_cast<float>(g_curtime - g_lasttime);
    float budget = 1000000.0f / static_cast<float>(t.speed) - spent;
    // Clamped before truncation: a speed below 1 gives an infinite budget.
    budget = std::clamp(budget, 0.0f, 1000000.0f);
    return static_cast<int64_t>(budget);
}

// When the display refresh is within 0.1 of a whole multiple (up to 4) of the speed, the swap
// interval paces the frame and nothing is slept.
int64_t PaceBySync(const FrameTarget& t, int64_t budget)
{
    g_SyncInterval = g_Sync;
    if (!t.syncMayPace) return budget;
    const float ratio = g_DisplayRefresh / static_cast<float>(t.speed);
    const float frac = ratio - std::floor(ratio);
    if (!(std::min(frac, 1.0f - frac) < 0.1f)) return budget;
    const float n = frac <= 1.0f - frac ? std::floor(ratio) : std::ceil(ratio);
    if (n > 4.0f) return budget;
    g_SyncInterval = std::max(static_cast<int32_t>(n), static_cast<int32_t>(g_Sync));
    return 0;
}

// Deletes objects of the deferred-free lists until the budget is spent (looked at every eighth
// object of a list); a list walked to its end is left empty.
void FreeDeferred(int64_t start, int64_t budget)
{
    for (int kind = 0; kind < OBJECT_KIND_MAX; ++kind) {
        VXObjectBase* obj = VXObjectBase::ms_pFreeList[kind];
        int count = 0;
        while (obj != nullptr) {
            VXObjectBase* next = obj->m_pNextObject;
            delete obj;
            obj = next;
            if (++count % kFreeCheckEvery == 0 && Timing_Time() - start > budget) {
                VXObjectBase::ms_pFreeList[kind] = next;
                if (next != nullptr) next->m_pPrevObject = nullptr;
                return;
            }
        }
        VXObjectBase::ms_pFreeList[kind] = nullptr;
    }
}

void WaitOutFrame(int64_t budget)
{
    if (g_pJobMan != nullptr) budget = g_pJobMan->Process(budget);
    if (budget > 0) budget = CleanUpStructs(budget);
    Timing_Wait(budget, true);
}

// Fps takes the count of the frames of the last whole second when the clock enters a new one.
void CountFrame(int64_t now)
{
    g_lasttime = now;
    if (now < g_lastfpstime) g_lastfpstime = now;
    if (now / kSecond > g_lastfpstime / kSecond) {
        Fps = g_newfps;
        g_newfps = 0;
        g_lastfpstime = now;
    }
    ++g_newfps;
}

int64_t FrameSpeed()
{
    if (g_isOstrel) return static_cast<int64_t>(g_GameTimer.GetFPS());
    return RoomSpeed();
}

void StartClock()
{
    Run_Paused = false;
    g_lasttime = g_lastfpstime = Timing_Time();
    Fps = g_newfps = 0;
    ProcessMessages();
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Entering main loop.\n");
    rel_csol->Output("**********************************.\n");
    // A pending memory error is reported here once the memory manager keeps one.
    g_QSL_LastTime = Timing_Time();
    const char* name = g_pGameDisplayName != nullptr && *g_pGameDisplayName ? g_pGameDisplayName : g_pGameProjectName;
    g_Profiler.SetGameName(name);
    g_Profiler.Init(g_pProfileDumpFileName, g_ProfileDumpInterval, g_isOstrel);
}

// The step with its presentation and the room change after it; true when the runner stops.
bool StepAndChangeRoom()
{
    if (g_bProfile) g_Profiler.BeginStep();
    DoAStep();
    if (g_bProfile) g_Profiler.EndStep();
    if (g_GraphicsInitialised) {
        int left = 0, top = 0, right = 0, bottom = 0;
        Get_FullScreenOffset(left, top, right, bottom);
        IO_Render(g_GUI_Width, g_GUI_Height, left, top);
    }
    // The frame is presented when no room change is pending and drawing is automatic.
    GR_D3D_Finish_Frame(New_Room == -1 && Draw_Automatic);
    if (g_pExecuteGame != nullptr) New_Room = -400;
    return DoAStep_CheckRoomChange();
}

// The frame's clock, its wait, the audio tick and, unless paused, the step with its room change;
// true when the runner stops. Leaves the buffer mutex locked, as the step needs it.
bool PaceAndStep()
{
    const int64_t now = Timing_Time();
    TimeSources_FeedFrame(now - g_curtime);
    g_curtime = now;
    if (now < g_lasttime) g_lasttime = now;

    const FrameTarget target = TargetSpeed();
    int64_t budget = WaitBudget(target);
    if (g_bRoomSpeedSync) {
        if (!g_UseSleepTiming && !g_ForceSleepTiming) budget = PaceBySync(target, budget);
        PerfBlock block(0xFF804040u, "TimingWait");
        ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_RoomSpeedSync);
        WaitOutFrame(budget);
    }
    CountFrame(Timing_Time());

    VX_ASSERT(g_pBufferMutex != NULL);
    g_pBufferMutex->Lock();
    {
        ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_SoundTick);
        Audio_Tick();
    }
    if (Run_Paused) return false;
    if (g_DoReset != 0) {
        g_DoReset = 0;
        GR_D3D_Reset();
    }
    GR_D3D_Start_Frame();
    // The input overlay is rendered after the step once it exists.
    return StepAndChangeRoom();
}

}  // namespace

void Run_Start()
{
    if (!Run_Running) {
        Run_Running = true;
        StartGame();
    }
    StartClock();
    // A runner that waits for a debugger pauses here until it connects, once the debugger link
    // exists.
}

void MainLoop_Init()
{
    StartClock();
}

void Run_Pause()
{
    Run_Paused = true;
}

bool Run_Step()
{
    if (!Run_Running || !Run_Paused) return false;
    return SingleStep();
}

bool SingleStep()
{
    ProcessMessages();
    DoAStep();
    // The frame is presented and the next begun here once the graphics device exists.
    if (DoAStep_CheckRoomChange()) return true;
    ProcessMessages();
    return false;
}

void ProcessMessages() {}

int64_t CleanUpStructs(int64_t budget)
{
    const int64_t start = Timing_Time();
    FreeDeferred(start, budget);
    return std::max<int64_t>(0, start + budget - Timing_Time());
}

int64_t MainLoop_Process()
{
    NurseryReset();
    g_Profiler.BeginFrame();
    // Page loads advance one step a frame; their reads and decodes run on the workers.
    g_pTexLoadMan->Process();
    // The memory manager ticks here once it keeps statistics.
    bool stops = false;
    {
        ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_Mainloop_Process);
        stops = PaceAndStep();
    }
    g_Profiler.EndFrame();
    if (g_DebuggerHooks.tick != nullptr) g_DebuggerHooks.tick();
    g_pBufferMutex->Unlock();
    if (stops) return 60;
    ++g_GlobalGameFrame;
    return FrameSpeed();
}
