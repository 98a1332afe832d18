// Priority queues: ties, removal by moving the last pair, precision, growth and copy.
#include <gtest/gtest.h>

#include "ds/ds_priority.h"
#include "ds/ds_text.h"
#include "value/ref_string.h"

namespace {

RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }

struct Pairs {
    CDS_Priority q;
    Pairs(std::initializer_list<std::pair<double, double>> pairs)
    {
        for (auto [v, p] : pairs) { RValue a = Real(v), b = Real(p); q.Add(&a, &b); }
    }
};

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

TEST(DsPriority, DeleteMovesLastPair)
{
    Pairs p{{10, 1}, {11, 2}, {12, 1}, {13, 1}};  // a, b, c, d
    RValue a = Real(10);
    p.q.Delete(&a);
    EXPECT_EQ(p.q.ValueAt(0)->val, 13);
    EXPECT_EQ(p.q.FindMin()->val, 13);
}

TEST(DsPriority, TiesFollowPrecision)
{
    Pairs p{{10, 1.000000001}, {11, 1}};
    EXPECT_EQ(p.q.FindMin()->val, 10);
    const double saved = theprec;
    theprec = 0;
    EXPECT_EQ(p.q.FindMin()->val, 11);
    theprec = saved;
}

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

TEST(DsPriority, SeventeenthAddGrowsBothArrays)
{
    CDS_Priority q;
    RValue v = Real(1);
    for (int i = 0; i < 16; ++i) q.Add(&v, &v);
    EXPECT_EQ(q.Capacity(), 16);
    q.Add(&v, &v);
    EXPECT_EQ(q.Capacity(), 32);
}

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

}  // namespace

#include <vector>
#include "support/script_error.h"

namespace {

RValue Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::initializer_list<RValue> in)
{
    std::vector<RValue> args(in);
    RValue result;
    SetUndefined(&result);
    f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

TEST(DsPriorityBuiltins, EmptyAnswersAndTextRoundTrip)
{
    const RValue p = Call(F_DsPriorityCreate, {});
    EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).kind, VALUE_UNDEFINED);
    RValue dm = Call(F_DsPriorityDeleteMin, {p});
    EXPECT_EQ(dm.kind, VALUE_REAL);
    EXPECT_EQ(dm.val, 0);
    Call(F_DsPriorityAdd, {p, Real(10), Real(5)});
    Call(F_DsPriorityAdd, {p, Real(11), Real(1)});
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, Real(11)}).val, 1);
    EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, Real(12)}).kind, VALUE_UNDEFINED);
    RValue text = Call(F_DsPriorityWrite, {p});
    const RValue c = Call(F_DsPriorityCreate, {});
    Call(F_DsPriorityRead, {c, text});
    FREE_RValue(&text);
    EXPECT_EQ(Call(F_DsPriorityDeleteMax, {c}).val, 10);
    EXPECT_EQ(Call(F_DsPrioritySize, {c}).val, 1);
    Call(F_DsPriorityDestroy, {p});
    Call(F_DsPriorityDestroy, {c});
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_DsPriorityEmpty, {c}); }), "Data structure with index does not exist.");
}

}  // namespace
