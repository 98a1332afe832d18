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

}  // namespace
