// Instances on layers: where an instance lands, depth changes that move it or its layer, the
// activation order inside a layer and what taking it off leaves behind.
#include <memory>
#include <string>
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "room/layer.h"
#include "room/room_fixture.h"
#include "room/room_lifecycle.h"
#include "script/builtin_variables.h"
#include "support/script_error.h"
#include "value/rvalue.h"

using namespace roomtest;

namespace {

// Flag bit in m_Instflags that the tests read to tell whether an instance sits on a layer; the
// checks below expect AddInstance to set it and RemoveInstance to clear it.
constexpr uint32_t kOnLayer = 0x400;

// Each test gets a fresh room. Instances made through Make are owned by m_instances and registered
// in g_ID2Instance, so the layer code can find them by id.
class InstanceLayers : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        // Room_Add makes the room, and Room_Data turns its index into the CRoom pointer that every
        // helper and test passes to CLayerManager.
        m_room = Room_Data(Room_Add());
    }
    void TearDown() override
    {
        RoomFixture::TearDown();
        // The id map is cleared after the base teardown, so no later test finds ids that point
        // into instances freed along with this fixture.
        g_ID2Instance.Clear();
    }

    // Makes an instance at the origin with the given id and depth, keeps it alive in m_instances
    // and registers it by id; it is not placed on any layer until a test adds it.
    CInstance* Make(int id, float depth)
    {
        m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, id, 0, false));
        m_instances.back()->i_depth = depth;
        g_ID2Instance.Insert(id, m_instances.back().get());
        return m_instances.back().get();
    }

    CLayer* LayerOf(const CInstance* instance) const
    {
        // Looks the layer up through the instance's m_nLayerID rather than through a pointer, so
        // it reports exactly the id the layer code left behind.
        return CLayerManager::GetLayerFromID(m_room, instance->m_nLayerID);
    }

    // Lists the instance ids of the layer's elements from head to tail. The cast assumes every
    // element is an instance element, so call it only on layers that hold nothing else.
    std::vector<int> InstanceIds(const CLayer* layer) const
    {
        std::vector<int> ids;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
        return ids;
    }

    std::vector<std::unique_ptr<CInstance>> m_instances;
    CRoom* m_room = nullptr;
};

TEST_F(InstanceLayers, AnInstanceFindsADynamicLayerOfItsTruncatedDepthBehindAFixedOne)
{
    CLayer* fixed = CLayerManager::AddLayer(m_room, 10, "fixed");
    // Depth 10.7 is truncated to 10. The fixed layer already at depth 10 is not used; a dynamic
    // layer of depth 10 is made instead, and the instance's own depth is rewritten to 10.0.
    CInstance* a = Make(1, 10.7f);
    CLayerManager::AddInstance(m_room, a);
    CLayer* dynamicLayer = LayerOf(a);
    ASSERT_NE(dynamicLayer, nullptr);
    EXPECT_NE(dynamicLayer, fixed);
    EXPECT_TRUE(dynamicLayer->m_dynamic);
    EXPECT_EQ(dynamicLayer->m_depth, 10);
    EXPECT_EQ(fixed->m_pNext, dynamicLayer);  // behind the fixed layer in list order
    EXPECT_EQ(a->i_depth, 10.0f);
    EXPECT_NE(a->m_Instflags & kOnLayer, 0u);

    // 10.2 also truncates to 10, so b joins the existing dynamic layer instead of adding a third
    // layer.
    CInstance* b = Make(2, 10.2f);
    CLayerManager::AddInstance(m_room, b);
    EXPECT_EQ(LayerOf(b), dynamicLayer);
    // Only two layers exist: the fixed one and the single dynamic one at depth 10.
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 2);
    EXPECT_EQ(InstanceIds(dynamicLayer), (std::vector<int>{2, 1}));  // new instances at the head

    // A layer id that names a layer of the room wins over the depth.
    CInstance* c = Make(3, 500.0f);
    c->m_nLayerID = fixed->m_id;
    CLayerManager::AddInstance(m_room, c);
    EXPECT_EQ(LayerOf(c), fixed);
    // Joining the fixed layer replaces the 500 depth with that layer's depth of 10.
    EXPECT_EQ(c->i_depth, 10.0f);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(m_room, 3), fixed->m_id);
    // An id that has no element on any layer gives -1.
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(m_room, 99), -1);
}

TEST_F(InstanceLayers, AddingTwiceChangesNothingAndATakenElementIsReported)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    CInstance* a = Make(1, 0.0f);
    CLayerManager::AddInstanceToLayer(m_room, layer, a);
    // The second call finds a already on a layer and adds nothing, so the count stays at 1.
    CLayerManager::AddInstanceToLayer(m_room, layer, a);  // already on a layer
    EXPECT_EQ(layer->m_elements.m_Count, 1);

    // Another instance object under the same id finds the element taken.
    m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 1, 0, false));
    testing::internal::CaptureStdout();
    CLayerManager::AddInstanceToLayer(m_room, layer, m_instances.back().get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to add instance 1 multiple times to a layer\n");
    EXPECT_EQ(layer->m_elements.m_Count, 1);
    EXPECT_EQ(m_instances.back()->m_Instflags & kOnLayer, 0u);
}

TEST_F(InstanceLayers, AnElementFromTheRoomDataIsReusedWhereItStands)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    CLayerInstanceElement* fromData = CLayerManager::GetNewInstanceElement();
    fromData->m_instanceID = 7;
    // The element is set up the way the room data leaves it: it has an instance id but no
    // instance. Its returned element id is checked later to show that it does not change.
    const int id = CLayerManager::AddNewElement(m_room, layer, fromData, false);
    CLayerSpriteElement* sprite = CLayerManager::GetNewSpriteElement();
    CLayerManager::AddNewElement(m_room, layer, sprite, false);
    ASSERT_EQ(layer->m_elements.m_pLast, fromData);  // an element without an instance leads no run

    CInstance* a = Make(7, 0.0f);
    // Adding instance 7 finds the element waiting for id 7 and attaches the instance to it in
    // place. No element is created, the id is kept, and the element stays at the tail behind the
    // sprite.
    CLayerManager::AddInstanceToLayer(m_room, layer, a);
    EXPECT_EQ(fromData->m_pInstance, a);
    EXPECT_EQ(fromData->m_id, id);
    EXPECT_EQ(layer->m_elements.m_Count, 2);
    EXPECT_EQ(layer->m_elements.m_pLast, fromData);
}

TEST_F(InstanceLayers, DepthChangesMoveTheLayerOrTheInstance)
{
    // Each case gives the target depth, whether a dynamic layer holding another instance already
    // sits at depth 10, the expected layer count, the expected depth of the instance's layer
    // afterward, and whether the instance keeps its first layer.
    struct Case {
        float to;
        bool otherAtTen;
        int expectLayers;
        int expectDepth;
        bool sameLayer;
    };
    // The last case shows truncation toward zero: -19.5 becomes -19. That is within 20 of depth 0,
    // so the lone layer itself moves to -19.
    const Case cases[] = {
        {15.0f, false, 1, 15, true},   // alone and within 20: the layer moves
        {25.0f, false, 1, 25, false},  // too far: a new dynamic layer, the old one removed
        {10.0f, true, 1, 10, false},   // onto another dynamic layer: merged into it
        {-19.5f, false, 1, -19, true},
    };
    for (const Case& c : cases) {
        // Empties the room's layers so each case starts from scratch. Instances from earlier cases
        // stay in m_instances and the id map but are on no layer.
        CLayerManager::CleanRoomLayers(m_room);
        CLayer* other = nullptr;
        if (c.otherAtTen) {
            other = CLayerManager::AddDynamicLayer(m_room, 10);
            // Ids are offset by the current instance count, so no id repeats across cases. This
            // instance at depth 10 lands on `other`, which gives the merge case its two elements.
            CLayerManager::AddInstance(m_room, Make(100 + static_cast<int>(m_instances.size()), 10.0f));
        }
        CInstance* a = Make(200 + static_cast<int>(m_instances.size()), 0.0f);
        CLayerManager::AddInstance(m_room, a);
        CLayer* before = LayerOf(a);
        ASSERT_NE(before, nullptr);
        // The id is kept rather than the pointer, because the depth change may remove the old
        // layer.
        const int beforeId = before->m_id;
        a->i_depth = c.to;
        CLayerManager::ChangeInstanceDepth(m_room, a);
        CLayer* after = LayerOf(a);
        ASSERT_NE(after, nullptr) << c.to;
        EXPECT_EQ(after->m_depth, c.expectDepth) << c.to;
        EXPECT_EQ(after->m_id == beforeId, c.sameLayer) << c.to;
        EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), c.expectLayers) << c.to;
        if (other != nullptr) {
            EXPECT_EQ(after, other);
            EXPECT_EQ(other->m_elements.m_Count, 2);
        }
        if (!c.sameLayer) {
            // When the instance left its layer, its old dynamic layer was emptied and must be gone
            // from the room.
            EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, beforeId), nullptr) << c.to;
        }
        // Every case must leave the layer list in depth order, whether a layer moved, a layer was
        // inserted or two were merged.
        EXPECT_TRUE(CLayerManager::IsLayerListInOrder(m_room));
    }
}

TEST_F(InstanceLayers, ASharedDynamicLayerStaysAndOnlyTheInstanceMoves)
{
    CInstance* a = Make(1, 0.0f);
    CInstance* b = Make(2, 0.0f);
    CLayerManager::AddInstance(m_room, a);
    // Both instances at depth 0 share one dynamic layer.
    CLayerManager::AddInstance(m_room, b);
    CLayer* shared = LayerOf(a);
    // Within 20 but not alone: the instance moves, not the layer it shares.
    a->i_depth = 5.0f;
    CLayerManager::ChangeInstanceDepth(m_room, a);
    EXPECT_EQ(LayerOf(a)->m_depth, 5);
    EXPECT_NE(LayerOf(a), shared);
    EXPECT_EQ(shared->m_depth, 0);
    EXPECT_EQ(LayerOf(b), shared);
    // Two layers remain: the shared one at 0, which still holds b, and a new one at 5 for a.
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 2);
}

TEST_F(InstanceLayers, DeactivatedInstancesGoToTheTailAndActiveOnesToTheHead)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    CInstance* a = Make(1, 0.0f);
    CInstance* b = Make(2, 0.0f);
    CInstance* c = Make(3, 0.0f);
    for (CInstance* i : {a, b, c}) CLayerManager::AddInstanceToLayer(m_room, layer, i);
    // Each add puts the instance at the head, so the list is the reverse of the adding order.
    ASSERT_EQ(InstanceIds(layer), (std::vector<int>{3, 2, 1}));

    c->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // Deactivating c moves its element from the head to the tail.
    CLayerManager::UpdateInstanceActivation(m_room, c);
    EXPECT_EQ(InstanceIds(layer), (std::vector<int>{2, 1, 3}));
    c->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    CLayerManager::UpdateInstanceActivation(m_room, c);
    // Reactivating c brings it back to the head.
    EXPECT_EQ(InstanceIds(layer), (std::vector<int>{3, 2, 1}));

    // The sort walks from the tail: every deactivated element ends behind the active ones.
    a->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    c->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // Both flags are set directly, without UpdateInstanceActivation. The sort then leaves b, the
    // only active instance, in front; the order of a and c behind it is not checked.
    CLayerManager::SortDeactivatedInstances(layer);
    const std::vector<int> ids = InstanceIds(layer);
    EXPECT_EQ(ids.front(), 2);
    EXPECT_EQ(layer->m_elements.m_Count, 3);

    // An instance in the deactivated list joins a layer at its tail.
    CInstance* d = Make(4, 0.0f);
    // With both flags set, the add places d at the tail instead of the head.
    d->m_Instflags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_DEACTIVE_LIST;
    CLayerManager::AddInstanceToLayer(m_room, layer, d);
    EXPECT_EQ(InstanceIds(layer).back(), 4);
}

TEST_F(InstanceLayers, TakingInstancesOffRemovesOnlyEmptiedDynamicLayers)
{
    CLayer* fixed = CLayerManager::AddLayer(m_room, 0, "fixed");
    CInstance* a = Make(1, 0.0f);
    CLayerManager::AddInstanceToLayer(m_room, fixed, a);
    CInstance* b = Make(2, 30.0f);
    CLayerManager::AddInstance(m_room, b);
    // No layer exists at depth 30, so b gets a dynamic layer. Its id is kept because that layer
    // should disappear once b is removed.
    const int dynamicId = b->m_nLayerID;

    CLayerManager::RemoveInstance(m_room, a);
    // Removing a, the fixed layer's only instance, leaves the layer in the room, now empty.
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, fixed->m_id), fixed);
    EXPECT_EQ(fixed->m_elements.m_Count, 0);
    EXPECT_EQ(a->m_nLayerID, -1);
    EXPECT_EQ(a->m_Instflags & kOnLayer, 0u);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(m_room, 1), -1);

    CLayerManager::RemoveInstance(m_room, b);
    // Removing b empties its dynamic layer, so that layer is removed from the room.
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, dynamicId), nullptr);

    // The wrong layer is reported and nothing changes.
    CInstance* c = Make(3, 0.0f);
    CLayerManager::AddInstanceToLayer(m_room, fixed, c);
    CLayer* other = CLayerManager::AddLayer(m_room, 5, "other");
    testing::internal::CaptureStdout();
    // Both removal paths check that the named layer holds instance 3. Each prints the integrity
    // message with that layer's id and leaves c where it was.
    CLayerManager::RemoveInstanceFromLayer(m_room, other, c);
    CLayerManager::RemoveStorageInstanceFromLayer(m_room, other, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Layer system integrity compromised, instance 3 not on layer " + std::to_string(other->m_id) + "\n" +
                  "Layer system integrity compromised, instance 3 not on layer " + std::to_string(other->m_id) + "\n");
    EXPECT_EQ(LayerOf(c), fixed);

    // By id alone, for a record without a live instance.
    CLayerManager::RemoveStorageInstanceFromLayer(m_room, fixed, 3);
    EXPECT_EQ(fixed->m_elements.m_Count, 0);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(m_room, 3), -1);
}

TEST_F(InstanceLayers, MovingAnInstanceElementKeepsItsInstanceAndActivationPlace)
{
    CLayer* from = CLayerManager::AddLayer(m_room, 0, "from");
    CLayer* to = CLayerManager::AddLayer(m_room, 10, "to");
    CInstance* active = Make(1, 0.0f);
    CLayerManager::AddInstanceToLayer(m_room, to, active);
    CInstance* off = Make(2, 0.0f);
    CLayerManager::AddInstanceToLayer(m_room, from, off);
    off->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // The deactivated instance is the only element in `from`, so m_pFirst is its element.
    CLayerManager::MoveElement(m_room, from->m_elements.m_pFirst, to);
    EXPECT_EQ(off->m_nLayerID, to->m_id);
    EXPECT_EQ(InstanceIds(to), (std::vector<int>{1, 2}));  // deactivated: re-placed at the tail
    EXPECT_EQ(from->m_elements.m_Count, 0);
}

TEST_F(InstanceLayers, RoomStartPutsEveryLiveInstanceOnALayerWithDeactivatedOnesLast)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    CLayerInstanceElement* fromData = CLayerManager::GetNewInstanceElement();
    fromData->m_instanceID = 1;
    // The room data leaves an element on the layer waiting for instance 1.
    CLayerManager::AddNewElement(m_room, layer, fromData, false);
    CInstance* a = Make(1, 0.0f);
    a->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* b = Make(2, 0.0f);
    CInstance* c = Make(3, 40.0f);
    // b names the room layer by id. c has neither a waiting element nor a layer id, so the build
    // places it by its depth of 40 on a dynamic layer.
    b->m_nLayerID = layer->m_id;
    CLayerManager::BuildRoomLayerRuntimeData(m_room);
    EXPECT_EQ(fromData->m_pInstance, a);
    EXPECT_EQ(LayerOf(b), layer);
    // b goes to the head. Deactivated a, attached to its data element, stays behind it.
    EXPECT_EQ(InstanceIds(layer), (std::vector<int>{2, 1}));
    ASSERT_NE(LayerOf(c), nullptr);
    EXPECT_TRUE(LayerOf(c)->m_dynamic);

    // The older layout has no layers to build.
    g_isOstrel = false;
    CInstance* d = Make(4, 0.0f);
    CLayerManager::BuildRoomLayerRuntimeData(m_room);
    EXPECT_EQ(d->m_Instflags & kOnLayer, 0u);
}

}  // namespace

namespace {

// The instance's layer as the built-in variable `layer` reads and writes it.
class LayerVariable : public InstanceLayers {
protected:
    void SetUp() override
    {
        InstanceLayers::SetUp();
        testsupport::ScriptErrorsThrow();
        // The built-in table is filled once, only while it is empty; the `layer` variable is then
        // found by name.
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        m_id = Variable_BuiltIn_Find("layer");
        // Run_Room points at the fixture's room so the built-in looks up layers there. TearDown
        // clears it before the room is released.
        Run_Room = m_room;
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        InstanceLayers::TearDown();
    }
    double Read(CInstance* instance)
    {
        RValue out;
        SetUndefined(&out);
        // Reads through the direct accessor with no array index and takes the result from out.val
        // as a real.
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(instance, m_id, ARRAY_INDEX_NO_INDEX, &out));
        return out.val;
    }
    void Write(CInstance* instance, double layer)
    {
        RValue v;
        SetUndefined(&v);
        v.kind = VALUE_REAL;
        v.val = layer;
        // Writes a plain real; the write must report success, or the test fails here.
        EXPECT_TRUE(Variable_SetBuiltIn_Direct(instance, m_id, ARRAY_INDEX_NO_INDEX, &v));
    }
    int m_id = -1;
};

TEST_F(LayerVariable, ReadsARoomLayerAndMovesTheInstanceOnWrite)
{
    CLayer* fixed = CLayerManager::AddLayer(m_room, 10, "fixed");
    CInstance* a = Make(1, 3.0f);
    // An instance that was never added reads -1.
    EXPECT_EQ(Read(a), -1);  // on no layer yet
    CLayerManager::AddInstance(m_room, a);
    ASSERT_TRUE(LayerOf(a)->m_dynamic);
    EXPECT_EQ(Read(a), -1);  // a layer made for its depth is not one of the room's

    Write(a, fixed->m_id + 0.9);  // truncated toward zero
    EXPECT_EQ(LayerOf(a), fixed);
    EXPECT_EQ(Read(a), fixed->m_id);
    EXPECT_EQ(InstanceIds(fixed), (std::vector<int>{1}));

    // An id the room has no layer for takes the instance off its layer and keeps the id.
    Write(a, 987654);
    EXPECT_EQ(a->m_Instflags & kOnLayer, 0u);
    // The write keeps the unknown id in m_nLayerID even though the instance is now on no layer.
    EXPECT_EQ(a->m_nLayerID, 987654);
    EXPECT_TRUE(InstanceIds(fixed).empty());
    // The read still gives -1, because no layer of the room has the stored id.
    EXPECT_EQ(Read(a), -1);
}

}  // namespace
