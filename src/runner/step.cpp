#include "runner/step.h"

#include <cstddef>

#include "draw/graphics_perf.h"
#include "draw/video.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/viewport.h"
#include "camera/window_state.h"
#include "input/io_main.h"
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/walk_prefetch.h"
#include "datafile/header.h"
#include "physics/physics_world.h"
#include "platform/timing.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "particle/particle_update.h"
#include "room/room_lifecycle.h"
#include "room/window_views.h"
#include "runner/async_events.h"
#include "runner/event_stages.h"
#include "runner/game_globals.h"
#include "net/socket_table.h"
#include "runner/game_lifecycle.h"
#include "runner/game_save.h"
#include "script/profiler.h"
#include "sequence/instance_animate.h"
#include "runner/command_line.h"
#include "runner/wallpaper.h"
#include "sequence/seq_player.h"
#include "value/gc_collect.h"
#include "room/effects.h"

DefaultSteps defaultSteps;
StepFunction stepFunctionPtr = nullptr;
int64_t g_QSL_DeltaTime = 0;
int64_t g_QSL_LastTime = 0;

namespace {

bool g_ResizePending = false;

// The list update after a stage; true when a room change became pending and the step must end.
bool StageEndsStep()
{
    UpdateActiveLists();
    return New_Room != -1;
}

// The active list's order as the last preparing walk met it: the walks of the step prefetch
// from it.
WalkPrefetch g_ActiveOrder;

// Every active instance remembers where it was and advances its image; also tells whether any
// runs a timeline or follows a path.
void PrepareInstances(CInstance* head, bool& anyTimeline, bool& anyOnPath)
{
    WalkCursor order(g_ActiveOrder);
    size_t k = 0;
    for (CInstance* i = head; i != nullptr; ++k) {
        // Both lines: the motion line, and the flags and sprite the animation reads.
        order.Prefetch(k, i, &i->m_Instflags);
        order.Prefetch(k, i, &i->m_pNext);
        order.Record(k, i);
        CInstance* next = i->m_pNext;
        i->i_xprevious = i->i_x;
        i->i_yprevious = i->i_y;
        if (i->m_pPath != nullptr) {
            i->m_pPath->i_pathpositionprevious = i->m_pPath->i_pathposition;
            if (i->m_pPath->i_pathindex >= 0) anyOnPath = true;
        }
        Instance_Animate(i);
        if ((i->m_Instflags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0) anyTimeline = true;
        i = next;
    }
    order.End(k);
}

// An instance the movement stage would leave exactly as it is: no friction, gravity, path or
// speed, a position that compares equal to itself, and no skeleton (whose position is always set).
bool AtRest(const CInstance* i)
{
    return i->i_friction == 0.0f && i->i_gravity == 0.0f && i->i_hspeed == 0.0f && i->i_vspeed == 0.0f &&
           i->m_pPath == nullptr && i->m_pSkeletonAnimation == nullptr && i->i_x == i->i_x && i->i_y == i->i_y;
}

// Stages between the begin step and the end step, in their fixed order; true when the step ends.
bool RunMiddleStages(bool anyTimeline, bool anyOnPath)
{
    ProcessNetworking();
    if (StageEndsStep()) return true;
    if (anyTimeline) HandleTimeLine();
    if (StageEndsStep()) return true;
    HandleTimeSources();
    if (StageEndsStep()) return true;
    HandleAlarm();
    if (StageEndsStep()) return true;
    HandleKeyboard();
    if (StageEndsStep()) return true;
    HandleJoystick();
    if (StageEndsStep()) return true;
    HandleMouse();
    if (StageEndsStep()) return true;
    g_EffectsManager.StepEffectsForRoom(Run_Room);
    UpdateInstancesForRoom(Run_Room);
    if (StageEndsStep()) return true;
    PerformInstanceEvents(Run_Room, 3, 0);
    HandleStep(0);
    if (StageEndsStep()) return true;
    ProcessSpriteMessageEvents();
    ResetSpriteMessageEvents();
    if (StageEndsStep()) return true;
    const bool physics = HandleInstanceMovement(anyOnPath);
    if (StageEndsStep()) return true;
    HandleOther();
    if (StageEndsStep()) return true;
    // The video's start and end are queued for this stage.
    VXVideoPoll();
    HandleAsyncEvents();
    if (StageEndsStep()) return true;
    if (!physics) {
        HandleCollision();
        if (StageEndsStep()) return true;
    }
    return false;
}

}  // namespace

void DefaultSteps::Begin()
{
    DoAStep_Begin();
}

void DefaultSteps::CheckLoadGame()
{
    Check_LoadGameState();
}

void DefaultSteps::HandleIO()
{
    DoAStep_IO();
}

void DefaultSteps::Update()
{
    DoAStep_Update();
}

void DefaultSteps::Draw()
{
    DoAStep_Draw();
}

void DefaultSteps::End()
{
    DoAstep_End();
}

void DefaultSteps::CheckRoomChange()
{
    DoAStep_CheckRoomChange();
}

void DoAStep()
{
    if (stepFunctionPtr != nullptr) {
        stepFunctionPtr(defaultSteps);
        return;
    }
    defaultSteps.Begin();
    defaultSteps.CheckLoadGame();
    defaultSteps.HandleIO();
    defaultSteps.Update();
    defaultSteps.Draw();
    defaultSteps.End();
}

DefaultSteps* GetDefaultSteps()
{
    return &defaultSteps;
}

void SetStepFunction(StepFunction function)
{
    stepFunctionPtr = function;
}

void Run_ResizeEvent(int, int)
{
    g_ResizePending = true;
}

void DoAStep_Begin()
{
    const int64_t now = Timing_Time();
    g_QSL_DeltaTime = now - g_QSL_LastTime;
    g_QSL_LastTime = now;
    { PerfBlock empty(0xFFFF0000u, "Garbage Collector"); }
    // Whatever touched OpenGL directly, the device starts each step in the cached state.
    if (g_GraphicsInitialised) g_States.Force();
}

void DoAStep_IO()
{
    PerfBlock block(0xFF00FF00u, "IO&Vexlo");
    IO_Start_Step();
    // The device services' per-frame hook runs here once they exist.
}

void DoAStep_Update()
{
    PerfBlock block(0xFF0000FFu, "Update");
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    if (g_ResizePending) {
        g_ResizePending = false;
        room->RemoveMarked(false);
        Perform_Event_All(EVENT_DRAW, EVENT_DRAW_RESIZE);
        UpdateActiveLists();
        room->RemoveMarked(false);
    }
    // Taken after the resize stage, which may remove the instance at the head.
    bool anyTimeline = false;
    bool anyOnPath = false;
    PrepareInstances(room->m_Active.m_pFirst, anyTimeline, anyOnPath);
    room->UpdateLayers();
    // Sequences raise their begin-step events before the instances' own.
    PerformInstanceEvents(room, 3, 1);
    HandleStep(1);
    if (StageEndsStep()) return;
    if (RunMiddleStages(anyTimeline, anyOnPath)) return;
    PerformInstanceEvents(room, 3, 2);
    HandleStep(2);
    if (StageEndsStep()) return;
    ParticleSystem_UpdateAll();
    if (g_fDoWallpaper && Wallpaper::GetNetworkManager() != nullptr) Wallpaper::GetNetworkManager()->Process();
}

bool HandleInstanceMovement(bool anyOnPath)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_HandleInstanceMovement);
    CRoom* room = Run_Room;
    if (room == nullptr) return false;
    // A physics world moves its instances itself.
    if (room->m_pPhysicsWorld != nullptr) {
        const int rate = g_isOstrel ? static_cast<int>(g_GameTimer.GetFPS()) : room->m_speed;
        room->m_pPhysicsWorld->Update(rate, anyOnPath);
        return true;
    }
    const uint64_t stamp = CInstance::ms_CurrentCreateCounter++;
    const WalkCursor order(g_ActiveOrder);
    size_t k = 0;
    // Moving instances come in runs (a storm, a swarm), resting ones too: while the walk is in
    // a moving run it also fetches ahead the line a move writes (stamp, flags, object).
    bool moving = false;
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; ++k) {
        // The motion line alone while instances rest: a moving one's further lines would be
        // fetched for every resting one too.
        order.Prefetch(k, i, &i->m_pNext);
        if (moving) order.Prefetch(k, i, &i->m_CreateCounter);
        CInstance* next = i->m_pNext;
        // Instances made by an end-of-path event during this stage wait for the next step.
        // At rest first: it reads only the motion line, the stamp the next one.
        moving = !AtRest(i);
        if (moving && i->m_CreateCounter <= stamp) {
            if (i->i_friction != 0.0f || i->i_gravity != 0.0f) i->Adapt_Speed();
            if (i->m_pPath != nullptr && i->Adapt_Path()) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
            i->SetPosition(i->i_x + i->i_hspeed, i->i_y + i->i_vspeed);
        }
        i = next;
    }
    return false;
}

void DoAStep_Draw()
{
    if (New_Room != -1) return;
    CRoom* room = Run_Room;
    {
        PerfBlock block(0xFF00FFFFu, "Draw");
        // Finished texture loads are taken in here once textures load asynchronously.
        if (room != nullptr) room->RemoveMarked(false);
        if (Draw_Automatic) {
            Draw_Room();
            UpdateActiveLists();
        }
    }
    PerfBlock block(0xFF008080u, "Scroll");
    if (room != nullptr) room->ScrollBackground();
    UpdateActiveLists();
    ++Cursor_Subimage;
}

void DoAstep_End()
{
    if (New_Room != -1) return;
    PerfBlock block(0xFFFF0000u, "Garbage Collector");
    DoGenerationalGC(-1);
}
