// Priority queues: ties, removal by moving the last pair, precision, growth and copy.
#include <gtest/gtest.h>

#include "ds/ds_call.h"
#include "ds/ds_priority.h"
#include "ds/ds_text.h"
#include "value/ref_string.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Builds a real RValue with cleared flags. The queue methods take values by address, so each test
// keeps these in named locals.
RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }

// Adds the pairs in list order, so the first pair sits at index 0. That index order is what breaks
// ties between equal priorities.
struct Pairs {
    CDS_Priority q;
    Pairs(std::initializer_list<std::pair<double, double>> pairs)
    {
        for (auto [v, p] : pairs) { RValue a = Real(v), b = Real(p); q.Add(&a, &b); }
    }
};

// With priorities 5, 1 and 1, both 11 and 12 hold the least priority, and the earlier pair (11)
// wins. Once 11 is deleted, 12 is the minimum, while 10 with priority 5 stays the maximum.
TEST(DsPriority, EarlierPairWinsTies)
{
    Pairs p{{10, 5}, {11, 1}, {12, 1}};  // a, b, c
    EXPECT_EQ(p.q.FindMin()->val, 11);
    RValue out;
    p.q.DeleteMin(&out);
    EXPECT_EQ(out.val, 11);
    EXPECT_EQ(p.q.FindMin()->val, 12);
    EXPECT_EQ(p.q.FindMax()->val, 10);
}

// Deleting 10 at index 0 moves the last pair (13, 1) into that slot instead of shifting the rest,
// leaving 13, 11, 12. Of the two pairs with priority 1, 13 now comes first, so FindMin answers 13.
TEST(DsPriority, DeleteMovesLastPair)
{
    Pairs p{{10, 1}, {11, 2}, {12, 1}, {13, 1}};  // a, b, c, d
    RValue a = Real(10);
    p.q.Delete(&a);
    EXPECT_EQ(p.q.ValueAt(0)->val, 13);
    EXPECT_EQ(p.q.FindMin()->val, 13);
}

// The priorities 1.000000001 and 1 differ by 1e-9. Under the saved theprec they count as equal, so
// the earlier value 10 wins. With theprec at 0 the smaller priority wins, so 11 is found.
TEST(DsPriority, TiesFollowPrecision)
{
    Pairs p{{10, 1.000000001}, {11, 1}};
    EXPECT_EQ(p.q.FindMin()->val, 10);
    // theprec is global and shared by every test, so it is restored afterwards. EXPECT does not
    // return early, so the restore always runs.
    const double saved = theprec;
    theprec = 0;
    EXPECT_EQ(p.q.FindMin()->val, 11);
    theprec = saved;
}

// On an empty queue, DeleteMin and DeleteMax overwrite out with real 0 rather than leaving it
// undefined. FindMin and FindMax answer null instead.
TEST(DsPriority, EmptyAnswers)
{
    CDS_Priority q;
    RValue out;
    SetUndefined(&out);
    q.DeleteMin(&out);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0);
    q.DeleteMax(&out);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(q.FindMin(), nullptr);
    EXPECT_EQ(q.FindMax(), nullptr);
}

// Both pairs hold value 10, and Change alters only the first match (index 0 becomes 7, index 1
// keeps 2). Changing a value that is absent adds no pair, so Find of 99 stays null. Find of 10
// answers the first pair's priority, 7.
TEST(DsPriority, ChangeAndFind)
{
    Pairs p{{10, 1}, {10, 2}};
    RValue v = Real(10), np = Real(7), absent = Real(99);
    p.q.Change(&v, &np);
    EXPECT_EQ(p.q.PriorityAt(0)->val, 7);
    EXPECT_EQ(p.q.PriorityAt(1)->val, 2);
    p.q.Change(&absent, &np);
    EXPECT_EQ(p.q.Find(&absent), nullptr);
    EXPECT_EQ(p.q.Find(&v)->val, 7);
}

// Sixteen adds exactly fill the starting capacity of 16. The seventeenth add doubles it to 32.
TEST(DsPriority, SeventeenthAddGrowsBothArrays)
{
    CDS_Priority q;
    RValue v = Real(1);
    for (int i = 0; i < 16; ++i) q.Add(&v, &v);
    EXPECT_EQ(q.Capacity(), 16);
    q.Add(&v, &v);
    EXPECT_EQ(q.Capacity(), 32);
}

// Self-assignment must keep both pairs. c starts with a string pair, and its caller's copy s is
// released straight after Add. Assign then replaces c's content with the two real pairs, and 11
// (priority 1) becomes the minimum.
TEST(DsPriority, CopyAndSelfCopy)
{
    Pairs p{{10, 3}, {11, 1}};
    p.q.Assign(&p.q);
    EXPECT_EQ(p.q.Size(), 2);
    CDS_Priority c;
    RValue s;
    SetUndefined(&s);
    VXCreateString(&s, "str");
    c.Add(&s, &s);
    FREE_RValue(&s);
    c.Assign(&p.q);
    EXPECT_EQ(c.Size(), 2);
    EXPECT_EQ(c.FindMin()->val, 11);
}

class DsPriorityBuiltins : public DsTest {};

// On an empty queue, FindMin gives undefined but DeleteMin gives real 0. The text from Write is
// read into a new queue, where DeleteMax yields 10 (priority 5) and leaves one pair. Once
// destroyed, any call on the handle raises the index error.
TEST_F(DsPriorityBuiltins, EmptyAnswersAndTextRoundTrip)
{
    Val p = Call(F_DsPriorityCreate, {});
    EXPECT_TRUE(Call(F_DsPriorityFindMin, {p}).IsUndefined());
    Val dm = Call(F_DsPriorityDeleteMin, {p});
    EXPECT_EQ(dm.Kind(), VALUE_REAL);
    EXPECT_EQ(Num(dm), 0);
    Call(F_DsPriorityAdd, {p, 10, 5});
    Call(F_DsPriorityAdd, {p, 11, 1});
    EXPECT_EQ(Num(Call(F_DsPriorityFindPriority, {p, 11})), 1);
    EXPECT_TRUE(Call(F_DsPriorityFindPriority, {p, 12}).IsUndefined());
    Val text = Call(F_DsPriorityWrite, {p});
    Val c = Call(F_DsPriorityCreate, {});
    Call(F_DsPriorityRead, {c, text});
    EXPECT_EQ(Num(Call(F_DsPriorityDeleteMax, {c})), 10);
    EXPECT_EQ(Num(Call(F_DsPrioritySize, {c})), 1);
    Call(F_DsPriorityDestroy, {p});
    Call(F_DsPriorityDestroy, {c});
    EXPECT_EQ(ErrorOf([&] { Call(F_DsPriorityEmpty, {c}); }), "Data structure with index does not exist.");
}

}  // namespace
