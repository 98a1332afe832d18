// Object definitions read from object chunks: slots and gaps, record layouts by format version,
// damaged chunks, inheritance of handlers, collision handlers expanded to descendants, the
// per-event object lists and the collision pairs.
#include <gtest/gtest.h>

#include <cstring>
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/test_units.h"
#include "datafile/header.h"
#include "support/script_error.h"

using namespace insttest;

namespace {


// Owner of the handler object o runs for (type, subtype), or -1 without one.
int OwnerOf(int o, int type, int subtype)
{
    // GetEventRecursive also looks in ancestors, so the owner can be a parent or grandparent of o.
    const CEvent* e = Object_Data(o)->GetEventRecursive(type, subtype);
    return e != nullptr ? e->m_OwnerObjectID : -1;
}

std::vector<int> ListOf(int type, int subtype)
{
    std::vector<int> out;
    // Reads the first obj_numb_event[type][subtype] entries of the index array for that event.
    for (int i = 0; i < obj_numb_event[type][subtype]; ++i) out.push_back(obj_has_event[type][subtype].m_pIndices[i]);
    return out;
}

class ObjectChunk : public InstanceGame {};

TEST_F(ObjectChunk, EmptySlotLeavesAGapAndTheDummyObjectTakesTheNextIndex)
{
    ObjectRecord first = Obj("oFirst");
    first.solid = true;
    first.visible = false;
    first.persistent = true;
    first.depth = -7;
    first.sprite = 4;
    first.mask = 9;
    // Slot 1 is empty and slot 2 has no name. The dummy object takes index 3, which makes the
    // object count 4.
    ASSERT_TRUE(Load(ObjtImage({first, std::nullopt, Obj("")})));

    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));
    EXPECT_EQ(g_DummyObjectIndex, 3);
    EXPECT_EQ(g_ObjectNumber, 4);
    EXPECT_STREQ(Object_Name(3), "__VXInternalObject__3");
    EXPECT_STREQ(Object_Name(1), "<undefined>");
    EXPECT_EQ(Object_Find("oFirst"), 0);
    EXPECT_EQ(Object_Find(""), -1);  // a nameless object never matches
    EXPECT_EQ(Object_Data(2)->m_pName, nullptr);

    const CObjectQS* o = Object_Data(0);
    // Solid and persistent come from the record. Tree eligibility and collision expansion are
    // added by the loader, and because the record is not visible, no visible flag is set.
    EXPECT_EQ(o->m_Flags, uint32_t(OBJECT_DEF_SOLID | OBJECT_DEF_PERSISTENT | OBJECT_DEF_TREE_ELIGIBLE |
                                   OBJECT_DEF_COLLISIONS_EXPANDED));
    EXPECT_EQ(o->m_Depth, -7);
    EXPECT_EQ(o->m_SpriteIndex, 4);
    EXPECT_EQ(o->m_MaskIndex, 9);
    EXPECT_FALSE(g_AnyManagedObject);
}

TEST_F(ObjectChunk, PhysicsBlockFollowsTheFormatVersion)
{
    struct Case {
        int version;
        bool usesPhysics;
        float friction;
        bool awake;
        bool kinematic;
        int points;
    } cases[] = {
        {5, false, 0.0f, false, false, 0},   // no physics block
        {8, true, 0.2f, true, false, 2},     // block ends after the point count
        {17, true, 0.75f, false, true, 2},   // friction, awake and kinematic from the record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case reloads from an empty table, so the object is always at index 0.
        Object_Init();
        ObjectRecord r = Obj("oBody", -1, {{EVENT_STEP, {{0, kRecord}}}});
        r.usesPhysics = true;
        r.friction = 0.75f;
        r.awake = false;
        r.kinematic = true;
        r.points = {1.5f, 2.5f, 3.5f, 4.5f};
        ASSERT_TRUE(Load(ObjtImage({r}, c.version)));
        const CObjectQS* o = Object_Data(0);
        EXPECT_EQ(o->m_UsesPhysics, c.usesPhysics);
        EXPECT_FLOAT_EQ(o->m_PhysicsFriction, c.friction);
        EXPECT_EQ(o->m_Awake, c.awake);
        EXPECT_EQ(o->m_Kinematic, c.kinematic);
        ASSERT_EQ(o->m_PhysicsShapePointCount, c.points);
        if (c.points > 0) EXPECT_FLOAT_EQ(o->m_pPhysicsShapePoints[3], 4.5f);
        // The event table is found after the points in every layout.
        EXPECT_NE(o->GetEventDirect(EVENT_STEP, 0), nullptr);
    }
}

TEST_F(ObjectChunk, DamagedChunksAreRefusedAndAddNothing)
{
    ObjectRecord r = Obj("oA", -1, {{EVENT_STEP, {{0, kRecord}}}});
    r.points = {1, 2};
    struct Case {
        const char* what;
        void (*damage)(ObjtImage&);
    } cases[] = {
        {"slot count beyond the chunk", [](ObjtImage& im) { im.Bytes()[im.ChunkOffset()] = 50; }},
        {"record outside the file",
         [](ObjtImage& im) {
             // The word after the slot count is the first record's offset; here it points far
             // outside the file.
             const uint32_t far = 0x7fffff00;
             std::memcpy(&im.Bytes()[im.ChunkOffset() + 4], &far, 4);
         }},
        {"name without its end",
         [](ObjtImage& im) {
             const uint32_t last = static_cast<uint32_t>(im.Size() - 1);
             im.Bytes()[last] = 'x';
             // The record's name offset is aimed at the last byte, which is made non-zero, so the
             // name has no terminator inside the file.
             std::memcpy(&im.Bytes()[im.RecordOffset(0)], &last, 4);
         }},
        {"point count beyond the file",
         [](ObjtImage& im) {
             const int32_t huge = 0x10000000;
             std::memcpy(&im.Bytes()[im.RecordOffset(0) + 68], &huge, 4);
         }},
        {"negative point count",
         [](ObjtImage& im) {
             const int32_t negative = -1;
             std::memcpy(&im.Bytes()[im.RecordOffset(0) + 68], &negative, 4);
         }},
        {"event type count beyond the file",
         [](ObjtImage& im) {
             const uint32_t many = 0x40000000;
             std::memcpy(&im.Bytes()[im.RecordOffset(0) + 84 + 8], &many, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjtImage image({r});
        c.damage(image);
        Object_Init();
        // rfind with position 0 is a prefix test: the captured error must start with "Error on
        // load". The next two checks show that a refused chunk leaves no objects behind.
        EXPECT_EQ(testsupport::ErrorOf([&] { EXPECT_FALSE(Load(image)); }).rfind("Error on load", 0), 0u);
        EXPECT_EQ(g_ObjectNumber, 0);
        EXPECT_FALSE(Object_Exists(0));
    }
}

TEST_F(ObjectChunk, HandlersAreInheritedFromTheNearestAncestor)
{
    // A <- B <- C; A and B handle Step, A alone handles Create, C handles Draw itself.
    ASSERT_TRUE(Load(ObjtImage({
        Obj("A", -1, {{EVENT_CREATE, {{0, kRecord}}}, {EVENT_STEP, {{0, kRecord}}}}),
        Obj("B", 0, {{EVENT_STEP, {{0, kRecord}}}}),
        Obj("C", 1, {{EVENT_DRAW, {{0, kRecord}}}}),
    })));
    EXPECT_EQ(Object_Data(2)->m_pParent, Object_Data(1));
    EXPECT_EQ(OwnerOf(2, EVENT_STEP, 0), 1);
    EXPECT_EQ(OwnerOf(2, EVENT_CREATE, 0), 0);
    EXPECT_EQ(OwnerOf(2, EVENT_DRAW, 0), 2);
    EXPECT_EQ(OwnerOf(0, EVENT_DRAW, 0), -1);
    // GetEventDirect sees only C's own handlers, so the inherited Step is not found here.
    EXPECT_EQ(Object_Data(2)->GetEventDirect(EVENT_STEP, 0), nullptr);
    EXPECT_TRUE(Object_Data(2)->IsDecendentOf(0));
    EXPECT_FALSE(Object_Data(0)->IsDecendentOf(2));

    // Removes the inherited entries. Only C's own Draw handler stays in its map.
    Object_Data(2)->ClearParentEvents();
    EXPECT_EQ(OwnerOf(2, EVENT_STEP, 0), -1);
    EXPECT_EQ(OwnerOf(2, EVENT_CREATE, 0), -1);
    EXPECT_EQ(OwnerOf(2, EVENT_DRAW, 0), 2);
    EXPECT_EQ(Object_Data(2)->m_pEventsMap->m_numUsed, 1);
}

TEST_F(ObjectChunk, MissingOrLoopingParentsEndTheWalk)
{
    ASSERT_TRUE(Load(ObjtImage({
        Obj("orphan", 5, {}),
        Obj("loopA", 2, {{EVENT_STEP, {{0, kRecord}}}}),
        Obj("loopB", 1, {{EVENT_COLLISION, {{1, kRecord}}}}),
    })));
    EXPECT_EQ(Object_Data(0)->m_pParent, nullptr);
    // Parent 5 does not exist, so no parent pointer is set. The index is still kept, and
    // IsDecendentOf answers true for it.
    EXPECT_EQ(Object_Data(0)->m_ParentIndex, 5);
    EXPECT_TRUE(Object_Data(0)->IsDecendentOf(5));
    EXPECT_FALSE(Object_Data(1)->IsDecendentOf(0));
    // loopA and loopB are each other's parent, yet each still finds the other's handler and the
    // walk ends.
    EXPECT_EQ(OwnerOf(2, EVENT_STEP, 0), 1);
    EXPECT_EQ(OwnerOf(1, EVENT_COLLISION, 1), 2);
}

// A handles collisions with P and with R; P <- Q <- S and P <- R.
class CollisionFamily : public ObjectChunk {
protected:
    void SetUp() override
    {
        ObjectChunk::SetUp();
        ASSERT_TRUE(Load(ObjtImage({
            Obj("A", -1, {{EVENT_COLLISION, {{1, kRecord}, {3, kRecordInherited}}}, {EVENT_STEP, {{0, kRecord}, {17, kRecord}}}}),
            Obj("P", -1, {{EVENT_ALARM, {{12, kRecord}}}}),
            Obj("Q", 1, {{EVENT_STEP, {{16, kRecord}}}}),
            Obj("R", 1, {}),
            Obj("S", 2, {}),
            Obj("Achild", 0, {}),
            Obj("Lone", -1, {{EVENT_KEYPRESS, {{128, kRecord}, {129, kRecord}}}}),
        })));
    }
};

TEST_F(CollisionFamily, CollisionHandlersReachEveryDescendantWithoutAnOwnHandler)
{
    // A's own collision handlers, with P (1) and with R (3).
    const CEvent* withP = Object_Data(0)->GetEventDirect(EVENT_COLLISION, 1);
    const CEvent* withR = Object_Data(0)->GetEventDirect(EVENT_COLLISION, 3);
    ASSERT_NE(withP, nullptr);
    ASSERT_NE(withR, nullptr);
    const CObjectQS* a = Object_Data(0);
    // Q (2) and S (4) have no handler of A's for them, so they get the handler for their ancestor
    // P.
    EXPECT_EQ(a->GetEventRecursive(EVENT_COLLISION, 2), withP);  // Q
    EXPECT_EQ(a->GetEventRecursive(EVENT_COLLISION, 4), withP);  // S, a grandchild
    EXPECT_EQ(a->GetEventRecursive(EVENT_COLLISION, 3), withR);  // own handler wins
    // The child of A inherits the handlers and their expansion.
    const CObjectQS* child = Object_Data(5);
    EXPECT_EQ(child->GetEventRecursive(EVENT_COLLISION, 4), withP);
    EXPECT_EQ(child->GetEventRecursive(EVENT_COLLISION, 3), withR);
}

TEST_F(CollisionFamily, PerEventListsHoldEveryObjectWithAHandlerInIndexOrder)
{
    // Step 0 lists A and its inheriting child. Step 16 lists Q and its child S. Alarm 12 lists P
    // and every descendant of P. Collision handlers do not appear in these lists.
    Create_Object_Lists();
    EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int>{0, 5}));
    EXPECT_EQ(ListOf(EVENT_STEP, 16), (std::vector<int>{2, 4}));
    EXPECT_EQ(ListOf(EVENT_STEP, 17), std::vector<int>{});  // beyond the listed step subtypes
    EXPECT_EQ(ListOf(EVENT_ALARM, 12), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ListOf(EVENT_KEYPRESS, 128), std::vector<int>{6});
    EXPECT_EQ(ListOf(EVENT_KEYPRESS, 129), std::vector<int>{});
    EXPECT_EQ(ListOf(EVENT_COLLISION, 1), std::vector<int>{});
    // A rebuild gives the same lists.
    Create_Object_Lists();
    EXPECT_EQ(ListOf(EVENT_ALARM, 12), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(CollisionFamily, CollisionFlagsAlwaysAndPairsOnlyWhenAsked)
{
    const uint64_t classifications = g_FunctionClassifications;
    // Clears only the collision-pairs bit, so building the lists marks collision flags but makes
    // no pairs.
    g_FunctionClassifications = ~(1ull << kCollisionPairsClassificationBit);
    Create_Object_Lists();
    // A, its child and every object A can collide with get the flag. Lone has none.
    for (int o : {0, 1, 2, 3, 4, 5}) EXPECT_NE(Object_Data(o)->m_Flags & OBJECT_DEF_COLLISION_EVENTS, 0u) << o;
    EXPECT_EQ(Object_Data(6)->m_Flags & OBJECT_DEF_COLLISION_EVENTS, 0u);
    EXPECT_EQ(g_col_pairs->m_numUsed, 0);

    // A managed object makes CreateColPairs build the pairs.
    g_AnyManagedObject = true;
    CreateColPairs();
    // A and its child each with P, Q, R and S.
    EXPECT_EQ(g_col_pairs->m_numUsed, 8);
    EXPECT_TRUE(CollisionPairExists(4, 0));
    EXPECT_TRUE(CollisionPairExists(5, 3));
    EXPECT_FALSE(CollisionPairExists(0, 5));
    EXPECT_FALSE(CollisionPairExists(1, 2));

    // The header can ask for them too; the set is not emptied between builds.
    g_AnyManagedObject = false;
    FINALIZE_Object_Lists();
    g_FunctionClassifications = 1ull << kCollisionPairsClassificationBit;
    CreateColPairs();
    EXPECT_EQ(g_col_pairs->m_numUsed, 8);
    // Restores the global for the other tests.
    g_FunctionClassifications = classifications;
}

TEST_F(ObjectChunk, InstanceListsOfAGrandchildReachEveryAncestor)
{
    ASSERT_TRUE(Load(ObjtImage({Obj("root"), Obj("child", 0), Obj("grandchild", 1)})));
    CInstance* inst = Add(2);
    CInstance* rootInst = Add(0);
    // Only the grandchild's direct list holds the instance. The recursive lists of all three
    // objects start with it.
    EXPECT_EQ(Object_Data(2)->m_Instances.m_Count, 1);
    for (int o : {0, 1, 2}) EXPECT_EQ(Object_Data(o)->m_InstancesRecursive.m_pFirst->m_pObj, inst) << o;
    // The root's recursive list also holds its own instance, which makes 2.
    EXPECT_EQ(Object_Data(0)->m_InstancesRecursive.m_Count, 2);
    EXPECT_EQ(Object_Data(1)->m_Instances.m_Count, 0);
    // Removing the instance updates the recursive lists of every ancestor. The root's list then
    // starts with its own instance.
    Object_Data(2)->RemoveInstance(inst);
    EXPECT_EQ(Object_Data(0)->m_InstancesRecursive.m_pFirst->m_pObj, rootInst);
    EXPECT_EQ(Object_Data(1)->m_InstancesRecursive.m_Count, 0);
}

TEST_F(ObjectChunk, TableWalkAndIndicesAfterDeletion)
{
    for (int i = 0; i < 600; ++i) Object_Add();
    Object_Data(517)->SetName("shared");
    Object_Data(5)->SetName("shared");
    EXPECT_EQ(Object_Find("shared"), 5);  // bucket 5 holds 5 before 517

    // After the deletion the lookup finds the other object with the name.
    Object_Delete(5);
    EXPECT_EQ(Object_Find("shared"), 517);
    // The deleted slot is not reused: the next object takes index 600.
    EXPECT_EQ(Object_Add(), 600);
    EXPECT_FALSE(Object_Exists(5));
}

}  // namespace
