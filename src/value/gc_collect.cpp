#include "value/gc_collect.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/timing.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/gc_remembered.h"
#include "value/gc_thread.h"
#include "value/method_call.h"
#include "value/grow_array.h"
#include "value/object_base.h"
#include "value/object_hash_keys.h"
#include "value/slot_table.h"
#include "value/variable_names.h"
#include "value/weak_ref.h"

uint32_t* g_pGCMap = nullptr;
int g_GCMapSize = 0;

int64_t g_GC_opt_targetframeexectime = 100;
float g_GCminrefstotest = 0.0f;
int g_GClastnumslotobjects = -1;

int g_GenToCollect = 0;
int g_LastGenCollected = 0;
int g_GCframe = 0;
bool g_fDidGC = false;
bool g_fForceSingleGC = false;
bool g_fDoGC = true;
bool g_fGarbageCollection = true;

namespace {

GCOutsideRootMarker g_outsideRootMarker = nullptr;

// Dead objects of a single-threaded sweep: every one is detached first (weak references cleared,
// slot released) and only then freed, so that freeing one never touches another already freed.
VXObjectBase** s_pSweepList = nullptr;
int s_sweepCount = 0;
int s_sweepCapacity = 0;

void PushSweep(VXObjectBase* obj)
{
    AppendGrowing(s_pSweepList, s_sweepCount, s_sweepCapacity, obj, 64);
}

// The walks below read objects in slot or map order, which is nowhere near address order: the
// fields they need are requested this many entries ahead so that the cache misses overlap.
constexpr int kPrefetchAhead = 12;

inline void PrefetchGCFields(const VXObjectBase* obj)
{
    if (obj == nullptr) return;
    // The collector's fields may straddle two cache lines.
    __builtin_prefetch(&obj->m_flags, 1);
    __builtin_prefetch(&obj->m_slot, 1);
}

// Requests the objects of the clear bits of bitmap word n, the next one the sweep examines.
inline void PrefetchUnmarked(int n, int lastWord)
{
    if (n > lastWord) return;
    uint32_t clear = ~g_pGCMap[n];
    VXObjectBase* const* slots = g_slotObjects.m_pObjects + (n << 5);
    while (clear != 0) {
        const int bit = __builtin_ctz(clear);
        clear &= clear - 1;
        if ((n << 5) + bit < g_slotObjects.m_capacity) PrefetchGCFields(slots[bit]);
    }
}

// Tracing an entry reads the object, its variable map and the map's entries, each a likely cache
// miss that depends on the one before: entries further ahead in the queue are requested one level
// deeper at each stage, so that by the time an entry is traced its whole chain is on its way.
inline void PrefetchQueued(int cursor)
{
    const int count = g_numGCRefs;
    if (cursor + 8 < count) {
        const VXObjectBase* obj = g_pGCRefs[cursor + 8].obj;
        __builtin_prefetch(obj);
        __builtin_prefetch(&obj->m_flags);
    }
    if (cursor + 4 < count) {
        if (const CVariableMap* map = g_pGCRefs[cursor + 4].obj->m_yyvarsMap) __builtin_prefetch(map);
    }
    if (cursor + 2 < count) {
        if (const CVariableMap* map = g_pGCRefs[cursor + 2].obj->m_yyvarsMap) __builtin_prefetch(map->m_elements);
    }
}

void SizeBitmap()
{
    const int words = (g_slotObjects.m_capacity + 31) / 32;
    if (words != g_GCMapSize) {
        g_pGCMap = static_cast<uint32_t*>(
            MemoryManager::ReAlloc(g_pGCMap, sizeof(uint32_t) * static_cast<size_t>(words), __FILE__, __LINE__, true));
    }
    if (g_GCstate == 0) {
        std::memset(g_pGCMap, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    } else if (words > g_GCMapSize) {
        std::memset(g_pGCMap + g_GCMapSize, 0, sizeof(uint32_t) * static_cast<size_t>(words - g_GCMapSize));
    }
    g_GCMapSize = words;
}

void EndCollection()
{
    g_GCstate = 0;
    g_GCrangestart = 0;
    g_GCrangeend = 0;
}

// Calls the dispose method of every unreachable object of the collected range that has one and
// was not disposed yet. True when at least one ran. A script error in one of them is passed on
// only after the pass, so that every object found gets its call and its flag.
bool DisposePass(int gen, std::exception_ptr& error)
{
    if (Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@") < 0) return false;
    if (g_GCrangestart >= g_GCrangeend) return false;
    bool ran = false;
    const int end = std::min(g_GCrangeend, g_slotObjects.m_capacity);
    for (int slot = g_GCrangestart; slot < end; ++slot) {
        if (g_pGCMap[slot >> 5] & (1u << (slot & 31))) continue;
        VXObjectBase* obj = g_slotObjects.m_pObjects[slot];
        if (obj == nullptr || obj->m_GCgen > gen || (obj->m_flags & OBJECT_FLAG_DISPOSED)) continue;
        RValue* dispose = obj->GetDispose();
        if (dispose == nullptr) continue;
        // The call may reallocate the cell's map: call a copy.
        RValue fn = *dispose;
        RValue result;
        SetUndefined(&result);
        obj->m_flags |= OBJECT_FLAG_DISPOSED;
        ran = true;
        try {
            Call_RValue(obj, &result, &fn, 0, nullptr);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        FREE_RValue(&result);
    }
    return ran;
}

// Frees an unmarked object of the collected generations found in slot.
void SweepObject(VXObjectBase* obj, int slot, int gen, bool lastWord)
{
    if (obj->m_slot != slot) {
        if (!lastWord) {
            dbg_csol->Output("Entry in wrong slot - entry = %d, actual = %d\n", slot, obj->m_slot);
            if (obj->m_slot != slot) VXAssertFailed("((n * 32) + currbit) == pEntry->m_slot", __FILE__, __LINE__);
        } else {
            VXAssertFailed("n == pEntry->m_slot", __FILE__, __LINE__);
        }
    }
    // Its remembered stores went when marking ended; a bit left over from stores dropped since
    // would send the collector thread, which frees it, through lists the main thread is writing.
    obj->m_rootGens &= ~kGCRememberedBit;
    // Only generations 0 to gen can hold it; the membership bits say which do.
    if (obj->m_flags & OBJECT_FLAG_ROOT) RemoveFromAllRootMaps(obj);
    obj->PreFree();
    g_slotObjects.freeSlot(slot);
    obj->m_slot = -1;
    if (g_UseMultithreadedGC) {
        AddObjectToGCFreeList(obj);
    } else {
        PushSweep(obj);
    }
    ++g_GCGens[gen].m_freed;
}

// Where the sweep of the collection in progress has got to: it frees the dead objects over as
// many steps as its budget needs, while the collected range stays closed to new objects.
struct SweepCursor {
    int word;       // next bitmap word to examine
    int lastWord;
    int seen;       // objects of the range met so far
    int usedAtStart;
};
SweepCursor s_sweep = {};
// The slot of the last object the compaction walk placed.
int s_compactCursor = -1;

// An object the collection in progress found dead: inside the collected range, of a collected
// generation, unmarked.
bool IsCondemned(const VXObjectBase* obj)
{
    const int slot = obj->m_slot;
    return slot >= g_GCrangestart && slot < g_GCrangeend && obj->m_GCgen <= g_GCcollectinggen &&
           (g_pGCMap[slot >> 5] & (1u << (slot & 31))) == 0;
}

// Marking is complete: the dead objects are known. Weak references to them read undefined from
// now on, although the objects themselves are freed over the following steps.
void BeginSweep(int gen, int usedAtStart)
{
    g_GCGens[gen].m_freed = 0;
    if (g_UseMultithreadedGC) GCSweepBegins();
    WeakRef_DetachCondemned(IsCondemned);
    GCRemembered_ForgetCondemned(IsCondemned);
    const int start = g_GCrangestart;
    const int end = std::min(g_GCrangeend, g_slotObjects.m_capacity);
    s_sweep.word = start >> 5;
    s_sweep.lastWord = start < end ? (end - 1) >> 5 : -1;
    s_sweep.seen = 0;
    s_sweep.usedAtStart = usedAtStart;
    g_GCstate = 2;
}

// Sweeps on from the cursor: to the end when complete, else until at least minimum dead objects
// are freed and the deadline has passed. True when the sweep is done.
bool SweepStep(int gen, bool complete, int64_t deadline, int minimum, std::exception_ptr& error)
{
    // Words between two looks at the clock.
    constexpr int kWordsPerCheck = 16;
    const int start = g_GCrangestart;
    const int end = std::min(g_GCrangeend, g_slotObjects.m_capacity);
    const int firstWord = start >> 5;
    SweepCursor& c = s_sweep;
    int swept = 0;
    int sinceCheck = 0;
    while (c.word <= c.lastWord && start < end) {
        const int n = c.word;
        const uint32_t w = g_pGCMap[n];
        const int fromBit = n == firstWord ? (start & 31) : 0;
        const int toBit = n == c.lastWord ? ((end - 1) & 31) : 31;
        ++c.word;
        if (n != c.lastWord && w == 0xFFFFFFFFu) {
            c.seen += 32 - fromBit;
        } else {
            PrefetchUnmarked(n + 1, c.lastWord);
            for (int bit = fromBit; bit <= toBit; ++bit) {
                if (w & (1u << bit)) {
                    ++c.seen;
                    continue;
                }
                const int slot = (n << 5) + bit;
                VXObjectBase* obj = g_slotObjects.m_pObjects[slot];
                if (obj == nullptr) continue;
                ++c.seen;
                if (obj->m_GCgen <= gen) {
                    SweepObject(obj, slot, gen, n == c.lastWord);
                    ++swept;
                }
            }
        }
        if (c.seen >= c.usedAtStart) c.word = c.lastWord + 1;
        if (!complete && swept >= minimum && ++sinceCheck >= kWordsPerCheck) {
            sinceCheck = 0;
            if (c.word <= c.lastWord && Timing_Time() > deadline) return false;
        }
    }
    if (!g_UseMultithreadedGC) {
        // Every reference a dead object holds is dropped before any dead array is deleted: a
        // dead struct or array may hold a dead array that comes earlier in the list.
        std::stable_partition(s_pSweepList, s_pSweepList + s_sweepCount,
                              [](VXObjectBase* o) { return o->m_kind != OBJECT_KIND_ARRAY; });
        for (int i = 0; i < s_sweepCount; ++i) {
            VXObjectBase* obj = s_pSweepList[i];
            if (obj->m_kind == OBJECT_KIND_ARRAY) Array_SetLength(static_cast<RefDynamicArrayOfRValue*>(obj), 0);
        }
        for (int i = 0; i < s_sweepCount; ++i) {
            try {
                VXObjectBase::Free(s_pSweepList[i], false);
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        s_sweepCount = 0;
    }
    return true;
}

// Promotion and compaction. The root maps change generation at once; the walk that packs the
// survivors and promotes them is spread over steps like the sweep: while it runs, the range it
// walks stays closed to new objects, and the objects it has not reached count as promoted already
// (GCEffectiveGen).
void BeginCompaction(int gen)
{
    GCRemembered_Promote(gen);
    for (int k = gen - 2; k >= 0; --k) {
        CGCGeneration& from = g_GCGens[k];
        CGCGeneration& to = g_GCGens[k + 1];
        // The larger map changes generation whole, its members' bits travelling with it, and only
        // the smaller one is entered again: usually the target was itself promoted a moment ago
        // and is empty, and the promotion of a large heap's roots costs nothing per root.
        if (from.m_pRootMap->m_numUsed > to.m_pRootMap->m_numUsed && from.m_pRootMap->m_deleter == nullptr &&
            to.m_pRootMap->m_deleter == nullptr) {
            from.SwapRootMaps(to);
        }
        CGCRootMap* map = from.m_pRootMap;
        const CGCRootMap* target = to.m_pRootMap;
        if (map->m_numUsed == 0) continue;
        const uint32_t bit = from.MemberBit();
        for (int i = 0; i < map->m_curSize; ++i) {
            if (i + kPrefetchAhead < map->m_curSize) {
                // Both maps hash keys alike: the stored hash gives the entry's home in the target.
                const auto& ahead = map->m_elements[i + kPrefetchAhead];
                PrefetchGCFields(ahead.v);
                if (ahead.hash != 0) __builtin_prefetch(&target->m_elements[ahead.hash & uint32_t(target->m_curMask)], 1);
            }
            const auto& e = map->m_elements[i];
            if (e.hash == 0 || e.v == nullptr) continue;
            e.v->m_rootGens &= ~bit;
            to.AddRoot(e.v);
        }
        // Clear leaves the block empty at the same capacity and grow threshold; making the block
        // again as well would only free, reallocate and zero it a second time.
        map->Clear();
    }
    int lo = CGCGeneration::kEmptyRangeLow;
    int hi = CGCGeneration::kEmptyRangeHigh;
    for (int g = 0; g <= gen; ++g) {
        lo = std::min(lo, g_GCGens[g].m_rangeLow);
        hi = std::max(hi, g_GCGens[g].m_rangeHigh);
        g_GCGens[g].m_rangeLow = CGCGeneration::kEmptyRangeLow;
        g_GCGens[g].m_rangeHigh = CGCGeneration::kEmptyRangeHigh;
    }
    hi = std::min(hi, g_slotObjects.m_capacity - 1);
    if (lo > hi) {
        lo = 0;
        hi = -1;
    }
    g_GCcompactNext = lo;
    g_GCcompactLast = hi;
    s_compactCursor = lo - 1;
    g_GCrangestart = lo;
    g_GCrangeend = hi + 1;
    g_GCstate = 3;
}

// Walks on from g_GCcompactNext: to the end when complete, else until the deadline has passed
// (looked at every few thousand slots). True when the walk is done.
bool CompactStep(int gen, bool complete, int64_t deadline)
{
    constexpr int kSlotsPerCheck = 4096;
    // The table may have grown (and moved) since the last step.
    VXObjectBase** slots = g_slotObjects.m_pObjects;
    const int hi = g_GCcompactLast;
    int sinceCheck = 0;
    while (g_GCcompactNext <= hi) {
        if (!complete && ++sinceCheck >= kSlotsPerCheck) {
            sinceCheck = 0;
            if (Timing_Time() > deadline) return false;
        }
        const int s = g_GCcompactNext;
        if (s + kPrefetchAhead <= hi) PrefetchGCFields(slots[s + kPrefetchAhead]);
        VXObjectBase* obj = slots[s];
        if (obj != nullptr) {
            // Promoted first: from here on the object is behind the walk and its own generation counts.
            if (obj->m_GCgen < gen - 1) ++obj->m_GCgen;
            // Every slot between the cursor and s is empty: the first one takes the object.
            const int target = s_compactCursor + 1;
            if (target < s) {
                slots[target] = obj;
                slots[s] = nullptr;
                obj->m_slot = target;
            }
            s_compactCursor = obj->m_slot;
            g_GCGens[obj->m_GCgen].UpdateRange(s_compactCursor);
        }
        g_GCcompactNext = s + 1;
    }
    g_slotObjects.m_freeDepth = 0;
    g_GCcompactNext = 0;
    g_GCcompactLast = -1;
    return true;
}

void WriteStatistics(int gen, int number, int64_t start)
{
    CGCGeneration& G = g_GCGens[gen];
    const int touched = g_objectstouched;
    const int freed = G.m_freed;
    if (G.m_lastCollection == -1) {
        G.m_refTouched = touched;
        G.m_firstFreed = freed;
    } else if (G.m_lastCollection + 1 >= number) {
        // Collected again at once: the reference figures stay.
    } else if (gen < 4) {
        bool olderSince = false;
        for (int g = gen + 1; g < kNumGCGenerations; ++g) olderSince |= g_GCGens[g].m_lastCollection > G.m_lastCollection;
        if (olderSince) {
            G.m_refTouched = touched;
            G.m_efficiency = touched > 0 ? static_cast<float>(freed) / static_cast<float>(touched)
                                         : g_GCinitialcollectionefficiency;
        }
    }
    G.m_touched = touched;
    G.m_lastCollection = number;
    G.m_collectionTime += Timing_Time() - start;
}

void ChooseNextGeneration()
{
    const int g = g_GenToCollect;
    g_LastGenCollected = g;
    CGCGeneration& G = g_GCGens[g];
    int next = 0;
    if (G.m_refTouched == 0) {
        next = 0;
    } else if (G.m_touched <= g_GCobjectthresh && G.m_collectionTime <= g_GCexecutiontimethresh) {
        next = 0;
    } else {
        const int denominator = G.m_refTouched - G.m_firstFreed;
        const float growth = denominator > 0 ? static_cast<float>(G.m_touched - G.m_freed) / static_cast<float>(denominator)
                                             : 0.0f;
        bool decided = false;
        if (growth > g_GCgrowththresh) {
            if (g >= 3) {
                next = 3;
                g_GCGens[3].m_refTouched = g_GCGens[3].m_touched;
            } else {
                next = g + 1;
            }
            decided = true;
        } else if (g <= 2 && G.m_touched > 0) {
            if (G.m_efficiency == 0.0f) {
                next = g + 1;
                decided = true;
            } else if (G.m_efficiency > 0.0f) {
                const float ratio = static_cast<float>(G.m_freed) / static_cast<float>(G.m_touched);
                const float before = G.m_efficiency;
                G.m_efficiency *= g_GCefficiencyupscale;
                if (ratio < g_GCefficiencythresh && ratio / before < g_GCefficiencythreshscale) {
                    next = g + 1;
                    decided = true;
                }
            }
        }
        if (!decided) {
            const int64_t younger = (g == 1 || g == 2) ? g_GCGens[g - 1].m_collectionTime : 0;
            if ((g == 1 || g == 2) && younger > 0 &&
                static_cast<double>(G.m_collectionTime) / static_cast<double>(younger) > g_GCtimescalethresh) {
                next = g + 1;
            } else {
                next = 0;
            }
        }
    }
    g_GenToCollect = next;
}

}  // namespace

void MarkAndSweepGen(int gen, int number, bool complete)
{
    // 1.
    SizeBitmap();
    CGCGeneration* G = nullptr;
    int64_t start = 0;
    int64_t deadline = 0;
    if (g_GCstate == 0) {
        // 2.
        if (gen < 0 || gen >= kNumGCGenerations) return;
        G = &g_GCGens[gen];
        g_GCcollectinggen = gen;
        ++VXObjectBase::ms_currentCounter;
        G->m_collectionTime = 0;
        start = Timing_Time();
        deadline = start + g_GC_opt_targetframeexectime;
        int lo = CGCGeneration::kEmptyRangeLow;
        int hi = CGCGeneration::kEmptyRangeHigh;
        for (int g = 0; g <= gen; ++g) {
            lo = std::min(lo, g_GCGens[g].m_rangeLow);
            hi = std::max(hi, g_GCGens[g].m_rangeHigh);
        }
        if (lo > hi) {
            lo = 0;
            hi = -1;
        }
        g_GCrangestart = lo;
        g_GCrangeend = hi + 1;
        for (int i = g_consideringGCRef; i < g_numGCRefs; ++i)
            g_pGCRefs[i].obj->m_flags &= ~static_cast<uint32_t>(OBJECT_FLAG_QUEUED);
        g_numGCRefs = 0;
        g_consideringGCRef = 0;
        g_GCstate = 1;
        g_objectstouched = 0;
        g_MaxGen = gen;
        // Objects held outside the heap (the data structures' values).
        if (g_outsideRootMarker != nullptr) g_outsideRootMarker(g_pGCMap, g_slotObjects.m_capacity);
        // The roots enter the queue as they are, without a look at each object: a large root map
        // read object by object is a cache miss per root, all in the first step. A root already
        // queued or marked is passed over when its entry is traced, where its object is read anyway.
        const CGCRootMap* roots = G->m_pRootMap;
        ReserveGCRefs(roots->m_numUsed);
        for (int i = 0; i < roots->m_curSize; ++i) {
            const auto& e = roots->m_elements[i];
            if (e.hash != 0 && e.v != nullptr) g_pGCRefs[g_numGCRefs++] = GCRefEntry{e.v, 0, 1};
        }
        GCRemembered_BeginScan(gen);
    } else {
        // 3.
        gen = g_GCcollectinggen;
        G = &g_GCGens[gen];
        start = Timing_Time();
        deadline = start + g_GC_opt_targetframeexectime;
    }

    // 4. Dynamic roots: the running room's manager instances; none until rooms exist.
    G->ResetDynamicRoots();

    // 5.
    const int used = g_slotObjects.m_used;
    int minimum = 0;
    if (g_GClastnumslotobjects >= 0) {
        g_GCminrefstotest = g_GCrefstotestblend * g_GCminrefstotestmul *
                                static_cast<float>(std::max(0, used - g_GClastnumslotobjects)) +
                            (1.0f - g_GCrefstotestblend) * g_GCminrefstotest;
        minimum = static_cast<int>(g_GCminrefstotest);
    }
    g_GClastnumslotobjects = used;

    if (g_GCstate == 1) {
        // 6.
        const int bitCount = g_slotObjects.m_capacity;
        // Entries traced in this call, each long array counted with its elements' worth: the
        // clock is read every chunk of that work once the minimum is met.
        int traced = 0;
        int nextLook = g_GCrefchunksize;
        // The remembered stores go into the queue a budget's worth at a time; marking is complete
        // once they are all read and the queue is empty.
        for (;;) {
            const bool scanned = GCRemembered_ScanStep(complete, deadline, Timing_Time);
            while (g_consideringGCRef < g_numGCRefs) {
                PrefetchQueued(g_consideringGCRef);
                const GCRefEntry entry = g_pGCRefs[g_consideringGCRef];
                if (entry.force) g_IgnoreGen = true;
                g_GCmarkExtraWork = 0;
                entry.obj->Mark4GC(g_pGCMap, bitCount);
                g_IgnoreGen = false;
                entry.obj->m_flags &= ~static_cast<uint32_t>(OBJECT_FLAG_QUEUED);
                ++g_consideringGCRef;
                if (!complete) {
                    traced += 1 + g_GCmarkExtraWork;
                    if (traced >= nextLook) {
                        nextLook = traced + g_GCrefchunksize;
                        if (traced >= minimum) {
                            const int64_t now = Timing_Time();
                            if (now > deadline) {
                                G->m_collectionTime += now - start;
                                return;
                            }
                        }
                    }
                }
            }
            if (scanned && g_consideringGCRef >= g_numGCRefs) break;
            if (!scanned) {
                G->m_collectionTime += Timing_Time() - start;
                return;
            }
        }

        // 7.
        // The previous sweep's dead still waiting go over first: this sweep begins only once the
        // thread has freed all of them.
        if (g_UseMultithreadedGC) {
            if (complete) {
                FlushGCHandOff();
            } else if (!IsGCThreadDone() || GCHandOff() > 0) {
                G->m_collectionTime += Timing_Time() - start;
                return;
            } else {
                ResetObjectGCList();
            }
        }
        // 8.
        ApplyGCThreadingMode();
        g_MaxGen = 5;

        // 9.
        std::exception_ptr error;
        if (DisposePass(gen, error)) {
            EndCollection();
            if (error) std::rethrow_exception(error);
            return;
        }
        BeginSweep(gen, used);
    }

    std::exception_ptr error;
    if (g_GCstate == 2) {
        // 10. The dead objects are freed over as many steps as the budget needs; each step frees
        // at least as many as marking would trace, so that the sweep keeps ahead of new garbage.
        if (!SweepStep(gen, complete, deadline, minimum, error)) {
            if (g_UseMultithreadedGC) GCHandOff();
            G->m_collectionTime += Timing_Time() - start;
            return;
        }
        // 11. What the thread is still busy with now goes over at a later step.
        if (g_UseMultithreadedGC) {
            GCHandOff();
            if (G->m_freed == 0) g_GCThreadExecutionTime.store(0, std::memory_order_relaxed);
        }
        // 12.
        if (gen >= 2) BeginCompaction(gen);
    }
    if (g_GCstate == 3 && !CompactStep(gen, complete, deadline)) {
        G->m_collectionTime += Timing_Time() - start;
        if (error) std::rethrow_exception(error);
        return;
    }
    // 13.
    WriteStatistics(gen, number, start);
    // 14.
    EndCollection();
    g_fDidGC = true;
    if (error) std::rethrow_exception(error);
}

GCOutsideRootMarker GC_SetOutsideRootMarker(GCOutsideRootMarker marker)
{
    const GCOutsideRootMarker previous = g_outsideRootMarker;
    g_outsideRootMarker = marker;
    return previous;
}

namespace {
// One call of the collection, then the schedule's next choice when the collection completed; a
// dispose method's script error still leaves the schedule consistent.
void StepAndSchedule(int gen, bool complete)
{
    std::exception_ptr error;
    try {
        MarkAndSweepGen(gen, g_GCframe, complete);
    } catch (...) {
        error = std::current_exception();
    }
    if (g_GCstate == 0) {
        // 7.
        ChooseNextGeneration();
        ++g_GCframe;
    }
    if (error) std::rethrow_exception(error);
}
}  // namespace

void GCCompletePendingSweep()
{
    if (g_GCstate == 2 || g_GCstate == 3) StepAndSchedule(g_GCcollectinggen, true);
}

void DoGenerationalGC(int gen)
{
    // 1.
    g_fDidGC = false;
    // 2.
    if (!g_fDoGC && !g_fForceSingleGC) return;
    // What the collector thread has finished freeing comes back at once, and what was swept since
    // goes over: until then every new object would be a fresh allocation.
    if (g_UseMultithreadedGC) GCHandOff();
    // 3.
    const bool complete = g_fForceSingleGC || gen >= 0;
    g_fForceSingleGC = false;
    if (complete) {
        // Dead objects already condemned are freed first: they are unreachable and may hold
        // references to objects freed already.
        GCCompletePendingSweep();
        if (g_GCstate != 0) {
            GCRemembered_AbandonScan();
            // Abandoned: the next start clears the queued flags of the entries left.
            g_GCstate = 0;
            g_GCrangestart = 0;
            g_GCrangeend = 0;
            g_MaxGen = 5;
        }
    }
    if (!complete && g_GCstate != 0) {
        StepAndSchedule(g_GenToCollect, false);
        return;
    }
    // 4.
    if (gen >= 0) {
        g_GenToCollect = gen;
    } else {
        gen = g_GenToCollect;
    }
    // 5.
    for (int g = 0; g < gen && g < kNumGCGenerations; ++g) {
        CGCRootMap* map = g_GCGens[g].m_pRootMap;
        if (map->m_curSize > 16 && map->m_numUsed < map->m_curSize / 16) map->Shrink();
    }
    StepAndSchedule(gen, complete);
}

void GCCountObjectsInGenerations(int counts[5])
{
    for (int g = 0; g < kNumGCGenerations; ++g) counts[g] = 0;
    int found = 0;
    for (int s = 0; s < g_slotObjects.m_capacity && found < g_slotObjects.m_used; ++s) {
        VXObjectBase* obj = g_slotObjects.m_pObjects[s];
        if (obj == nullptr) continue;
        ++found;
        const int gen = GCEffectiveGen(obj);
        if (gen >= 0 && gen < kNumGCGenerations) ++counts[gen];
    }
}
