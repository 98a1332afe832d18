// The collection proxy of lists, grids, stacks, queues and priority queues: a struct held only by
// a structure survives collections and becomes collectable once removed or the structure is gone.
#include <gtest/gtest.h>

#include "ds/ds_call.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_pools.h"
#include "ds/ds_priority.h"
#include "ds/ds_proxy.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "value/gc_heap.h"

using namespace dstest;
using namespace Function_Data_Structures;

namespace {

// Fixture over gctest::Heap for tests that watch structs through collections.
class DsProxy : public gctest::Heap {
protected:
    void TearDown() override
    {
        // All data structures are freed before the heap is torn down, so no structure still holds
        // heap values when the heap goes.
        FreeAllDataStructures();
        Heap::TearDown();
    }

    // A new struct watched through a rooted weak reference.
    VXObjectBase* Watched(CWeakRef*& weak)
    {
        // Nothing else refers to obj, so only what the test stores it into can keep it alive.
        // Rooting the weak reference keeps the weak reference itself alive, and its m_pWeakRef
        // then shows whether obj was freed.
        VXObjectBase* obj = gctest::NewStructObj();
        weak = gctest::NewWeakRef(obj);
        AddGlobalObject(weak);
        return obj;
    }
    // A raw value of obj: it holds no reference of its own.
    static Val Raw(VXObjectBase* obj) { return Val(gctest::ObjectValue(obj)); }
    // Marks the Val undefined once its raw value has been handed to a structure. After this the
    // Val no longer carries obj.
    static void Drop(Val& v) { v.v.kind = VALUE_UNDEFINED; }

    // Young and full collections keep the struct alive.
    static void Survives(CWeakRef* weak, VXObjectBase* obj)
    {
        // Generations 0, 1 and 2 and then a full generation 4 run in turn. The weak reference must
        // still point at obj after each one, and the streamed gen tells which collection lost it.
        for (int gen = 0; gen < 3; ++gen) {
            DoGenerationalGC(gen);
            EXPECT_EQ(weak->m_pWeakRef, obj) << gen;
        }
        DoGenerationalGC(4);
        EXPECT_EQ(weak->m_pWeakRef, obj);
    }
    static void Collected(CWeakRef* weak)
    {
        // After a full collection, a struct no longer held must have been freed, which clears the
        // weak reference.
        DoGenerationalGC(4);
        EXPECT_EQ(weak->m_pWeakRef, nullptr);
    }
    // Converts a handle Val to the int index used into a pool's m_pEntries.
    static int H(const Val& v) { return static_cast<int>(Num(v)); }
};

// The list holds 1, "text" and then obj at index 2. Only the struct makes a proxy typed
// DS_KIND_LIST that points back at the list. Deleting index 2 leaves obj collectable.
TEST_F(DsProxy, ListMakesAProxyOnlyForCollectedValues)
{
    Val l = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {l, 1, "text"});
    CDS_List* list = thelists.m_pEntries[H(l)];
    EXPECT_EQ(list->m_pProxy, nullptr);
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsListAdd, {l, Raw(obj)});
    ASSERT_NE(list->m_pProxy, nullptr);
    EXPECT_EQ(list->m_pProxy->m_type, DS_KIND_LIST);
    EXPECT_EQ(list->m_pProxy->m_pStructure, list);
    Survives(weak, obj);
    Call(F_DsListDelete, {l, 2});
    Collected(weak);
}

TEST_F(DsProxy, ListClearDetachesTheProxy)
{
    Val l = Call(F_DsListCreate, {});
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsListAdd, {l, Raw(obj)});
    CDS_List* list = thelists.m_pEntries[H(l)];
    // The proxy pointer is kept so it can be checked after Clear has unlinked it from the list.
    DS_GCProxy* proxy = list->m_pProxy;
    ASSERT_NE(proxy, nullptr);
    CWeakRef* proxyWeak = gctest::NewWeakRef(proxy);
    AddGlobalObject(proxyWeak);
    Survives(weak, obj);
    Call(F_DsListClear, {l});
    // Clear both unlinks the proxy from the list and marks it with m_type -1. The weak reference
    // on the proxy then shows that it is swept together with obj.
    EXPECT_EQ(list->m_pProxy, nullptr);
    EXPECT_EQ(proxy->m_type, -1);
    Collected(weak);
    EXPECT_EQ(proxyWeak->m_pWeakRef, nullptr);
}

TEST_F(DsProxy, ListCopyGetsItsOwnProxy)
{
    Val l = Call(F_DsListCreate, {});
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsListAdd, {l, Raw(obj)});
    Val c = Call(F_DsListCreate, {});
    Call(F_DsListCopy, {c, l});
    CDS_List* copy = thelists.m_pEntries[H(c)];
    ASSERT_NE(copy->m_pProxy, nullptr);
    // The copy gets its own proxy pointing at the copy. Because of that, destroying the original
    // still leaves obj held through the copy, until the copy is destroyed too.
    EXPECT_NE(copy->m_pProxy, thelists.m_pEntries[H(l)]->m_pProxy);
    EXPECT_EQ(copy->m_pProxy->m_pStructure, copy);
    Call(F_DsListDestroy, {l});
    Survives(weak, obj);
    Call(F_DsListDestroy, {c});
    Collected(weak);
}

TEST_F(DsProxy, GridCellSurvivesUntilOverwrittenOrDestroyed)
{
    // The grid is 3 by 2, so cell (2, 1) is the last one. Overwriting it with 0 drops the only
    // hold on obj.
    Val g = Call(F_DsGridCreate, {3, 2});
    CDS_Grid* grid = thegrids.m_pEntries[H(g)];
    EXPECT_EQ(grid->m_pProxy, nullptr);
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsGridSet_debug, {g, 2, 1, Raw(obj)});
    ASSERT_NE(grid->m_pProxy, nullptr);
    EXPECT_EQ(grid->m_pProxy->m_type, DS_KIND_GRID);
    Survives(weak, obj);
    Call(F_DsGridSet_debug, {g, 2, 1, 0});
    Collected(weak);

    CWeakRef* weak2 = nullptr;
    VXObjectBase* obj2 = Watched(weak2);
    // SetRegion fills cells (0,0) to (1,1) with obj2.
    Call(F_DsGridSetRegion, {g, 0, 0, 1, 1, Raw(obj2)});
    Survives(weak2, obj2);
    // The proxy is read before Destroy, because the grid is freed afterwards.
    DS_GCProxy* proxy = grid->m_pProxy;
    Call(F_DsGridDestroy, {g});
    EXPECT_EQ(proxy->m_type, -1);
    Collected(weak2);
}

TEST_F(DsProxy, GridClearDetachesTheProxy)
{
    Val g = Call(F_DsGridCreate, {2, 2});
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsGridAdd, {g, 0, 0, Raw(obj)});
    CDS_Grid* grid = thegrids.m_pEntries[H(g)];
    ASSERT_NE(grid->m_pProxy, nullptr);
    Survives(weak, obj);
    // Clear writes 5 into every cell, so no struct remains and the proxy is unlinked.
    Call(F_DsGridClear, {g, 5});
    EXPECT_EQ(grid->m_pProxy, nullptr);
    Collected(weak);
}

TEST_F(DsProxy, StackValueSurvivesUntilPoppedOrDestroyed)
{
    Val s = Call(F_DsStackCreate, {});
    Call(F_DsStackPush, {s, 1});
    CDS_Stack* stack = thestacks.m_pEntries[H(s)];
    // A stack holding only the number 1 has no proxy.
    EXPECT_EQ(stack->m_pProxy, nullptr);
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsStackPush, {s, Raw(obj)});
    ASSERT_NE(stack->m_pProxy, nullptr);
    EXPECT_EQ(stack->m_pProxy->m_type, DS_KIND_STACK);
    Survives(weak, obj);
    {
        // The popped Val lives only inside this block, so it no longer exists when Collected runs.
        Val popped = Call(F_DsStackPop, {s});
        EXPECT_EQ(popped.v.pObj, obj);
    }
    Collected(weak);

    CWeakRef* weak2 = nullptr;
    VXObjectBase* obj2 = Watched(weak2);
    Call(F_DsStackPush, {s, Raw(obj2)});
    Survives(weak2, obj2);
    Call(F_DsStackDestroy, {s});
    Collected(weak2);
}

TEST_F(DsProxy, QueueValueSurvivesUntilDequeuedOrDestroyed)
{
    Val q = Call(F_DsQueueCreate, {});
    Call(F_DsQueueEnqueue, {q, "first"});
    CDS_Queue* queue = thequeues.m_pEntries[H(q)];
    EXPECT_EQ(queue->m_pProxy, nullptr);
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    Call(F_DsQueueEnqueue, {q, Raw(obj)});
    ASSERT_NE(queue->m_pProxy, nullptr);
    EXPECT_EQ(queue->m_pProxy->m_type, DS_KIND_QUEUE);
    Survives(weak, obj);
    // The first Dequeue takes "first". The second takes obj inside a block, so nothing in the test
    // still holds it.
    Call(F_DsQueueDequeue, {q});
    { Val taken = Call(F_DsQueueDequeue, {q}); }
    Collected(weak);

    CWeakRef* weak2 = nullptr;
    VXObjectBase* obj2 = Watched(weak2);
    Call(F_DsQueueEnqueue, {q, Raw(obj2)});
    Survives(weak2, obj2);
    Call(F_DsQueueDestroy, {q});
    Collected(weak2);
}

TEST_F(DsProxy, PriorityValueAndPrioritySurviveUntilDeleted)
{
    Val p = Call(F_DsPriorityCreate, {});
    Call(F_DsPriorityAdd, {p, "plain", 1});
    CDS_Priority* prio = theprio.m_pEntries[H(p)];
    EXPECT_EQ(prio->m_pProxy, nullptr);
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    {
        // v is a raw value holding no reference, so during Survives only the queue keeps obj
        // alive. DeleteValue removes the pair by that value, and Drop clears v.
        Val v = Raw(obj);
        Call(F_DsPriorityAdd, {p, v, 2});
        Survives(weak, obj);
        ASSERT_NE(prio->m_pProxy, nullptr);
        EXPECT_EQ(prio->m_pProxy->m_type, DS_KIND_PRIORITY);
        Call(F_DsPriorityDeleteValue, {p, v});
        Drop(v);
    }
    Collected(weak);

    // Only the priority is a struct.
    Val p2 = Call(F_DsPriorityCreate, {});
    CWeakRef* weak2 = nullptr;
    VXObjectBase* obj2 = Watched(weak2);
    // Here the value is the number 7 and the struct is the priority, yet a proxy is still made.
    Call(F_DsPriorityAdd, {p2, 7, Raw(obj2)});
    ASSERT_NE(theprio.m_pEntries[H(p2)]->m_pProxy, nullptr);
    Survives(weak2, obj2);
    Call(F_DsPriorityDestroy, {p2});
    Collected(weak2);
}

TEST_F(DsProxy, IncrementalCollectionKeepsHeldValues)
{
    Val l = Call(F_DsListCreate, {});
    Val s = Call(F_DsStackCreate, {});
    CWeakRef* weakA = nullptr;
    CWeakRef* weakB = nullptr;
    VXObjectBase* a = Watched(weakA);
    VXObjectBase* b = Watched(weakB);
    {
        Val va = Raw(a);
        Val vb = Raw(b);
        Call(F_DsListAdd, {l, va});
        Call(F_DsStackPush, {s, vb});
        Drop(va);
        Drop(vb);
    }
    // After Frames() both structs must still be present. The list and the stack are their only
    // holders, since va and vb were dropped.
    Frames();
    EXPECT_EQ(weakA->m_pWeakRef, a);
    EXPECT_EQ(weakB->m_pWeakRef, b);
    Call(F_DsListDestroy, {l});
    Call(F_DsStackDestroy, {s});
    // One full collection after both destroys frees a and b alike.
    Collected(weakA);
    EXPECT_EQ(weakB->m_pWeakRef, nullptr);
}

// Destroying a structure detaches its proxy; the next sweep frees the proxy without reading the
// freed structure.
TEST_F(DsProxy, DestroyedStructuresLeaveTheirProxiesToTheSweep)
{
    CWeakRef* weak = nullptr;
    VXObjectBase* obj = Watched(weak);
    // The same struct v goes into all five kinds of structure, so each kind makes its own proxy
    // for it.
    Val v = Raw(obj);
    Val l = Call(F_DsListCreate, {});
    Val s = Call(F_DsStackCreate, {});
    Val q = Call(F_DsQueueCreate, {});
    Val g = Call(F_DsGridCreate, {1, 1});
    Val p = Call(F_DsPriorityCreate, {});
    Call(F_DsListAdd, {l, v});
    Call(F_DsStackPush, {s, v});
    Call(F_DsQueueEnqueue, {q, v});
    Call(F_DsGridSet_debug, {g, 0, 0, v});
    Call(F_DsPriorityAdd, {p, v, 1});
    Drop(v);
    // The proxies are read while the structures exist, because each Destroy below frees its
    // structure.
    DS_GCProxy* proxies[] = {thelists.m_pEntries[H(l)]->m_pProxy, thestacks.m_pEntries[H(s)]->m_pProxy,
                             thequeues.m_pEntries[H(q)]->m_pProxy, thegrids.m_pEntries[H(g)]->m_pProxy,
                             theprio.m_pEntries[H(p)]->m_pProxy};
    std::vector<CWeakRef*> proxyWeak;
    for (DS_GCProxy* proxy : proxies) {
        ASSERT_NE(proxy, nullptr);
        proxyWeak.push_back(gctest::NewWeakRef(proxy));
        AddGlobalObject(proxyWeak.back());
    }
    Survives(weak, obj);
    Call(F_DsListDestroy, {l});
    Call(F_DsStackDestroy, {s});
    Call(F_DsQueueDestroy, {q});
    Call(F_DsGridDestroy, {g});
    Call(F_DsPriorityDestroy, {p});
    // Each Destroy must mark its proxy with -1. The one collection after that frees obj and all
    // five proxies.
    for (DS_GCProxy* proxy : proxies) EXPECT_EQ(proxy->m_type, -1);
    Collected(weak);
    for (CWeakRef* w : proxyWeak) EXPECT_EQ(w->m_pWeakRef, nullptr);
}

}  // namespace

TEST_F(DsProxy, WhatAHeldStructHoldsSurvivesToo)
{
    Val l = Call(F_DsListCreate, {});
    CWeakRef* outerWeak = nullptr;
    VXObjectBase* outer = Watched(outerWeak);
    CWeakRef* innerWeak = nullptr;
    VXObjectBase* inner = Watched(innerWeak);
    // inner is reachable only through outer's field, so it lives exactly as long as the list keeps
    // outer.
    outer->Add("inner", inner, 0);
    Call(F_DsListAdd, {l, Raw(outer)});
    Survives(outerWeak, outer);
    Survives(innerWeak, inner);
    Call(F_DsListDelete, {l, 0});
    Collected(outerWeak);
    Collected(innerWeak);
}
