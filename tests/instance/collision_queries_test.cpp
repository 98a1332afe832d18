// Which instances a query finds: the collision tree's answers against a walk over every instance
// (boxes, precise masks and rotated rectangles), corner order, lists without repeats, leaving out
// the caller, placing the caller and putting it back, nearest and furthest, and targets that name
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include "ds/ds_list.h"
#include "instance/collision_queries.h"
#include "instance/collision_world.h"
#include "support/script_error.h"

namespace {

using colltest::Obj;
using colltest::ObjectRecord;

// Collects a result list into a set, so comparisons ignore order and a repeated entry collapses.
// The separate size check in the tree test relies on that collapse. Each entry is expected to hold
// a pointer-kind value.
std::set<CInstance*> Members(const CDS_List& list)
{
    std::set<CInstance*> out;
    for (int k = 0; k < list.Size(); ++k) {
        const RValue* v = list.GetValue(k);
        EXPECT_EQ(KIND_RValue(v), static_cast<uint32_t>(VALUE_PTR));
        out.insert(static_cast<CInstance*>(v->ptr));
    }
    return out;
}

// Objects: 0 "Box", 1 "Precise" (a ring: solid border of a 12 x 12 mask), 2 "Turned" (rotated
// rectangle), 3 "Child" of Box with a box sprite, 4 "Other" with no parent.
class Queries : public colltest::CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        // The mask is 12 rows. The middle rows are solid only in columns 0 and 11, and the first
        // and last rows are solid all the way across, so the centre of the box is clear.
        std::vector<std::string> ring(12, "#..........#");
        ring.front() = ring.back() = "############";
        const int box = AddSprite(12, 12);
        const int precise = AddSprite(12, 12, SPRITE_COLLISION_PRECISE, ring);
        // As in the corner test, the trailing 6, 6 sets the sprite origin, here the centre of the
        // 12 x 12 frame.
        const int turned = AddSprite(12, 12, SPRITE_COLLISION_ROTATED_RECT, {}, 1, 6, 6);
        // The second argument of Obj gives Child the parent Box, so target 0 also matches Child
        // instances.
        ObjectRecord o[5] = {Obj("Box"), Obj("Precise"), Obj("Turned"), Obj("Child", 0), Obj("Other")};
        o[0].sprite = box, o[1].sprite = precise, o[2].sprite = turned, o[3].sprite = box, o[4].sprite = box;
        LoadObjects({o[0], o[1], o[2], o[3], o[4]});
    }
    // Instances of every object at random places, some turned.
    void Scatter(int count, unsigned seed)
    {
        // A fixed seed gives every run the same layout.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0, 200), angle(0, 360);
        for (int k = 0; k < count; ++k) {
            // k % 5 cycles through all five objects, so 150 instances give 30 of each.
            CInstance* i = Make(k % 5, pos(rng), pos(rng));
            // Only Turned instances get an angle. The dirty flag makes their box be recomputed for
            // the new angle.
            if (i->i_objectindex == 2) i->i_imageangle = angle(rng), i->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        }
    }
    // Every active instance that matches the target and passes the test.
    template <typename Test>
    std::set<CInstance*> BruteForce(int target, Test test)
    {
        std::set<CInstance*> out;
        // Walks the active list directly and never touches the tree, so it is an independent
        // answer.
        for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            // -3 matches every instance. Any other target matches its own object or a descendant,
            // so target 0 also takes Child.
            const bool matches = target == -3 || i->i_objectindex == target || i->m_pObject->IsDecendentOf(target);
            if (matches && test(i)) out.insert(i);
        }
        return out;
    }
};

TEST_F(Queries, TreeSearchesFindWhatAWalkOverEveryInstanceFinds)
{
    Scatter(150, 11);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-20, 220), size(0, 40);
    for (int q = 0; q < 60; ++q) {
        // Each side is x1 plus a value in [-20, 20], so corners come in either order and may
        // coincide.
        const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + size(rng) - 20, y2 = y1 + size(rng) - 20;
        const float lx2 = pos(rng), ly2 = pos(rng);
        for (int target : {-3, 0, 1, 2}) {
            for (bool prec : {false, true}) {
                SCOPED_TRACE(testing::Message() << "query " << q << " target " << target << " prec " << prec);
                CDS_List rect, line;
                // With a list given, the call is expected to return null and put its results in
                // the list.
                EXPECT_EQ(Command_CollisionRectangle(nullptr, x1, y1, x2, y2, target, prec, false, &rect), nullptr);
                // Makes sure these queries go through the tree, so the comparison really tests the
                // tree against the walk.
                ASSERT_EQ(ShouldUseFastCollision(target, nullptr), 1);
                EXPECT_EQ(Members(rect), BruteForce(target, [&](CInstance* i) { return i->Collision_Rectangle(x1, y1, x2, y2, prec); }));
                // The list and its set must have the same size, which catches a list that names
                // one instance twice.
                EXPECT_EQ(rect.Size(), static_cast<int>(Members(rect).size())) << "an instance listed twice";
                Command_CollisionLine(nullptr, x1, y1, lx2, ly2, target, prec, false, &line);
                EXPECT_EQ(Members(line), BruteForce(target, [&](CInstance* i) { return i->Collision_Line(x1, y1, lx2, ly2, prec); }));
            }
        }
    }
}

TEST_F(Queries, CornerOrderDoesNotMatter)
{
    Scatter(60, 3);
    // The same rectangle, x 20..90 and y 30..120, is given from each of its four corner pairs.
    const float corners[][4] = {{20, 30, 90, 120}, {90, 120, 20, 30}, {90, 30, 20, 120}, {20, 120, 90, 30}};
    for (int target : {-3, 0, 3}) {
        std::set<CInstance*> first;
        for (const auto& c : corners) {
            CDS_List found;
            Command_CollisionRectangle(nullptr, c[0], c[1], c[2], c[3], target, true, false, &found);
            // The first answer becomes the reference and every later ordering must match it.
            if (first.empty()) first = Members(found);
            EXPECT_EQ(Members(found), first) << target;
        }
        // Guards against a vacuous pass where every ordering finds nothing.
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(Queries, IndexingAnObjectWhoseInstancesAreHalfIndexedListsEachOnce)
{
    // Solid instances of Box and the instances of its child that takes part in collision events
    // are in the tree before Box is indexed for queries.
    CInstance* solid = Make(0, 10, 10);
    // Marking the solid instance dirty makes the next tree update take it in.
    solid->m_Instflags |= INSTANCE_FLAG_SOLID;
    CollisionMarkDirty(solid);
    // Instances of Child, made after this flag is set, enter the tree because their object has
    // collision events.
    Object_Data(3)->m_Flags |= OBJECT_DEF_COLLISION_EVENTS;
    CInstance* child = Make(3, 12, 12);
    // A plain Box instance is neither solid nor under events, so it is not in the tree until Box
    // is indexed.
    CInstance* plain = Make(0, 14, 14);
    UpdateTree();
    ASSERT_NE(solid->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    ASSERT_NE(child->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    ASSERT_EQ(plain->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    CDS_List found;
    // Querying object 0 indexes Box. Its two instances already in the tree must still be listed
    // once each.
    Command_CollisionRectangle(nullptr, 0, 0, 100, 100, 0, false, false, &found);
    EXPECT_EQ(found.Size(), 3);
    EXPECT_EQ(Members(found), (std::set<CInstance*>{solid, child, plain}));
    // Indexing adds only the missing instance: three leaves, none doubled.
    EXPECT_EQ(Leaves().size(), 3u);
    // Indexed once, the object stays indexed: a moved instance follows in the tree.
    plain->i_x = 150, plain->i_y = 150, plain->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(plain);
    // With no list, the found instance itself is returned. Only plain is near (150, 150).
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 140, 140, 170, 170, 0, false, false, nullptr), plain);
    // The move updated plain's leaf in place, so there is still one leaf per instance.
    EXPECT_EQ(Leaves().size(), 3u);
}

TEST_F(Queries, NotmeNeverReportsTheCaller)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* other = Make(0, 2, 2);
    // self's box at (0, 0) covers (1, 1). With notme set, a target naming self's own id finds
    // nothing.
    EXPECT_EQ(Command_CollisionPoint(self, 1, 1, self->i_id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionPoint(self, 1, 1, self->i_id, false, false, nullptr), self);
    // (5, 5) lies in both boxes. Notme skips self, so other is reported.
    EXPECT_EQ(Command_CollisionPoint(self, 5, 5, -3, false, true, nullptr), other);
    // The rectangle 0..1 stops short of other's box, which starts at 2, so only self could match.
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 1, 1, 0, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionLine(self, -5, 1, 1, 1, -3, false, true, nullptr), nullptr);
    // An ellipse inside both boxes returns other because self is excluded.
    EXPECT_EQ(Command_CollisionEllipse(self, 4, 4, 6, 6, 0, false, true, nullptr), other);
}

TEST_F(Queries, PlacingTheCallerLeavesItsPositionAndBoxAsTheyWere)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* far = Make(0, 100, 100);
    CInstance* near = Make(4, 40, 0);
    for (int target : {0, 4, far->i_id, -3}) {
        SCOPED_TRACE(target);
        // Snapshot of the box, to show that the trial placement puts it back.
        const float box[4] = {self->i_bbox[0], self->i_bbox[1], self->i_bbox[2], self->i_bbox[3]};
        // At (95, 95) self's 12-wide box overlaps far at (100, 100). Target 4 has only near, at
        // (40, 0), which is out of reach there.
        CInstance* expected = target == 0 || target == far->i_id ? far : target == 4 ? nullptr : far;
        EXPECT_EQ(Command_InstancePlace(self, 95, 95, target, nullptr), expected);
        EXPECT_EQ(self->i_x, 0);
        EXPECT_EQ(self->i_y, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(self->i_bbox[k], box[k]);
        // It never meets itself where it stands.
        EXPECT_EQ(Command_InstancePlace(self, 0, 0, 0, nullptr), nullptr);
    }
    CDS_List list;
    // At (35, 0) the box reaches 47 and overlaps near at 40. With a list, the return is null and
    // near is listed.
    EXPECT_EQ(Command_InstancePlace(self, 35, 0, -3, &list), nullptr);
    EXPECT_EQ(Members(list), (std::set<CInstance*>{near}));
    VXObjectBase structure(0, VALUE_UNSET);
    // A self that is a structure rather than an instance raises this script error.
    EXPECT_EQ(testsupport::ErrorOf([&] { Command_InstancePlace(reinterpret_cast<CInstance*>(&structure), 0, 0, -3, nullptr); }),
              "current self is not an instance");
}

TEST_F(Queries, NearestAndFurthestKeepTheEarlierInstanceOnATie)
{
    // a and b are both 10 from the origin, with a made first. c is 30 away. gone would be nearest
    // at about 1.4 but is deactivated and must be ignored.
    CInstance* a = Make(0, 10, 0);
    CInstance* b = Make(0, -10, 0);
    CInstance* c = Make(3, 0, 30);
    CInstance* gone = Make(0, 1, 1);
    gone->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    struct Case {
        bool nearest;
        int target;
        CInstance* expected;
    } cases[] = {
        {true, -3, a}, {true, 0, a}, {true, 3, c}, {false, -3, c}, {false, 0, c},
        {true, 4, nullptr}, {true, a->i_id, nullptr}, {true, -1, nullptr}, {false, -4, nullptr},
    };
    for (const Case& k : cases) {
        // Every case measures from the origin. Target 3 finds only c, target 4 has no instances,
        // and a's id, -1 and -4 are expected to find nothing.
        CInstance* got = k.nearest ? Command_InstanceNearest(0, 0, k.target) : Command_InstanceFurthest(0, 0, k.target);
        EXPECT_EQ(got, k.expected) << k.nearest << " " << k.target;
    }
    (void)b;
}

TEST_F(Queries, TargetsThatNameNothingFindNothing)
{
    Make(0, 0, 0);
    // Negative values other than -3, an unused object index and a number no instance carries.
    for (int target : {-4, -1, -2, -5, 99, 123456}) {
        EXPECT_EQ(Command_CollisionPoint(nullptr, 1, 1, target, false, false, nullptr), nullptr) << target;
        EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 5, 5, target, false, false, nullptr), nullptr) << target;
        EXPECT_EQ(Command_CollisionEllipse(nullptr, 0, 0, 5, 5, target, false, false, nullptr), nullptr) << target;
        EXPECT_EQ(Command_CollisionLine(nullptr, 0, 0, 5, 5, target, false, false, nullptr), nullptr) << target;
        EXPECT_EQ(Command_InstancePosition(1, 1, target, nullptr), nullptr) << target;
        EXPECT_FALSE(Command_ObjectAt(1, 1, target)) << target;
    }
    // -3 does find the instance at (0, 0), so the misses above are about the target and not the
    // position.
    EXPECT_TRUE(Command_ObjectAt(1, 1, -3));
}

}  // namespace
