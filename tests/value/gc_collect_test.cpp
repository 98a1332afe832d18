// The collection: time-sliced marking, the dispose pass, sweep, promotion and compaction, weak
// references, the schedule's controls and the collector's built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "gc_heap.h"
#include "builtin/registration.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "builtin/gc_builtins.h"

namespace {

using namespace gctest;

class GCCollect : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        // The sweep frees at once unless a test starts the thread.
        g_TargetMultithreadedGC = false;
        ApplyGCThreadingMode();
        next = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "next");
        payload = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "payload");
    }

    // A chain of n structs hung from a new root struct registered in the global container.
    VXObjectBase* Chain(int n, std::vector<VXObjectBase*>* all = nullptr)
    {
        VXObjectBase* root = NewStructObj();
        AddGlobalObject(root);
        VXObjectBase* prev = root;
        for (int i = 0; i < n; ++i) {
            VXObjectBase* o = NewStructObj();
            SetVar(prev, next, ObjectValue(o));
            if (all) all->push_back(o);
            prev = o;
        }
        return root;
    }

    static double StatMember(const RValue& stats, const char* name)
    {
        const int id = Code_Variable_Find_Slot_From_Name(stats.pObj, name);
        const RValue* v = id < 0 ? nullptr : stats.pObj->InternalReadVXVar(id);
        return v != nullptr ? REAL_RValue(v) : -1.0;
    }

    int next = -1;
    int payload = -1;
};

TEST_F(GCCollect, MarkingSpreadsOverFramesWithinBudgetAndKeepsNewObjects)
{
    std::vector<VXObjectBase*> chain;
    Chain(3000, &chain);
    std::vector<VXObjectBase*> garbage;
    for (int i = 0; i < 500; ++i) garbage.push_back(NewStructObj());
    std::vector<CWeakRef*> watch;
    for (VXObjectBase* g : garbage) {
        CWeakRef* w = NewWeakRef(g);
        AddGlobalObject(w);
        watch.push_back(w);
    }

    // A zero budget still traces one chunk of 32 entries per step.
    RValue arg = Real(-5);
    RValue result;
    SetUndefined(&result);
    F_GCTargetFrameTime(result, nullptr, nullptr, 1, &arg);
    F_GCGetTargetFrameTime(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(KIND_RValue(&result), VALUE_INT64);
    EXPECT_EQ(result.v64, 0);

    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, 1);
    EXPECT_EQ(g_consideringGCRef, 32);
    DoGenerationalGC(-1);
    EXPECT_EQ(g_consideringGCRef, 64);

    // Frames without a completed collection report zeros.
    RValue stats;
    SetUndefined(&stats);
    F_GCGetStats(stats, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(StatMember(stats, "objects_touched"), 0.0);
    EXPECT_EQ(StatMember(stats, "objects_collected"), 0.0);
    EXPECT_EQ(StatMember(stats, "traversal_time"), 0.0);
    EXPECT_EQ(StatMember(stats, "num_generations"), 5.0);

    // While marking is under way: an object made now, and an unmarked object moved from the
    // unmarked tail of the chain into an already marked object, both survive.
    VXObjectBase* fresh = NewStructObj();
    SetVar(chain[0], payload, ObjectValue(fresh));
    VXObjectBase* tail = chain.back();
    SetVar(chain[1], payload, ObjectValue(tail));
    SetVar(chain[chain.size() - 2], next, Real(0));
    EXPECT_EQ(g_GCstate, 1);

    const int steps = Frames();
    EXPECT_GT(steps, 50);
    EXPECT_EQ(g_GCstate, 0);
    EXPECT_TRUE(g_fDidGC);
    for (VXObjectBase* o : chain) EXPECT_TRUE(Alive(o));
    EXPECT_TRUE(Alive(fresh));
    for (CWeakRef* w : watch) EXPECT_EQ(w->m_pWeakRef, nullptr);
    EXPECT_GE(g_GCGens[0].m_freed, 500);

    F_GCGetStats(stats, nullptr, nullptr, 0, nullptr);
    EXPECT_GE(StatMember(stats, "objects_collected"), 500.0);
    EXPECT_GT(StatMember(stats, "objects_touched"), 3000.0);
    EXPECT_EQ(StatMember(stats, "generation_collected"), 0.0);
}

int g_disposeCalls = 0;
bool g_resurrect = false;
void CountingDispose(RValue& result, CInstance* self, CInstance* /*other*/, int argc, RValue* /*args*/)
{
    ++g_disposeCalls;
    EXPECT_EQ(argc, 0);
    if (g_resurrect) AddGlobalObject(reinterpret_cast<VXObjectBase*>(self));
    SetUndefined(&result);
}

TEST_F(GCCollect, DisposeRunsOnceAndItsObjectSurvivesThatCollection)
{
    g_disposeCalls = 0;
    g_resurrect = false;
    VXObjectBase* s = NewStructObj();
    s->Add("@@Dispose@@", static_cast<VXObjectBase*>(NewMethod(CountingDispose)));
    CWeakRef* w = NewWeakRef(s);
    AddGlobalObject(w);

    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(Alive(s));
    EXPECT_TRUE(s->m_flags & OBJECT_FLAG_DISPOSED);
    EXPECT_FALSE(g_fDidGC);

    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(w->m_pWeakRef, nullptr);

    // Made reachable again by its dispose method: marked, flag cleared, disposed again when it
    // next becomes unreachable.
    g_disposeCalls = 0;
    g_resurrect = true;
    VXObjectBase* t = NewStructObj();
    t->Add("@@Dispose@@", static_cast<VXObjectBase*>(NewMethod(CountingDispose)));
    DoGenerationalGC(0);
    EXPECT_EQ(g_disposeCalls, 1);
    g_resurrect = false;
    DoGenerationalGC(0);
    EXPECT_TRUE(Alive(t));
    EXPECT_FALSE(t->m_flags & OBJECT_FLAG_DISPOSED);
    EXPECT_EQ(g_disposeCalls, 1);
    // Still a root of its own generation (the container once held it), so the next collection
    // of an older generation is the one that finds it unreachable.
    CWeakRef* wt = NewWeakRef(t);
    AddGlobalObject(wt);
    RemoveGlobalObject(t);
    DoGenerationalGC(1);
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_TRUE(Alive(t));
    DoGenerationalGC(1);
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_EQ(wt->m_pWeakRef, nullptr);
}

void ThrowingDispose(RValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/)
{
    ++g_disposeCalls;
    SetUndefined(&result);
    VXError("%s", "dispose failed");
}

TEST_F(GCCollect, ScriptErrorInDisposeLeavesTheCollectorConsistent)
{
    g_disposeCalls = 0;
    for (int i = 0; i < 3; ++i) {
        VXObjectBase* s = NewStructObj();
        s->Add("@@Dispose@@", static_cast<VXObjectBase*>(NewMethod(ThrowingDispose)));
    }
    try {
        DoGenerationalGC(0);
        ADD_FAILURE() << "no script error";
    } catch (const VXQSLException& e) {
        EXPECT_EQ(testsupport::ErrorText(e), "dispose failed");
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    // Every dispose method ran, and the collection ended cleanly.
    EXPECT_EQ(g_disposeCalls, 3);
    EXPECT_EQ(g_GCstate, 0);
    EXPECT_EQ(g_GCrangeend, 0);
    DoGenerationalGC(0);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_disposeCalls, 3);
}

TEST_F(GCCollect, OlderCollectionPromotesAndCompacts)
{
    VXObjectBase* root = NewStructObj();
    AddGlobalObject(root);
    std::vector<VXObjectBase*> keep0, keep1;
    for (int i = 0; i < 40; ++i) {
        VXObjectBase* o = NewStructObj();
        if (i % 3 == 0) {
            SetVar(root, Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("k" + std::to_string(i)).c_str()),
                   ObjectValue(o));
            keep0.push_back(o);
        }
    }
    // A generation-1 object, held from generation 4.
    g_NewObjGCgen = 1;
    VXObjectBase* one = NewStructObj();
    g_NewObjGCgen = 0;
    AddGlobalObject(one);
    keep1.push_back(one);

    // Young collections promote nothing.
    DoGenerationalGC(0);
    DoGenerationalGC(1);
    for (VXObjectBase* o : keep0) EXPECT_EQ(o->m_GCgen, 0);
    EXPECT_EQ(one->m_GCgen, 1);

    DoGenerationalGC(2);
    EXPECT_EQ(root->m_GCgen, 1);
    for (VXObjectBase* o : keep0) EXPECT_EQ(o->m_GCgen, 1);
    EXPECT_EQ(one->m_GCgen, 1);
    // Packed toward the low end, in their old order: no hole between the first and the last.
    int first = -1, last = -1;
    for (int slot = 0; slot < g_slotObjects.m_capacity; ++slot) {
        VXObjectBase* o = g_slotObjects.m_pObjects[slot];
        if (o == nullptr) continue;
        EXPECT_EQ(o->m_slot, slot);
        if (o->m_GCgen <= 2) {
            if (first < 0) first = slot;
            last = slot;
        }
    }
    for (int slot = first; slot <= last; ++slot) EXPECT_NE(g_slotObjects.m_pObjects[slot], nullptr) << slot;
    for (size_t i = 1; i < keep0.size(); ++i) EXPECT_LT(keep0[i - 1]->m_slot, keep0[i]->m_slot);
    // The young root moved up with its object.
    EXPECT_TRUE(g_GCGens[1].HasRoot(root));
    EXPECT_FALSE(g_GCGens[0].HasRoot(root));
    EXPECT_EQ(g_GCGens[0].m_rangeHigh, CGCGeneration::kEmptyRangeHigh);
}

TEST_F(GCCollect, CompactionOverStepsCountsUnreachedSurvivorsAsPromoted)
{
    // Enough survivors, with holes between them, that the packing walk takes several steps.
    std::vector<VXObjectBase*> chain;
    VXObjectBase* root = NewStructObj();
    AddGlobalObject(root);
    VXObjectBase* prev = root;
    for (int i = 0; i < 12000; ++i) {
        VXObjectBase* o = NewStructObj();
        SetVar(prev, next, ObjectValue(o));
        chain.push_back(o);
        prev = o;
        if (i % 3 == 0) NewStructObj();
    }
    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 2;
    int steps = 0;
    do {
        DoGenerationalGC(-1);
    } while (g_GCstate != 3 && g_GCstate != 0 && ++steps < 1000000);
    ASSERT_EQ(g_GCstate, 3) << "the survivors are still being packed";
    // An object the walk has not reached is still of generation 0 but counts as promoted: a young
    // object stored into it now must become a root, or a generation-0 collection would free it
    // under its holder.
    VXObjectBase* holder = chain.back();
    ASSERT_GT(holder->m_slot, g_GCcompactNext);
    EXPECT_EQ(holder->m_GCgen, 0);
    EXPECT_EQ(GCEffectiveGen(holder), 1);
    VXObjectBase* young = NewStructObj();
    SetVar(holder, payload, ObjectValue(young));
    EXPECT_TRUE(g_GCGens[0].HasRoot(holder));
    int during[5];
    GCCountObjectsInGenerations(during);
    EXPECT_GT(Frames(), 1);
    int after[5];
    GCCountObjectsInGenerations(after);
    for (int g = 0; g < 5; ++g) EXPECT_EQ(during[g], after[g]) << "generation " << g;
    EXPECT_EQ(holder->m_GCgen, 1);
    // Packed in their old order.
    for (size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(chain[i]->m_slot, chain[i - 1]->m_slot + 1) << i;
    DoGenerationalGC(0);
    EXPECT_TRUE(Alive(young));
    EXPECT_EQ(ObjectVarReadCell(holder, payload)->pObj, young);
}

TEST_F(GCCollect, ALongArrayCountsItsElementsTowardAStepsWork)
{
    VXObjectBase* root = NewStructObj();
    AddGlobalObject(root);
    RefDynamicArrayOfRValue* array = NewArrayObj();
    SetVar(root, payload, ArrayValue(array));
    std::vector<VXObjectBase*> held;
    for (int i = 0; i < 4000; ++i) {
        held.push_back(NewStructObj());
        SetElement(array, i, ObjectValue(held.back()));
    }
    g_GC_opt_targetframeexectime = 0;
    g_GClastnumslotobjects = -1;  // no minimum for the first step
    g_GenToCollect = 0;
    DoGenerationalGC(-1);
    ASSERT_EQ(g_GCstate, 1);
    // The elements are a thousand entries' worth: the step looks at the clock right after the
    // array instead of tracing on to 32 entries.
    EXPECT_LT(g_consideringGCRef, g_GCrefchunksize);
    EXPECT_GT(g_numGCRefs, 4000);
    Frames();
    for (VXObjectBase* o : held) ASSERT_TRUE(Alive(o));
}

TEST_F(GCCollect, PromotedRootMapsKeepEveryMemberOnceWithItsMembershipBits)
{
    // Root maps of generations 0 to 2 before a generation-3 collection, each a larger map than
    // the one it is promoted into, with C in two of them. Every object is also a root of
    // generation 0, as the global container holding it is older.
    enum Name { A0, A1, A2, A3, A4, B, C, D, E1, E2, kCount };
    const std::vector<std::vector<Name>> before = {
        {A0, A1, A2, A3, A4, B},  // generation 0
        {B, C, E1, E2},           // generation 1
        {C, D},                   // generation 2
    };
    // Each object's root maps afterwards: every map moved one generation up.
    const std::vector<std::vector<int>> after = {{1}, {1}, {1}, {1}, {1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}};
    VXObjectBase* objects[kCount];
    for (VXObjectBase*& o : objects) {
        o = NewStructObj();
        AddGlobalObject(o);
    }
    for (int g = 0; g < 3; ++g)
        for (Name n : before[g]) g_GCGens[g].AddRoot(objects[n]);
    DoGenerationalGC(3);
    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        for (int g = 0; g < kNumGCGenerations; ++g) {
            const bool expected = std::find(after[n].begin(), after[n].end(), g) != after[n].end();
            EXPECT_EQ(g_GCGens[g].HasRoot(objects[n]), expected) << "generation " << g;
        }
    }
    EXPECT_EQ(g_GCGens[0].m_pRootMap->m_numUsed, 0);
    // Counted once each, though C was in two of the maps merged.
    int inTwo = 0;
    for (VXObjectBase* o : objects) inTwo += g_GCGens[2].HasRoot(o) ? 1 : 0;
    EXPECT_EQ(inTwo, 5);
    int entries = 0;
    const CGCRootMap* map = g_GCGens[2].m_pRootMap;
    for (int i = 0; i < map->m_curSize; ++i) {
        if (map->m_elements[i].hash == 0) continue;
        for (VXObjectBase* o : objects) entries += map->m_elements[i].v == o ? 1 : 0;
    }
    EXPECT_EQ(entries, 5);
    // The objects' own records of their maps followed: removal finds every entry, and the
    // barrier enters them again.
    for (VXObjectBase* o : objects) {
        RemoveFromAllRootMaps(o);
        for (int g = 0; g < kNumGCGenerations; ++g) EXPECT_FALSE(g_GCGens[g].HasRoot(o)) << "generation " << g;
        g_GCGens[0].AddRoot(o);
        g_GCGens[2].AddRoot(o);
        EXPECT_TRUE(g_GCGens[0].HasRoot(o));
        EXPECT_TRUE(g_GCGens[2].HasRoot(o));
    }
}

TEST_F(GCCollect, DeadObjectsAreFreedOverStepsWithWeakReferencesClearedWhenMarkingEnds)
{
    std::vector<VXObjectBase*> chain;
    Chain(200, &chain);
    constexpr int kGarbage = 6000;
    std::vector<CWeakRef*> watch;
    for (int i = 0; i < kGarbage; ++i) {
        VXObjectBase* g = NewStructObj();
        if (i % 600 == 0) {
            CWeakRef* w = NewWeakRef(g);
            AddGlobalObject(w);
            watch.push_back(w);
        }
    }
    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "steps to the end" : "a full collection on the way");
        const int usedBefore = g_slotObjects.m_used;
        int steps = 0;
        do {
            DoGenerationalGC(-1);
        } while (g_GCstate == 1 && ++steps < 100000);
        ASSERT_EQ(g_GCstate, 2) << "marking is done and the sweep still has dead objects to free";
        // Condemned: no weak reference reads a dead object, freed or not yet.
        for (CWeakRef* w : watch) EXPECT_EQ(w->m_pWeakRef, nullptr);
        // An object made and stored while the sweep runs survives it.
        VXObjectBase* fresh = NewStructObj();
        SetVar(chain[pass], payload, ObjectValue(fresh));
        if (pass == 0) {
            const int sweepSteps = Frames();
            EXPECT_GT(sweepSteps, 1);
        } else {
            DoFullGC();
        }
        EXPECT_EQ(g_GCstate, 0);
        EXPECT_TRUE(Alive(fresh));
        for (VXObjectBase* o : chain) EXPECT_TRUE(Alive(o));
        if (pass == 0) EXPECT_EQ(g_slotObjects.m_used, usedBefore - kGarbage + 1) << "every dead object freed; the new one kept";
        // Garbage for the second pass.
        for (int i = 0; i < kGarbage; ++i) {
            VXObjectBase* g = NewStructObj();
            if (i % 600 != 0) continue;
            CWeakRef* w = watch[static_cast<size_t>(i / 600)];
            w->SetReference(g);
            g->AddWeakReference(w);
        }
    }
}

TEST_F(GCCollect, CollectWorksWhileDisabledAndScheduleResumes)
{
    RValue result;
    SetUndefined(&result);
    RValue off = Real(0);
    F_GCEnable(result, nullptr, nullptr, 1, &off);
    F_GCIsEnabled(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 0.0);

    VXObjectBase* dead = NewStructObj();
    CWeakRef* w = NewWeakRef(dead);
    AddGlobalObject(w);
    g_NewObjGCgen = 3;
    VXObjectBase* dead3 = NewStructObj();
    g_NewObjGCgen = 0;
    CWeakRef* w3 = NewWeakRef(dead3);
    AddGlobalObject(w3);
    for (int i = 0; i < 10; ++i) DoGenerationalGC(-1);
    EXPECT_EQ(w->m_pWeakRef, dead);

    // Even a zero budget: one frame collects generations 0 to 3 completely.
    g_GC_opt_targetframeexectime = 0;
    Chain(2000);
    F_GCCollect(result, nullptr, nullptr, 0, nullptr);
    const int frame = g_GCframe;
    DoGenerationalGC(-1);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_LastGenCollected, 3);
    EXPECT_EQ(g_GCframe, frame + 1);
    EXPECT_EQ(w->m_pWeakRef, nullptr);
    EXPECT_EQ(w3->m_pWeakRef, nullptr);
    EXPECT_LT(g_GenToCollect, 4);
    // Still disabled for ordinary steps.
    DoGenerationalGC(-1);
    EXPECT_FALSE(g_fDidGC);
}

TEST_F(GCCollect, ContainerMembersSurviveYoungCollectionsUntilRemoved)
{
    VXObjectBase* a = NewStructObj();
    AddGlobalObject(a);
    AddGlobalObject(a);
    g_NewObjGCgen = 1;
    VXObjectBase* b = NewStructObj();
    g_NewObjGCgen = 0;
    AddGlobalObject(b);
    CWeakRef* wa = NewWeakRef(a);
    CWeakRef* wb = NewWeakRef(b);
    AddGlobalObject(wa);
    AddGlobalObject(wb);
    DoGenerationalGC(1);
    EXPECT_TRUE(Alive(a));
    EXPECT_TRUE(Alive(b));
    // Removed: each stays a root of its own generation until a collection of an older one.
    RemoveGlobalObject(a);
    AddGlobalObject(a);
    RemoveGlobalObject(a);
    RemoveGlobalObject(b);
    EXPECT_FALSE(container->HasObject(a));
    DoGenerationalGC(0);
    EXPECT_EQ(wa->m_pWeakRef, a);
    DoGenerationalGC(1);
    EXPECT_EQ(wa->m_pWeakRef, nullptr);
    EXPECT_EQ(wb->m_pWeakRef, b);
    DoGenerationalGC(2);
    EXPECT_EQ(wb->m_pWeakRef, nullptr);
}

TEST_F(GCCollect, ArraysAndMethodObjectsKeepWhatTheyHold)
{
    VXObjectBase* root = NewStructObj();
    AddGlobalObject(root);
    RefDynamicArrayOfRValue* arr = NewArrayObj();
    SetVar(root, payload, ArrayValue(arr));
    VXObjectBase* inArray = NewStructObj();
    SetElement(arr, 3, ObjectValue(inArray));
    VXObjectBase* bound = NewStructObj();
    CScriptRef* m = NewMethod(nullptr, bound);
    SetElement(arr, 0, ObjectValue(m));
    RValue text;
    SetUnset(&text);  // VXCreateString releases what it overwrites
    VXCreateString(&text, "held by a dead struct");
    VXObjectBase* dead = NewStructObj();
    SetVar(dead, payload, text);
    FREE_RValue(&text);
    CWeakRef* wd = NewWeakRef(dead);
    AddGlobalObject(wd);
    DoGenerationalGC(0);
    EXPECT_TRUE(Alive(arr));
    EXPECT_TRUE(Alive(inArray));
    EXPECT_TRUE(Alive(m));
    EXPECT_TRUE(Alive(bound));
    EXPECT_EQ(wd->m_pWeakRef, nullptr);
    // Dropping the array lets all of it go.
    CWeakRef* wb = NewWeakRef(bound);
    AddGlobalObject(wb);
    SetVar(root, payload, Real(1));
    DoGenerationalGC(0);
    EXPECT_EQ(wb->m_pWeakRef, nullptr);
}

}  // namespace


namespace {

TEST(GCBuiltins, RegisteredWithTheirArgumentCounts)
{
    // The miscellaneous registrar adds them for a data file of the newer generation.
    const bool ostrel = g_isOstrel;
    g_isOstrel = true;
    InitMiscFunctions();
    g_isOstrel = ostrel;
    const struct {
        const char* name;
        int count;
    } table[] = {{"gc_collect", 0},           {"gc_enable", 1},           {"gc_is_enabled", 0},
                 {"gc_get_stats", 0},         {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1}};
    for (const auto& row : table) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        EXPECT_EQ(Function_GetArguments(id), row.count) << row.name;
    }
}

}  // namespace
