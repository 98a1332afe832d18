// Event dispatch: handlers found on the object or inherited, the context while they run, the
// nesting limit, restoring after a throw, what a pending room change suppresses, sending an event
// to the whole room, and the readable names of events.
#include <gtest/gtest.h>

#include <string>
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/event_names.h"
#include "instance/instance.h"
#include "instance/test_units.h"
#include "room/room_lifecycle.h"
#include "platform/error_raise.h"
#include "script/code.h"
#include "script/exception.h"
#include "sequence/timeline.h"
#include "support/script_error.h"
#include "value/object_base.h"

using namespace insttest;

namespace {


// Objects are indexed in load order: A is 0, B is 1 with parent A, C is 2 with parent B, D is 3
// and E is 4.
class Dispatch : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // A <- B <- C: A records its Step, B's Step calls the inherited one, C has none of its own.
        // D's Step dispatches itself again, E's Step throws.
        ASSERT_TRUE(Load(ObjtImage({
            Obj("A", -1, {{EVENT_STEP, {{0, kRecordInherited}}}, {EVENT_OTHER, {{13, kRecord}}}}),
            Obj("B", 0, {{EVENT_STEP, {{0, kRecordInherited}}}}),
            Obj("C", 1, {}),
            Obj("D", -1, {{EVENT_STEP, {{0, kRecurse}}}}),
            Obj("E", -1, {{EVENT_STEP, {{0, kThrow}}}, {EVENT_DESTROY, {{0, kRecord}}}, {EVENT_CLEAN_UP, {{0, kRecord}}},
                          {EVENT_CREATE, {{0, kRecord}}}}),
        })));
    }
};

TEST_F(Dispatch, InheritedHandlerRunsAsItsOwnerAndEventInheritedClimbsFromThere)
{
    // C has no Step of its own, so dispatch has to find B's handler through the parent chain.
    CInstance* c = Add(2);
    CInstance* other = Add(0);
    // Sentinel context values: the test checks that dispatch puts them back once the handlers
    // return.
    Current_Object = 77;
    Current_Event_Type = 8;
    Current_Event_Number = 64;
    // B's handler runs at depth 1 and calls the inherited one, so A's runs at depth 2 with the
    // same self and other.
    Perform_Event(c, other, EVENT_STEP, 0);
    ASSERT_EQ(g_visits.size(), 2u);
    EXPECT_EQ(g_visits[0].object, 1);  // B's handler, as B
    EXPECT_EQ(g_visits[0].self, c->i_id);
    EXPECT_EQ(g_visits[0].other, other->i_id);
    EXPECT_EQ(g_visits[0].depth, 1);
    EXPECT_EQ(g_visits[1].object, 0);  // then A's; A has no parent, so it ends there
    EXPECT_EQ(g_visits[1].type, EVENT_STEP);
    EXPECT_EQ(g_visits[1].depth, 2);
    EXPECT_EQ(Current_Object, 77);
    EXPECT_EQ(Current_Event_Type, 8);
    EXPECT_EQ(Current_Event_Number, 64);
    EXPECT_EQ(Event_Depth(), 0);

    int owner = 0;
    // Find_Event returns the handler and writes the index of the object that owns it. On a miss it
    // returns null and the owner stays the starting object, 2.
    EXPECT_EQ(Find_Event(2, EVENT_STEP, 0, &owner), Object_Data(1)->GetEventDirect(EVENT_STEP, 0));
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(Find_Event(2, EVENT_DRAW, 0, &owner), nullptr);
    EXPECT_EQ(owner, 2);
}

TEST_F(Dispatch, EventUserAndEventObject)
{
    CInstance* a = Add(0);
    // User event 3 runs A's Other handler with subtype 13.
    VXQSL_event_user(a, a, 3);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].type, EVENT_OTHER);
    EXPECT_EQ(g_visits[0].number, 13);
    // An instance of D runs A's Step handler as if it belonged to A.
    CInstance* d = Add(3);
    g_visits.clear();
    // Object index 0 selects A's Step handler even though d is an instance of D.
    VXQSL_event_object(d, d, 0, EVENT_STEP, 0);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].unit, kRecordInherited);
    EXPECT_EQ(g_visits[0].self, d->i_id);
}

TEST_F(Dispatch, NestingStopsAt32AndUnwindsToZero)
{
    CInstance* d = Add(3);
    // With errors suppressed, the refusal at the depth limit only sets Code_Error_Occured. By then
    // kMaxEventDepth nested visits were recorded, the deepest at depth kMaxEventDepth.
    g_fSuppressErrors = true;
    Perform_Event(d, d, EVENT_STEP, 0);
    EXPECT_EQ(g_visits.size(), size_t(kMaxEventDepth));
    EXPECT_EQ(g_visits.back().depth, kMaxEventDepth);
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(Event_Depth(), 0);

    // The refusal is a script error when errors are not suppressed.
    g_fSuppressErrors = false;
    g_visits.clear();
    // The same recursion, started through Perform_Event_Object, now raises this message, and the
    // depth still unwinds to zero.
    EXPECT_EQ(testsupport::ErrorOf([&] { Perform_Event_Object(d, d, 3, EVENT_STEP, 0); }),
              "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    EXPECT_EQ(g_visits.size(), size_t(kMaxEventDepth));
    EXPECT_EQ(Event_Depth(), 0);
}

TEST_F(Dispatch, AThrowingHandlerLeavesDepthAndContextAsTheyWere)
{
    CInstance* e = Add(4);
    CInstance* a = Add(0);
    Current_Object = 5;
    Current_Event_Type = 3;
    Current_Event_Number = 2;
    // One more iteration than the depth limit: if a throw left even one level of depth behind, the
    // last call would hit the limit instead of reporting "boom".
    for (int i = 0; i < kMaxEventDepth + 1; ++i) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Perform_Event_Object(e, e, 4, EVENT_STEP, 0); }), "boom");
        EXPECT_EQ(Event_Depth(), 0);
    }
    EXPECT_EQ(Current_Object, 5);
    EXPECT_EQ(Current_Event_Type, 3);
    EXPECT_EQ(Current_Event_Number, 2);
    g_visits.clear();
    // Dispatch still works normally after all those throws.
    Perform_Event(a, a, EVENT_OTHER, 13);
    EXPECT_EQ(g_visits.size(), 1u);
}

TEST_F(Dispatch, UncaughtThrowGoesToTheTopLevelHandler)
{
    // Earlier tests may have left library threads running (the software renderer's): a forked
    // child could wait forever on a lock one of them held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CInstance* e = Add(4);
    // An uncaught script exception ends the process with exit code 1.
    EXPECT_EXIT(Perform_Event(e, e, EVENT_STEP, 0), ::testing::ExitedWithCode(1), "");
}

TEST_F(Dispatch, PendingRoomChangeKeepsOnlyLifecycleEventsOfPersistentInstances)
{
    // With a room change pending (New_Room = 3), Step never runs. Destroy and Create run for a
    // persistent instance, Destroy also runs in a persistent room, and Clean Up always runs.
    struct Case {
        bool persistentInstance;
        bool persistentRoom;
        int type;
        bool runs;
    } cases[] = {
        {false, false, EVENT_STEP, false},   {false, false, EVENT_DESTROY, false},
        {true, false, EVENT_STEP, false},    {true, false, EVENT_DESTROY, true},
        {true, false, EVENT_CREATE, true},   {false, true, EVENT_DESTROY, true},
        {false, true, EVENT_STEP, false},    {false, false, EVENT_CLEAN_UP, true},
    };
    CInstance* e = Add(4);
    New_Room = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.persistentInstance << c.persistentRoom << " type " << c.type);
        g_visits.clear();
        e->m_Instflags = c.persistentInstance ? (e->m_Instflags | INSTANCE_FLAG_PERSISTENT)
                                              : (e->m_Instflags & ~INSTANCE_FLAG_PERSISTENT);
        m_room.m_persistent = c.persistentRoom;
        // E's Step throws, so the call is wrapped in case the handler does run.
        if (c.type == EVENT_STEP) testsupport::ErrorOf([&] { Perform_Event_Object(e, e, 4, c.type, 0); });
        else Perform_Event(e, e, c.type, 0);
        EXPECT_EQ(g_visits.size(), c.runs ? 1u : 0u);
    }
    // After a script error clean-up is no longer dispatched, room change or not.
    New_Room = -1;
    // Once a script error has occurred, even Clean Up is skipped.
    Code_Error_Occured = true;
    g_visits.clear();
    Perform_Event(e, e, EVENT_CLEAN_UP, 0);
    EXPECT_TRUE(g_visits.empty());
}

TEST_F(Dispatch, NothingRunsWithoutRoomObjectOrInstance)
{
    CInstance* a = Add(0);
    // A null self, a nonexistent object index and a null Run_Room each dispatch nothing and raise
    // no error.
    Perform_Event(nullptr, a, EVENT_OTHER, 13);
    Perform_Event_Object(a, a, 99, EVENT_OTHER, 13);
    Run_Room = nullptr;
    Perform_Event(a, a, EVENT_OTHER, 13);
    Run_Room = &m_room;
    EXPECT_TRUE(g_visits.empty());

    // A plain script object passed where an instance is expected raises a script error.
    VXObjectBase notAnInstance(0, VALUE_UNSET);
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  Perform_Event_Object(reinterpret_cast<CInstance*>(&notAnInstance), a, 0, EVENT_OTHER, 13);
              }),
              "Attempt to dispatch event on non-instance object");
    // event_inherited with Current_Object set to 42 raises the same message.
    Current_Object = 42;
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_event_inherited(a, a); }), "Attempt to dispatch event on non-instance object");
}

TEST_F(Dispatch, EventForAllSkipsMarkedAndDeactivatedAndStopsOnRoomChange)
{
    CInstance* first = Add(4);
    CInstance* marked = Add(4);
    CInstance* deactivated = Add(4);
    CInstance* last = Add(0);
    marked->m_Instflags |= INSTANCE_FLAG_MARKED;
    deactivated->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // Only first runs Create: marked and deactivated are skipped and A has no Create. The instance
    // is both self and other.
    Perform_Event_All(EVENT_CREATE, 0);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].self, first->i_id);
    EXPECT_EQ(g_visits[0].other, first->i_id);

    g_visits.clear();
    // Only last, an instance of A, has an Other 13 handler.
    Perform_Event_All(EVENT_OTHER, 13);
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].self, last->i_id);

    g_visits.clear();
    New_Room = 1;
    m_room.m_persistent = true;
    // With a room change pending and the room persistent, this Create reaches none of the
    // non-persistent instances.
    Perform_Event_All(EVENT_CREATE, 0);
    EXPECT_TRUE(g_visits.empty());
}

TEST_F(Dispatch, TimelineMomentRunsWithTheTimelineAsCurrentObject)
{
    CInstance* a = Add(0);
    // A new timeline whose moments fall at steps 3 and 7. Moment 0 holds no event (stored as 0),
    // and moment 1 holds an event with code.
    const int index = TimeLine_Add();
    CTimeLine* line = TimeLine_Data(index);
    auto* moment = new CEvent();
    moment->m_pCode = new CCode(kRecord, false);
    line->m_events = {0, reinterpret_cast<uintptr_t>(moment)};
    line->m_steps = {3, 7};
    Current_Object = 1;
    Current_Event_Type = 2;
    // This is the only call that records anything. The visit reports the timeline index as the
    // object, step 7 as the number and depth 0, and the context is restored afterwards.
    Perform_Event_TimeLine(a, a, index, 1);
    Perform_Event_TimeLine(a, a, index, 0);   // a moment without code
    Perform_Event_TimeLine(a, a, index, 2);   // no such moment
    // A timeline index that does not exist runs nothing.
    Perform_Event_TimeLine(a, a, index + 1, 0);
    New_Room = 4;
    // A pending room change suppresses timeline moments too.
    Perform_Event_TimeLine(a, a, index, 1);
    New_Room = -1;
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].object, index);
    EXPECT_EQ(g_visits[0].type, EVENT_TIMELINE);
    EXPECT_EQ(g_visits[0].number, 7);
    EXPECT_EQ(g_visits[0].depth, 0);
    EXPECT_EQ(Current_Object, 1);
    EXPECT_EQ(Current_Event_Type, 2);
    // Releases the timelines created for this test.
    TimeLine_Quit();
}

TEST(EventNames, LongAndShortNames)
{
    // Step names keep a leading space and end with the subtype digit. Unknown subtypes and types
    // fall back to placeholder text.
    struct Case {
        int type, subtype;
        const char* longName;
        const char* shortName;
    } cases[] = {
        {0, 0, "Create Event", "Create"},
        {2, 11, "Alarm Event for alarm 11", "Alarm 11"},
        {3, 1, " Step Event1", "BeginStep"},
        {3, 2, " Step Event2", "EndStep"},
        {3, 0, " Step Event0", "Step"},
        {5, 65, "Keyboard Event for A-key Key", "A-key"},
        {6, 61, "Mouse Event for Mouse Wheel Down", "Mouse Wheel Down"},
        {6, 59, "Mouse Event for <unknown>", "<unknown>"},
        {7, 59, "Other Event: <unknown>", "<unknown>"},
        {7, 25, "Other Event: User Defined 15", "User Defined 15"},
        {7, 80, "Async Event: Audio Playback Ended", "Async Event: Audio Playback Ended"},
        {7, 81, "Async Event: <unknown>", "Async Event: <unknown>"},
        {8, 64, "Draw Event", "Draw"},
        {9, 100, "Key Press Event for Keypad-4 Key", "press Keypad-4"},
        {10, 123, "Key Release Event for F12 Key", "release F12"},
        {12, 0, "<Unknown Event>", "<Unknown Event>"},
        {14, 0, "PreCreate Event", "PreCreate"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(Get_Event_Name(c.type, c.subtype)), c.longName);
        EXPECT_EQ(std::string(Get_Event_Name_Short(c.type, c.subtype)), c.shortName);
    }
    // The short name of an unmapped subtype reads "<undefined>".
    EXPECT_STREQ(Get_Event_Name_Short(4, 12345), "<undefined>");
}

}  // namespace
