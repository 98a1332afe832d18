// A room lets its instances go: clearing takes them out of the id map, the pending arrays and
// both lists, and the end of a room runs the CleanUp event of the instances it takes with it.
#include <memory>
#include "instance/event.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/managed_guard.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room_table.h"
#include "platform/error_raise.h"
#include "datafile/header.h"
#include "room/room_lifecycle.h"
#include "support/script_error.h"
#include "test_units.h"

using namespace insttest;

namespace {

// Loads a table with one object "A" (index 0) whose CleanUp event runs the kRecord unit, so every
// CleanUp dispatch leaves a Visit in g_visits; the tests read those visits to see which instances
// were cleaned up.
class RoomInstances : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // ASSERT_TRUE inside SetUp stops the test when the chunk is refused, so no test body runs
        // against an empty object table.
        ASSERT_TRUE(Load(ObjtImage({Obj("A", -1, {{EVENT_CLEAN_UP, {{0, kRecord}}}})})));
    }
};

TEST_F(RoomInstances, ClearingTakesInstancesOutOfTheRoomAndThePendingArrays)
{
    CInstance* active = Add(0);
    CInstance* managed = Add(0);
    CInstance* deactivated = Add(0);
    // The later checks expect ClearManagedInstances to take a managed instance out of the id map
    // and the activate/deactivate array, and to clear its persistent flag.
    managed->m_Instflags |= INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_PERSISTENT;
    deactivated->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // UpdateActive moves the instance flagged deactivated into m_Deactive, so Clear has both lists
    // to empty.
    m_room.UpdateActive();
    // Each pending array holds one entry, so the test can see that ClearManagedInstances removes
    // the managed one and Clear removes the active one.
    g_InstanceChangeDepth.AddOnce(active);
    g_InstanceActivateDeactive.AddOnce(managed);

    m_room.ClearManagedInstances();
    // Three instances were added, UpdateActive moved one to the deactivated list, and the managed
    // one was taken out: 3 - 1 - 1 = 1.
    EXPECT_EQ(m_room.m_Active.m_Count, 1);
    EXPECT_EQ(g_ID2Instance.Find(managed->i_id), nullptr);
    EXPECT_FALSE(g_InstanceActivateDeactive.Contains(managed));
    EXPECT_EQ(managed->m_Instflags & INSTANCE_FLAG_PERSISTENT, 0u);

    m_room.Clear();
    for (CInstance* i : {active, deactivated}) EXPECT_EQ(g_ID2Instance.Find(i->i_id), nullptr);
    EXPECT_FALSE(g_InstanceChangeDepth.Contains(active));
    EXPECT_EQ(m_room.m_Active.m_Count, 0);
    EXPECT_EQ(m_room.m_Deactive.m_Count, 0);
    EXPECT_EQ(m_room.m_Active.m_pFirst, nullptr);
    EXPECT_EQ(m_room.m_Deactive.m_pFirst, nullptr);
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 0);
    EXPECT_TRUE(g_visits.empty());  // clearing runs no event
    // The rooms only let the instances go, so the test deletes all three itself.
    for (CInstance* i : {active, managed, deactivated}) delete i;
}

TEST_F(RoomInstances, ARoomsEndCleansUpTheInstancesItTakesWithIt)
{
    // g_isOstrel is global, so the test saves it here and puts it back after the loop to leave the
    // other tests unchanged.
    const bool wasOstrel = g_isOstrel;
    for (bool ostrel : {true, false}) {
        g_isOstrel = ostrel;
        g_visits.clear();
        // A unique_ptr lets reset run the CRoom destructor in the middle of each pass, while the
        // instances are still readable.
        auto room = std::make_unique<CRoom>();
        CInstance* plain = room->AddInstance(0, 0, 0);
        CInstance* persistent = room->AddInstance(0, 0, 0);
        CInstance* marked = room->AddInstance(0, 0, 0);
        CInstance* deactivated = room->AddInstance(0, 0, 0);
        CInstance* pending = room->AddInstance(0, 0, 0);  // deactivated, lists not yet brought up to date
        persistent->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
        marked->m_Instflags |= INSTANCE_FLAG_MARKED;
        deactivated->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
        room->UpdateActive();
        // The flag is set after UpdateActive, so this instance is still in the active list but
        // flagged deactivated. The expected CleanUp list leaves it out.
        pending->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
        // With g_isOstrel set, destroying the room runs CleanUp for the plain and the deactivated
        // instance only, in that order. The persistent, marked and pending instances get none.
        // With it clear, no CleanUp runs at all.
        room.reset();

        std::vector<int> cleaned;
        for (const Visit& v : g_visits) {
            EXPECT_EQ(v.type, EVENT_CLEAN_UP);
            // CleanUp runs with the instance as both self and other.
            EXPECT_EQ(v.self, v.other);
            cleaned.push_back(v.self);
        }
        const std::vector<int> expected = ostrel ? std::vector<int>{plain->i_id, deactivated->i_id} : std::vector<int>{};
        EXPECT_EQ(cleaned, expected) << ostrel;
        // DESTROYING is set on the plain instance only in the layer layout. The persistent one
        // never gets it, and in both layouts the plain one's id leaves the map.
        EXPECT_EQ((plain->m_Instflags & INSTANCE_FLAG_DESTROYING) != 0, ostrel);
        EXPECT_EQ(persistent->m_Instflags & INSTANCE_FLAG_DESTROYING, 0u);
        EXPECT_EQ(g_ID2Instance.Find(plain->i_id), nullptr);
        // The instances outlive their room, so the test frees them after each pass.
        for (CInstance* i : {plain, persistent, marked, deactivated, pending}) delete i;
    }
    g_isOstrel = wasOstrel;
}

TEST_F(RoomInstances, ACopyTakesCopiesOfTheSourcesLiveInstancesBehindItsOwn)
{
    CRoom source;
    CInstance* own = Add(0);
    CInstance* active = source.AddInstance(5, 6, 0);
    CInstance* deactivated = source.AddInstance(7, 8, 0);
    deactivated->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    source.UpdateActive();
    // The count taken before Assign lets the check below show that only one copy joined the
    // object's instance list.
    const int listed = Object_Data(0)->m_Instances.m_Count;

    // Assign appends copies of the source's instances to this room. The room's own instance stays
    // first, giving 2 active (own plus one copy) and 1 deactivated.
    m_room.Assign(&source, false, false);
    ASSERT_EQ(m_room.m_Active.m_Count, 2);
    ASSERT_EQ(m_room.m_Deactive.m_Count, 1);
    EXPECT_EQ(m_room.m_Active.m_pFirst, own);
    // The active copy sits at the tail behind the room's own instance. The deactivated copy is the
    // only entry in m_Deactive.
    CInstance* copies[] = {m_room.m_Active.m_pLast, m_room.m_Deactive.m_pFirst};
    CInstance* originals[] = {active, deactivated};
    for (int i = 0; i < 2; ++i) {
        // Each copy is a new object with the same id and x. Object index 0 follows from the source
        // instances being of object 0.
        EXPECT_NE(copies[i], originals[i]);
        EXPECT_EQ(copies[i]->i_id, originals[i]->i_id);
        EXPECT_EQ(copies[i]->i_x, originals[i]->i_x);
        EXPECT_EQ(copies[i]->i_objectindex, 0);
    }
    EXPECT_NE(copies[1]->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
    // Only the active copy joins its object's instances.
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, listed + 1);
    // The source keeps its own.
    EXPECT_EQ(source.m_Active.m_pFirst, active);
    EXPECT_EQ(source.m_Deactive.m_pFirst, deactivated);

    // The clears unlink without the test relying on them to free anything, so all five instances,
    // originals and copies, are deleted by hand afterwards.
    for (CRoom* room : {&source, &m_room}) {
        room->ClearInstances();
        room->ClearDeactiveInstances();
    }
    for (CInstance* i : {own, active, deactivated, copies[0], copies[1]}) delete i;
}

TEST_F(RoomInstances, AStartingRoomMakesItsTilesAndInstancesFromTheRecords)
{
    CRoom definition;
    // Storage has to exist before AddInstanceToStorage. Each call returns the id that the matching
    // instance receives.
    definition.CreateWADStorage();
    const int first = definition.AddInstanceToStorage(3.5f, 4, 0);
    // The record with object -1 still takes slot 1, so the third record is at index 2, and only
    // two instances and two new ids come out.
    definition.AddInstanceToStorage(0, 0, -1);  // no object: no instance
    const int second = definition.AddInstanceToStorage(9, 10, 0);
    // The checks show how a colour is split: the top byte 0x80 becomes alpha 128/255, and the low
    // 24 bits 0x102030 become the blend.
    definition.m_pInstanceRecords->records[2]->colour = 0x80102030u;
    definition.m_pInstanceRecords->records[2]->imageIndex = 2;
    // The checks fix the argument mapping: first to index, second to xo, fifth to h, sixth and
    // seventh to x and y, eighth to depth, ninth to xscale. The colour is split as for instances,
    // giving blend 0xABCDEF and alpha 0x33/255.
    definition.AddTileToStorage(1, 2, 3, 4, 5, 6, 7, 8, 1.5f, 2.5f, 0x33ABCDEFu);

    // Building from records fills m_pNewInstanceIds in record order with the ids of the instances
    // made. Here that is [first, second].
    m_room.Assign(&definition, false, true);
    ASSERT_EQ(m_room.m_Active.m_Count, 2);
    ASSERT_EQ(m_room.m_numNewInstanceIds, 2);
    EXPECT_EQ(m_room.m_pNewInstanceIds[0], first);
    EXPECT_EQ(m_room.m_pNewInstanceIds[1], second);
    CInstance* a = m_room.m_Active.m_pFirst;
    CInstance* b = m_room.m_Active.m_pLast;
    EXPECT_EQ(a->i_id, first);
    // The x of 3.5 arrives as 3.0, so a record's position is not kept fractional. A record whose
    // colour was never set gives alpha 1.0.
    EXPECT_EQ(a->i_x, 3.0f);
    EXPECT_EQ(a->i_imagealpha, 1.0f);
    EXPECT_EQ(g_ID2Instance.Find(second), b);
    EXPECT_EQ(b->i_imageblend, 0x102030u);
    EXPECT_FLOAT_EQ(b->i_imagealpha, 128.0f / 255.0f);
    // The record's imageIndex of 2 sets both the image index and the sequence position.
    EXPECT_EQ(b->i_imageindex, 2.0f);
    EXPECT_EQ(b->i_sequencePos, 2.0f);
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 2);

    ASSERT_EQ(m_room.m_numTiles, 1);
    const RTile& t = m_room.m_pTiles[0];
    EXPECT_EQ(t.x, 6.0f);
    EXPECT_EQ(t.y, 7.0f);
    EXPECT_EQ(t.index, 1);
    EXPECT_EQ(t.xo, 2);
    EXPECT_EQ(t.h, 5);
    EXPECT_EQ(t.depth, 8.0f);
    EXPECT_EQ(t.xscale, 1.5f);
    EXPECT_EQ(t.blend, 0xABCDEF);
    EXPECT_FLOAT_EQ(t.alpha, 0x33 / 255.0f);
    EXPECT_TRUE(t.visible);

    // All instances here are active, so clearing the active list alone lets the test delete both.
    m_room.ClearInstances();
    for (CInstance* i : {a, b}) delete i;
}

// Runs with the newer layout, where instances live on layers.
class RoomInstancesOnLayers : public RoomInstances {
protected:
    // The base SetUp runs first, and the base TearDown runs before the flag is restored, so the
    // whole room lifetime sees the layer layout.
    void SetUp() override
    {
        RoomInstances::SetUp();
        m_wasOstrel = g_isOstrel;
        g_isOstrel = true;
    }
    void TearDown() override
    {
        RoomInstances::TearDown();
        g_isOstrel = m_wasOstrel;
    }
    // Finds the layer by the id stored on the instance. The result is null once that layer no
    // longer exists.
    CLayer* LayerOf(const CInstance* i) { return CLayerManager::GetLayerFromID(&m_room, i->m_nLayerID); }
    bool m_wasOstrel = false;
};

TEST_F(RoomInstancesOnLayers, EachFormOfAddingPlacesTheInstanceOnALayer)
{
    // The three-argument form puts the instance on a dynamic layer.
    CInstance* plain = m_room.AddInstance(0, 0, 0);
    ASSERT_NE(LayerOf(plain), nullptr);
    EXPECT_TRUE(LayerOf(plain)->m_dynamic);

    // The form taking a depth finds or makes a layer at that depth, and the instance takes the
    // same depth, 250.
    CInstance* deep = m_room.AddInstance(1, 2, 250, 0);
    ASSERT_NE(LayerOf(deep), nullptr);
    EXPECT_EQ(LayerOf(deep)->m_depth, 250);
    EXPECT_EQ(deep->i_depth, 250.0f);

    // An instance placed on an existing layer takes that layer's depth, -40, and is appended to
    // the active list and registered in the id map.
    CLayer* named = CLayerManager::AddLayer(&m_room, -40, "named");
    CInstance* onLayer = m_room.AddInstance(3, 4, named, 0);
    EXPECT_EQ(LayerOf(onLayer), named);
    EXPECT_EQ(onLayer->i_depth, -40.0f);
    EXPECT_EQ(g_ID2Instance.Find(onLayer->i_id), onLayer);
    EXPECT_EQ(m_room.m_Active.m_pLast, onLayer);

    // No layer: no instance and no id used.
    const int maxid = room_maxid;
    EXPECT_EQ(m_room.AddInstance(0, 0, static_cast<CLayer*>(nullptr), 0), nullptr);
    // The unchanged room_maxid shows that a refused add consumes no id.
    EXPECT_EQ(room_maxid, maxid);
}

TEST_F(RoomInstancesOnLayers, AManagedObjectMadeUnderTheGuardIsReportedAndStillMade)
{
    Object_Data(0)->m_Flags |= OBJECT_DEF_MANAGED;
    g_nManagedObjectGuard = 1;
    // The previous reason is saved so it can be restored. The guard text is appended to the raised
    // message, which the find below checks.
    const char* reason = g_managedObjectGuardError;
    g_managedObjectGuardError = "in a draw event";
    const int before = m_room.m_Active.m_Count;
    // ErrorOf returns the raised error's text, or "<no error>" when nothing was raised.
    const std::string error = testsupport::ErrorOf([&] { m_room.AddInstance(0, 0, 10, 0); });
    // The two guarded calls add one instance in all: the call whose error throws adds none, while
    // the call with errors suppressed is made.
    g_fSuppressErrors = true;
    m_room.AddInstance(0, 0, 10, 0);
    g_fSuppressErrors = false;
    g_nManagedObjectGuard = 0;
    g_managedObjectGuardError = reason;
    EXPECT_NE(error.find("Unable to create managed object during draw or destroy event and before the rollback "
                         "start event. in a draw event"),
              std::string::npos)
        << error;
    EXPECT_EQ(m_room.m_Active.m_Count, before + 1);  // the suppressed one was made
    // The plain form is never guarded (rollback restores its instances through it).
    g_nManagedObjectGuard = 1;
    EXPECT_EQ(testsupport::ErrorOf([&] { m_room.AddInstance(0, 0, 0); }), "<no error>");
    g_nManagedObjectGuard = 0;
}

TEST_F(RoomInstancesOnLayers, LeavingTheRoomTakesTheInstanceOffItsLayerAndActivationReordersIt)
{
    CLayer* layer = CLayerManager::AddLayer(&m_room, 0, "l");
    CInstance* a = m_room.AddInstance(0, 0, layer, 0);
    CInstance* b = m_room.AddInstance(0, 0, layer, 0);
    // This checks that looking up the layer's first element by its own id returns that same
    // element.
    ASSERT_EQ(layer->m_elements.m_pFirst, CLayerManager::GetElementFromID(&m_room, layer->m_elements.m_pFirst->m_id, nullptr));
    b->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // Deactivating b moves its element to the layer's tail. Reactivating moves it to the head and
    // puts b at the tail of the active list.
    m_room.UpdateActive();
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->m_elements.m_pLast)->m_pInstance, b);
    b->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    m_room.UpdateActive();
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->m_elements.m_pFirst)->m_pInstance, b);
    EXPECT_EQ(m_room.m_Active.m_pLast, b);  // reactivated instances rejoin at the tail

    // Depth 77 has no layer yet, so a dynamic layer is made for this instance alone.
    CInstance* alone = m_room.AddInstance(0, 0, 77, 0);
    const int dynamicId = alone->m_nLayerID;
    // Deleting the only instance on a dynamic layer removes that layer as well. Deleting a from
    // the named layer leaves the layer in place with b's element.
    m_room.DeleteInstance(alone, true);
    EXPECT_EQ(alone->m_Instflags & 0x400u, 0u);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&m_room, dynamicId), nullptr);
    m_room.DeleteInstance(a, true);
    EXPECT_EQ(layer->m_elements.m_Count, 1);
    EXPECT_NE(CLayerManager::GetLayerFromID(&m_room, layer->m_id), nullptr);
    for (CInstance* i : {alone, a}) delete i;
}

TEST_F(RoomInstancesOnLayers, ACarriedPersistentInstanceKeepsItsIdAndIsNotMadeAgain)
{
    CRoom definition;
    definition.CreateWADStorage();
    const int keptId = definition.AddInstanceToStorage(1, 1, 0);
    const int otherId = definition.AddInstanceToStorage(2, 2, 0);

    // The instance carried out of the previous room, alive, out of every room list.
    auto previous = std::make_unique<CRoom>();
    // The carried instance takes the first record's id, so building the new room must skip that
    // record.
    CInstance* carried = CInstance::Alloc(50, 50, keptId, 0, true);
    carried->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    previous->AddInstance(carried);
    CInstance* carriedList[] = {carried};
    // persinst and persnumb list the instances carried over. Assign makes no instance for a record
    // whose id is listed there.
    persinst = carriedList;
    persnumb = 1;
    // Deleting the room it came from lets go of it without a CleanUp.
    g_visits.clear();
    // The previous room is destroyed while the instance is listed as carried: no CleanUp runs, its
    // object link stays, and its id leaves the map.
    previous.reset();
    EXPECT_TRUE(g_visits.empty());
    EXPECT_EQ(carried->m_pObject, Object_Data(0));
    EXPECT_EQ(g_ID2Instance.Find(keptId), nullptr);
    const int listed = Object_Data(0)->m_Instances.m_Count;

    m_room.Assign(&definition, false, true);
    // carriedList is a local array, so the globals are reset before the test ends and nothing
    // points at it afterwards.
    persinst = nullptr;
    persnumb = 0;
    ASSERT_EQ(m_room.m_Active.m_Count, 1);
    EXPECT_EQ(m_room.m_Active.m_pFirst->i_id, otherId);
    EXPECT_EQ(m_room.m_numNewInstanceIds, 1);
    // Only the instance for otherId is made, so the object's list grows by one and a single new id
    // is recorded.
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, listed + 1);
    delete carried;
}

TEST_F(RoomInstancesOnLayers, PersistentInstancesAreCleanedUpAndTheActiveListDumped)
{
    CInstance* kept = m_room.AddInstance(0, 0, 0);
    CInstance* plain = m_room.AddInstance(0, 0, 0);
    kept->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    g_visits.clear();
    // Of the two instances only the persistent one gets a CleanUp, giving exactly one visit.
    m_room.CleanPersistent();
    ASSERT_EQ(g_visits.size(), 1u);
    EXPECT_EQ(g_visits[0].self, kept->i_id);
    EXPECT_EQ(g_visits[0].type, EVENT_CLEAN_UP);

    // Removing the persistent instance takes it out of the active list, the id map and the
    // object's instance list, but it keeps its m_pObject.
    m_room.RemovePersistentInstance(kept);
    EXPECT_EQ(m_room.m_Active.m_Count, 1);
    EXPECT_EQ(g_ID2Instance.Find(kept->i_id), nullptr);
    EXPECT_EQ(kept->m_pObject, Object_Data(0));
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 1);
    EXPECT_EQ(kept->m_Instflags & 0x400u, 0u);

    // Debug writes to stdout, so the output is captured. It starts with a header and lists each
    // active instance as a tab-separated line ending in a value printed as 0.000000 and the object
    // name A.
    testing::internal::CaptureStdout();
    m_room.Debug();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("Dump active list\n", 0), 0u);
    EXPECT_NE(dump.find("\t0.000000\tA\n"), std::string::npos) << dump;
    (void)plain;
    // kept is no longer in the room, so the test frees it. plain is still in the room.
    delete kept;
}

}  // namespace
