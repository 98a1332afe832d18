// Instances: defaults and flags taken from the object, creation with its events, destruction,
// object changes, activation through the step's queue, copying and re-identifying, and the
// rollback-deferred destroy.
#include <gtest/gtest.h>

#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "instance/test_units.h"
#include "instance/with_iterator.h"
#include "room/room_table.h"
#include "instance/managed_guard.h"
#include "instance/instance_commands.h"
#include "instance/rollback_frames.h"
#include "platform/error_raise.h"
#include "support/script_error.h"
#include "value/vx_rvalue.h"

using namespace insttest;

namespace {


// Gives the event type of each recorded visit in the order the visits happened, so a test can
// compare the whole sequence at once; tests clear g_visits between phases so only the later events
// are compared.
std::vector<int> Types()
{
    std::vector<int> out;
    for (const Visit& v : g_visits) out.push_back(v.type);
    return out;
}

// Handlers that only record the visit for create, destroy, clean-up and pre-create, plus a step
// handler that destroys its own instance; objects loaded with this map make every lifecycle event
// show up in g_visits.
const std::map<int, std::vector<ObjectEvent>> kLifecycle = {
    {EVENT_CREATE, {{0, kRecord}}}, {EVENT_DESTROY, {{0, kRecord}}},   {EVENT_CLEAN_UP, {{0, kRecord}}},
    {EVENT_PRE_CREATE, {{0, kRecord}}}, {EVENT_STEP, {{0, kDestroySelf}}},
};

// Objects load in list order, so the indices used below are 0 solid, 1 hidden, 2 managed, 3 life
// and 4 lifeChild; the tests count lifeChild's instances under object 3, which is lifeChild's
// second argument to Obj.
class Instances : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        ObjectRecord solid = Obj("solid");
        solid.solid = true;
        solid.depth = 12;
        solid.mask = 3;
        solid.sprite = 7;
        ObjectRecord hidden = Obj("hidden", 0);
        hidden.visible = false;
        hidden.persistent = true;
        ObjectRecord managed = Obj("managed", -1, kLifecycle);
        managed.managed = true;
        // Fails at once if the image does not load, since every test here relies on these indices.
        ASSERT_TRUE(Load(ObjtImage({solid, hidden, managed, Obj("life", -1, kLifecycle), Obj("lifeChild", 3)})));
    }
};

TEST_F(Instances, DefaultsAndFlagsComeFromTheObject)
{
    // Each row gives an object index and the whole flag word expected on a fresh instance of it,
    // so any bit set or missing beyond those listed fails the row.
    struct Case {
        int object;
        uint32_t flags;
    } cases[] = {
        // Entering the room computes the box; a solid instance is kept in the collision tree.
        {0, 0x01000000u | 0x10 | 0x20 | 0x8000},
        {1, 0x01000000u | 0x40},
        {2, 0x01000000u | 0x10 | 0x200000},
        {3, 0x01000000u | 0x10},
    };
    for (const Case& c : cases) EXPECT_EQ(Add(c.object)->m_Instflags, c.flags) << c.object;

    // Added at (3.5, -4): the start and previous positions take the given coordinates, while
    // depth, mask and sprite come from object 0's record as set in SetUp.
    CInstance* i = Add(0, 3.5f, -4.0f);
    EXPECT_EQ(i->i_depth, 12.0f);
    EXPECT_EQ(i->i_maskindex, 3);
    EXPECT_EQ(i->i_spriteindex, 7);
    EXPECT_EQ(i->i_xstart, 3.5f);
    EXPECT_EQ(i->i_yprevious, -4.0f);
    EXPECT_EQ(i->i_gravitydir, 270.0f);
    EXPECT_EQ(i->i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(i->i_lastImageNumber, -1.0f);
    EXPECT_EQ(i->m_nMouseOver, 2);
    EXPECT_EQ(i->m_kind, OBJECT_KIND_INSTANCE);
    EXPECT_STREQ(i->m_prototype->m_class, "[[Instance]]");
    // Timers read -1 until set, also at the indices 12 and -1; of the two writes, only the one to
    // 11 is read back.
    EXPECT_EQ(i->GetTimer(0), -1);
    EXPECT_EQ(i->GetTimer(12), -1);
    EXPECT_EQ(i->GetTimer(-1), -1);
    i->SetTimer(12, 5);
    i->SetTimer(11, 5);
    EXPECT_EQ(i->GetTimer(11), 5);
    // The newest instance takes room_maxid as its id and can be found by it in the id map.
    EXPECT_EQ(i->i_id, room_maxid);
    EXPECT_EQ(g_ID2Instance.Find(i->i_id), i);
}

TEST_F(Instances, AnInstanceOfAMissingObjectHasNoSpriteOrMask)
{
    // Index 99 names no loaded object, so there is no record to take a sprite or mask from and
    // both stay -1.
    CInstance* i = Add(99);
    EXPECT_EQ(i->m_pObject, nullptr);
    EXPECT_EQ(i->i_spriteindex, -1);
    EXPECT_EQ(i->i_maskindex, -1);
    CInstance* none = Add(-1);
    EXPECT_EQ(none->i_objectindex, 0);  // stored as 0 but looked up as -1
    EXPECT_EQ(none->m_pObject, nullptr);
}

TEST_F(Instances, CreateRunsPreCreateThenCreate)
{
    // instance_create returns the next id after room_maxid, here before + 1, and runs the
    // pre-create event before the create event.
    const int before = room_maxid;
    const int id = VXQSL_instance_create(5, 6, 3);
    EXPECT_EQ(id, before + 1);
    CInstance* i = g_ID2Instance.Find(id);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_PRE_CREATE, EVENT_CREATE}));
    // The created flag is set once the create event has run, and object 3's own instance list now
    // holds the instance.
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_CREATED, 0u);
    EXPECT_EQ(Object_Data(3)->m_Instances.m_Count, 1);

    // An unknown object raises an error naming its index; with errors suppressed, the same call
    // returns -1 instead.
    EXPECT_EQ(testsupport::ErrorOf([] { VXQSL_instance_create(0, 0, 42); }),
              "Creating instance for non-existing object: 42");
    g_fSuppressErrors = true;
    EXPECT_EQ(VXQSL_instance_create(0, 0, 42), -1);
}

TEST_F(Instances, DestroyRunsItsEventsOnceAndTheRoomRemovesTheInstanceLater)
{
    CInstance* a = Add(3);
    CInstance* b = Add(3);
    CInstance* c = Add(3);
    // Destroying a runs its destroy event and then its clean-up; destroying it again records
    // nothing, so g_visits keeps its two entries.
    VXQSL_instance_destroy(a, a, 0, nullptr);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_DESTROY, EVENT_CLEAN_UP}));
    VXQSL_instance_destroy(a, a, 0, nullptr);
    EXPECT_EQ(g_visits.size(), 2u);

    g_visits.clear();
    // Destroying another instance by id, with false as the second argument: b gets only its
    // clean-up and no destroy event.
    VXRValue target(static_cast<double>(b->i_id));
    VXRValue no(false);
    VXRValue* args[] = {&target, &no};
    VXQSL_instance_destroy(a, a, 2, args);
    EXPECT_EQ(Types(), std::vector<int>{EVENT_CLEAN_UP});

    g_visits.clear();
    // DoDestroy leaves a deactivated instance alone: no events run and it is not marked, which the
    // counts below rely on.
    c->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    DoDestroy(c, true, false);
    EXPECT_TRUE(g_visits.empty());

    EXPECT_EQ(VXQSL_instance_number(a, a, -1), 0);
    EXPECT_FALSE(VXQSL_instance_exists(a, a, a->i_id));
    // Neither the marked a and b nor the deactivated c counts as an instance of object 3, and a is
    // no longer found by its id.
    EXPECT_EQ(Command_InstanceNumber(3), 0);
    EXPECT_EQ(CInstance::ms_markedCount, 2);
    const int idA = a->i_id;
    // Removal happens only here: the marked instances leave the id map and the active list, while
    // c, which is not marked, stays in the active list and in object 3's recursive list.
    m_room.RemoveMarked(false);
    EXPECT_EQ(g_ID2Instance.Find(idA), nullptr);
    EXPECT_EQ(m_room.m_Active.m_Count, 1);  // c, deactivated but not marked
    EXPECT_EQ(Object_Data(3)->m_InstancesRecursive.m_Count, 1);
    // The room let go of them; no collector runs here, so the test frees them.
    delete a;
    delete b;
}

TEST_F(Instances, AStructAsSelfIsNoInstanceToCountDestroyOrActivate)
{
    // A bare script object of no instance kind, passed where an instance is expected; each call
    // below must check the kind rather than use it as an instance.
    VXObjectBase structure(0, VALUE_UNSET);
    auto* self = reinterpret_cast<CInstance*>(&structure);
    EXPECT_EQ(VXQSL_instance_number(self, nullptr, -1), 0);
    EXPECT_FALSE(VXQSL_instance_exists(self, nullptr, -1));
    // Activation on a non-instance does nothing and raises nothing, while destroy and change raise
    // "not an instance".
    VXQSL_instance_activate_object(self, nullptr, -1);
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_instance_destroy(self, nullptr, 0, nullptr); }), "not an instance");
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_instance_change(self, 3, false); }), "not an instance");
}

TEST_F(Instances, EventForAllSurvivesAnInstanceThatDestroysItself)
{
    // Two instances of object 3, whose step handler destroys its own instance, and one instance of
    // object 0 with no handlers: stepping all instances must go on past each one that removes
    // itself.
    Add(3);
    Add(3);
    Add(0);
    Perform_Event_All(EVENT_STEP, 0);
    int destroys = 0;
    for (const Visit& v : g_visits) destroys += v.type == EVENT_DESTROY;
    EXPECT_EQ(destroys, 2);
    // After the two self-destroys, only the object-0 instance still counts with -3.
    EXPECT_EQ(Command_InstanceNumber(-3), 1);
}

TEST_F(Instances, ManagedDestroyInARollbackGameIsDeferredOnce)
{
    CInstance* m = Add(2);
    // The rollback mode and frames are globals; they are set here and put back at the end so later
    // tests do not run in rollback mode.
    SetInRollbackMultiplayer(true);
    SetCurrentRollbackFrame(40);
    // In rollback mode, destroying a managed instance only notes frame 40; the repeat does not
    // note it again, so the provisionally dead count is 1 and no event runs yet.
    DoDestroy(m, true, false);
    DoDestroy(m, true, false);
    EXPECT_TRUE(g_visits.empty());
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, 1);
    EXPECT_EQ(m->m_rollbackDestroyFrame, 40);
    EXPECT_NE(m->m_Instflags & INSTANCE_FLAG_DEFERRED_RUNS_DESTROY, 0u);
    EXPECT_FALSE(VXQSL_instance_exists(m, m, 2));

    // The room carries it out once the frame is confirmed, with the Destroy event.
    SetConfirmedRollbackFrame(41);
    // Frame 41 is confirmed, which is past the noted frame 40, so RemoveMarked now runs the
    // deferred destroy and clean-up and takes m out of the active list.
    m_room.RemoveMarked(false);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_DESTROY, EVENT_CLEAN_UP}));
    EXPECT_EQ(m_room.m_Active.m_Count, 0);
    delete m;

    CInstance* forced = Add(2);
    g_visits.clear();
    // With these arguments the destroy is not deferred, even in rollback mode, and only the
    // clean-up runs.
    DoDestroy(forced, false, true);
    EXPECT_EQ(Types(), std::vector<int>{EVENT_CLEAN_UP});
    SetInRollbackMultiplayer(false);
    SetCurrentRollbackFrame(-1);
    SetConfirmedRollbackFrame(-1);
}

TEST_F(Instances, ObjectChangeFilesTheInstanceUnderItsNewObjectAtTheRelink)
{
    CInstance* i = Add(0);
    // Two changes happen before a relink: the old object stays object 0 from the first change, and
    // the change array holds one entry, not two.
    i->ChangeObjectIndex(3);
    i->ChangeObjectIndex(4);
    EXPECT_EQ(i->m_pOldObject, Object_Data(0));
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED, 0u);
    // The solid flag follows the new object 4 at once, while list membership waits for the relink.
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_SOLID, 0u);
    EXPECT_EQ(g_InstanceChangeArray.m_Count, 1);
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 1);
    EXPECT_EQ(Command_InstanceNumber(0), 0);  // not counted under its old object
    EXPECT_EQ(Command_InstanceNumber(3), 1);  // counted under the new object's ancestor

    // The relink moves the instance from object 0's lists into object 4's, with object 3 counting
    // it recursively, and clears the old object, the changed flag and the change array.
    ChangeInstanceTypes();
    EXPECT_EQ(Object_Data(0)->m_InstancesRecursive.m_Count, 0);
    EXPECT_EQ(Object_Data(4)->m_Instances.m_Count, 1);
    EXPECT_EQ(Object_Data(3)->m_InstancesRecursive.m_Count, 1);
    EXPECT_EQ(i->m_pOldObject, nullptr);
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_OBJECT_CHANGED, 0u);
    EXPECT_EQ(g_InstanceChangeArray.m_Count, 0);
}

TEST_F(Instances, ChangeWithEventsRunsTheOldObjectsEndAndTheNewObjectsStart)
{
    CInstance* i = Add(0);
    // Changing from object 0 to 3 with events: object 0 has no handlers, so only object 3's
    // pre-create and create run.
    Command_Change(i, 3, true);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_PRE_CREATE, EVENT_CREATE}));  // the old object has no handlers
    g_visits.clear();
    // Relinking first makes object 3 the instance's current object, so the next change runs object
    // 3's destroy and clean-up.
    ChangeInstanceTypes();
    // Object 4 lists no handlers of its own, so its pre-create and create visits come through
    // object 3.
    Command_Change(i, 4, true);
    EXPECT_EQ(Types(), (std::vector<int>{EVENT_DESTROY, EVENT_CLEAN_UP, EVENT_PRE_CREATE, EVENT_CREATE}));
    EXPECT_EQ(testsupport::ErrorOf([&] { Command_Change(i, 77, false); }),
              "Asking to change into non-existing object: 77");

    Object_Data(2)->m_Flags |= OBJECT_DEF_MANAGED;
    CInstance* m = Add(2);
    // With the guard set to 1, changing an instance of a managed object is refused, and the
    // guard's error text is appended to the message.
    g_nManagedObjectGuard = 1;
    g_managedObjectGuardError = "No error";
    EXPECT_EQ(testsupport::ErrorOf([&] { VXQSL_instance_change(m, 3, false); }), "Unable to change managed object: No error");
    // Puts the guard back so later tests are not refused.
    g_nManagedObjectGuard = 0;
}

TEST_F(Instances, ActivationIsQueuedAndAppliedByTheStepsUpdate)
{
    // a is of object 3 and b of object 4, which counts under 3, so both fall under index 3 below.
    CInstance* a = Add(3);
    CInstance* b = Add(4);
    a->Deactivate();
    a->Activate();
    a->Deactivate();
    b->Deactivate();
    // Deactivating, activating and deactivating a leaves one queued entry for it, two in all with
    // b; the room's lists do not change until ProcessActivateDeactiveLists runs.
    EXPECT_EQ(g_InstanceActivateDeactive.m_Count, 2);
    EXPECT_EQ(m_room.m_Active.m_Count, 2);  // nothing moves before the update

    // Activating everything in the same step finds them through the queue.
    VXQSL_instance_activate_object(a, a, -3);
    EXPECT_EQ(a->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    EXPECT_EQ(b->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);

    a->Deactivate();
    b->Deactivate();
    // The update moves both instances into the deactive list, marks b as in it, and takes them out
    // of object 3's recursive list.
    ProcessActivateDeactiveLists();
    EXPECT_EQ(m_room.m_Deactive.m_Count, 2);
    EXPECT_NE(b->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
    EXPECT_EQ(Object_Data(3)->m_InstancesRecursive.m_Count, 0);
    EXPECT_EQ(GetDeactiveList(nullptr)->m_Count, 2);

    // Activating a child instance by its parent's index shows as waiting until the update.
    EXPECT_FALSE(VXQSL_instance_waiting_for_activation(3));
    // Activating by parent index 3 queues both a and b; b still counts for object 4 while queued,
    // and the wait ends when the next update moves both back.
    VXQSL_instance_activate_object(a, a, 3);
    EXPECT_TRUE(VXQSL_instance_waiting_for_activation(3));
    EXPECT_EQ(Command_InstanceNumber(4), 1);  // counted in the queue
    ProcessActivateDeactiveLists();
    EXPECT_FALSE(VXQSL_instance_waiting_for_activation(3));
    EXPECT_EQ(m_room.m_Active.m_Count, 2);
    EXPECT_EQ(Object_Data(3)->m_InstancesRecursive.m_Count, 2);
    EXPECT_EQ(b->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
}

TEST_F(Instances, AssignCopiesStateAndIdButKeepsThePathStart)
{
    CInstance* source = Add(0, 10, 20);
    source->i_imagealpha = 0.5f;
    source->SetTimer(4, 9);
    source->PathState()->i_pathxstart = 100;
    source->PathState()->i_pathposition = 3;
    source->PathState()->i_pathindex = 2;
    CInstance* copy = Add(3);
    copy->PathState()->i_pathxstart = 7;
    // Assign copies the id, position, alpha, timers and object from source; copy leaves object 3's
    // list and joins object 0's, which then holds 2.
    copy->Assign(source, true);
    EXPECT_EQ(copy->i_id, source->i_id);
    EXPECT_EQ(copy->i_x, 10);
    EXPECT_EQ(copy->i_imagealpha, 0.5f);
    EXPECT_EQ(copy->GetTimer(4), 9);
    // The copy's own path start, 7, survives the assign; the position reads 1.0 where the source
    // held 3, and the path index is copied.
    EXPECT_EQ(copy->m_pPath->i_pathxstart, 7);
    EXPECT_EQ(copy->m_pPath->i_pathposition, 1.0f);
    EXPECT_EQ(copy->m_pPath->i_pathindex, 2);
    EXPECT_EQ(copy->m_pObject, Object_Data(0));
    EXPECT_EQ(Object_Data(3)->m_Instances.m_Count, 0);
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 2);

    // Without the map update only the field changes; with it the map follows.
    const int old = source->i_id;
    // After Assign, source and copy share an id. SetID with false only changes the field; with
    // true, the old key is dropped from the map and the new key maps to source.
    copy->SetID(old + 1000, false);
    EXPECT_EQ(g_ID2Instance.Find(old + 1000), nullptr);
    source->SetID(old + 2000, true);
    EXPECT_EQ(g_ID2Instance.Find(old), nullptr);
    EXPECT_EQ(g_ID2Instance.Find(old + 2000), source);
}

}  // namespace

namespace {

// Shutdown frees the id map, the object lists, the objects and the handlers before the collector
// frees the instances: an instance freed afterwards (alive, or in the middle of an object change)
// must not reach the freed objects. Finalising twice is harmless.
TEST_F(Instances, InstancesFreedAfterTheObjectTableIsGoneDoNotTouchIt)
{
    CInstance* kept = Add(4);
    CInstance* changed = Add(0);
    changed->ChangeObjectIndex(3);
    // Not one of the room's instances; the test itself pre-frees and deletes it below.
    auto* loose = CInstance::Alloc(0, 0, 5, 3, true);
    for (int round = 0; round < 2; ++round) {
        FINALIZE_Instance_Class();
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
    }
    // After finalising, no instance holds a pointer to an object record, including the old object
    // of the instance that is mid-change.
    for (CInstance* i : {kept, changed, loose}) {
        EXPECT_EQ(i->m_pObject, nullptr);
        EXPECT_EQ(i->m_pOldObject, nullptr);
    }
    // Relinking the half-changed instance and pre-freeing the loose one must both run after the
    // object table is gone.
    changed->RelinkObjectTypes();
    loose->PreFree();
    delete loose;
    // The fixture frees the room's instances.
}

}  // namespace
