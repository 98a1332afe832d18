// The event stages: which instances receive keyboard, mouse, alarm, step, boundary, view and
// timeline events, in which order, and that instances made during a stage wait for the next.
#include <gtest/gtest.h>

#include <cmath>

#include "input/io_main.h"
#include "instance/event.h"
#include "room/window_views.h"
#include "platform/display.h"
#include "runner/event_stages.h"
#include "room/room_draw_views.h"
#include "room/room_lifecycle.h"
#include "datafile/header.h"
#include "runner/stage_fixture.h"
#include "runner/step.h"
#include "script/code.h"
#include "sequence/timeline.h"

using namespace stagetest;

namespace {

using H = std::vector<Hit>;

class Stages : public StageGame {};

TEST_F(Stages, KeyboardStageRaisesKeyAndNoKeyOrAnyKeyEvents)
{
    Load({Obj("K", -1,
              {{EVENT_KEYBOARD, {{0, kRecord}, {1, kRecord}, {65, kRecord}}},
               {EVENT_KEYPRESS, {{0, kRecord}, {1, kRecord}, {65, kRecord}}},
               {EVENT_KEYRELEASE, {{0, kRecord}, {1, kRecord}, {65, kRecord}}}})});
    const int k = Add(0)->i_id;

    // No key: the no-key events, on every step.
    for (int step = 0; step < 2; ++step) {
        HandleKeyboard();
        EXPECT_EQ(Take(), (H{{5, 0, k}, {9, 0, k}, {10, 0, k}}));
    }
    // Held: the key's keyboard event and any-key, once each.
    IO_KeyDown[65] = true;
    HandleKeyboard();
    EXPECT_EQ(Take(), (H{{5, 65, k}, {5, 1, k}, {9, 0, k}, {10, 0, k}}));
    // Pressed and released between two steps: all three in one step.
    IO_KeyDown[65] = false;
    IO_KeyPressed[65] = IO_KeyReleased[65] = true;
    HandleKeyboard();
    EXPECT_EQ(Take(), (H{{5, 65, k}, {9, 65, k}, {10, 65, k}, {5, 1, k}, {9, 1, k}, {10, 1, k}}));
    // A special key counts as any key without a keyboard event of its own.
    IO_KeyPressed[65] = IO_KeyReleased[65] = false;
    IO_AnySpecialKeysPressed = true;
    HandleKeyboard();
    EXPECT_EQ(Take(), (H{{5, 1, k}, {9, 1, k}, {10, 0, k}}));
}

class MouseStage : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        std::vector<vxdf::ObjectEvent> events;
        for (int s : {0, 1, 3, 4, 7, 10, 11, 12, 13, 50, 51, 53, 56, 60, 61}) events.push_back({s, kRecord});
        Load({Obj("M", -1, {{EVENT_MOUSE, events}})});
        m_under = Add(0);
        SetBox(m_under, 10, 10, 20, 20);
        Point(15, 15);
    }
    void Point(int x, int y)
    {
        g_MousePosX[0] = x;
        g_MousePosY[0] = y;
    }
    // The trace of one mouse stage, without the instance ids.
    std::vector<int> Subtypes()
    {
        HandleMouse();
        std::vector<int> subtypes;
        for (const Hit& h : Take()) subtypes.push_back(h.number);
        return subtypes;
    }
    CInstance* m_under = nullptr;
};

TEST_F(MouseStage, ButtonsRaiseShapeAndGlobalEventsInOrder)
{
    Subtypes();  // the first update finds the mouse over the instance: enter
    struct Case {
        const char* what;
        bool ostrel;
        bool down[3], pressed[3], released[3];
        std::vector<int> expected;
    } cases[] = {
        {"none held", false, {}, {}, {}, {3}},
        {"left and right held", false, {true, true, false}, {}, {}, {0, 50, 1, 51}},
        {"left pressed, older order", false, {true}, {true}, {}, {0, 50, 4, 12, 53}},
        {"left pressed, newer order", true, {true}, {true}, {}, {4, 12, 53, 0, 50}},
        {"left released", false, {}, {}, {true}, {3, 7, 13, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_isOstrel = c.ostrel;
        for (int b = 0; b < 3; ++b) {
            IO_ButtonDown[b] = c.down[b];
            IO_ButtonPressed[b] = c.pressed[b];
            IO_ButtonReleased[b] = c.released[b];
        }
        EXPECT_EQ(Subtypes(), c.expected);
    }
}

TEST_F(MouseStage, ButtonEventsNeedTheMouseOverTheShapeButGlobalAndWheelEventsDoNot)
{
    Subtypes();
    Point(50, 50);
    Subtypes();  // leave
    IO_ButtonDown[0] = true;
    IO_WheelUp[0] = IO_WheelDown[0] = true;
    EXPECT_EQ(Subtypes(), (std::vector<int>{50, 60, 61}));
}

TEST_F(MouseStage, EnterAndLeaveFireOnceOnEachChange)
{
    Point(50, 50);
    EXPECT_TRUE(Subtypes().empty());  // created outside: no change
    Point(15, 15);
    EXPECT_EQ(Subtypes(), (std::vector<int>{3, 10}));
    EXPECT_EQ(Subtypes(), (std::vector<int>{3}));
    Point(19, 12);
    EXPECT_EQ(Subtypes(), (std::vector<int>{3}));
    Point(25, 12);
    EXPECT_EQ(Subtypes(), (std::vector<int>{11}));
    // The window hidden: no mouse stage at all.
    g_Visible = false;
    Point(15, 15);
    EXPECT_TRUE(Subtypes().empty());
    g_Visible = true;
}

// Input as the window delivers it: the platform copies, taken in by each step's snapshot.
class PlatformInput : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        IO_Init();
        std::vector<vxdf::ObjectEvent> mouse;
        for (int s : {0, 4, 7, 10, 11}) mouse.push_back({s, kRecord});
        Load({Obj("P", -1,
                  {{EVENT_KEYBOARD, {{65, kRecord}}},
                   {EVENT_KEYPRESS, {{65, kRecord}}},
                   {EVENT_KEYRELEASE, {{65, kRecord}}},
                   {EVENT_MOUSE, mouse}})});
        SetBox(Add(0), 10, 10, 20, 20);
    }
    void TearDown() override
    {
        IO_Quit();
        g_DoMouseButton = 0;
        g_MouseX = g_MouseY = 0;
        StageGame::TearDown();
    }
    // One step's input snapshot and its keyboard and mouse stages, as (type, subtype) pairs.
    std::vector<std::pair<int, int>> Step()
    {
        IO_Start_Step();
        HandleKeyboard();
        HandleMouse();
        std::vector<std::pair<int, int>> events;
        for (const Hit& h : Take()) events.emplace_back(h.type, h.number);
        return events;
    }
};

TEST_F(PlatformInput, HeldKeysPressOnceAndTheMouseEntersClicksAndLeaves)
{
    using E = std::vector<std::pair<int, int>>;
    g_MouseX = g_MouseY = 50;
    EXPECT_EQ(Step(), E{});
    // The key goes down and stays down over three steps: one press.
    g_mac_keysDown[65] = true;
    g_mac_keysDownEdge[65] = true;
    EXPECT_EQ(Step(), (E{{5, 65}, {9, 65}}));
    EXPECT_EQ(Step(), (E{{5, 65}}));
    EXPECT_EQ(Step(), (E{{5, 65}}));
    g_mac_keysDown[65] = false;
    g_mac_keysUpEdge[65] = true;
    EXPECT_EQ(Step(), (E{{10, 65}}));
    EXPECT_EQ(Step(), E{});

    // The pointer moves over the instance, the left button goes down, is held, comes up, and the
    // pointer leaves.
    g_MouseX = g_MouseY = 15;
    EXPECT_EQ(Step(), (E{{6, 10}}));
    g_DoMouseButton = 1;
    EXPECT_EQ(Step(), (E{{6, 0}, {6, 4}}));
    EXPECT_EQ(Step(), (E{{6, 0}}));
    g_DoMouseButton = 0;
    EXPECT_EQ(Step(), (E{{6, 7}}));
    g_MouseX = 60;
    EXPECT_EQ(Step(), (E{{6, 11}}));
}

TEST_F(MouseStage, MousePointGoesThroughTheViewUnderIt)
{
    // View 0 shows room (100, 100) onwards at twice the size: window (30, 30) is room (115, 115).
    CViewQS& view = *m_room.m_pViews[0];
    view.visible = true;
    view.xview = 100;
    view.yview = 100;
    view.wview = 320;
    view.hview = 240;
    m_room.m_enableViews = true;
    const int clientW = g_ClientWidth, clientH = g_ClientHeight, appW = g_ApplicationWidth, appH = g_ApplicationHeight;
    g_ClientWidth = g_ApplicationWidth = 640;
    g_ClientHeight = g_ApplicationHeight = 480;
    SetBox(m_under, 110, 110, 120, 120);
    Point(30, 30);
    UpdateViews();
    EXPECT_EQ(Subtypes(), (std::vector<int>{3, 10}));
    m_room.m_enableViews = false;
    UpdateViews();
    EXPECT_EQ(Subtypes(), (std::vector<int>{11}));
    g_ClientWidth = clientW;
    g_ClientHeight = clientH;
    g_ApplicationWidth = appW;
    g_ApplicationHeight = appH;
}

TEST_F(Stages, InstancesMadeDuringAStageWaitForTheNextStage)
{
    Load({Obj("S", -1, {{EVENT_STEP, {{0, kCreate}}}, {EVENT_ALARM, {{0, kRecord}}}})});
    const int first = Add(0)->i_id;
    HandleStep(0);
    ASSERT_EQ(Take(), (H{{3, 0, first}}));
    const int made = m_room.m_Active.m_pLast->i_id;
    m_room.m_Active.m_pLast->i_timer[0] = 1;
    HandleAlarm();
    EXPECT_EQ(Take(), (H{{2, 0, made}}));
    HandleStep(0);
    EXPECT_EQ(Take().size(), 2u);
}

// The step stage looks each object's handler up once for all its instances; one that a handler
// turned into another object meanwhile still runs the handler of the object it is now.
TEST_F(Stages, AnInstanceChangedDuringTheStepRunsItsNewObjectsStep)
{
    Load({Obj("A", -1, {{EVENT_STEP, {{0, kChangeLast}}}}), Obj("B", -1, {{EVENT_STEP, {{0, kCreate}}}})});
    const int a = Add(0)->i_id;
    CInstance* b = Add(0);
    HandleStep(0);
    // b ran B's step, which made an instance of B; A's would have changed b once more instead.
    EXPECT_EQ(Take(), (H{{3, 0, a}, {3, 0, b->i_id}}));
    EXPECT_EQ(b->i_objectindex, 1);
    int count = 0;
    for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext) ++count;
    EXPECT_EQ(count, 3);
}

// A room change asked for by one instance's step holds the step back from every instance after
// it, persistent or not; the alarms of persistent instances still run.
TEST_F(Stages, ARoomChangeAskedForInAStepHoldsBackTheStepsAfterIt)
{
    Load({Obj("G", -1, {{EVENT_STEP, {{0, kGoto}}}, {EVENT_ALARM, {{0, kRecord}}}})});
    const int first = Add(0)->i_id;
    CInstance* kept = Add(0);
    kept->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    kept->i_timer[0] = 1;
    Add(0);
    HandleStep(0);
    EXPECT_EQ(Take(), (H{{3, 0, first}}));
    HandleAlarm();
    EXPECT_EQ(Take(), (H{{2, 0, kept->i_id}}));
    New_Room = -1;
}

// The movement stage passes over instances at rest; one that a step event set moving moves in
// that same step, and one at rest stays exactly where it is.
TEST_F(Stages, AnInstanceSetMovingByItsStepMovesInTheSameStep)
{
    Load({Obj("P", -1, {{EVENT_STEP, {{0, kPush}}}}), Obj("R", -1, {})});
    CInstance* pushed = Add(0, 5, 1);
    CInstance* resting = Add(1, -0.0f, 7);
    resting->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    HandleStep(0);
    Take();
    HandleInstanceMovement(false);
    EXPECT_EQ(pushed->i_x, 7.0f);
    EXPECT_TRUE(std::signbit(resting->i_x));
    EXPECT_EQ(resting->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
}

TEST_F(Stages, AlarmsCountDownOnlyWhereTheObjectHasTheAlarm)
{
    Load({Obj("A", -1, {{EVENT_ALARM, {{0, kRecord}, {1, kRecord}, {2, kRecord}}}})});
    CInstance* a = Add(0);
    a->i_timer[0] = 1;   // fires at the next stage
    a->i_timer[1] = 0;   // never fires
    a->i_timer[2] = 2;   // fires at the second stage
    a->i_timer[3] = 5;   // no handler: untouched
    HandleAlarm();
    EXPECT_EQ(Take(), (H{{2, 0, a->i_id}}));
    EXPECT_EQ(a->i_timer[1], -1);
    HandleAlarm();
    EXPECT_EQ(Take(), (H{{2, 2, a->i_id}}));
    HandleAlarm();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(a->i_timer[0], -1);
    EXPECT_EQ(a->i_timer[3], 5);
}

TEST_F(Stages, OutsideRoomFiresOnLeavingAndIntersectBoundaryWhileCrossing)
{
    m_room.m_width = 100;
    m_room.m_height = 100;
    Load({Obj("O", -1, {{EVENT_OTHER, {{0, kRecord}, {1, kRecord}}}})});
    CInstance* dot = Add(0, 50, 50);  // no shape: judged by its position
    CInstance* box = Add(0, 50, 50);
    SetBox(box, 90, 40, 110, 60);  // crosses the right border
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 1, box->i_id}}));
    dot->i_x = -10;
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 0, dot->i_id}, {7, 1, dot->i_id}, {7, 1, box->i_id}}));
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 1, dot->i_id}, {7, 1, box->i_id}}));
    // Back in, then out again: outside room fires again.
    dot->i_x = 10;
    SetBox(box, 120, 40, 140, 60);
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 0, box->i_id}, {7, 1, box->i_id}}));
    dot->i_x = 101;
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 0, dot->i_id}, {7, 1, dot->i_id}, {7, 1, box->i_id}}));
}

TEST_F(Stages, ViewEventsTellInsideBeyondAndCrossingForPlainAndRotatedViews)
{
    Load({Obj("V", -1, {{EVENT_OTHER, {{40, kRecord}, {50, kRecord}}}})});
    m_room.m_width = m_room.m_height = 1000;
    m_room.m_enableViews = true;
    CViewQS& view = *m_room.m_pViews[0];
    view.visible = true;
    view.wview = view.hview = 100;
    struct Case {
        const char* what;
        float angle;
        bool shape;
        float box[4];  // or the position (first two) without a shape
        std::vector<int> expected;
    } cases[] = {
        {"plain, inside", 0, true, {40, 40, 60, 60}, {}},
        {"plain, beyond the right edge", 0, true, {150, 40, 160, 60}, {40}},
        {"plain, crossing the right edge", 0, true, {90, 40, 110, 60}, {50}},
        {"plain, point inside", 0, false, {50, 50}, {}},
        {"plain, point beyond", 0, false, {50, 101}, {40}},
        // Rotated by 45 degrees the view is a diamond reaching 70.7 from its centre (50, 50).
        {"rotated, inside", 45, true, {45, 45, 55, 55}, {}},
        {"rotated, in the bounds but beyond an edge", 45, true, {-15, -15, -5, -5}, {40}},
        {"rotated, crossing the top corner", 45, true, {45, -30, 55, -10}, {50}},
        {"rotated, point inside", 45, false, {50, 100}, {}},
        {"rotated, point beyond an edge", 45, false, {-5, -5}, {40}},
        {"turned the other way, point in the corner the turn cuts off", -45, false, {5, 5}, {40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.angle = c.angle;
        CInstance* inst = Add(0, c.box[0], c.box[1]);
        if (c.shape) SetBox(inst, c.box[0], c.box[1], c.box[2], c.box[3]);
        HandleOther();
        std::vector<int> got;
        for (const Hit& h : Take()) got.push_back(h.number);
        EXPECT_EQ(got, c.expected);
        inst->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    }
}

TEST_F(Stages, CameraViewWithoutACameraShowsNothing)
{
    Load({Obj("V", -1, {{EVENT_OTHER, {{40, kRecord}, {50, kRecord}}}})});
    m_room.m_width = m_room.m_height = 1000;
    m_room.m_enableViews = true;
    m_room.m_pViews[0]->visible = true;
    g_isOstrel = true;
    const int id = Add(0, 50, 50)->i_id;
    HandleOther();
    EXPECT_EQ(Take(), (H{{7, 40, id}}));
}

class TimeLines : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        Load({Obj("T")});
        m_index = TimeLine_Add();
        CTimeLine* line = TimeLine_Data(m_index);
        for (int step : {0, 1, 5}) {
            auto* moment = new CEvent();
            moment->m_pCode = new CCode(kRecord, false);
            line->m_events.push_back(reinterpret_cast<uintptr_t>(moment));
            line->m_steps.push_back(step);
        }
        m_inst = Add(0);
        m_inst->m_Instflags |= INSTANCE_FLAG_TIMELINE_RUNNING;
        m_inst->PathState()->i_timelineindex = m_index;
    }
    void TearDown() override
    {
        TimeLine_Quit();
        StageGame::TearDown();
    }
    // The moments (by step) each of n stages performed.
    std::vector<std::vector<int>> Run(int n)
    {
        std::vector<std::vector<int>> steps;
        for (int i = 0; i < n; ++i) {
            HandleTimeLine();
            steps.emplace_back();
            for (const Hit& h : Take()) steps.back().push_back(h.number);
        }
        return steps;
    }
    int m_index = -1;
    CInstance* m_inst = nullptr;
};

using Moments = std::vector<std::vector<int>>;

TEST_F(TimeLines, MomentsRunAsThePositionPassesThem)
{
    EXPECT_EQ(Run(7), (Moments{{0}, {1}, {}, {}, {}, {5}, {}}));
    EXPECT_EQ(m_inst->m_pPath->i_timelineposition, 7.0f);
}

TEST_F(TimeLines, LoopingTimelineRestartsAtZero)
{
    m_inst->m_Instflags |= INSTANCE_FLAG_TIMELINE_LOOPS;
    EXPECT_EQ(Run(8), (Moments{{0}, {1}, {}, {}, {}, {5}, {0}, {1}}));
    // Passing the end by a long stride skips the moments beyond it.
    m_inst->m_pPath->i_timelineposition = 3;
    m_inst->m_pPath->i_timelinespeed = 4;
    EXPECT_EQ(Run(2), (Moments{{5}, {0, 1}}));
}

TEST_F(TimeLines, BackwardsTimelineRunsEveryMomentItPasses)
{
    m_inst->m_pPath->i_timelineposition = 6;
    m_inst->m_pPath->i_timelinespeed = -1;
    EXPECT_EQ(Run(7), (Moments{{}, {5}, {}, {}, {}, {1}, {0}}));
}

TEST_F(TimeLines, StoppedOrMissingTimelinesRunNothing)
{
    // Stopped, a position a script moved runs the moments it jumped over.
    m_inst->m_pPath->i_timelinespeed = 0;
    m_inst->m_pPath->i_timelineposition = 2;
    EXPECT_EQ(Run(2), (Moments{{0, 1}, {}}));
    m_inst->m_Instflags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;
    m_inst->m_pPath->i_timelinespeed = 1;
    EXPECT_EQ(Run(1), (Moments{{}}));
    m_inst->m_Instflags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    m_inst->m_pPath->i_timelineindex = m_index + 1;
    EXPECT_EQ(Run(1), (Moments{{}}));
}

}  // namespace
