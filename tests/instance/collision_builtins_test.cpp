// The query, creation, destruction and activation built-ins as scripts call them: what they
// answer (instance references, -4, booleans, counts), how list forms fill and order a ds_list,
// and which instances they create, destroy, deactivate and activate.
#include <gtest/gtest.h>

#include <vector>
#include "builtin/collision_builtins.h"
#include "builtin/instance_builtins.h"
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "instance/collision_world.h"
#include "instance/instance_entry.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "support/script_error.h"
#include "value/struct_builtins.h"

namespace {

using colltest::Obj;
using colltest::ObjectRecord;
using dstest::Native;
using dstest::Num;
using dstest::Val;
using insttest::g_visits;
using insttest::kRecord;

// High 32 bits of every instance reference these built-ins answer; the low 32 bits hold the id, so
// a low word of 0xFFFFFFFC reads as -4 and 0xFFFFFFFF as -1.
constexpr int64_t kRefTag = int64_t(0x7FF80000) << 32;

// Unwraps each Val into its RValue and calls the built-in with the given self and other, returning
// the result as a Val.
Val Call(Native f, CInstance* self, std::vector<Val> args, CInstance* other = nullptr)
{
    std::vector<RValue> raw;
    for (Val& a : args) raw.push_back(a.v);
    Val result;
    f(result.v, self, other, static_cast<int>(raw.size()), raw.data());
    return result;
}

Val Ref(int id)
{
    RValue r;
    r.v64 = kRefTag | static_cast<uint32_t>(id);
    r.flags = 0;
    r.kind = VALUE_REF;
    return Val(r);
}

// The instance id a reference answer names, or -1000 for anything else.
int RefId(const Val& v)
{
    // Both the kind and the tag in the high word must match; v32 then reads the low word.
    if (v.Kind() != VALUE_REF || (v.v.v64 & ~int64_t(0xFFFFFFFF)) != kRefTag) return -1000;
    return v.v.v32;
}

// Ids of the list's entries in list order, with -1000 for any entry that is not a reference, like
// the 99 a test places first.
std::vector<int> ListIds(int list)
{
    std::vector<int> ids;
    CDS_List* l = F_DsListGetCDS(list);
    for (int k = 0; k < l->Size(); ++k) {
        const RValue* v = l->GetValue(k);
        ids.push_back(KIND_RValue(v) == VALUE_REF ? v->v32 : -1000);
    }
    return ids;
}

// Objects: 0 "A" (a 10 x 10 box, with Pre-Create, Create and Destroy recorded), 1 "B" (the same
// sprite, no events), 2 "Bare" (no sprite).
class Builtins : public colltest::CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        // A and B share one 10 by 10 sprite, so an instance at (x, y) spans x to x + 10 and y to y
        // + 10 in the cases below.
        const int sprite = AddSprite(10, 10);
        ObjectRecord a = Obj("A", -1, {{EVENT_CREATE, {{0, kRecord}}}, {EVENT_DESTROY, {{0, kRecord}}},
                                       {EVENT_PRE_CREATE, {{0, kRecord}}}});
        ObjectRecord b = Obj("B");
        a.sprite = b.sprite = sprite;
        LoadObjects({a, b, Obj("Bare")});
        // A fresh list per test for the list built-ins; TearDown destroys it.
        m_list = static_cast<int>(Num(dstest::Call(F_DsListCreate, {})));
    }
    void TearDown() override
    {
        dstest::Call(F_DsListDestroy, {m_list});
        CollisionWorld::TearDown();
    }
    // The (self, number) of each recorded visit of the given event type, in visit order.
    std::vector<std::pair<int, int>> Events(int type)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& v : g_visits)
            if (v.type == type) out.emplace_back(v.self, v.number);
        return out;
    }
    int m_list = -1;
};

TEST_F(Builtins, SingleQueriesAnswerAReferenceOrMinusFour)
{
    // a spans 0..10 and b 20..30 on x, both 0..10 on y; every case is called with a as self and no
    // other.
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 20, 0);
    struct Case {
        const char* what;
        Native f;
        std::vector<Val> args;
        int expected;  // an id, or -4
    } cases[] = {
        {"point", F_CollisionPoint, {5, 5, -3, true, false}, a->i_id},
        {"point, notme", F_CollisionPoint, {5, 5, -3, true, true}, -4},
        {"rectangle", F_CollisionRectangle, {15, 2, 25, 8, -3, false, false}, b->i_id},
        {"circle", F_CollisionCircle, {25, 5, 3, 1, false, false}, b->i_id},
        {"ellipse", F_CollisionEllipse, {40, 0, 50, 10, -3, false, false}, -4},
        {"line", F_CollisionLine, {-5, 5, 12, 5, 0, false, false}, a->i_id},
        {"position", F_InstancePosition, {25, 5, -3}, b->i_id},
        {"position of self", F_InstancePosition, {5, 5, -1}, -4},
        {"place", F_InstancePlace, {15, 0, 1}, b->i_id},
        {"nearest", F_InstanceNearest, {14, 0, -3}, b->i_id},
        {"furthest", F_InstanceFurthest, {14, 0, -3}, a->i_id},
        {"nearest of an id", F_InstanceNearest, {0, 0, a->i_id}, -4},
        {"nearest of other", F_InstanceNearest, {0, 0, -2}, -4},
        {"find, second of all", F_InstanceFind, {-3, 1}, b->i_id},
        {"find beyond the count", F_InstanceFind, {-3, 2}, -4},
        {"find with a negative n", F_InstanceFind, {-3, -1}, -4},
    };
    // Notme drops a from the point query; moved to x 15, a overlaps b at 20, so place finds b;
    // from (14, 0) b is 6 away and a 14, so nearest is b and furthest a; object -2 with no other
    // gives -4.
    for (const Case& c : cases) {
        const Val r = Call(c.f, a, c.args, nullptr);
        if (c.expected == -4) {
            // No match answers the real -4, not a reference.
            EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL)) << c.what;
            EXPECT_EQ(r.v.val, -4) << c.what;
        } else {
            EXPECT_EQ(RefId(r), c.expected) << c.what;
        }
    }
}

TEST_F(Builtins, ListQueriesAppendToTheListAndAnswerHowManyTheyAdded)
{
    // Origins at x 10, 22 and 40 on y 0, and a fourth at (200, 200) that no query reaches.
    CInstance* near = Make(0, 10, 0);
    CInstance* far = Make(0, 40, 0);
    CInstance* middle = Make(1, 22, 0);
    Make(0, 200, 200);
    dstest::Call(F_DsListAdd, {m_list, 99});
    // Ordered by the distance of each origin from the centre (0, 5).
    Val n = Call(F_CollisionCircleList, nullptr, {0, 5, 45, -3, false, false, m_list, true});
    // From the centre (0, 5) the origins lie about 11.2, 22.6 and 40.3 away, so radius 45 takes
    // three; the answer counts only the added entries, not the 99 already there.
    EXPECT_EQ(Num(n), 3);
    std::vector<int> ids = ListIds(m_list);
    EXPECT_EQ(ids, (std::vector<int>{-1000, near->i_id, middle->i_id, far->i_id}));
    // The earlier 99 keeps index 0: results are appended after it.
    EXPECT_EQ(Num(dstest::Call(F_DsListFindValue, {m_list, 0})), 99);

    // A line orders from its first point: swapped ends, reversed order.
    for (bool swapped : {false, true}) {
        dstest::Call(F_DsListClear, {m_list});
        // The line runs along y 5 from x -5 to 60, or from 60 back to -5.
        const std::vector<Val> args = swapped ? std::vector<Val>{60, 5, -5, 5, -3, false, false, m_list, true}
                                              : std::vector<Val>{-5, 5, 60, 5, -3, false, false, m_list, true};
        Call(F_CollisionLineList, nullptr, args);
        std::vector<int> expected{near->i_id, middle->i_id, far->i_id};
        if (swapped) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(ListIds(m_list), expected) << swapped;
    }
    dstest::Call(F_DsListClear, {m_list});
    // Placed at 15 the caller meets the instance at 22; it never lists itself.
    EXPECT_EQ(Num(Call(F_InstancePlaceList, near, {15, 0, -3, m_list, true})), 1);
    EXPECT_EQ(ListIds(m_list), (std::vector<int>{middle->i_id}));
    // Registered with four arguments: without the fifth the search order stands.
    EXPECT_EQ(Num(Call(F_InstancePositionList, nullptr, {12, 5, -3, m_list})), 1);
    // A list index with no list behind it raises this error.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_CollisionPointList, nullptr, {0, 0, -3, false, false, 12345, false}); }),
              "Data structure with index does not exist.");
}

TEST_F(Builtins, PositionMeetingAnswersABooleanAndIncludesTheCaller)
{
    // self spans 0..10 and a B instance 30..40; no other is passed.
    CInstance* self = Make(0, 0, 0);
    Make(1, 30, 0);
    struct Case {
        float x, y;
        int obj;
        bool compatibility;
        bool hit;
    } cases[] = {
        {5, 5, 0, false, true},  {5, 5, -1, false, true}, {35, 5, -2, false, false}, {35, 5, 1, false, true},
        {35, 5, -3, false, true}, {20, 5, -3, false, false}, {5, 5, self->i_id, false, true}, {5, 5, 7, false, false},
        {9.9f, 5, 0, true, true},
    };
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compatibility;
        // Marks the box stale before each case, so it is rebuilt under that case's compatibility
        // mode.
        self->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(self);
        const Val r = Call(F_PositionMeeting, self, {c.x, c.y, c.obj});
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_BOOL)) << c.x << " " << c.obj;
        // Objects 0 and -1 and self's id all find self at (5, 5); -2 with no other and the unused
        // object 7 find nothing; (20, 5) lies in the gap.
        EXPECT_EQ(r.v.val != 0, c.hit) << c.x << " " << c.obj;
    }
    g_Collision_Compatibility_Mode = false;
    // Object 0 lists the caller here, while object -1 answered -4 in the single-query cases.
    EXPECT_EQ(RefId(Call(F_InstancePosition, self, {5, 5, 0})), self->i_id);
}

TEST_F(Builtins, ExistenceAndCountsTolerateWhatNamesNoInstance)
{
    CInstance* first = Make(0, 0, 0);
    CInstance* second = Make(0, 0, 0);
    first->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // The deactivated first is passed over, so the first instance of object 0 found is second.
    EXPECT_EQ(RefId(Call(F_InstanceFind, nullptr, {0, 0})), second->i_id);
    Val undefinedArg;
    // An undefined argument answers 0 rather than raising an error.
    EXPECT_EQ(Num(Call(F_InstanceExists, nullptr, {undefinedArg})), 0);
    EXPECT_EQ(Num(Call(F_InstanceExists, nullptr, {0})), 1);
    EXPECT_EQ(Num(Call(F_InstanceExists, nullptr, {first->i_id})), 0);
    // With no other, -2 counts nothing; -1 counts the caller; object 0 counts only the active
    // instance.
    EXPECT_EQ(Num(Call(F_InstanceNumber, second, {-2})), 0);
    EXPECT_EQ(Num(Call(F_InstanceNumber, second, {-1})), 1);
    EXPECT_EQ(Num(Call(F_InstanceNumber, nullptr, {0})), 1);
}

TEST_F(Builtins, CreationAnswersTheNewInstanceOrTheReferenceOfItsFailure)
{
    const Val made = Call(F_InstanceCreateDepth, nullptr, {3, 4, -10, 0});
    CInstance* inst = g_ID2Instance.Find(RefId(made));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->i_x, 3);
    EXPECT_EQ(inst->i_depth, -10);
    EXPECT_EQ(Events(EVENT_CREATE).size(), 1u);
    // It is in the collision world at once.
    EXPECT_EQ(RefId(Call(F_InstancePosition, nullptr, {5, 5, 0})), inst->i_id);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_InstanceCreateDepth, nullptr, {0, 0, 0, 0, 5}); }),
              "argument 5 needs to be a struct");
    // A layer id with no layer answers a reference whose low word is -4, not an error; a missing
    // layer name, below, does raise one.
    EXPECT_EQ(Call(F_InstanceCreateLayer, nullptr, {0, 0, 424242, 0}).v.v64, kRefTag | 0xFFFFFFFCu);
    const CLayer* front = CLayerManager::AddLayer(&m_room, -50, "Front");
    ASSERT_NE(front, nullptr);
    CInstance* onLayer = g_ID2Instance.Find(RefId(Call(F_InstanceCreateLayer, nullptr, {1, 2, "Front", 1})));
    ASSERT_NE(onLayer, nullptr);
    EXPECT_EQ(onLayer->m_nLayerID, front->m_id);
    // An instance created on a layer takes the layer's depth, -50 here.
    EXPECT_EQ(onLayer->i_depth, -50);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_InstanceCreateLayer, nullptr, {0, 0, "Back", 1}); }),
              "instance_create_layer :: specified layer \"Back\" does not exist");
    Run_Room = nullptr;
    // With no running room, creation answers a reference whose low word is -1.
    EXPECT_EQ(Call(F_InstanceCreateDepth, nullptr, {0, 0, 0, 0}).v.v64, static_cast<int64_t>(kRefTag | 0xFFFFFFFFu));
    Run_Room = &m_room;
}

TEST_F(Builtins, DestroyTakesSelfOrATargetWithOrWithoutTheDestroyEvent)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* a2 = Make(0, 20, 0);
    CInstance* b = Make(1, 40, 0);
    g_visits.clear();
    // With no arguments the caller destroys itself and runs its Destroy event.
    Call(F_InstanceDestroy, self, {});
    EXPECT_EQ(Events(EVENT_DESTROY), (std::vector<std::pair<int, int>>{{self->i_id, 0}}));
    EXPECT_NE(self->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    g_visits.clear();
    // Object 0 with false destroys A's instances, marking a2, and raises no Destroy event.
    Call(F_InstanceDestroy, self, {0, false});
    EXPECT_TRUE(Events(EVENT_DESTROY).empty());
    EXPECT_NE(a2->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    // The reference "@@This@@" gives names the caller.
    Val me;
    // F_JSThis yields a value for b; passed as an object, it names the caller, so b is destroyed.
    F_JSThis(me.v, b, b, 0, nullptr);
    me.v.kind = VALUE_OBJECT;
    Call(F_InstanceDestroy, b, {me});
    EXPECT_NE(b->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    // Marked instances are found by no query.
    EXPECT_EQ(Num(Call(F_InstancePosition, nullptr, {45, 5, -3})), -4);
}

TEST_F(Builtins, PositionBuiltinsActOnTheInstancesWhoseShapeHoldsThePoint)
{
    CInstance* here = Make(0, 0, 0);
    CInstance* there = Make(0, 50, 0);
    // here spans 0..10 and there 50..60; (30, 5) lies between them.
    EXPECT_EQ(Num(Call(F_PositionEmpty, nullptr, {5, 5})), 0);
    EXPECT_EQ(Num(Call(F_PositionEmpty, nullptr, {30, 5})), 1);
    // The instance holding (55, 5) changes object; here, which does not hold it, keeps object 0.
    Call(F_PositionChange, nullptr, {55, 5, 1, false});
    EXPECT_EQ(there->i_objectindex, 1);
    EXPECT_EQ(here->i_objectindex, 0);
    Call(F_PositionDestroy, nullptr, {5, 5});
    EXPECT_NE(here->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    EXPECT_EQ(there->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    // here is only marked, yet the point now reads empty because marked instances are excluded.
    EXPECT_EQ(Num(Call(F_PositionEmpty, nullptr, {5, 5})), 1);
}

TEST_F(Builtins, ACopyTakesANewIdAndRunsCreateOnlyWhenAsked)
{
    CInstance* source = Make(0, 7, 8);
    source->i_imagescalex = 2;
    g_visits.clear();
    // Without the flag the copy gets a new id, keeps x and the x scale, and raises no event.
    CInstance* quiet = g_ID2Instance.Find(RefId(Call(F_InstanceCopy, source, {false})));
    ASSERT_NE(quiet, nullptr);
    EXPECT_NE(quiet->i_id, source->i_id);
    EXPECT_EQ(quiet->i_x, 7);
    EXPECT_EQ(quiet->i_imagescalex, 2);
    EXPECT_TRUE(g_visits.empty());
    CInstance* loud = g_ID2Instance.Find(RefId(Call(F_InstanceCopy, source, {true})));
    ASSERT_NE(loud, nullptr);
    std::vector<std::pair<int, int>> order;
    for (const auto& v : g_visits) order.emplace_back(v.type, v.self);
    // With the flag the copy runs Pre-Create then Create on itself, and the source gets nothing.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{EVENT_PRE_CREATE, loud->i_id}, {EVENT_CREATE, loud->i_id}}));
    EXPECT_EQ(Num(Call(F_InstanceNumber, nullptr, {0})), 3);
}

TEST_F(Builtins, RegionsDeactivateByBoxAndActivateByBoxOrPosition)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* touching = Make(1, 30, 0);     // box 30..40 touches the region's right edge at 30
    CInstance* outside = Make(1, 100, 100);
    CInstance* bare = Make(2, 15, 15);        // no sprite: its position decides
    // Everything outside (0, 0, 30, 30) goes; touching counts as inside; the caller stays.
    Call(F_InstanceDeactivateRegion, self, {0, 0, 30, 30, false, true});
    EXPECT_EQ(self->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    EXPECT_EQ(touching->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    EXPECT_NE(outside->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    // The room's active count is checked only after this step applies the pending changes.
    ProcessActivateDeactiveLists();
    Call(F_InstanceDeactivateAll, self, {true});
    EXPECT_EQ(self->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    EXPECT_NE(bare->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    ProcessActivateDeactiveLists();
    // Only the caller remains active after deactivate-all with notme true.
    EXPECT_EQ(m_room.m_Active.m_Count, 1);
    // A deactivated instance is found by no query.
    EXPECT_EQ(Num(Call(F_InstancePosition, nullptr, {35, 5, -3})), -4);
    // The region 10..20 on each axis holds bare's position 15, since bare has no sprite, but not
    // touching's box 30..40.
    Call(F_InstanceActivateRegion, self, {10, 10, 10, 10, true});
    EXPECT_EQ(bare->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    EXPECT_NE(touching->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    Call(F_InstanceActivateAll, self, {});
    ProcessActivateDeactiveLists();
    // All four instances are active again, and the point query finds touching once more.
    EXPECT_EQ(m_room.m_Active.m_Count, 4);
    EXPECT_EQ(RefId(Call(F_InstancePosition, nullptr, {35, 5, -3})), touching->i_id);
}

}  // namespace
