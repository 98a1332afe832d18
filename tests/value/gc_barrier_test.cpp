// Collector generations, roots and write barrier, the mark-queue entry points and
// the marking operations of the object base.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/script_error.h"

#include <climits>
#include <vector>
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/object_base.h"
#include "value/slot_table.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"
#include "value/weak_ref.h"

namespace {

// Objects of a chosen generation, freed at the end; the collector globals go back to idle.
class GCBarrier : public ::testing::Test {
protected:
    // Alloc places the object by g_NewObjGCgen, so the plain field store afterwards changes only
    // the generation the barrier and marking read; the object is kept in objects_ for TearDown to
    // free.
    VXObjectBase* Make(int gen)
    {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        obj->m_GCgen = gen;
        objects_.push_back(obj);
        return obj;
    }

    // The QUEUED flag is cleared on each entry before the count is zeroed, because AddGCRefObj
    // skips any object still carrying it and a stale flag would keep the object out of later
    // queues.
    static void ClearQueue()
    {
        for (int i = 0; i < g_numGCRefs; ++i) g_pGCRefs[i].obj->m_flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
        g_numGCRefs = 0;
        g_consideringGCRef = 0;
    }

    // The queue is emptied before any object is freed, since ClearQueue reads each entry's object;
    // the globals return to the idle values GenerationRecordsStartEmpty expects, including
    // g_MaxGen of 5.
    void TearDown() override
    {
        ClearQueue();
        g_GCstate = 0;
        g_GCcollectinggen = 0;
        g_GCrangestart = 0;
        g_GCrangeend = 0;
        g_MaxGen = 5;
        g_IgnoreGen = false;
        g_objectstouched = 0;
        g_NewObjGCgen = 0;
        for (CGCGeneration& g : g_GCGens) g.Reset();
        for (VXObjectBase* o : objects_) VXObjectBase::Free(o, false);
        VXObjectBase::FreeAll();
        // PopContextStack returns the depth left after popping, so the loop runs until the stack
        // is empty.
        while (PopContextStack(1) > 0) {}
    }

    // A linear scan over the live part of the queue, indices 0 to g_numGCRefs - 1.
    bool Queued(VXObjectBase* obj) const
    {
        for (int i = 0; i < g_numGCRefs; ++i)
            if (g_pGCRefs[i].obj == obj) return true;
        return false;
    }

    // A collection of generations 0..gen in progress over [start, end), with a fresh counter.
    void StartCollection(int gen, int start, int end)
    {
        // Bumping the counter leaves every existing m_visited stale, so all objects start
        // unmarked; a test marks one by storing the new counter into its m_visited.
        ++VXObjectBase::ms_currentCounter;
        g_GCstate = 1;
        g_GCcollectinggen = gen;
        // g_MaxGen follows the collected generation so the queue's generation filter matches it.
        g_MaxGen = gen;
        g_GCrangestart = start;
        g_GCrangeend = end;
    }

    // Owned objects that TearDown frees; a test that frees one itself must erase it from here
    // first.
    std::vector<VXObjectBase*> objects_;
};

RValue ObjectValue(VXObjectBase* obj) { return testsupport::RawObject(obj); }

} // namespace

// ---- Generation records ----

TEST_F(GCBarrier, GenerationRecordsStartEmpty)
{
    // A fresh record holds an empty 16-slot root map and an empty range, low INT_MAX above high
    // -1, so the first UpdateRange sets both ends.
    CGCGeneration g;
    ASSERT_NE(g.m_pRootMap, nullptr);
    EXPECT_EQ(g.m_pRootMap->m_curSize, 16);
    EXPECT_EQ(g.m_pRootMap->m_numUsed, 0);
    EXPECT_EQ(g.m_numDynamicRoots, 0);
    EXPECT_EQ(g.m_rangeLow, INT_MAX);
    EXPECT_EQ(g.m_rangeHigh, -1);
    EXPECT_EQ(g.m_lastCollection, -1);
    EXPECT_EQ(g.m_refTouched, 0);
    EXPECT_EQ(g.m_firstFreed, 0);
    EXPECT_EQ(g.m_touched, 0);
    EXPECT_EQ(g.m_freed, 0);
    EXPECT_EQ(g.m_efficiency, 4096.0f);
    EXPECT_EQ(g.m_collectionTime, 0);
    EXPECT_EQ(VXObjectBase::ms_currentCounter >= 1u, true);
    // GetNewObjGCGen reports g_NewObjGCgen as set, 0 when idle and 4 after the store below.
    EXPECT_EQ(GetNewObjGCGen(), 0);
    g_NewObjGCgen = 4;
    EXPECT_EQ(GetNewObjGCGen(), 4);
    // The collection globals are idle.
    g_NewObjGCgen = 0;
    EXPECT_EQ(g_GCstate, 0);
    EXPECT_EQ(g_GCrangestart, 0);
    EXPECT_EQ(g_GCrangeend, 0);
    EXPECT_EQ(g_MaxGen, 5);
}

TEST_F(GCBarrier, RootsRangesDynamicRootsAndReset)
{
    CGCGeneration g;
    g.m_index = 2;
    VXObjectBase* a = Make(2);
    VXObjectBase* b = Make(1);

    // AddRoot sets OBJECT_FLAG_ROOT on the object and ignores a null pointer.
    g.AddRoot(a);
    g.AddRoot(nullptr);
    EXPECT_TRUE(a->m_flags & OBJECT_FLAG_ROOT);
    EXPECT_TRUE(g.HasRoot(a));
    EXPECT_EQ(g.m_pRootMap->m_numUsed, 1);
    g.AddRoot(a);  // once only
    EXPECT_EQ(g.m_pRootMap->m_numUsed, 1);
    g.RemoveRoot(a);
    EXPECT_FALSE(g.HasRoot(a));
    // RemoveRoot drops the map entry only; the object's flag is left set.
    EXPECT_TRUE(a->m_flags & OBJECT_FLAG_ROOT);  // the flag stays
    g.RemoveRoot(b);                             // not there: nothing

    // Tracing the range: 7 sets low and high to 7, then 3 lowers low to 3, and 5 falls inside,
    // leaving [3, 7].
    g.UpdateRange(7);
    g.UpdateRange(3);
    g.UpdateRange(5);
    EXPECT_EQ(g.m_rangeLow, 3);
    EXPECT_EQ(g.m_rangeHigh, 7);

    // Without force, an object is added only when its generation equals the record's m_index; a
    // null is never added, even when forced.
    g.AddDynamicRoot(a, false);  // generation 2 = index: added
    g.AddDynamicRoot(b, false);  // generation 1: not
    g.AddDynamicRoot(b, true);   // forced
    g.AddDynamicRoot(nullptr, true);
    ASSERT_EQ(g.m_numDynamicRoots, 2);
    EXPECT_EQ(g.m_pDynamicRoots[0], a);
    EXPECT_EQ(g.m_pDynamicRoots[1], b);
    // After the two entries the capacity also reads 2.
    EXPECT_EQ(g.m_maxDynamicRoots, 2);
    g.ResetDynamicRoots();
    EXPECT_EQ(g.m_numDynamicRoots, 0);

    // A delete callback sees every entry that Reset empties.
    static int deleted = 0;
    deleted = 0;
    g.AddRoot(a);
    g.AddRoot(b);
    // The lambda captures nothing so it can be stored as a function pointer; it counts calls
    // through the static.
    g.m_pRootMap->m_deleter = [](VXObjectBase**, VXObjectBase**) { ++deleted; };
    g.m_lastCollection = 9;
    g.m_refTouched = g.m_firstFreed = g.m_touched = g.m_freed = 3;
    g.m_efficiency = 0.5f;
    g.m_collectionTime = 1234;
    g.AddDynamicRoot(a, true);
    // Reset calls the deleter once per root-map entry, two here, shrinks the map back to 16 slots
    // and clears the statistics, but m_collectionTime keeps 1234.
    g.Reset();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(g.m_pRootMap->m_numUsed, 0);
    EXPECT_EQ(g.m_pRootMap->m_curSize, 16);
    EXPECT_EQ(g.m_numDynamicRoots, 0);
    EXPECT_EQ(g.m_rangeLow, INT_MAX);
    EXPECT_EQ(g.m_rangeHigh, -1);
    EXPECT_EQ(g.m_lastCollection, -1);
    EXPECT_EQ(g.m_refTouched + g.m_firstFreed + g.m_touched + g.m_freed, 0);
    EXPECT_EQ(g.m_efficiency, 4096.0f);
    EXPECT_EQ(g.m_collectionTime, 1234);
    g.m_pRootMap->m_deleter = nullptr;
}

TEST_F(GCBarrier, NewObjectsTakeTheNewObjectGenerationAndWidenItsRange)
{
    g_NewObjGCgen = 4;
    // With g_NewObjGCgen at 4, the new object joins generation 4, and since that range was empty,
    // both ends become its slot.
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    objects_.push_back(obj);
    EXPECT_EQ(obj->m_GCgen, 4);
    EXPECT_EQ(g_GCGens[4].m_rangeLow, obj->m_slot);
    EXPECT_EQ(g_GCGens[4].m_rangeHigh, obj->m_slot);
    g_NewObjGCgen = 0;

    // GCRegisterNewObject does the same for a subclass constructor.
    VXObjectBase bare(0, VALUE_UNSET);
    // For an object built outside Alloc, registration assigns a slot in g_slotObjects, puts it in
    // generation 0, stamps its creation frame with the current counter and widens generation 0's
    // range to contain the slot.
    GCRegisterNewObject(&bare);
    EXPECT_GE(bare.m_slot, 0);
    EXPECT_EQ(g_slotObjects.Get(bare.m_slot), &bare);
    EXPECT_EQ(bare.m_GCgen, 0);
    EXPECT_EQ(bare.m_GCcreationframe, VXObjectBase::ms_currentCounter);
    EXPECT_LE(g_GCGens[0].m_rangeLow, bare.m_slot);
    EXPECT_GE(g_GCGens[0].m_rangeHigh, bare.m_slot);
}

// ---- The write barrier ----

TEST_F(GCBarrier, OlderParentMakesTheChildARootAndTheParentARootOfTheGenerationsBetween)
{
    VXObjectBase* parent = Make(3);
    VXObjectBase* child = Make(0);
    // Parent in 3, child in 0: the child is recorded in generation 0 and the parent in each
    // generation strictly between, 1 and 2, but in neither 0 nor 3.
    DeterminePotentialRoot(parent, child);
    EXPECT_TRUE(child->m_flags & OBJECT_FLAG_ROOT);
    EXPECT_TRUE(parent->m_flags & OBJECT_FLAG_ROOT);
    EXPECT_TRUE(g_GCGens[0].HasRoot(child));
    EXPECT_FALSE(g_GCGens[0].HasRoot(parent));
    EXPECT_TRUE(g_GCGens[1].HasRoot(parent));
    EXPECT_TRUE(g_GCGens[2].HasRoot(parent));
    EXPECT_FALSE(g_GCGens[3].HasRoot(parent));
    EXPECT_FALSE(g_GCGens[1].HasRoot(child));
    EXPECT_EQ(g_numGCRefs, 0);  // no collection: nothing queued

    // Adjacent generations: only the child is recorded.
    VXObjectBase* p2 = Make(2);
    VXObjectBase* c1 = Make(1);
    // Generations 2 and 1 have none between them, so only the child is recorded and the parent
    // gets no ROOT flag.
    DeterminePotentialRoot(p2, c1);
    EXPECT_TRUE(g_GCGens[1].HasRoot(c1));
    EXPECT_FALSE(p2->m_flags & OBJECT_FLAG_ROOT);
}

TEST_F(GCBarrier, SameOrYoungerParentAndNullsRecordNothing)
{
    VXObjectBase* a = Make(2);
    VXObjectBase* b = Make(2);
    VXObjectBase* old = Make(4);
    // A parent of the same or a younger generation than the child records nothing, and a null on
    // either side is ignored.
    DeterminePotentialRoot(a, b);
    DeterminePotentialRoot(a, old);
    DeterminePotentialRoot(nullptr, a);
    DeterminePotentialRoot(old, nullptr);
    DeterminePotentialRoot(nullptr, nullptr);
    for (VXObjectBase* o : {a, b, old}) EXPECT_FALSE(o->m_flags & OBJECT_FLAG_ROOT);
    for (CGCGeneration& g : g_GCGens) EXPECT_EQ(g.m_pRootMap->m_numUsed, 0);
}

TEST_F(GCBarrier, ValueCopiesTakeTheParentFromTheContextStack)
{
    VXObjectBase* parent = Make(3);
    VXObjectBase* child = Make(0);
    RValue src = ObjectValue(child);
    VXRValue dst;

    // Empty stack: the top is null and the store records nothing.
    EXPECT_EQ(GetContextStackTop(), nullptr);
    // With no context on the stack the copy has no parent to record against.
    COPY_RValue(&dst, &src);
    EXPECT_FALSE(child->m_flags & OBJECT_FLAG_ROOT);

    PushContextStack(parent);
    // Through the copy path the same 3-over-0 store records the parent in generations 0 to 2
    // instead of recording the child.
    COPY_RValue(&dst, &src);
    EXPECT_EQ(PopContextStack(1), 0);
    // A store into a cell remembers the container in the generations from the child's up to its
    // own, never the child.
    EXPECT_FALSE(g_GCGens[0].HasRoot(child));
    EXPECT_TRUE(g_GCGens[0].HasRoot(parent));
    EXPECT_TRUE(g_GCGens[1].HasRoot(parent));
    EXPECT_TRUE(g_GCGens[2].HasRoot(parent));
    EXPECT_FALSE(g_GCGens[3].HasRoot(parent));

    // Popping more than the stack holds leaves it empty.
    PushContextStack(parent);
    PushContextStack(nullptr);
    // Popping five from a stack of two stops at empty and returns 0, the depth left.
    EXPECT_EQ(PopContextStack(5), 0);
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

TEST_F(GCBarrier, RemoveGCRootClearsGenerationsUpToTheObjectsOwn)
{
    VXObjectBase* obj = Make(2);
    for (int g = 0; g < 5; ++g) g_GCGens[g].AddRoot(obj);
    // RemoveGCRoot clears generations 0 up to the object's own, 2, inclusive; 3 and 4 keep it, the
    // flag stays, and a null is ignored.
    RemoveGCRoot(obj);
    RemoveGCRoot(nullptr);
    EXPECT_FALSE(g_GCGens[0].HasRoot(obj));
    EXPECT_FALSE(g_GCGens[1].HasRoot(obj));
    EXPECT_FALSE(g_GCGens[2].HasRoot(obj));
    EXPECT_TRUE(g_GCGens[3].HasRoot(obj));
    EXPECT_TRUE(g_GCGens[4].HasRoot(obj));
    EXPECT_TRUE(obj->m_flags & OBJECT_FLAG_ROOT);
}

// The barrier skips the root maps for objects already entered, so what an object records of its
// entries must follow every way an entry goes: emptied records, promotion, and objects freed or
// deleted by their owners.
TEST_F(GCBarrier, RootEntriesFollowResetsAndObjectsFreedByTheirOwners)
{
    VXObjectBase* parent = Make(3);
    VXObjectBase* child = Make(0);
    DeterminePotentialRoot(parent, child);
    // Resetting generations 0 to 2 empties the maps that the first barrier call filled.
    for (int g = 0; g < 3; ++g) g_GCGens[g].Reset();
    EXPECT_FALSE(g_GCGens[0].HasRoot(child));
    // The objects still carry OBJECT_FLAG_ROOT, so the barrier entering both again shows that
    // Reset also dropped what the objects hold of their entries.
    DeterminePotentialRoot(parent, child);
    EXPECT_TRUE(g_GCGens[0].HasRoot(child));
    EXPECT_TRUE(g_GCGens[1].HasRoot(parent));
    EXPECT_TRUE(g_GCGens[2].HasRoot(parent));

    // Recycled: the next life starts as no root.
    VXObjectBase::Free(child, false);
    // Removed from objects_ so TearDown does not free the object a second time.
    objects_.erase(std::find(objects_.begin(), objects_.end(), child));
    EXPECT_FALSE(g_GCGens[0].HasRoot(child));
    VXObjectBase* next = Make(0);
    // The allocator hands back the freed object at the same address, so the barrier must treat it
    // as new.
    EXPECT_EQ(next, child);
    DeterminePotentialRoot(parent, next);
    EXPECT_TRUE(g_GCGens[0].HasRoot(next));

    // Deleted: no map keeps its address for the next collection to read.
    auto* gone = new VXObjectBase(0, VALUE_UNSET);
    // A heap object registered by hand, then entered into generation 0 through the barrier.
    GCRegisterNewObject(gone);
    DeterminePotentialRoot(parent, gone);
    ASSERT_TRUE(g_GCGens[0].HasRoot(gone));
    delete gone;
    EXPECT_FALSE(g_GCGens[0].HasRoot(gone));
}

// ---- Incremental rule while a collection is in progress ----

TEST_F(GCBarrier, WhiteChildStoredIntoAMarkedParentIsQueued)
{
    VXObjectBase* parent = Make(0);
    VXObjectBase* child = Make(0);
    // The collection's range covers every slot, so every object made here lies inside it.
    StartCollection(0, 0, g_slotObjects.m_capacity);
    parent->m_visited = VXObjectBase::ms_currentCounter;  // marked
    // A marked parent with an unmarked child in range puts the child on the queue, unforced and as
    // an object rather than a value pointer.
    DeterminePotentialRoot(parent, child);
    EXPECT_TRUE(Queued(child));
    EXPECT_TRUE(child->m_flags & OBJECT_FLAG_QUEUED);
    EXPECT_FALSE(child->m_flags & OBJECT_FLAG_ROOT);  // same generation: no root
    ASSERT_EQ(g_numGCRefs, 1);
    EXPECT_EQ(g_pGCRefs[0].force, 0);
    EXPECT_EQ(g_pGCRefs[0].isValuePtr, 0);
}

TEST_F(GCBarrier, WhiteChildOfAnUnmarkedParentInsideTheRangeWaits)
{
    VXObjectBase* parent = Make(0);
    VXObjectBase* child = Make(0);
    StartCollection(0, 0, g_slotObjects.m_capacity);
    // The parent is unmarked and inside the range, so the store queues nothing.
    DeterminePotentialRoot(parent, child);
    EXPECT_FALSE(Queued(child));
    EXPECT_EQ(g_numGCRefs, 0);
}

TEST_F(GCBarrier, WhiteChildOfAParentOutsideTheRangeIsQueued)
{
    VXObjectBase* parent = Make(0);
    VXObjectBase* child = Make(0);
    const int lo = std::min(parent->m_slot, child->m_slot);
    const int hi = std::max(parent->m_slot, child->m_slot);
    // The higher-slot object is the only one in the range [hi, hi + 1); with slots 5 and 9, the
    // range is [9, 10) and the object at 9 is inRange.
    VXObjectBase* inRange = child->m_slot == hi ? child : parent;
    VXObjectBase* outside = inRange == child ? parent : child;
    StartCollection(0, hi, hi + 1);
    (void)lo;
    // A parent outside the range counts as one this collection will not scan, so its in-range
    // unmarked child is queued.
    DeterminePotentialRoot(outside, inRange);
    EXPECT_TRUE(Queued(inRange));
    // A child outside the range is not white.
    DeterminePotentialRoot(inRange, outside);
    EXPECT_FALSE(Queued(outside));
}

TEST_F(GCBarrier, NonWhiteChildrenAreNotQueued)
{
    VXObjectBase* parent = Make(1);
    VXObjectBase* marked = Make(0);
    VXObjectBase* older = Make(1);
    StartCollection(0, 0, g_slotObjects.m_capacity);
    parent->m_visited = VXObjectBase::ms_currentCounter;
    marked->m_visited = VXObjectBase::ms_currentCounter;
    DeterminePotentialRoot(parent, marked);  // already marked
    // older is generation 1, above the collected generation 0, so it is not queued.
    DeterminePotentialRoot(parent, older);   // generation above the one collected
    EXPECT_EQ(g_numGCRefs, 0);
    // The generational part still ran for the older parent.
    EXPECT_TRUE(g_GCGens[0].HasRoot(marked));
}

TEST_F(GCBarrier, OlderUnmarkedParentInsideTheRangeQueuesTheChildAfterRecordingIt)
{
    VXObjectBase* parent = Make(2);
    VXObjectBase* child = Make(0);
    StartCollection(2, 0, g_slotObjects.m_capacity);
    // Unlike the same-generation case, an older parent that is unmarked and inside the range still
    // gets its child queued, after the generational record.
    DeterminePotentialRoot(parent, child);
    EXPECT_TRUE(g_GCGens[0].HasRoot(child));
    EXPECT_TRUE(g_GCGens[1].HasRoot(parent));
    EXPECT_TRUE(Queued(child));  // step 4
    EXPECT_EQ(g_numGCRefs, 1);
    // Stored again: already queued, not queued twice.
    DeterminePotentialRoot(parent, child);
    EXPECT_EQ(g_numGCRefs, 1);
}

// ---- Mark queue ----

TEST_F(GCBarrier, AddGCRefObjRules)
{
    VXObjectBase* a = Make(0);
    VXObjectBase* b = Make(3);
    VXObjectBase* c = Make(3);
    VXObjectBase* marked = Make(0);
    marked->m_visited = VXObjectBase::ms_currentCounter;
    g_MaxGen = 1;
    AddGCRefObj(a, false);
    AddGCRefObj(a, true);       // already queued
    AddGCRefObj(b, false);      // generation above g_MaxGen
    AddGCRefObj(c, true);       // forced
    AddGCRefObj(marked, true);  // already marked
    // Tracing the calls: a is queued, a again is skipped, b in 3 is above g_MaxGen 1, c passes by
    // force, and marked is skipped even when forced, leaving two entries.
    ASSERT_EQ(g_numGCRefs, 2);
    EXPECT_EQ(g_pGCRefs[0].obj, a);
    EXPECT_EQ(g_pGCRefs[0].force, 0);
    EXPECT_EQ(g_pGCRefs[1].obj, c);
    EXPECT_EQ(g_pGCRefs[1].force, 1);
    EXPECT_TRUE(a->m_flags & OBJECT_FLAG_QUEUED);
    EXPECT_FALSE(b->m_flags & OBJECT_FLAG_QUEUED);
    EXPECT_GE(g_maxGCRefs, 2);

    VXObjectBase* d = Make(0);
    RValue v = ObjectValue(d);
    // Only values holding a non-null object are queued, so the real and the null object add
    // nothing and d becomes the third entry.
    AddGCRefRValue(&v);
    RValue real;
    real.val = 1.0;
    real.flags = 0;
    real.kind = VALUE_REAL;
    AddGCRefRValue(&real);
    RValue none = ObjectValue(nullptr);
    AddGCRefRValue(&none);
    ASSERT_EQ(g_numGCRefs, 3);
    EXPECT_EQ(g_pGCRefs[2].obj, d);
}

// ---- Marking operations of the object base ----

TEST_F(GCBarrier, Mark4GCStampsSetsTheBitAndQueuesWhatTheObjectReferences)
{
    VXObjectBase* obj = Make(0);
    VXObjectBase* proto = Make(0);
    VXObjectBase* member = Make(0);
    obj->m_prototype = proto;
    obj->Add("gc_member", member);
    obj->Add("gc_number", 3);
    auto* weak = new CWeakRef();
    weak->m_pWeakRef = obj;
    obj->AddWeakReference(weak);
    // DISPOSED is set here so the test can see Mark4GC clear it.
    obj->m_flags |= OBJECT_FLAG_DISPOSED;

    ++VXObjectBase::ms_currentCounter;
    // One bit per slot, rounded up to whole words: a capacity of 100 gives (100 + 31) / 32 = 4
    // words.
    std::vector<uint32_t> bitmap(static_cast<size_t>(g_slotObjects.m_capacity + 31) / 32, 0u);
    const int bits = g_slotObjects.m_capacity;
    // The first Mark4GC under this counter stamps m_visited, counts one touched object, clears
    // DISPOSED and sets bit slot & 31 of word slot >> 5, so slot 37 is word 1, bit 5; it queues
    // the prototype, the object member and the weak reference, but not the number.
    EXPECT_TRUE(obj->Mark4GC(bitmap.data(), bits));
    EXPECT_EQ(obj->m_visited, VXObjectBase::ms_currentCounter);
    EXPECT_EQ(g_objectstouched, 1);
    EXPECT_FALSE(obj->m_flags & OBJECT_FLAG_DISPOSED);
    EXPECT_TRUE(bitmap[obj->m_slot >> 5] & (1u << (obj->m_slot & 31)));
    EXPECT_TRUE(Queued(proto));
    EXPECT_TRUE(Queued(member));
    EXPECT_TRUE(Queued(weak));
    EXPECT_EQ(g_numGCRefs, 3);
    // Marked once per counter.
    EXPECT_FALSE(obj->Mark4GC(bitmap.data(), bits));
    EXPECT_EQ(g_objectstouched, 1);

    // Above g_MaxGen it is skipped unless g_IgnoreGen lets it through (once).
    VXObjectBase* old = Make(3);
    g_MaxGen = 1;
    EXPECT_FALSE(old->Mark4GC(bitmap.data(), bits));
    g_IgnoreGen = true;
    // g_IgnoreGen lets one marking past the generation filter and is cleared by it.
    EXPECT_TRUE(old->Mark4GC(bitmap.data(), bits));
    EXPECT_FALSE(g_IgnoreGen);

    // Emptied before the weak reference is freed, so no queue entry points at freed memory when
    // TearDown clears the queue again.
    ClearQueue();
    // The weak reference leaves obj's list as it is freed; its "ref" property object goes too.
    const int refId = Code_Variable_Find_Slot_From_Name(weak, "ref");
    // A negative id means no "ref" slot, so no cell is read.
    const RValue* refCell = refId < 0 ? nullptr : weak->InternalReadVXVar(refId);
    VXObjectBase* refProperty = refCell != nullptr && KIND_RValue(refCell) == VALUE_OBJECT ? refCell->pObj : nullptr;
    VXObjectBase::Free(weak, false);
    // Freeing the weak reference unlinks it from its target's list.
    EXPECT_EQ(obj->m_numWeakRefs, 0u);
    if (refProperty != nullptr) VXObjectBase::Free(refProperty, false);
}

TEST_F(GCBarrier, MarkThisOnlyAndMarkOnlyChildren)
{
    VXObjectBase* obj = Make(0);
    VXObjectBase* proto = Make(0);
    VXObjectBase* member = Make(0);
    obj->m_prototype = proto;
    obj->Add("gc_member", member);
    ++VXObjectBase::ms_currentCounter;
    std::vector<uint32_t> bitmap(static_cast<size_t>(g_slotObjects.m_capacity + 31) / 32, 0u);
    const int bits = g_slotObjects.m_capacity;
    auto bit = [&](VXObjectBase* o) { return (bitmap[o->m_slot >> 5] >> (o->m_slot & 31)) & 1u; };

    // The direct children get their bits and the current counter at once, nothing is queued, and
    // the object's own bit stays clear.
    EXPECT_TRUE(obj->MarkOnlyChildren4GC(bitmap.data(), bits));
    EXPECT_EQ(bit(obj), 0u);
    EXPECT_EQ(bit(proto), 1u);
    EXPECT_EQ(bit(member), 1u);
    EXPECT_EQ(proto->m_visited, VXObjectBase::ms_currentCounter);
    EXPECT_EQ(g_numGCRefs, 0);  // nothing queued

    EXPECT_TRUE(obj->MarkThisOnly4GC(bitmap.data(), bits));
    // The second call under the same counter returns false, as the object is already stamped.
    EXPECT_FALSE(obj->MarkThisOnly4GC(bitmap.data(), bits));
    EXPECT_EQ(bit(obj), 1u);
    // A slot beyond the bitmap's bit count sets no bit.
    VXObjectBase* far = Make(0);
    ++VXObjectBase::ms_currentCounter;
    std::fill(bitmap.begin(), bitmap.end(), 0u);
    // The bit count equals far's slot, one past the last bit index allowed, so no bit is set, yet
    // the call still returns true.
    EXPECT_TRUE(far->MarkThisOnly4GC(bitmap.data(), far->m_slot));
    for (uint32_t w : bitmap) EXPECT_EQ(w, 0u);
}

TEST_F(GCBarrier, ValueMarkingHelpers)
{
    VXObjectBase* obj = Make(0);
    RValue v = ObjectValue(obj);
    ++VXObjectBase::ms_currentCounter;
    // A null bitmap with zero bits makes RVALUE_GC queue the object rather than mark it.
    RVALUE_GC(&v, nullptr, 0);
    EXPECT_TRUE(Queued(obj));

    VXObjectBase* other = Make(0);
    RValue w = ObjectValue(other);
    std::vector<uint32_t> bitmap(static_cast<size_t>(g_slotObjects.m_capacity + 31) / 32, 0u);
    RVALUE_GC_THISONLY(&w, bitmap.data(), g_slotObjects.m_capacity);
    EXPECT_EQ(other->m_visited, VXObjectBase::ms_currentCounter);

    CGCGeneration g;
    // The object in w becomes a dynamic root of g, while the null object value below adds nothing.
    RVALUE_GC_ADDROOT(&w, &g);
    RValue none = ObjectValue(nullptr);
    RVALUE_GC_ADDROOT(&none, &g);
    ASSERT_EQ(g.m_numDynamicRoots, 1);
    EXPECT_EQ(g.m_pDynamicRoots[0], other);
}
