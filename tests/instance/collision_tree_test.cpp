// The collision tree against brute force over boxes that move, appear and disappear frame after
// frame (a fixed seed, so every run sees the same frames), its node invariants, and the collision
// stage: pairs gathered once, events on both sides, the solid rule, removal during the stage,
// and the rebuild after a mass removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include "instance/collision_world.h"
#include "instance/instance_entry.h"
#include "instance/managed_guard.h"
#include "support/room_teardown.h"

namespace {

using Tree = RTree<int, float, float, 6, 2>;
using Rect = Tree::Rect;
using colltest::ObjectRecord;

// Checks the node bounds, the levels and that every branch covers its child; returns the leaves.
void CheckNode(const Tree::Node* node, bool root, std::multiset<int>& leaves)
{
    // The node capacity of 6 comes from the tree's template arguments. Every node except the root
    // must hold at least 2 entries.
    ASSERT_LE(node->m_count, 6);
    if (!root) ASSERT_GE(node->m_count, 2);
    for (int k = 0; k < node->m_count; ++k) {
        const auto& b = node->m_branch[k];
        // Leaf entries carry the stored id. Inner entries carry a child node instead.
        if (node->IsLeaf()) {
            leaves.insert(b.m_data);
            continue;
        }
        // Each child sits exactly one level below its parent, so every leaf is at the same depth.
        ASSERT_EQ(b.m_child->m_level, node->m_level - 1);
        // NodeCover is the union of the child's entries. The parent's rectangle may be looser than
        // this union but never tighter.
        const Rect cover = Tree::NodeCover(b.m_child);
        for (int d = 0; d < 2; ++d) {
            ASSERT_LE(b.m_rect.m_min[d], cover.m_min[d]);
            ASSERT_GE(b.m_rect.m_max[d], cover.m_max[d]);
        }
        // An ASSERT failure inside this helper returns only from the current call. The leaf
        // comparison in the caller still catches a bad tree.
        CheckNode(b.m_child, false, leaves);
    }
}

// Origins fall in 0..1000 and sides in 0..40, so zero-size boxes can occur.
Rect RandomRect(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0, 1000), size(0, 40);
    const float x = pos(rng), y = pos(rng);
    return Rect{{x, y}, {x + size(rng), y + size(rng)}};
}

TEST(CollisionTree, SearchesFindWhatBruteForceFindsWhileBoxesMoveAppearAndVanish)
{
    // A fixed seed gives every run the same frames.
    std::mt19937 rng(20261214);
    Tree tree;
    // Mirrors what the tree should hold, keyed by id.
    std::map<int, Rect> live;
    int nextId = 0;
    for (int k = 0; k < 300; ++k) {
        live[nextId] = RandomRect(rng);
        tree.Insert(live[nextId], nextId);
        ++nextId;
    }
    std::uniform_int_distribution<int> percent(0, 99);
    for (int frame = 0; frame < 150; ++frame) {
        std::vector<int> gone;
        for (auto& [id, rect] : live) {
            const int roll = percent(rng);
            // 40 percent of the boxes move each frame. Remove reports false on success, as the
            // assertions here show, and the box is then reinserted at a new place.
            if (roll < 40) {
                ASSERT_FALSE(tree.Remove(rect, id)) << "frame " << frame << " id " << id;
                rect = RandomRect(rng);
                tree.Insert(rect, id);
            } else if (roll < 43) {
                gone.push_back(id);
            }
        }
        for (int id : gone) {
            ASSERT_FALSE(tree.Remove(live[id], id));
            // A second removal of the same entry returns true, meaning nothing was found.
            EXPECT_TRUE(tree.Remove(live[id], id)) << "removed twice";
            live.erase(id);
        }
        // Ten new ids every frame, against about nine that vanish, so the population slowly grows.
        for (int k = 0; k < 10; ++k) {
            live[nextId] = RandomRect(rng);
            tree.Insert(live[nextId], nextId);
            ++nextId;
        }

        // A multiset, so an id stored twice in the tree shows up as a mismatch.
        std::multiset<int> leaves;
        CheckNode(tree.Root(), true, leaves);
        std::multiset<int> expectedLeaves;
        for (const auto& entry : live) expectedLeaves.insert(entry.first);
        ASSERT_EQ(leaves, expectedLeaves) << "frame " << frame;

        for (int q = 0; q < 10; ++q) {
            Rect query = RandomRect(rng);
            // Widening by 60 gives queries sides of 60..100, large enough to hit several boxes.
            query.m_max[0] += 60, query.m_max[1] += 60;
            std::set<int> found, expected;
            // Search adds each hit to count. The same count variable carries on into the line
            // search below.
            int count = 0;
            // Returning true tells the search to continue.
            tree.Search(tree.Root(), query, count, [](int id, void* out) {
                static_cast<std::set<int>*>(out)->insert(id);
                return true;
            }, &found);
            for (const auto& [id, rect] : live)
                if (Tree::Overlap(query, rect)) expected.insert(id);
            ASSERT_EQ(found, expected) << "frame " << frame << " query " << q;
            // With a callback that never stops, count equals the number of hits.
            EXPECT_EQ(count, static_cast<int>(expected.size()));

            std::uniform_real_distribution<float> pos(-50, 1050);
            // Fields are x0, y0, dx, dy. dy ranges over -550..550.
            Tree::Line line{pos(rng), pos(rng), 0, pos(rng) - 500};
            // dx is set from the absolute difference, so every segment runs rightward or straight
            // up and down.
            line.dx = std::abs(pos(rng) - line.x0);
            std::set<int> crossed, expectedCrossed;
            tree.SearchLine(tree.Root(), line, count, [](int id, void* out, const Rect&) {
                static_cast<std::set<int>*>(out)->insert(id);
                return true;
            }, &crossed);
            for (const auto& [id, rect] : live)
                if (Tree::Overlap(line, rect)) expectedCrossed.insert(id);
            ASSERT_EQ(crossed, expectedCrossed) << "frame " << frame << " line " << q;
        }
    }
    // Freed nodes are reused: emptying the tree leaves only the root in use.
    for (const auto& [id, rect] : live) ASSERT_FALSE(tree.Remove(rect, id));
    // Emptying the tree must give back every node except the root.
    EXPECT_EQ(tree.NodesInUse(), 1);
}

TEST(CollisionTree, ASearchStopsWhenTheCallbackSaysSo)
{
    Tree tree;
    // Fifty identical boxes, all under every query.
    for (int k = 0; k < 50; ++k) tree.Insert(Rect{{0, 0}, {10, 10}}, k);
    int count = 0, calls = 0;
    // The callback counts its calls and stops on the third. Search then returns false, and no
    // fourth call is made.
    EXPECT_FALSE(tree.Search(tree.Root(), Rect{{5, 5}, {5, 5}}, count, [](int, void* c) {
        return ++*static_cast<int*>(c) < 3;
    }, &calls));
    EXPECT_EQ(calls, 3);
    count = 0;
    // A null callback just counts. The query touches the boxes only at the corner (10, 10), and
    // all 50 are counted.
    EXPECT_TRUE(tree.Search(tree.Root(), Rect{{10, 10}, {20, 20}}, count, nullptr, nullptr));  // touching overlaps
    EXPECT_EQ(count, 50);
}

TEST(CollisionTree, TheSegmentTestReachesOneUnitPastTheBottomEdge)
{
    // The segment cases: y 10.9 still hits and y 11 misses, so the test reaches one unit below the
    // bottom edge 10. x 9.5 hits and x 11 misses on the right.
    const Rect r{{0, 0}, {10, 10}};
    struct Case {
        Tree::Line line;
        bool hit;
    } cases[] = {
        {{-5, 5, 20, 0}, true},
        {{11, -5, 0, 20}, false},
        {{9.5f, -5, 0, 20}, true},
        {{-5, 10.9f, 20, 0}, true},
        {{-5, 11, 20, 0}, false},
        {{-20, 30, 18, -19}, false},  // ends at (-2, 11): left of the box
        {{-10, 12, 22, -22}, true},   // through the corner region
        {{5, 20, 20, -20}, false},    // clipped to x 5..10 it stays below y 11
    };
    // Each line is printed as its origin plus its extent.
    for (const Case& c : cases)
        EXPECT_EQ(Tree::Overlap(c.line, r), c.hit) << c.line.x0 << ", " << c.line.y0 << " + " << c.line.dx << ", " << c.line.dy;
}

// ---- The collision stage ----

class Stage : public colltest::CollisionWorld {
protected:
    // A 10 x 10 box sprite for every object; objects from the records.
    void Objects(std::vector<ObjectRecord> records)
    {
        // One 10 x 10 box sprite shared by every object.
        const int sprite = AddSprite(10, 10);
        for (ObjectRecord& r : records) r.sprite = sprite;
        LoadObjects(records);
    }
    // Builds an object with parent -1 and a collision event against each listed object index. unit
    // is the body each event runs.
    static ObjectRecord Collides(const char* name, std::vector<int> others, int unit = insttest::kRecord)
    {
        std::vector<vxdf::ObjectEvent> events;
        for (int o : others) events.push_back({o, unit});
        return colltest::Obj(name, -1, {{EVENT_COLLISION, events}});
    }
    // As the movement stage moves an instance.
    static void Move(CInstance* i, float x, float y)
    {
        // Records the previous position as the movement stage does, so the solid rule has a place
        // to send the instance back to.
        i->i_xprevious = i->i_x, i->i_yprevious = i->i_y;
        i->SetPosition(x, y);
    }
    using Pairs = std::vector<std::pair<int, int>>;
};

TEST_F(Stage, StationaryInstancesInContactMeetEveryStepGatheredFromEachSideInTurn)
{
    // A handles B and B handles A, so each contact yields one event per side.
    Objects({Collides("A", {1}), Collides("B", {0})});
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 5, 5);
    // Both entered the test list; b, added last, is at its front and is tested first.
    HandleCollision();
    // Pairs are (instance running the event, other instance), in the order gathered.
    EXPECT_EQ(TakeCollisions(), (Pairs{{b->i_id, a->i_id}, {a->i_id, b->i_id}}));
    // The hit instance is tested in the next stage.
    HandleCollision();
    EXPECT_EQ(TakeCollisions(), (Pairs{{a->i_id, b->i_id}, {b->i_id, a->i_id}}));
    HandleCollision();
    EXPECT_EQ(TakeCollisions(), (Pairs{{b->i_id, a->i_id}, {a->i_id, b->i_id}}));
    // Apart, nothing is gathered and the test list runs dry.
    Move(b, 50, 50);
    HandleCollision();
    EXPECT_TRUE(TakeCollisions().empty());
    HandleCollision();
    // Nothing moved during the last stage, so no instance is left to test.
    EXPECT_EQ(CollisionTestCount(), 0);
}

TEST_F(Stage, AHandlerOnOneSideRunsOnlyThere)
{
    Objects({Collides("A", {1}), colltest::Obj("B")});
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 5, 5);
    for (int step = 0; step < 3; ++step) {
        HandleCollision();
        // Only A has a handler, so each step gives exactly one event, from a's side.
        EXPECT_EQ(TakeCollisions(), (Pairs{{a->i_id, b->i_id}})) << step;
    }
}

TEST_F(Stage, SolidInstancesGoBackToWhereTheyWere)
{
    ObjectRecord a = Collides("A", {1});
    // A is solid, so its instances take part in the solid rule.
    a.solid = true;
    Objects({a, colltest::Obj("B")});
    CInstance* mover = Make(0, 0, 0);
    // At x 8 the mover spans 8..18 and overlaps the wall at 15..25.
    CInstance* wall = Make(1, 15, 0);
    mover->i_hspeed = 8;
    Move(mover, 8, 0);
    HandleCollision();
    EXPECT_EQ(TakeCollisions(), (Pairs{{mover->i_id, wall->i_id}}));
    // Back before the events; advancing by its speed would touch again, so it stays back.
    EXPECT_EQ(mover->i_x, 0);
    EXPECT_EQ(wall->i_x, 15);
    // Not solid: no one moves.
    mover->m_Instflags &= ~INSTANCE_FLAG_SOLID;
    Move(mover, 8, 0);
    HandleCollision();
    EXPECT_EQ(TakeCollisions().size(), 1u);
    // Without solid, the mover stays where it was moved.
    EXPECT_EQ(mover->i_x, 8);
}

TEST_F(Stage, AnInstanceDestroyedByAnEarlierPairTakesPartInNoOtherPair)
{
    // B's handler destroys its own instance.
    Objects({Collides("A", {1}), Collides("B", {0}, insttest::kDestroySelf)});
    CInstance* target = Make(1, 0, 0);
    CInstance* left = Make(0, -5, 0);
    // left (-5..5) and right (5..15) both overlap the target at 0..10, which makes two candidate
    // pairs through the target.
    CInstance* right = Make(0, 5, 0);
    HandleCollision();
    const Pairs events = TakeCollisions();
    // Two events in all, only one of them run by the target. One of the two pairs gives up its
    // events once the target is destroyed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.first == target->i_id; }), 1);
    // The destroyed target is only marked, not yet removed, at this point.
    EXPECT_NE(target->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    (void)left, (void)right;
}

TEST_F(Stage, WithoutATreeTheStageOnlyEmptiesTheTestListAndAdvances)
{
    Objects({Collides("A", {0})});
    Make(0, 0, 0);
    Make(0, 5, 0);
    DeleteCollisionTree();
    // Stamp of the current stage, used to show the stage still advances without a tree.
    const int32_t pass = CollisionPassStamp();
    // Instances made since setup are waiting on the test list.
    ASSERT_GT(CollisionTestCount(), 0);
    HandleCollision();
    EXPECT_EQ(CollisionPairCount(), 0);
    EXPECT_EQ(CollisionTestCount(), 0);
    // The stamp goes up by exactly one for the stage even though nothing was tested.
    EXPECT_EQ(CollisionPassStamp(), pass + 1);
    EXPECT_TRUE(TakeCollisions().empty());
}

TEST_F(Stage, RemovingMoreThan250AtOnceRebuildsTheTreeWithOneLeafPerInstance)
{
    Objects({Collides("A", {0}), colltest::Obj("Quiet")});
    // 250 is the largest removal handled by updates and 251 the smallest that rebuilds.
    for (int marked : {250, 251}) {
        SCOPED_TRACE(marked);
        std::vector<CInstance*> all;
        for (int k = 0; k < 300; ++k)
            all.push_back(Make(k % 10 == 0 ? 1 : 0, static_cast<float>(k % 40) * 12, static_cast<float>(k / 40) * 12));
        UpdateTree();
        // Destroys the first instances made, some of them Quiet.
        for (int k = 0; k < marked; ++k) DoDestroy(all[static_cast<size_t>(k)], false, false);
        m_room.RemoveMarked(false);
        std::multiset<CInstance*> expected;
        // Only A instances, which have collision events, belong in the tree. Quiet instances are
        // neither solid nor under events.
        for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->i_objectindex == 0) expected.insert(i);
        // A rebuild marks every remaining instance for the next refresh; updates leave none.
        EXPECT_EQ(CollisionDirtyCount(), marked > 250 ? static_cast<int>(expected.size()) : 0);
        std::multiset<CInstance*> leaves;
        for (auto& [inst, rect] : Leaves()) {
            leaves.insert(inst);
            // Each leaf rectangle copies the instance box: its left edge and bottom edge are
            // checked here.
            EXPECT_EQ(rect.m_min[0], inst->i_bbox[0]);
            EXPECT_EQ(rect.m_max[1], inst->i_bbox[3]);
        }
        EXPECT_EQ(leaves, expected);
        // Removed instances are freed here by the test.
        for (int k = 0; k < marked; ++k) delete all[static_cast<size_t>(k)];
        // Ends the room and points Run_Room back at it for the next round.
        testsupport::EndTestRoom(m_room);
        Run_Room = &m_room;
    }
}

TEST_F(Stage, ManagedInstancesStayOutOfTheTreeAndMeetThroughThePairSet)
{
    ObjectRecord managed = Collides("M", {1});
    managed.managed = true;
    Objects({managed, colltest::Obj("B")});
    // Enables managed objects, so M's instance is kept out of the tree.
    g_enableManagedObjects = true;
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 5, 5);
    CInstance* far = Make(1, 100, 100);
    UpdateTree();
    EXPECT_EQ(a->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    EXPECT_NE(b->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    for (int step = 0; step < 2; ++step) {
        HandleCollision();
        // a is not in the tree, yet it still meets b at every step, through the pair set.
        EXPECT_EQ(TakeCollisions(), (Pairs{{a->i_id, b->i_id}})) << step;
    }
    // Once the rollback game ends, the rebuild takes the instance in.
    g_enableManagedObjects = false;
    // Managed handling is off and the game ended, so the next tree update takes a in.
    Runner_EndRollbackMultiplayerGame();
    UpdateTree();
    EXPECT_NE(a->m_Instflags & INSTANCE_FLAG_IN_COLLISION_TREE, 0u);
    (void)far;
}

TEST_F(Stage, EventsMatchBruteForceOverManyFramesOfMovingAppearingAndVanishingInstances)
{
    // A handles A and B. Quiet has no handler and B only serves as a target.
    Objects({Collides("A", {0, 1}), colltest::Obj("B"), colltest::Obj("Quiet")});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 300);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<CInstance*> removed;
    // 120 instances, 40 of each object, on a 300 x 300 field.
    for (int k = 0; k < 120; ++k) Make(k % 3, pos(rng), pos(rng));
    for (int frame = 0; frame < 60; ++frame) {
        for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            // Every instance moves, so every contact is gathered in the frame it exists.
            if (percent(rng) < 3) DoDestroy(i, false, false);
            else Move(i, std::fmod(i->i_x + 1 + pos(rng) / 20, 300.0f), std::fmod(i->i_y + 1 + pos(rng) / 20, 300.0f));
        }
        // Marked instances are kept to be freed at the end, since removal only unlinks them.
        for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if ((i->m_Instflags & INSTANCE_FLAG_MARKED) != 0) removed.push_back(i);
        m_room.RemoveMarked(false);
        // Three new instances of any object each frame.
        for (int k = 0; k < 3; ++k) Make(percent(rng) % 3, pos(rng), pos(rng));

        HandleCollision();
        std::set<std::pair<int, int>> got;
        // A set insert that fails means the stage reported the same pair twice.
        for (const auto& e : TakeCollisions()) EXPECT_TRUE(got.insert(e).second) << "event twice in frame " << frame;
        std::set<std::pair<int, int>> expected;
        for (CInstance* a = m_room.m_Active.m_pFirst; a != nullptr; a = a->m_pNext) {
            for (CInstance* b = a->m_pNext; b != nullptr; b = b->m_pNext) {
                if (!a->Collision_Instance(b, true)) continue;
                // Only A has handlers. A pair needs A on the running side and A or B on the other,
                // and two A instances give both directions.
                if (a->i_objectindex == 0 && b->i_objectindex <= 1) expected.insert({a->i_id, b->i_id});
                if (b->i_objectindex == 0 && a->i_objectindex <= 1) expected.insert({b->i_id, a->i_id});
            }
        }
        ASSERT_EQ(got, expected) << "frame " << frame;
    }
    // Frees every instance removed during the frames.
    for (CInstance* i : removed) delete i;
}

}  // namespace
