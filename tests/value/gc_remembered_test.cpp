// Young objects held by older containers: a young collection keeps what an older container holds
// now, wherever in it the object went, and frees what it held once and dropped since.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include "gc_heap.h"
#include "value/gc_remembered.h"

namespace {

using namespace gctest;

int g_disposed = 0;
void CountDispose(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    ++g_disposed;
    SetUndefined(&result);
}

class GCRemembered : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        g_TargetMultithreadedGC = false;
        ApplyGCThreadingMode();
        field = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "held");
        g_disposed = 0;
    }

    // A container of generation gen reached from the global container: an array of 8 cells or a
    // struct, as asked.
    VXObjectBase* OldContainer(bool array, int gen)
    {
        g_NewObjGCgen = gen;
        VXObjectBase* c = nullptr;
        if (array) {
            RefDynamicArrayOfRValue* a = NewArrayObj();
            Array_SetLength(a, 8);
            c = a;
        } else {
            c = NewStructObj();
        }
        g_NewObjGCgen = 0;
        AddGlobalObject(c);
        return c;
    }

    void Store(VXObjectBase* container, int index, VXObjectBase* child)
    {
        const RValue v = child != nullptr ? ObjectValue(child) : Real(0);
        if (container->m_kind == OBJECT_KIND_ARRAY)
            SetElement(static_cast<RefDynamicArrayOfRValue*>(container), index, v);
        else
            SetVar(container, field, v);
    }

    // A young struct with a dispose method that counts its calls, watched by a rooted weak reference.
    std::pair<VXObjectBase*, CWeakRef*> Young()
    {
        VXObjectBase* s = NewStructObj();
        s->Add("@@Dispose@@", static_cast<VXObjectBase*>(NewMethod(CountDispose)));
        CWeakRef* w = NewWeakRef(s);
        AddGlobalObject(w);
        return {s, w};
    }

    // Generation-0 collections; a collection whose dispose pass ran ends there, so it takes two.
    static void CollectYoung(int times = 2)
    {
        for (int i = 0; i < times; ++i) DoGenerationalGC(0);
    }

    int field = -1;
};

TEST_F(GCRemembered, ChildWrittenOverInAnOldContainerGoesAtTheNextYoungCollection)
{
    for (const bool array : {true, false}) {
        SCOPED_TRACE(array ? "array" : "struct");
        g_disposed = 0;
        VXObjectBase* old = OldContainer(array, 3);
        auto [dropped, droppedRef] = Young();
        Store(old, 2, dropped);
        // Once collected while held, it survives as the container's.
        CollectYoung();
        EXPECT_TRUE(Alive(dropped));
        EXPECT_EQ(g_disposed, 0);
        auto [kept, keptRef] = Young();
        Store(old, 2, kept);

        CollectYoung();
        EXPECT_FALSE(Alive(dropped));
        EXPECT_EQ(droppedRef->m_pWeakRef, nullptr);
        EXPECT_EQ(g_disposed, 1);
        EXPECT_TRUE(Alive(kept));
        EXPECT_EQ(keptRef->m_pWeakRef, kept);

        // Still held: it survives young and older collections, the promotions among them.
        for (int gen : {0, 2, 0, 3, 1}) {
            DoGenerationalGC(gen);
            ASSERT_TRUE(Alive(kept)) << "after a collection of generation " << gen;
        }
        EXPECT_EQ(keptRef->m_pWeakRef, kept);
        EXPECT_EQ(g_disposed, 1);
        Store(old, 2, nullptr);
        DoGenerationalGC(4);
        DoGenerationalGC(4);
        EXPECT_EQ(keptRef->m_pWeakRef, nullptr);
        EXPECT_EQ(g_disposed, 2);
        RemoveGlobalObject(old);
    }
}

TEST_F(GCRemembered, ChildrenMovedWithinAnOldArrayWithoutAStoreStayReachable)
{
    auto* old = static_cast<RefDynamicArrayOfRValue*>(OldContainer(true, 2));
    Array_SetLength(old, 64);
    std::vector<VXObjectBase*> children;
    for (int i = 0; i < 64; ++i) {
        children.push_back(NewStructObj());
        Store(old, i, children.back());
    }
    // Elements shifted and swapped as the array built-ins do, with a raw move and no barrier.
    std::reverse(old->m_Array, old->m_Array + 64);
    std::swap(old->m_Array[0], old->m_Array[40]);
    // Then every other cell written over.
    for (int i = 0; i < 64; i += 2) Store(old, i, nullptr);
    std::vector<VXObjectBase*> stillHeld;
    for (int i = 1; i < 64; i += 2) stillHeld.push_back(static_cast<VXObjectBase*>(old->m_Array[i].pObj));

    CollectYoung();
    int alive = 0;
    for (VXObjectBase* c : children) alive += Alive(c) ? 1 : 0;
    EXPECT_EQ(alive, 32);
    for (VXObjectBase* c : stillHeld) EXPECT_TRUE(Alive(c));
    // The stores of the dropped half are forgotten; the held half is still remembered.
    EXPECT_EQ(GCRemembered_Count(0), 32);
}

TEST_F(GCRemembered, ChildStoredWhileAYoungCollectionIsMarkingSurvivesIt)
{
    auto* old = static_cast<RefDynamicArrayOfRValue*>(OldContainer(true, 3));
    std::vector<VXObjectBase*> chain;
    VXObjectBase* root = NewStructObj();
    AddGlobalObject(root);
    VXObjectBase* prev = root;
    for (int i = 0; i < 2000; ++i) {
        VXObjectBase* o = NewStructObj();
        SetVar(prev, field, ObjectValue(o));
        prev = o;
    }
    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, 1);
    VXObjectBase* late = NewStructObj();
    Store(old, 5, late);
    Frames();
    EXPECT_TRUE(Alive(late));
    CollectYoung();
    EXPECT_TRUE(Alive(late));
}

TEST_F(GCRemembered, StoresReadOverSeveralStepsWhileTheGameRunsBetween)
{
    auto* old = static_cast<RefDynamicArrayOfRValue*>(OldContainer(true, 3));
    constexpr int kCells = 3000;
    Array_SetLength(old, kCells);
    std::vector<VXObjectBase*> children;
    for (int i = 0; i < kCells; ++i) {
        children.push_back(NewStructObj());
        Store(old, i, children.back());
    }
    VXObjectBase* other = OldContainer(true, 2);
    Store(other, 0, NewStructObj());
    VXObjectBase* holder = NewStructObj();
    AddGlobalObject(holder);

    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, 1) << "the stores take more than one step";
    // Between steps, in cells the scan has not read yet: one child moves to a young holder, two
    // swap places without a store, one is dropped; and an array is freed by its owner.
    VXObjectBase* moved = children[kCells - 10];
    SetVar(holder, field, ObjectValue(moved));
    Store(old, kCells - 10, nullptr);
    std::swap(old->m_Array[kCells - 20], old->m_Array[kCells - 30]);
    VXObjectBase* dropped = children[kCells - 5];
    CWeakRef* droppedRef = NewWeakRef(dropped);
    AddGlobalObject(droppedRef);
    Store(old, kCells - 5, nullptr);
    RemoveFromAllRootMaps(other);
    EXPECT_GT(Frames(), 1);

    EXPECT_TRUE(Alive(moved));
    EXPECT_TRUE(Alive(children[kCells - 20]));
    EXPECT_TRUE(Alive(children[kCells - 30]));
    EXPECT_EQ(droppedRef->m_pWeakRef, nullptr);
    int alive = 0;
    for (VXObjectBase* c : children) alive += c != dropped && Alive(c) ? 1 : 0;
    EXPECT_EQ(alive, kCells - 1);
    EXPECT_EQ(GCRemembered_Count(0), kCells - 2);
}

TEST_F(GCRemembered, AnOldArrayThatDiesForgetsItsStores)
{
    VXObjectBase* old = OldContainer(true, 1);
    Store(old, 0, NewStructObj());
    Store(old, 1, NewStructObj());
    EXPECT_EQ(GCRemembered_Count(0), 2);
    RemoveGlobalObject(old);
    // Collected (the global container's entry kept it a root of its own generation up to here):
    // its stores go with it, and no later collection reads it.
    DoGenerationalGC(2);
    EXPECT_EQ(GCRemembered_Count(0) + GCRemembered_Count(1), 0);
    CollectYoung();

    // Freed by its owner rather than by a collection: likewise.
    VXObjectBase* owned = OldContainer(true, 2);
    Store(owned, 3, NewStructObj());
    RemoveGlobalObject(owned);
    EXPECT_EQ(GCRemembered_Count(0), 1);
    RemoveFromAllRootMaps(owned);
    EXPECT_EQ(GCRemembered_Count(0), 0);
    CollectYoung();
}

}  // namespace
