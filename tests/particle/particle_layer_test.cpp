// Systems on room layers: creation by layer id or name, the depth queue, the script's clear, and
// room changes that carry persistent systems on and end the others.
#include "particle/particle_builtins.h"
#include "particle/particle_fixture.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/ref_string.h"

namespace {

// Adds two empty rooms on top of the particle setup and makes the first one the running room, so
// every layer lookup in these tests resolves against it; the second room is only a target for room
// changes.
class ParticleLayers : public ParticleTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so the particle tables and the error list are reset before any
        // room exists.
        ParticleTest::SetUp();
        m_first = Room_Data(Room_Add());
        m_second = Room_Data(Room_Add());
        // Run_Room is global, so its previous value is kept here and put back in TearDown.
        m_wasRunning = Run_Room;
        Run_Room = m_first;
    }
    void TearDown() override
    {
        // The particle tables are reset while the test's room is still the running one; only after
        // that is the earlier room restored and the added rooms freed.
        ParticleTest::TearDown();
        Run_Room = m_wasRunning;
        Room_Free();
    }
    // Finds the system's layer element by its stored element id in the running room and returns
    // the layer it sits on. The layer starts null, so the result is null unless the lookup fills
    // it in.
    static CLayer* LayerOf(int ps)
    {
        CLayer* layer = nullptr;
        CLayerManager::GetElementFromID(Run_Room, partsystems[static_cast<size_t>(ps)]->m_elementID, &layer);
        return layer;
    }
    // Calls a script native with no self or other instance and returns only the numeric field of
    // the result. The arguments are taken by value, so the vector's storage lives for the whole
    // call.
    static double Call(void (*native)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args)
    {
        RValue result;
        result.kind = VALUE_UNDEFINED;
        native(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.val;
    }
    static RValue Num(double v)
    {
        RValue r;
        r.kind = VALUE_REAL;
        r.val = v;
        return r;
    }

    CRoom* m_first = nullptr;
    CRoom* m_second = nullptr;
    CRoom* m_wasRunning = nullptr;
};

}  // namespace

TEST_F(ParticleLayers, SystemsSitOnTheLayerTheyAreMadeFor)
{
    CLayer* named = CLayerManager::AddLayer(m_first, 200, "Effects");
    const int ps = ParticleSystem_Create(named->m_id, false);
    ASSERT_GE(ps, 0);
    EXPECT_EQ(LayerOf(ps), named);
    EXPECT_EQ(ParticleSystem_GetLayer(ps), named->m_id);
    EXPECT_EQ(partsystems[static_cast<size_t>(ps)]->depth, 200.0f);
    const int loose = ParticleSystem_Create(-1, false);
    ASSERT_NE(LayerOf(loose), nullptr);
    EXPECT_TRUE(LayerOf(loose)->m_dynamic);
    EXPECT_EQ(LayerOf(loose)->m_depth, 0);
    // An id that names no layer in the room makes no system and returns -1.
    EXPECT_EQ(ParticleSystem_Create(named->m_id + 100, false), -1);
    // The element knows its system.
    auto* e = static_cast<CLayerParticleElement*>(CLayerManager::GetElementFromID(Run_Room, partsystems[static_cast<size_t>(ps)]->m_elementID, nullptr));
    EXPECT_EQ(e->m_systemID, ps);
    // Destroying takes the element and its emptied run-time layer away.
    const int dynamicLayer = LayerOf(loose)->m_id;
    ParticleSystem_Destroy(loose);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_first, dynamicLayer), nullptr);
}

TEST_F(ParticleLayers, LayerBuiltinsFindLayersByNameOrId)
{
    CLayer* named = CLayerManager::AddLayer(m_first, 10, "Sparks");
    RValue name;
    VXCreateString(&name, "Sparks");
    RValue missing;
    VXCreateString(&missing, "Nowhere");
    // A layer name the room lacks gives -1 and adds no system at all, so the table is still empty.
    EXPECT_EQ(Call(F_PartSystemCreateLayer, {missing}), -1.0);
    EXPECT_EQ(partsystems.size(), 0u);
    // With a second argument of 1, part_system_create_layer makes a system that is not volatile.
    const int ps = static_cast<int>(Call(F_PartSystemCreateLayer, {name, Num(1)}));
    ASSERT_GE(ps, 0);
    EXPECT_EQ(LayerOf(ps), named);
    EXPECT_FALSE(partsystems[static_cast<size_t>(ps)]->m_volatile);
    CLayer* other = CLayerManager::AddLayer(m_first, 20, "Other");
    // part_system_layer returns -1 even when the move succeeds, so the move is checked through the
    // layer instead.
    EXPECT_EQ(Call(F_PartSystemLayer, {Num(ps), Num(other->m_id)}), -1.0);
    EXPECT_EQ(LayerOf(ps), other);
    EXPECT_EQ(Call(F_PartSystemLayer, {Num(ps), missing}), -1.0);
    EXPECT_EQ(LayerOf(ps), other);  // a layer the room lacks keeps the system where it was
    EXPECT_EQ(Call(F_PartSystemGetLayer, {Num(ps)}), other->m_id);
    const int t = static_cast<int>(Call(F_PartTypeCreate, {}));
    EXPECT_EQ(Call(F_PartTypeExists, {Num(t)}), 1.0);
    // Only one type exists at this point, so t + 1 names no type.
    EXPECT_EQ(Call(F_PartTypeExists, {Num(t + 1)}), 0.0);
    FREE_RValue(&name);
    FREE_RValue(&missing);
}

TEST_F(ParticleLayers, DepthChangesAreQueuedOnceAndPlacedLater)
{
    const int ps = ParticleSystem_Create(-1, false);
    // Two depth changes to one system leave a single queue entry. The float depth is truncated
    // when placed, so 75.8 ends on a layer at depth 75.
    ParticleSystem_Depth(ps, 70);
    ParticleSystem_Depth(ps, 75.8f);
    EXPECT_EQ(g_ParticleDepthChange, std::vector<int>{ps});
    EXPECT_EQ(LayerOf(ps)->m_depth, 0);
    ChangeParticleDepths();
    EXPECT_TRUE(g_ParticleDepthChange.empty());
    EXPECT_EQ(LayerOf(ps)->m_depth, 75);
    EXPECT_TRUE(LayerOf(ps)->m_dynamic);
}

TEST_F(ParticleLayers, ClearMovesTheSystemToDepthZeroUnlessThere)
{
    CLayer* atZero = CLayerManager::AddLayer(m_first, 0, "Zero");
    CLayer* deep = CLayerManager::AddLayer(m_first, 300, "Deep");
    const int a = ParticleSystem_Create(atZero->m_id, false), b = ParticleSystem_Create(deep->m_id, false);
    // With true as the second argument, a system already on a layer at depth 0 stays there, while
    // one at depth 300 is moved to a run-time layer at depth 0.
    ParticleSystem_Clear(a, true);
    ParticleSystem_Clear(b, true);
    EXPECT_EQ(LayerOf(a), atZero);
    ASSERT_NE(LayerOf(b), nullptr);
    EXPECT_EQ(LayerOf(b)->m_depth, 0);
    EXPECT_TRUE(LayerOf(b)->m_dynamic);
}

TEST_F(ParticleLayers, PersistentSystemsFollowTheRoomChange)
{
    CLayer* named = CLayerManager::AddLayer(m_first, 40, "Weather");
    const int onNamed = ParticleSystem_Create(named->m_id, true);
    const int onRuntime = ParticleSystem_Create(-1, true);
    // The runtime system is moved to a dynamic layer at depth 60 before the room change, so the
    // depth it keeps can be checked in the next room.
    ParticleSystem_Depth(onRuntime, 60);
    ChangeParticleDepths();
    const int ending = ParticleSystem_Create(-1, false);
    // Leaving the room destroys the non-persistent system. Persistent ones survive but lose their
    // layer element, so their element id reads -1.
    ParticleSystem_RemoveAllFromLayers();
    EXPECT_FALSE(ParticleSystem_Exists(ending));
    EXPECT_EQ(partsystems[static_cast<size_t>(onNamed)]->m_elementID, -1);

    // The next room lacks the layer: it is made at the system's depth with the same name.
    Run_Room = m_second;
    ParticleSystem_AddAllToLayers();
    ASSERT_NE(LayerOf(onNamed), nullptr);
    EXPECT_STREQ(LayerOf(onNamed)->m_pName, "Weather");
    EXPECT_EQ(LayerOf(onNamed)->m_depth, 40);
    EXPECT_TRUE(LayerOf(onRuntime)->m_dynamic);
    EXPECT_EQ(LayerOf(onRuntime)->m_depth, 60);
    // The layer names remembered for persistent systems are used up once the systems have been
    // added to the new room.
    EXPECT_TRUE(persistentsystemlayernames.empty());

    // Back to a room that has the layer: the system joins it.
    ParticleSystem_RemoveAllFromLayers();
    Run_Room = m_first;
    ParticleSystem_AddAllToLayers();
    EXPECT_EQ(LayerOf(onNamed), named);
}
