// Gesture events reach instances: the instances under the gesture first, then the global variant
// to every instance that has it, with the gesture's map in event_data only while they run.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "input/gesture.h"
#include "input/io_main.h"
#include "instance/event.h"
#include "runner/gesture_stage.h"
#include "runner/stage_fixture.h"
#include "script/event_data.h"
#include "value/ref_string.h"

using stagetest::Hit;
using stagetest::kCreate;
using stagetest::kRecord;
using stagetest::Obj;

namespace {

// Fixture whose three objects, by index, are Tapped (0), Dragged (1) and Maker (2); tests add
// instances of them by that index and read back recorded hits with Take().
class GestureStage : public stagetest::StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        // The gesture world is saved here and put back in TearDown, so gesture state left by one
        // test does not reach the next.
        m_saved = g_GestureWorld;
        GestureStage_InstallHooks();
        std::vector<vxdf::ObjectEvent> drag;
        // Dragged records the drag start, the dragging and the drag end events, and no tap.
        for (int n : {kGesture_DragStart, kGesture_Dragging, kGesture_DragEnd}) drag.push_back({n, kRecord});
        // Tapped and Maker both record the global tap (the tap event plus 64), but Maker's own tap
        // runs kCreate instead of recording, so a test can see who receives a global tap in the
        // step where an instance was made.
        Load({Obj("Tapped", -1, {{EVENT_GESTURE, {{kGesture_Tap, kRecord}, {kGesture_Tap + 64, kRecord}}}}),
              Obj("Dragged", -1, {{EVENT_GESTURE, drag}}),
              Obj("Maker", -1, {{EVENT_GESTURE, {{kGesture_Tap, kCreate}, {kGesture_Tap + 64, kRecord}}}})});
        ResetGestureUse();
    }
    void TearDown() override
    {
        // The hook is cleared first because the test lambdas capture locals that are gone once the
        // test body returns.
        stagetest::g_onHit = nullptr;
        CleanGestures();
        g_GestureWorld = m_saved;
        // The button is released so the next test does not start with device 0 still held.
        IO_ButtonDown[0] = false;
        StageGame::TearDown();
    }
    // One step with device 0 held at (x, y) or not.
    void Step(bool held, int x = 15, int y = 15)
    {
        IO_ButtonDown[0] = held;
        g_MousePosX[0] = x;
        g_MousePosY[0] = y;
        // The clock moves a fixed 16667 per step, so gesture timing depends only on how many steps
        // a test takes.
        m_time += 16667;
        HandleGestures(m_time);
    }

    GestureWorld m_saved;
    int64_t m_time = 1000000;
};

TEST_F(GestureStage, AnInstanceRunsItsOwnTapBeforeTheGlobalOneWithTheMapInEventData)
{
    CInstance* a = Add(0);
    SetBox(a, 10, 10, 20, 20);
    std::vector<double> tapCounts;
    stagetest::g_onHit = [&](const Hit&) {
        // -99 marks a call in which event_data held no map or the map had no "tapcount" key.
        double count = -99;
        if (CDS_Map* m = DS_GetMap(g_Generic_EventData)) {
            HeldRValue key;
            VXCreateString(&key.value, "tapcount");
            if (MapStore* e = m->Find(&key.value)) count = e->m_value.val;
        }
        tapCounts.push_back(count);
    };
    Step(true);
    Step(true);
    // Hits from the held steps are dropped, so only what the release step sends is checked.
    Take();
    Step(false);
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_GESTURE, 0, a->i_id}, {EVENT_GESTURE, 64, a->i_id}}));
    // Both the instance's tap and the global tap see the same map, with a tapcount of 1.
    EXPECT_EQ(tapCounts, (std::vector<double>{1, 1}));
    // After the events have run, event_data is back to -1.
    EXPECT_EQ(g_Generic_EventData, -1);
}

TEST_F(GestureStage, ADragKeepsItsInstancesWhenItLeavesThem)
{
    CInstance* c = Add(1);
    SetBox(c, 10, 10, 20, 20);
    // Eleven held steps without moving start a drag on the instance under the pointer.
    for (int i = 0; i < 11; ++i) Step(true);
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_GESTURE, kGesture_DragStart, c->i_id}}));
    // (100, 100) lies outside the box, yet the drag that started on c still sends it Dragging and
    // then DragEnd.
    Step(true, 100, 100);
    Step(false, 100, 100);
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_GESTURE, kGesture_Dragging, c->i_id}, {EVENT_GESTURE, kGesture_DragEnd, c->i_id}}));
}

TEST_F(GestureStage, AnInstanceMadeInATapMissesThatStepsGlobalTap)
{
    // Add(2) is Maker, whose own tap creates an instance.
    CInstance* maker = Add(2);
    SetBox(maker, 10, 10, 20, 20);
    Step(true);
    Step(false);
    const std::vector<Hit> hits = Take();
    // Exactly two hits means the instance made by Maker's tap got no global tap in that step.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (Hit{EVENT_GESTURE, 0, maker->i_id}));
    EXPECT_EQ(hits[1], (Hit{EVENT_GESTURE, 64, maker->i_id}));
}

TEST_F(GestureStage, NoInstanceUnderTheTapGetsOnlyTheGlobalEvent)
{
    CInstance* a = Add(0);
    SetBox(a, 10, 10, 20, 20);
    // The press and release at (200, 200) lie outside a's box, so a gets only the global tap.
    Step(true, 200, 200);
    Step(false, 200, 200);
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_GESTURE, 64, a->i_id}}));
}

}  // namespace
