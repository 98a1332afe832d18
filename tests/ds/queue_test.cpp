// Stacks and queues: order, growth, queue compaction, copies and clears.
#include <gtest/gtest.h>

#include "ds/ds_call.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "value/ref_string.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Builds a real RValue with cleared flags.
RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }

TEST(DsStack, PushPopTop)
{
    // Pop reports true and writes the top value out. On an empty stack Pop reports false and Top
    // answers null.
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
    // Sixteen stores fill the starting capacity of 16 in both the stack and the queue. The
    // seventeenth store doubles each to 32.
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
        // The caller's copy is released at once, and the popped value must still read "alive"
        // after the stack itself is gone. The test then frees out itself.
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
    // a takes b's three values. Self-assignment leaves them unchanged, and popping from a does not
    // touch b, whose top stays 3.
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
    // The queue holds 1 to 40 at indices 0 to 39.
    for (int i = 1; i <= 40; ++i) { RValue v = Real(i); q.Enqueue(&v); }
    RValue out;
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(q.Dequeue(&out));
        EXPECT_EQ(out.val, i);
    }
    // After 20 dequeues nothing has moved yet: the live cells are 20 to 39.
    EXPECT_EQ(q.HeadIndex(), 20);
    EXPECT_EQ(q.EndIndex(), 40);
    ASSERT_TRUE(q.Dequeue(&out));
    EXPECT_EQ(out.val, 21);
    // The 21st dequeue compacts the queue: the 19 remaining values (22 to 40) are moved to the
    // front, so the head index is 0 and the end index is 19.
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
    // Clear also drops the storage, giving capacity 0. The next Enqueue allocates 16 again, and
    // with a single value Head and Tail are the same cell.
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
    // Each round adds two values and takes two. Compaction reclaims the dequeued cells, so after
    // 100000 rounds the capacity stays at 64 or below instead of growing.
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
    // Dequeuing 1 leaves b with head index 1. Assign copies that layout as it stands, so a also
    // starts at index 1, holding 2 and 3.
    b.Dequeue(&out);
    a.Assign(&b);
    a.Assign(&a);
    EXPECT_EQ(a.HeadIndex(), 1);
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(a.Head()->val, 2);
    EXPECT_EQ(b.Size(), 2);
}

// The built-ins over the pools.
class DsStackQueueBuiltins : public DsTest {};

TEST_F(DsStackQueueBuiltins, PushPopTopSizeAndBadHandles)
{
    Val s = Call(F_DsStackCreate, {});
    // One Push call with several values pushes each in turn. A Push with no value leaves the size
    // at 2.
    Call(F_DsStackPush, {s, 1, 2, 3});
    EXPECT_EQ(Num(Call(F_DsStackPop, {s})), 3);
    EXPECT_EQ(Num(Call(F_DsStackTop, {s})), 2);
    EXPECT_EQ(Num(Call(F_DsStackSize, {s})), 2);
    Call(F_DsStackPush, {s});
    EXPECT_EQ(Num(Call(F_DsStackSize, {s})), 2);
    Call(F_DsStackDestroy, {s});
    const std::string err = "Data structure with index does not exist.";
    EXPECT_EQ(ErrorOf([&] { Call(F_DsStackSize, {s}); }), err);
    // A handle of -1 raises the same error as a destroyed handle.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsQueueDequeue, {-1}); }), err);

    Val q = Call(F_DsQueueCreate, {});
    // An Enqueue with no value adds nothing, and dequeuing the empty queue gives undefined.
    Call(F_DsQueueEnqueue, {q});
    EXPECT_EQ(Num(Call(F_DsQueueSize, {q})), 0);
    EXPECT_TRUE(Call(F_DsQueueDequeue, {q}).IsUndefined());
    Call(F_DsQueueEnqueue, {q, 4, 5});
    EXPECT_EQ(Num(Call(F_DsQueueHead, {q})), 4);
    EXPECT_EQ(Num(Call(F_DsQueueTail, {q})), 5);
    // The text round trip keeps queue order, so q2 dequeues 4 first.
    Val text = Call(F_DsQueueWrite, {q});
    Val q2 = Call(F_DsQueueCreate, {});
    Call(F_DsQueueRead, {q2, text});
    EXPECT_EQ(Num(Call(F_DsQueueDequeue, {q2})), 4);
    // The copy checks the destination first.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsQueueCopy, {9999, q}); }), err);
    Call(F_DsQueueDestroy, {q});
    Call(F_DsQueueDestroy, {q2});
}

}  // namespace
