// With-iteration: the live walk over what a target names (object and descendants, instances that
// changed into the object or are being activated, the room, single instances) and the snapshot
// that compiled with-blocks visit, which instances made inside the block do not join.
#include <gtest/gtest.h>

#include <vector>
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/test_units.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "room/with_block.h"
#include "script/globals.h"
#include "support/script_error.h"
#include "value/vx_rvalue.h"

using namespace insttest;

namespace {


// P <- Q, and R alone; R's Other 10 creates another R.
class With : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        ASSERT_TRUE(Load(ObjtImage({Obj("P"), Obj("Q", 0), Obj("R", -1, {{EVENT_OTHER, {{10, kCreate}}}})})));
    }
    std::vector<VXObjectBase*> Walk(int target, CInstance* self = nullptr, CInstance* other = nullptr, bool deactivated = false)
    {
        std::vector<VXObjectBase*> out;
        for (WithObjIterator it(target, self, other, deactivated); *it != nullptr; it.Next()) out.push_back(*it);
        return out;
    }
    // The visits of a compiled with-block, running the body's event on each.
    std::vector<VXObjectBase*> Block(const VXRValue& target, VXObjectBase*& self, VXObjectBase*& other, int* result,
                                     int bodyEvent = -1)
    {
        std::vector<VXObjectBase*> out;
        SWithIterator it;
        *result = VXQSL_NewWithIterator(&it, &self, &other, target);
        if (*result > 0) {
            do {
                out.push_back(self);
                EXPECT_EQ(other, it.pOriginalSelf);
                if (bodyEvent >= 0) Perform_Event(reinterpret_cast<CInstance*>(self), nullptr, EVENT_OTHER, bodyEvent);
            } while (VXQSL_WithIteratorNext(&it, &self, &other));
            EXPECT_FALSE(VXQSL_WithIteratorNext(&it, &self, &other));
        }
        VXQSL_DeleteWithIterator(&it, &self, &other);
        return out;
    }
};

using Seq = std::vector<VXObjectBase*>;

TEST_F(With, ObjectWalkTakesDescendantsThenChangedThenActivatedInstances)
{
    CInstance* p1 = Add(0);
    CInstance* q1 = Add(1);
    CInstance* r1 = Add(2);
    CInstance* p2 = Add(0);
    EXPECT_EQ(Walk(0), (Seq{p1, q1, p2}));
    EXPECT_EQ(Walk(1), (Seq{q1}));

    r1->ChangeObjectIndex(1);  // still filed under R until the relink
    EXPECT_EQ(Walk(0), (Seq{p1, q1, p2, r1}));
    EXPECT_EQ(Walk(2), (Seq{r1}));
    ChangeInstanceTypes();

    // Deactivated and listed, then activated this step: found through the activation queue.
    p2->Deactivate();
    ProcessActivateDeactiveLists();
    EXPECT_EQ(Walk(0), (Seq{p1, q1, r1}));
    EXPECT_EQ(Walk(0, nullptr, nullptr, true), (Seq{p1, q1, r1, p2}));
    p2->Activate();
    EXPECT_EQ(Walk(0), (Seq{p1, q1, r1, p2}));
}

TEST_F(With, SingleTargetsRoomAndNothing)
{
    CInstance* a = Add(0);
    CInstance* b = Add(2);
    EXPECT_EQ(Walk(-1, a, b), Seq{a});
    EXPECT_EQ(Walk(-2, a, b), Seq{b});
    EXPECT_EQ(Walk(-3), (Seq{a, b}));
    VXObjectBase global(0, VALUE_UNSET);
    VXObjectBase* saved = g_pGlobal;
    g_pGlobal = &global;
    EXPECT_EQ(Walk(-5), Seq{&global});
    g_pGlobal = saved;
    EXPECT_EQ(Walk(b->i_id), Seq{b});
    EXPECT_EQ(Walk(-4), Seq{});
    EXPECT_EQ(Walk(50), Seq{});
    EXPECT_EQ(Walk(999999), Seq{});
    Run_Room = nullptr;
    EXPECT_EQ(Walk(-3), Seq{});
}

TEST_F(With, BlockOverAllVisitsBackwardsAndSkipsInactive)
{
    CInstance* a = Add(0);
    CInstance* b = Add(2);
    CInstance* c = Add(1);
    b->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    VXObjectBase* self = a;
    VXObjectBase* other = c;
    int result = 0;
    EXPECT_EQ(Block(VXRValue(-3.0), self, other, &result), (Seq{c, a}));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(self, a);
    EXPECT_EQ(other, c);

    // Other swaps self and other for the body; self visits once.
    EXPECT_EQ(Block(VXRValue(-2.0), self, other, &result), Seq{c});
    EXPECT_EQ(Block(VXRValue(-1.0), self, other, &result), Seq{a});
    EXPECT_EQ(Block(VXRValue(static_cast<double>(c->i_id)), self, other, &result), Seq{c});
    EXPECT_EQ(Block(VXRValue(static_cast<double>(b->i_id)), self, other, &result), Seq{});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(self, a);
    EXPECT_EQ(other, c);
}

TEST_F(With, BlockTargetsThatNameNothing)
{
    CInstance* a = Add(0);
    VXObjectBase* self = a;
    VXObjectBase* other = nullptr;
    int result = 0;
    struct Case {
        VXRValue target;
        int expected;
    };
    VXRValue undefined;
    SetUndefined(&undefined);
    const Case cases[] = {{VXRValue(-4.0), -1}, {undefined, -1}, {VXRValue(-8.0), 0}, {VXRValue(2.0), 0},
                          {VXRValue(77.0), 0}, {VXRValue(123456.0), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Block(c.target, self, other, &result), Seq{});
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(self, a);
        EXPECT_EQ(other, nullptr);
    }
    // A value of no target kind is an error; with errors suppressed its payload is not visited.
    EXPECT_EQ(testsupport::ErrorOf([&] { Block(VXRValue(), self, other, &result); }), "invalid with reference");
    g_fSuppressErrors = true;
    EXPECT_EQ(Block(VXRValue(), self, other, &result), Seq{});
    EXPECT_EQ(result, 0);
    g_fSuppressErrors = false;
    m_room.m_Active.Remove(a);
    EXPECT_EQ(Block(VXRValue(-3.0), self, other, &result), Seq{});
    EXPECT_EQ(result, 0);
    m_room.m_Active.Append(a);
}

TEST_F(With, BlockOverAnObjectIsASnapshot)
{
    CInstance* p = Add(0);
    CInstance* q = Add(1);
    CInstance* r = Add(2);
    r->ChangeObjectIndex(1);  // in the change list and still in R's lists
    CInstance* p2 = Add(0);
    VXObjectBase* self = p;
    VXObjectBase* other = nullptr;
    int result = 0;
    // Selection p, q, p2, then r from the change list; visited last first, each once.
    EXPECT_EQ(Block(VXRValue(0.0), self, other, &result), (Seq{r, p2, q, p}));
    EXPECT_EQ(result, 4);

    // Every visit of R creates another R; the block still visits only the one it started with.
    CInstance* r2 = Add(2);
    ChangeInstanceTypes();
    EXPECT_EQ(Block(VXRValue(2.0), self, other, &result, 10), Seq{r2});
    EXPECT_EQ(Command_InstanceNumber(2), 2);
}

}  // namespace
