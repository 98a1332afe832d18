// The collector thread and deferred freeing, the whole-heap routines, and a long randomized run
// of a changing object graph with the thread on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include "builtin/gc_builtins.h"
#include "gc_heap.h"
#include "platform/thread.h"
#include "platform/timing.h"
#include "value/value_pool.h"

namespace {

using namespace gctest;

class GCThread : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        g_GameTimer.SetFrameRate(1000);
        StartGCThread();
        ASSERT_NE(g_pGCThread, nullptr);
        payload = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "payload");
        text = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "text");
    }
    void TearDown() override
    {
        Heap::TearDown();
        g_GameTimer.SetFrameRate(0);
    }

    int payload = -1;
    int text = -1;
};

TEST_F(GCThread, ReferenceCountsDropOnTheMainThreadAtTakeBack)
{
    // A first complete collection applies the threaded mode.
    DoGenerationalGC(0);
    EXPECT_TRUE(g_UseMultithreadedGC);

    // No garbage: nothing is handed over.
    const int build = g_ObjectGCbuildframe.load();
    DoGenerationalGC(0);
    EXPECT_EQ(g_ObjectGCbuildframe.load(), build);

    RValue s;
    SetUnset(&s);  // VXCreateString releases what it overwrites
    VXCreateString(&s, "kept by a dead struct");
    RefDynamicArrayOfRValue* arr = NewArrayObj();
    CWeakRef* wa = NewWeakRef(arr);
    AddGlobalObject(wa);
    VXObjectBase* dead = NewStructObj();
    SetVar(dead, text, s);
    SetVar(dead, payload, ArrayValue(arr));
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    EXPECT_EQ(Array_GetRef(arr), 1);

    DoGenerationalGC(0);
    EXPECT_EQ(g_ObjectGCbuildframe.load(), build + 1);
    // The array died with the struct; its storage waits for the thread's next pass.
    EXPECT_EQ(wa->m_pWeakRef, nullptr);
    WaitForGCThread();
    // The thread freed the struct but left both counts to the main thread.
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    EXPECT_EQ(Array_GetRef(arr), 1);
    EXPECT_GT(g_GCContext.m_numDecRefs, 0);
    const int64_t freeBytes = GetRValueFreeSize();
    ResetObjectGCList();
    EXPECT_EQ(s.pRefString->m_refCount, 1);
    EXPECT_EQ(Array_GetRef(arr), 0);
    EXPECT_EQ(g_GCContext.m_numDecRefs, 0);
    EXPECT_EQ(g_GCContext.m_pCellHead, nullptr);
    // The two cells whose values the thread could not release are back in the pool now.
    EXPECT_EQ(GetRValueFreeSize(), freeBytes + 2 * 16);
    FREE_RValue(&s);

    EXPECT_EQ(g_GCContext.m_numArraysToFree, 1);
    DoFullGC();
    EXPECT_TRUE(IsGCThreadDone());
    EXPECT_EQ(g_ObjectsToGCSize, 0);
    EXPECT_EQ(g_GCContext.m_numDecRefs, 0);
}

TEST_F(GCThread, AStepTakesBackWhatTheThreadFreedBeforeTheNextMarkingEnds)
{
    // A long chain, so that marking spreads over many steps.
    VXObjectBase* prev = NewStructObj();
    AddGlobalObject(prev);
    for (int i = 0; i < 5000; ++i) {
        VXObjectBase* o = NewStructObj();
        SetVar(prev, payload, ObjectValue(o));
        prev = o;
    }
    DoGenerationalGC(0);
    ASSERT_TRUE(g_UseMultithreadedGC);
    VXObjectBase* dead = NewStructObj();
    DoGenerationalGC(0);
    WaitForGCThread();
    ASSERT_GT(g_ObjectsToGCSize, 0);
    g_GC_opt_targetframeexectime = 0;
    g_GClastnumslotobjects = -1;
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, 1) << "marking goes on";
    EXPECT_EQ(g_ObjectsToGCSize, 0);
    EXPECT_EQ(NewStructObj(), dead) << "the freed struct is recycled";
}

// A sweep spread over steps: each step's dead go over to the thread at once and come back for
// reuse while the sweep is still going.
class GCThreadSteppedSweep : public GCThread {
protected:
    // Runs collection steps, letting the thread finish between them, until the sweep is over;
    // returns whether a dead struct came back for reuse while it was still going.
    bool SweepInSteps()
    {
        g_GC_opt_targetframeexectime = 0;
        g_GClastnumslotobjects = -1;
        g_GenToCollect = 0;
        bool reusedMidSweep = false;
        for (int n = 0; n < 10000; ++n) {
            DoGenerationalGC(-1);
            WaitForGCThread();
            if (g_GCstate == 0) break;
            if (g_GCstate == 2 && VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT] != nullptr) reusedMidSweep = true;
        }
        EXPECT_EQ(g_GCstate, 0);
        return reusedMidSweep;
    }
};

TEST_F(GCThreadSteppedSweep, EachStepsDeadComeBackBeforeTheSweepEnds)
{
    DoGenerationalGC(0);
    ASSERT_TRUE(g_UseMultithreadedGC);
    while (VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT] != nullptr) AddGlobalObject(NewStructObj());
    std::vector<VXObjectBase*> dead;
    for (int i = 0; i < 3000; ++i) dead.push_back(NewStructObj());
    EXPECT_TRUE(SweepInSteps());
    for (VXObjectBase* o : dead) EXPECT_FALSE(Alive(o));
    DoFullGC();
    EXPECT_TRUE(GCHandOffEmpty());
}

TEST_F(GCThreadSteppedSweep, ADeadStructOfALaterStepReleasesADeadArrayOfAnEarlierOne)
{
    DoGenerationalGC(0);
    ASSERT_TRUE(g_UseMultithreadedGC);
    // The arrays take the low slots and are swept (and freed by the thread) steps before the
    // structs that hold them; the structs' releases of the arrays come back to the main thread
    // afterwards and must find them undeleted.
    std::vector<RefDynamicArrayOfRValue*> arrays;
    for (int i = 0; i < 2000; ++i) arrays.push_back(NewArrayObj());
    std::vector<VXObjectBase*> holders;
    for (RefDynamicArrayOfRValue* a : arrays) {
        VXObjectBase* s = NewStructObj();
        SetVar(s, payload, ArrayValue(a));
        holders.push_back(s);
    }
    SweepInSteps();
    for (VXObjectBase* o : holders) EXPECT_FALSE(Alive(o));
    DoFullGC();
    EXPECT_EQ(g_GCContext.m_numDecRefs, 0);
}

TEST_F(GCThread, DeadStructsVariableMapsComeBackEmptyForNewStructs)
{
    VXObjectBase* dead = NewStructObj();
    SetVar(dead, payload, Real(5));
    const CVariableMap* map = dead->m_yyvarsMap;
    ASSERT_NE(map, nullptr);
    DoFullGC();
    EXPECT_FALSE(Alive(dead));
    EXPECT_EQ(dead->m_yyvarsMap, nullptr);

    VXObjectBase* fresh = NewStructObj();
    SetVar(fresh, text, Real(1));
    EXPECT_EQ(fresh->m_yyvarsMap, map);  // the same block, without the allocator
    EXPECT_EQ(fresh->m_yyvarsMap->m_numUsed, 1);
    EXPECT_EQ(ObjectVarReadCell(fresh, payload), nullptr);  // nothing of the dead struct
    EXPECT_EQ(ObjectVarReadCell(fresh, text)->val, 1.0);
}

TEST_F(GCThread, SwitchingToSingleThreadedFreesAtOnce)
{
    DoGenerationalGC(0);
    g_TargetMultithreadedGC = false;
    VXObjectBase* dead = NewStructObj();
    CWeakRef* w = NewWeakRef(dead);
    AddGlobalObject(w);
    const int build = g_ObjectGCbuildframe.load();
    DoGenerationalGC(0);
    EXPECT_FALSE(g_UseMultithreadedGC);
    EXPECT_EQ(w->m_pWeakRef, nullptr);
    EXPECT_EQ(g_ObjectGCbuildframe.load(), build);
}

TEST_F(GCThread, ShutdownJoinsTheThreadAndFreesEverything)
{
    for (int i = 0; i < 200; ++i) {
        VXObjectBase* o = NewStructObj();
        SetVar(o, payload, ArrayValue(NewArrayObj()));
        if (i % 2 == 0) AddGlobalObject(o);
    }
    DoGenerationalGC(0);
    ASSERT_NE(g_pVXQSLMethodPrototype, nullptr);
    Shutdown();
    EXPECT_EQ(g_pGCThread, nullptr);
    EXPECT_EQ(g_slotObjects.m_used, 0);
    // No prototype pointer is left to an object the shut-down freed.
    EXPECT_EQ(g_pVXQSLMethodPrototype, nullptr);
    EXPECT_EQ(g_pQSLPrototype, nullptr);
    EXPECT_EQ(g_VXJSStandardBuiltInObjectPrototype, nullptr);
    EXPECT_EQ(g_GCContext.m_numArraysToFree, 0);
    EXPECT_EQ(g_ObjectsToGCSize, 0);
}

// A changing graph of structs, arrays, method objects and weak references, mutated every frame
// and collected by the ordinary per-frame step, checked against a model of what is reachable.
class GCRandomGraph : public GCThread {
protected:
    enum Kind { kStruct, kArray, kMethod, kWeak };
    static constexpr int kFields = 4;

    struct Node {
        VXObjectBase* obj = nullptr;
        Kind kind = kStruct;
        int child[kFields] = {-1, -1, -1, -1};  // strong links; a method's bound self in child[0]
        int weakTarget = -1;
        bool hasText = false;
        uint32_t seen = 0;
    };

    void SetUp() override
    {
        GCThread::SetUp();
        for (int f = 0; f < kFields; ++f)
            field[f] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("f" + std::to_string(f)).c_str());
        tag = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "tag");
        // Node 0: a young root kept by the global container; node 1: the global object itself.
        VXObjectBase* root = NewStructObj();
        AddGlobalObject(root);
        nodes.push_back(Node{root, kStruct});
        nodes.push_back(Node{global, kStruct});
        reachable = {0, 1};
        // What a weak reference holds besides itself (its property objects); left as garbage.
        const int before = g_slotObjects.m_used;
        (void)new CWeakRef();
        weakExtra = g_slotObjects.m_used - before - 1;
    }

    bool Linkable(int id) const { return nodes[id].kind == kStruct || nodes[id].kind == kArray; }

    int NewNode(std::mt19937& rng)
    {
        const int id = static_cast<int>(nodes.size());
        Node n;
        const int r = static_cast<int>(rng() % 20);
        n.kind = r < 10 ? kStruct : r < 15 ? kArray : r < 18 ? kMethod : kWeak;
        const int other = reachable[rng() % reachable.size()];
        switch (n.kind) {
        case kStruct:
            n.obj = NewStructObj();
            SetVar(n.obj, tag, Real(id));
            if (rng() % 4 == 0) {
                RValue s;
                SetUnset(&s);  // VXCreateString releases what it overwrites
                VXCreateString(&s, ("text " + std::to_string(id)).c_str());
                SetVar(n.obj, text, s);
                FREE_RValue(&s);
                n.hasText = true;
            }
            break;
        case kArray: {
            RefDynamicArrayOfRValue* a = NewArrayObj();
            SetElement(a, kFields, Real(id));
            n.obj = a;
            break;
        }
        case kMethod:
            n.obj = NewMethod(nullptr, nodes[other].obj);
            n.child[0] = other;
            break;
        case kWeak:
            n.obj = NewWeakRef(nodes[other].obj);
            n.weakTarget = other;
            weakIds.push_back(id);
            break;
        }
        nodes.push_back(n);
        return id;
    }

    void Write(int parent, int f, const RValue& v)
    {
        Node& p = nodes[parent];
        if (p.kind == kStruct) {
            SetVar(p.obj, field[f], v);
        } else {
            SetElement(static_cast<RefDynamicArrayOfRValue*>(p.obj), f, v);
        }
    }

    static RValue ValueOf(const Node& n)
    {
        return n.kind == kArray ? ArrayValue(static_cast<RefDynamicArrayOfRValue*>(n.obj)) : ObjectValue(n.obj);
    }

    void Mutate(std::mt19937& rng)
    {
        int parent = reachable[rng() % reachable.size()];
        for (int tries = 0; tries < 4 && !Linkable(parent); ++tries) parent = reachable[rng() % reachable.size()];
        if (!Linkable(parent)) parent = 0;
        const int f = static_cast<int>(rng() % kFields);
        const int r = static_cast<int>(rng() % 100);
        const int clearBias = reachable.size() > 400 ? 50 : 25;
        int child = -1;
        if (r < clearBias) {
            Write(parent, f, Real(-1));
        } else if (r < clearBias + 35) {
            child = NewNode(rng);
        } else {
            child = reachable[rng() % reachable.size()];
        }
        if (child >= 0) Write(parent, f, ValueOf(nodes[child]));
        nodes[parent].child[f] = child;
        // A new node is reachable from now on.
        if (child >= 0 && nodes[child].seen != stamp) {
            nodes[child].seen = stamp;
            reachable.push_back(child);
        }
    }

    // Recomputes the reachable set of the model.
    void Reach()
    {
        ++stamp;
        reachable.clear();
        std::vector<int> work = {0, 1};
        nodes[0].seen = nodes[1].seen = stamp;
        while (!work.empty()) {
            const int id = work.back();
            work.pop_back();
            reachable.push_back(id);
            for (int c : nodes[id].child) {
                if (c >= 0 && nodes[c].seen != stamp) {
                    nodes[c].seen = stamp;
                    work.push_back(c);
                }
            }
        }
    }

    const RValue* FieldCell(const Node& n, int f) const
    {
        if (n.kind == kStruct) return n.obj->InternalReadVXVar(field[f]);
        auto* a = static_cast<RefDynamicArrayOfRValue*>(n.obj);
        return f < a->length ? &a->m_Array[f] : nullptr;
    }

    // Every reachable object is alive and holds what the model says; weak references to
    // reachable targets still point at them, and after a full collection those to unreachable
    // targets read null.
    void Check(bool afterFull)
    {
        for (int id : reachable) {
            const Node& n = nodes[id];
            ASSERT_TRUE(Alive(n.obj)) << id;
            if (n.kind == kStruct || n.kind == kArray) {
                for (int f = 0; f < kFields; ++f) {
                    const RValue* cell = FieldCell(n, f);
                    if (n.child[f] < 0) {
                        ASSERT_TRUE(cell == nullptr || KIND_RValue(cell) == VALUE_REAL) << id;
                    } else {
                        ASSERT_NE(cell, nullptr);
                        ASSERT_EQ(cell->pObj, nodes[n.child[f]].obj) << id;
                    }
                }
            }
            if (n.kind == kStruct && id > 1) {
                const RValue* t = n.obj->InternalReadVXVar(tag);
                ASSERT_NE(t, nullptr);
                ASSERT_EQ(REAL_RValue(t), id);
                if (n.hasText) {
                    const RValue* s = n.obj->InternalReadVXVar(text);
                    ASSERT_EQ(std::string(StringText(s)), "text " + std::to_string(id));
                }
            }
            if (n.kind == kArray) {
                auto* a = static_cast<RefDynamicArrayOfRValue*>(n.obj);
                ASSERT_EQ(a->length, kFields + 1);
                ASSERT_EQ(REAL_RValue(&a->m_Array[kFields]), id);
            }
            if (n.kind == kMethod) {
                ASSERT_EQ(static_cast<CScriptRef*>(n.obj)->m_boundThis.pObj, nodes[n.child[0]].obj);
            }
            if (n.kind == kWeak) {
                auto* w = static_cast<CWeakRef*>(n.obj);
                const Node& target = nodes[n.weakTarget];
                if (target.seen == stamp) {
                    ASSERT_EQ(w->m_pWeakRef, target.obj) << id;
                } else if (afterFull) {
                    ASSERT_EQ(w->m_pWeakRef, nullptr) << id;
                }
            }
        }
    }

    std::vector<Node> nodes;
    std::vector<int> reachable;
    uint32_t stamp = 1;
    int field[kFields] = {};
    int tag = -1;
    int weakExtra = 0;
    std::vector<int> weakIds;
};

TEST_F(GCRandomGraph, HundredThousandFramesOfMutationAndCollection)
{
    std::mt19937 rng(20261213);
    DoFullGC();
    const int baseline = g_slotObjects.m_used - 1;  // everything but node 0
    int completed = 0;
    int fixed = -1;
    for (int frame = 1; frame <= 100000; ++frame) {
        const int mutations = 1 + static_cast<int>(rng() % 3);
        for (int m = 0; m < mutations; ++m) Mutate(rng);
        if (frame % 5000 == 0) {
            RValue result;
            SetUndefined(&result);
            F_GCCollect(result, nullptr, nullptr, 0, nullptr);
        }
        DoGenerationalGC(-1);
        if (g_fDidGC) ++completed;
        Reach();
        if (frame % 1000 == 0) ASSERT_NO_FATAL_FAILURE(Check(false)) << "frame " << frame;
        if (frame % 10000 == 0) {
            DoFullGC();
            ASSERT_NO_FATAL_FAILURE(Check(true)) << "frame " << frame;
            // Nothing unreachable is left: the live objects are the reachable nodes (with the
            // property object each weak reference holds) and the fixed ones.
            // A target keeps its weak references alive (not what they point at), so those of
            // live targets count too, to a fixpoint.
            std::vector<char> alive(nodes.size(), 0);
            for (int id : reachable) alive[id] = 1;
            for (bool grew = true; grew;) {
                grew = false;
                for (int w : weakIds) {
                    if (!alive[w] && alive[nodes[w].weakTarget]) alive[w] = grew = true;
                }
            }
            int expected = 0;
            for (size_t id = 2; id < nodes.size(); ++id) {
                if (alive[id]) expected += nodes[id].kind == kWeak ? 1 + weakExtra : 1;
            }
            // The fixed objects: those of the start, and shared ones made once on first use.
            if (fixed < 0) {
                fixed = g_slotObjects.m_used - expected;
                ASSERT_GE(fixed, baseline);
                ASSERT_LE(fixed, baseline + 2);
            }
            ASSERT_EQ(g_slotObjects.m_used, fixed + expected) << "frame " << frame;
        }
    }
    EXPECT_GT(completed, 100);
    Shutdown();
    EXPECT_EQ(g_pGCThread, nullptr);
    EXPECT_EQ(g_slotObjects.m_used, 0);
}

}  // namespace


