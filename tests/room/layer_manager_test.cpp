// The layer manager: layers in depth order, element ids and the lookup cache, dynamic layers,
// element placement by instance state, merging and the pools.
#include <memory>
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

// Deactivated and moved to the room's deactivated list.
constexpr uint32_t kInDeactivatedList = 0x80000 | INSTANCE_FLAG_DEACTIVATED;

// Fixture that gives each test a freshly added room; instances made by Placed are owned by the
// fixture, so the element pointers into them stay valid for the whole test.
class LayerManager : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        // Room_Add's index is turned into room data, so every test starts on a room that was just
        // added and has no layers yet.
        m_room = Room_Data(Room_Add());
    }

    // An instance element holding a new instance with the flags.
    CLayerInstanceElement* Placed(int id, uint32_t flags)
    {
        // The instance is kept in m_instances so m_pInstance stays valid; its id is the same one
        // the element gets in m_instanceID.
        m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, id, 0, false));
        // Flags are OR-ed in rather than assigned, keeping whatever the constructor set; where the
        // element is placed in a layer depends on these flags.
        m_instances.back()->m_Instflags |= flags;
        CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
        e->m_instanceID = id;
        // The element is linked to the instance directly, not through g_ID2Instance, so these
        // tests need no id map.
        e->m_pInstance = m_instances.back().get();
        return e;
    }

    // Element ids of a layer from first to last, walking the m_pNext chain; used to check
    // placement order.
    std::vector<int> Ids(const CLayer* layer) const
    {
        std::vector<int> ids;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) ids.push_back(e->m_id);
        return ids;
    }

    // Depth of each layer of the fixture room, in list order.
    std::vector<int> Depths() const
    {
        std::vector<int> d;
        for (CLayer* l = m_room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) d.push_back(l->m_depth);
        return d;
    }

    // Destroyed after TearDown has freed the rooms that refer to them.
    std::vector<std::unique_ptr<CInstance>> m_instances;
    // Set in SetUp; all layers made by the tests live in this room.
    CRoom* m_room = nullptr;
};

TEST_F(LayerManager, LayersStayInDepthOrderAndEqualDepthsKeepTheirArrival)
{
    CLayer* a = CLayerManager::AddLayer(m_room, 100, "a");
    CLayer* b = CLayerManager::AddLayer(m_room, 0, "b");
    CLayer* c = CLayerManager::AddLayer(m_room, 100, "c");
    // b at depth 0 comes first; a and c share depth 100 and stay in the order they were added, so
    // a comes before c.
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 0), b);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 1), a);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 2), c);
    // Indices below zero or at the count of 3 give null rather than wrapping.
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, -1), nullptr);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 3), nullptr);
    // With two layers at depth 100 the lookup answers the first one in the list, a.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(m_room, 100, false), a);
    EXPECT_EQ(CLayerManager::GetLayerDepth(m_room, c->m_id), 100);
    // An id that no layer has gives -1.
    EXPECT_EQ(CLayerManager::GetLayerDepth(m_room, 12345), -1);
    // The name lookup ignores case: "C" finds layer "c".
    EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, "C"), c);
    // Layer ids are handed out in sequence, so c, added right after b, is one higher.
    EXPECT_EQ(c->m_id, b->m_id + 1);

    // Moving keeps the order: deeper goes in front of the first deeper layer, shallower behind
    // the first shallower one.
    CLayerManager::ChangeLayerDepth(m_room, b->m_id, 150, false);
    // b at 150 is deeper than both depth-100 layers, so it goes to the end: 100, 100, 150.
    EXPECT_EQ(Depths(), (std::vector<int>{100, 100, 150}));
    // This overload takes the layer pointer instead of its id; c at -5 becomes the first layer.
    CLayerManager::ChangeLayerDepth(m_room, c, -5, false);
    EXPECT_EQ(Depths(), (std::vector<int>{-5, 100, 150}));
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 0), c);
    EXPECT_TRUE(CLayerManager::IsLayerListInOrder(m_room));

    // Removing by id drops the count from 3 to 2, and the id no longer resolves.
    CLayerManager::RemoveLayer(m_room, a->m_id, false);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 2);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, a->m_id), nullptr);
}

TEST_F(LayerManager, ElementsAtADepthUseDynamicLayersOnlyWhenAsked)
{
    CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
    // Without the dynamic-layer request there is no layer at depth 40, so the add fails with -1
    // and creates no layer.
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(m_room, 40, s, false, false), -1);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 0);
    // With the request a dynamic layer is made at depth 40 to hold the element.
    const int id = CLayerManager::AddNewElementAtDepth(m_room, 40, s, false, true);
    ASSERT_GE(id, 0);
    CLayer* dynamic = CLayerManager::GetLayerWithDepth(m_room, 40, true);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->m_dynamic);
    // A dynamic layer is created without a name.
    EXPECT_EQ(dynamic->m_pName, nullptr);

    CLayer* fixed = CLayerManager::AddLayer(m_room, 60, "fixed");
    const int kept = CLayerManager::AddNewElement(m_room, fixed, CLayerManager::GetNewTileElement(), false);
    // The same removal call is made on both layers, so the different outcomes below come only from
    // one layer being dynamic.
    CLayerManager::RemoveElement(m_room, id, true, false);
    CLayerManager::RemoveElement(m_room, kept, true, false);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, dynamic->m_id), nullptr);  // emptied dynamic layer goes
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, fixed->m_id), fixed);      // a named one stays
    EXPECT_EQ(fixed->m_elements.m_Count, 0);
}

TEST_F(LayerManager, ElementIdsAreFoundThroughTheOneEntryCache)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    const int a = CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewSpriteElement(), false);
    const int b = CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewSpriteElement(), false);
    // Element ids are sequential across adds.
    EXPECT_EQ(b, a + 1);
    CLayer* found = nullptr;
    // The room-wide lookup reports the owning layer through the out pointer and records the
    // element in m_pLastElementLookedUp.
    CLayerElementBase* e = CLayerManager::GetElementFromID(m_room, a, &found);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(m_room->m_pLastElementLookedUp, e);
    // The layer overload searches only that layer.
    EXPECT_EQ(CLayerManager::GetElementFromID(layer, b)->m_id, b);
    CLayerManager::RemoveElement(m_room, a, false, false);
    EXPECT_EQ(m_room->m_pLastElementLookedUp, nullptr);  // the cache never names a returned element
    // A missing id answers null and also resets the out layer to null instead of leaving the
    // earlier value.
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, a, &found), nullptr);
    EXPECT_EQ(found, nullptr);
    // A null room is accepted and gives null; the cast picks the room overload over the layer one.
    EXPECT_EQ(CLayerManager::GetElementFromID(static_cast<CRoom*>(nullptr), b, nullptr), nullptr);
}

TEST_F(LayerManager, OtherElementsGoBehindTheActiveInstancesAndBeforeDeactivatedOnes)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    // Added in the order deactivated, on2, on1, sprite: each active instance goes to the front, so
    // on1 ends up ahead of on2, the sprite lands after the active run and the deactivated instance
    // stays last.
    const int off = CLayerManager::AddNewElement(m_room, layer, Placed(100003, INSTANCE_FLAG_DEACTIVATED), false);
    const int on2 = CLayerManager::AddNewElement(m_room, layer, Placed(100002, 0), false);
    const int on1 = CLayerManager::AddNewElement(m_room, layer, Placed(100001, 0), false);
    const int sprite = CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewSpriteElement(), false);
    EXPECT_EQ(Ids(layer), (std::vector<int>{on1, on2, sprite, off}));
    // The reordering must leave the list without a cycle.
    EXPECT_FALSE(CLayerManager::ElementsHaveLoop(layer->m_elements));
}

TEST_F(LayerManager, ADynamicLayerMovedOntoAnotherMergesIntoItsThreeRuns)
{
    // Each layer is filled to hold all three runs: active instances, other elements, then
    // instances in the deactivated list.
    CLayer* from = CLayerManager::AddDynamicLayer(m_room, 10);
    CLayer* into = CLayerManager::AddDynamicLayer(m_room, 20);
    // Elements are added as deactivated, sprite, active, which placement reorders to active,
    // sprite, deactivated, as the assertions below confirm.
    const int d2 = CLayerManager::AddNewElement(m_room, into, Placed(100012, kInDeactivatedList), false);
    const int s2 = CLayerManager::AddNewElement(m_room, into, CLayerManager::GetNewSpriteElement(), false);
    const int t1 = CLayerManager::AddNewElement(m_room, into, Placed(100011, 0), false);
    const int d1 = CLayerManager::AddNewElement(m_room, from, Placed(100002, kInDeactivatedList), false);
    const int s1 = CLayerManager::AddNewElement(m_room, from, CLayerManager::GetNewSpriteElement(), false);
    const int a1 = CLayerManager::AddNewElement(m_room, from, Placed(100001, 0), false);
    ASSERT_EQ(Ids(into), (std::vector<int>{t1, s2, d2}));
    ASSERT_EQ(Ids(from), (std::vector<int>{a1, s1, d1}));

    const int gone = from->m_id;
    // Moving with merging onto a depth that already has a dynamic layer folds from into into, and
    // from is deleted.
    CLayerManager::ChangeLayerDepth(m_room, from, 20, true);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 1);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, gone), nullptr);
    // Each run is merged with from's element ahead of into's: actives a1, t1, then others s1, s2,
    // then deactivated d1, d2.
    EXPECT_EQ(Ids(into), (std::vector<int>{a1, t1, s1, s2, d1, d2}));
    EXPECT_EQ(into->m_elements.m_Count, 6);
    CLayer* owner = nullptr;
    // A moved element reports its new owner through the id lookup.
    CLayerManager::GetElementFromID(m_room, d1, &owner);
    EXPECT_EQ(owner, into);
    // The moved instance's own layer id is updated to the surviving layer.
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(CLayerManager::GetElementFromID(m_room, a1, nullptr))->m_pInstance->m_nLayerID,
              into->m_id);

    // Without merging the layer only moves.
    CLayer* other = CLayerManager::AddDynamicLayer(m_room, 5);
    // With merging off, the layer just moves to depth 20 as a second layer and lands after into,
    // which already had that depth.
    CLayerManager::ChangeLayerDepth(m_room, other, 20, false);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 2);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 1), other);
}

TEST_F(LayerManager, RenamingNeverFreesANameInTheDataFile)
{
    // A one-room data file with a single named layer of id 1.
    vxdf::Room r;
    vxdf::RoomLayer l;
    l.id = 1;
    l.name = "FromFile";
    r.layers = {l};
    ASSERT_TRUE(Load({r}));
    CLayer* layer = CLayerManager::GetLayerFromID(Room_Data(0), 1);
    // Kept so the old name can be read after the rename.
    const char* inFile = layer->m_pName;
    CLayerManager::RenameLayer(layer, "Renamed");
    EXPECT_STREQ(layer->m_pName, "Renamed");
    EXPECT_STREQ(inFile, "FromFile");  // still there: the data file's text was not freed
    // A null name is stored as null.
    CLayerManager::RenameLayer(layer, nullptr);
    EXPECT_EQ(layer->m_pName, nullptr);
}

TEST_F(LayerManager, ForcedDepthIsClamped)
{
    // Values outside -16000..16000 are clamped to the nearer limit.
    CLayerManager::SetForcedDepth(20000.0f);
    EXPECT_EQ(CLayerManager::m_ForcedDepth, 16000.0f);
    CLayerManager::SetForcedDepth(-20000.0f);
    EXPECT_EQ(CLayerManager::m_ForcedDepth, -16000.0f);
}

TEST_F(LayerManager, WarmPoolsAllocateNothing)
{
    CLayerManager::Init();
    auto churn = [this] {
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
        for (int i = 0; i < 8; ++i) {
            CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewSpriteElement(), false);
            CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewTileElement(), false);
        }
        CLayerManager::RemoveLayer(m_room, layer->m_id, false);
    };
    // One round first warms the pools; the free counts and grow size after it are the baseline.
    churn();
    const int layers = CLayerManager::m_LayerPool.FreeCount(), sprites = CLayerManager::m_SpriteElementPool.FreeCount();
    const int growth = CLayerManager::m_SpriteElementPool.GrowSize();
    // A hundred more rounds, each returning its layer and elements, must leave the free counts and
    // grow size as they were, so no round grew a pool.
    for (int round = 0; round < 100; ++round) churn();
    EXPECT_EQ(CLayerManager::m_LayerPool.FreeCount(), layers);
    EXPECT_EQ(CLayerManager::m_SpriteElementPool.FreeCount(), sprites);
    EXPECT_EQ(CLayerManager::m_SpriteElementPool.GrowSize(), growth);

    // An empty pool grows by its grow size, which then doubles.
    ObjectPool<CLayerSpriteElement> pool(2);
    std::vector<CLayerSpriteElement*> taken;
    // Taking three from a pool with grow size 2: the first two come from a growth of 2, which
    // raises the grow size to 4; the third forces a growth of 4, which leaves 3 free and the grow
    // size at 8.
    for (int i = 0; i < 3; ++i) taken.push_back(pool.GetFromPool());
    EXPECT_EQ(pool.GrowSize(), 8);
    EXPECT_EQ(pool.FreeCount(), 3);
    taken[0]->m_spriteIndex = 5;
    // m_spriteIndex is changed before the return so the next object taken shows the pool resets
    // what it hands out.
    pool.ReturnToPool(taken[0]);
    EXPECT_EQ(pool.GetFromPool()->m_spriteIndex, -1);  // back with its defaults
    for (size_t i = 1; i < taken.size(); ++i) pool.ReturnToPool(taken[i]);
    pool.ReturnToPool(taken[0]);
}

}  // namespace

namespace {

// Adds an id map: instances made by Live can be found by id through g_ID2Instance, so elements can
// build their link from m_instanceID alone.
class LayerRuntime : public LayerManager {
protected:
    void TearDown() override
    {
        LayerManager::TearDown();
        // The id map is cleared after the base teardown so the next test starts with an empty map.
        g_ID2Instance.Clear();
    }
    CInstance* Live(int id)
    {
        m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, id, 0, false));
        // Registered under its id so an instance element with that m_instanceID can resolve it.
        g_ID2Instance.Insert(id, m_instances.back().get());
        return m_instances.back().get();
    }
};

TEST_F(LayerRuntime, AnInstanceElementTakesItsInstanceFromWhereverItWas)
{
    CInstance* inst = Live(100001);
    CLayer* first = CLayerManager::AddLayer(m_room, 0, "first");
    CLayer* second = CLayerManager::AddLayer(m_room, 10, "second");
    CLayerInstanceElement* a = CLayerManager::GetNewInstanceElement();
    a->m_instanceID = 100001;
    // With true the element builds its run-time data: it finds the instance by id and links it,
    // and the instance gets this layer's id and flag bit 0x400.
    CLayerManager::AddNewElement(m_room, first, a, true);
    EXPECT_EQ(a->m_pInstance, inst);
    EXPECT_EQ(inst->m_nLayerID, first->m_id);
    EXPECT_NE(inst->m_Instflags & 0x400u, 0u);
    CLayerManager::BuildElementRuntimeData(m_room, first, a);  // built already: nothing changes
    EXPECT_EQ(first->m_elements.m_Count, 1);

    CLayerInstanceElement* b = CLayerManager::GetNewInstanceElement();
    b->m_instanceID = 100001;
    // The same instance added to a second layer: the element on first is removed and the instance
    // moves to second.
    const int bId = CLayerManager::AddNewElement(m_room, second, b, true);
    EXPECT_EQ(first->m_elements.m_Count, 0);  // the old element went back to its pool
    EXPECT_EQ(b->m_pInstance, inst);
    EXPECT_EQ(inst->m_nLayerID, second->m_id);

    // Removing the element detaches the instance: its layer id becomes -1 and flag bit 0x400 is
    // cleared.
    CLayerManager::RemoveElement(m_room, bId, false, false);
    EXPECT_EQ(inst->m_nLayerID, -1);
    EXPECT_EQ(inst->m_Instflags & 0x400u, 0u);

    // Releasing the room's run-time data lets the instance go again.
    CLayerInstanceElement* d = CLayerManager::GetNewInstanceElement();
    d->m_instanceID = 100001;
    CLayerManager::AddNewElement(m_room, first, d, true);
    ASSERT_EQ(inst->m_nLayerID, first->m_id);
    // Cleaning the room's run-time data unlinks the element and marks it unbuilt, and the instance
    // loses its layer id.
    CLayerManager::CleanRoomLayerRuntimeData(m_room);
    EXPECT_EQ(d->m_pInstance, nullptr);
    EXPECT_FALSE(d->m_bRuntimeDataInitialised);
    EXPECT_EQ(inst->m_nLayerID, -1);

    // An id with no live instance leaves the element unbuilt, to be retried.
    CLayerInstanceElement* c = CLayerManager::GetNewInstanceElement();
    c->m_instanceID = 100099;
    CLayerManager::AddNewElement(m_room, second, c, true);
    EXPECT_FALSE(c->m_bRuntimeDataInitialised);
}

}  // namespace
