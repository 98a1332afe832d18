// Stacks and queues: order, growth, queue compaction, copies and clears.
#include <gtest/gtest.h>

#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "value/ref_string.h"
#include <vector>

namespace {

RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }

TEST(DsStack, PushPopTop)
{
    CDS_Stack s;
    for (double d : {1.0, 2.0, 3.0}) { RValue v = Real(d); s.Push(&v); }
    RValue out;
    ASSERT_TRUE(s.Pop(&out));
    EXPECT_EQ(out.val, 3);
    EXPECT_EQ(s.Top()->val, 2);
    EXPECT_EQ(s.Size(), 2);
    CDS_Stack empty;
    EXPECT_FALSE(empty.Pop(&out));
    EXPECT_EQ(empty.Top(), nullptr);
}

TEST(DsStackQueue, SeventeenthStoreGrowsTo32)
{
    CDS_Stack s;
    CDS_Queue q;
    RValue v = Real(1);
    for (int i = 0; i < 16; ++i) { s.Push(&v); q.Enqueue(&v); }
    EXPECT_EQ(s.Capacity(), 16);
    EXPECT_EQ(q.Capacity(), 16);
    s.Push(&v);
    q.Enqueue(&v);
    EXPECT_EQ(s.Capacity(), 32);
    EXPECT_EQ(q.Capacity(), 32);
}

TEST(DsStack, PoppedStringOutlivesStack)
{
    RValue out;
    {
        CDS_Stack s;
        RValue str;
        SetUndefined(&str);
        VXCreateString(&str, "alive");
        s.Push(&str);
        FREE_RValue(&str);
        ASSERT_TRUE(s.Pop(&out));
    }
    EXPECT_STREQ(StringText(&out), "alive");
    FREE_RValue(&out);
}

TEST(DsStack, CopyKeepsOrderAndSelfCopy)
{
    CDS_Stack a, b;
    for (double d : {1.0, 2.0, 3.0}) { RValue v = Real(d); b.Push(&v); }
    a.Assign(&b);
    a.Assign(&a);
    RValue out;
    ASSERT_EQ(a.Size(), 3);
    a.Pop(&out);
    EXPECT_EQ(out.val, 3);
    EXPECT_EQ(b.Size(), 3);
    EXPECT_EQ(b.Top()->val, 3);
}

TEST(DsQueue, CompactionAfterTwentyFirstDequeue)
{
    CDS_Queue q;
    for (int i = 1; i <= 40; ++i) { RValue v = Real(i); q.Enqueue(&v); }
    RValue out;
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(q.Dequeue(&out));
        EXPECT_EQ(out.val, i);
    }
    EXPECT_EQ(q.HeadIndex(), 20);
    EXPECT_EQ(q.EndIndex(), 40);
    ASSERT_TRUE(q.Dequeue(&out));
    EXPECT_EQ(out.val, 21);
    EXPECT_EQ(q.HeadIndex(), 0);
    EXPECT_EQ(q.EndIndex(), 19);
    EXPECT_EQ(q.Head()->val, 22);
    EXPECT_EQ(q.Tail()->val, 40);
    EXPECT_EQ(q.Size(), 19);
}

TEST(DsQueue, EmptyAndClear)
{
    CDS_Queue q;
    RValue out;
    EXPECT_FALSE(q.Dequeue(&out));
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);
    RValue v = Real(5);
    q.Enqueue(&v);
    q.Enqueue(&v);
    q.Clear();
    EXPECT_EQ(q.Capacity(), 0);
    q.Enqueue(&v);
    EXPECT_EQ(q.Size(), 1);
    EXPECT_EQ(q.Head(), q.Tail());
    EXPECT_EQ(q.Capacity(), 16);
}

TEST(DsQueue, LongRunStaysBounded)
{
    CDS_Queue q;
    RValue v = Real(1), out;
    for (int i = 0; i < 100000; ++i) {
        q.Enqueue(&v);
        q.Enqueue(&v);
        q.Dequeue(&out);
        q.Dequeue(&out);
    }
    EXPECT_LE(q.Capacity(), 64);
}

TEST(DsQueue, CopyAndSelfCopy)
{
    CDS_Queue a, b;
    RValue out;
    for (int i = 1; i <= 3; ++i) { RValue v = Real(i); b.Enqueue(&v); }
    b.Dequeue(&out);
    a.Assign(&b);
    a.Assign(&a);
    EXPECT_EQ(a.HeadIndex(), 1);
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(a.Head()->val, 2);
    EXPECT_EQ(b.Size(), 2);
}

}  // namespace

// The built-ins over the pools.
#include "ds/ds_pools.h"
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

TEST(DsStackQueueBuiltins, PushPopTopSizeAndBadHandles)
{
    const RValue s = Call(F_DsStackCreate, {});
    Call(F_DsStackPush, {s, Real(1), Real(2), Real(3)});
    EXPECT_EQ(Call(F_DsStackPop, {s}).val, 3);
    EXPECT_EQ(Call(F_DsStackTop, {s}).val, 2);
    EXPECT_EQ(Call(F_DsStackSize, {s}).val, 2);
    Call(F_DsStackPush, {s});
    EXPECT_EQ(Call(F_DsStackSize, {s}).val, 2);
    Call(F_DsStackDestroy, {s});
    const std::string err = "Data structure with index does not exist.";
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_DsStackSize, {s}); }), err);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_DsQueueDequeue, {Real(-1)}); }), err);

    const RValue q = Call(F_DsQueueCreate, {});
    Call(F_DsQueueEnqueue, {q});
    EXPECT_EQ(Call(F_DsQueueSize, {q}).val, 0);
    EXPECT_EQ(Call(F_DsQueueDequeue, {q}).kind, VALUE_UNDEFINED);
    Call(F_DsQueueEnqueue, {q, Real(4), Real(5)});
    EXPECT_EQ(Call(F_DsQueueHead, {q}).val, 4);
    EXPECT_EQ(Call(F_DsQueueTail, {q}).val, 5);
    RValue text = Call(F_DsQueueWrite, {q});
    const RValue q2 = Call(F_DsQueueCreate, {});
    Call(F_DsQueueRead, {q2, text});
    FREE_RValue(&text);
    EXPECT_EQ(Call(F_DsQueueDequeue, {q2}).val, 4);
    // The copy checks the destination first.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_DsQueueCopy, {Real(9999), q}); }), err);
    Call(F_DsQueueDestroy, {q});
    Call(F_DsQueueDestroy, {q2});
}

}  // namespace
