// A room lets its instances go: clearing takes them out of the id map, the pending arrays and
// both lists, and the end of a room runs the CleanUp event of the instances it takes with it.
#include <memory>
#include "instance/event.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "runner/header.h"
#include "test_units.h"

using namespace insttest;

namespace {

class RoomInstances : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        ASSERT_TRUE(Load(ObjtImage({Obj("A", -1, {{EVENT_CLEAN_UP, {{0, kRecord}}}})})));
    }
};

TEST_F(RoomInstances, ClearingTakesInstancesOutOfTheRoomAndThePendingArrays)
{
    CInstance* active = Add(0);
    CInstance* managed = Add(0);
    CInstance* deactivated = Add(0);
    managed->m_Instflags |= INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_PERSISTENT;
    deactivated->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    m_room.UpdateActive();
    g_InstanceChangeDepth.AddOnce(active);
    g_InstanceActivateDeactive.AddOnce(managed);

    m_room.ClearManagedInstances();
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
    for (CInstance* i : {active, managed, deactivated}) delete i;
}

TEST_F(RoomInstances, ARoomsEndCleansUpTheInstancesItTakesWithIt)
{
    const bool wasOstrel = g_isOstrel;
    for (bool ostrel : {true, false}) {
        g_isOstrel = ostrel;
        g_visits.clear();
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
        pending->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
        room.reset();

        std::vector<int> cleaned;
        for (const Visit& v : g_visits) {
            EXPECT_EQ(v.type, EVENT_CLEAN_UP);
            EXPECT_EQ(v.self, v.other);
            cleaned.push_back(v.self);
        }
        const std::vector<int> expected = ostrel ? std::vector<int>{plain->i_id, deactivated->i_id} : std::vector<int>{};
        EXPECT_EQ(cleaned, expected) << ostrel;
        EXPECT_EQ((plain->m_Instflags & INSTANCE_FLAG_DESTROYING) != 0, ostrel);
        EXPECT_EQ(persistent->m_Instflags & INSTANCE_FLAG_DESTROYING, 0u);
        EXPECT_EQ(g_ID2Instance.Find(plain->i_id), nullptr);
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
    const int listed = Object_Data(0)->m_Instances.m_Count;

    m_room.Assign(&source, false, false);
    ASSERT_EQ(m_room.m_Active.m_Count, 2);
    ASSERT_EQ(m_room.m_Deactive.m_Count, 1);
    EXPECT_EQ(m_room.m_Active.m_pFirst, own);
    CInstance* copies[] = {m_room.m_Active.m_pLast, m_room.m_Deactive.m_pFirst};
    CInstance* originals[] = {active, deactivated};
    for (int i = 0; i < 2; ++i) {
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

    for (CRoom* room : {&source, &m_room}) {
        room->ClearInstances();
        room->ClearDeactiveInstances();
    }
    for (CInstance* i : {own, active, deactivated, copies[0], copies[1]}) delete i;
}

TEST_F(RoomInstances, AStartingRoomMakesItsTilesAndInstancesFromTheRecords)
{
    CRoom definition;
    definition.CreateWADStorage();
    const int first = definition.AddInstanceToStorage(3.5f, 4, 0);
    definition.AddInstanceToStorage(0, 0, -1);  // no object: no instance
    const int second = definition.AddInstanceToStorage(9, 10, 0);
    definition.m_pInstanceRecords->records[2]->colour = 0x80102030u;
    definition.m_pInstanceRecords->records[2]->imageIndex = 2;
    definition.AddTileToStorage(1, 2, 3, 4, 5, 6, 7, 8, 1.5f, 2.5f, 0x33ABCDEFu);

    m_room.Assign(&definition, false, true);
    ASSERT_EQ(m_room.m_Active.m_Count, 2);
    ASSERT_EQ(m_room.m_numNewInstanceIds, 2);
    EXPECT_EQ(m_room.m_pNewInstanceIds[0], first);
    EXPECT_EQ(m_room.m_pNewInstanceIds[1], second);
    CInstance* a = m_room.m_Active.m_pFirst;
    CInstance* b = m_room.m_Active.m_pLast;
    EXPECT_EQ(a->i_id, first);
    EXPECT_EQ(a->i_x, 3.0f);
    EXPECT_EQ(a->i_imagealpha, 1.0f);
    EXPECT_EQ(g_ID2Instance.Find(second), b);
    EXPECT_EQ(b->i_imageblend, 0x102030u);
    EXPECT_FLOAT_EQ(b->i_imagealpha, 128.0f / 255.0f);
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

    m_room.ClearInstances();
    for (CInstance* i : {a, b}) delete i;
}

}  // namespace
