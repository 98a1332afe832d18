// Pools, handles, the lock, the collection bridge and the services for other subsystems.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>
#include "ds/ds_call.h"
#include "ds/ds_counters.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_proxy.h"
#include "ds/ds_services.h"
#include "value/gc_heap.h"

using namespace dstest;
using testsupport::ErrorOf;

namespace {

// Checks the handle pools behind the structures, then the service functions other subsystems call,
// then how maps work with the garbage collector. The pool tests read mapnumb, themaps and theprec
// directly and drive DS_TakeSlot and DS_GrowEntries on their own pools. They check slot reuse,
// growth by sixteen entries, handle truncation and refused sizes. The service tests use
// CreateDsMap, AddToDsMap, the queue and list wrappers and the exported map functions, including
// from eight threads at once. DsCollect runs on the gctest heap and frees all structures in
// TearDown before the heap goes down.
class DsPools : public DsTest {};

TEST_F(DsPools, LowestFreeSlotIsReusedAndTheCountNeverDrops)
{
    Val h[3] = {Call(F_DsMapCreate, {}), Call(F_DsMapCreate, {}), Call(F_DsMapCreate, {})};
    // Handles start at 0 and take consecutive slots.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Num(h[i]), i);
    const int count = mapnumb;
    Call(F_DsMapDestroy, {0});
    // The lowest free slot, 0, is handed out again.
    EXPECT_EQ(Num(Call(F_DsMapCreate, {})), 0);
    // The destroy does not lower mapnumb, and the reuse does not raise it.
    EXPECT_EQ(mapnumb, count);
}

TEST_F(DsPools, EntriesGrowBySixteen)
{
    DsPool<CDS_Map> pool;
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        // Each call returns the lowest null cell, which is then set non-null so the next call
        // moves on.
        EXPECT_EQ(DS_TakeSlot(pool, count), i);
        pool.m_pEntries[i] = reinterpret_cast<CDS_Map*>(&pool);  // any non-null marks it taken
    }
    EXPECT_EQ(pool.m_capacity, 16);
    // With all 16 cells taken, the entries grow to 32, the 17th slot is returned and count rises
    // to 17.
    EXPECT_EQ(DS_TakeSlot(pool, count), 16);
    EXPECT_EQ(pool.m_capacity, 32);
    EXPECT_EQ(count, 17);
    // The new cells past the one just taken start out null.
    for (int i = 17; i < 32; ++i) EXPECT_EQ(pool.m_pEntries[i], nullptr);
    // The pool is local, so the test frees its entries.
    VX_MM_FREE(pool.m_pEntries);
}

TEST_F(DsPools, ExistsAnswersWithoutErrors)
{
    Val m = Call(F_DsMapCreate, {});
    struct Case {
        double handle;
        double kind;
        double answer;
    };
    const Case cases[] = {
        {Num(m), 1, 1}, {Num(m) + 0.9, 1, 1}, {Num(m), 7, 0}, {Num(m), 0, 0},
        {-1, 3, 0},     {Num(m), 3, 0},       {1e12, 1, 0},   {Num(m), 2, 0},
    };
    // The map's handle, and that handle plus .9, answer 1 with kind 1; kinds 7, 0, 3 and 2 answer
    // 0 for it, as do handles -1 and 1e12.
    for (const Case& c : cases) {
        std::string error = "<unset>";
        Val r;
        // Every case must answer without raising an error.
        error = ErrorOf([&] { r = Call(F_DsExists, {c.handle, c.kind}); });
        EXPECT_EQ(error, "<no error>");
        EXPECT_EQ(Num(r), c.answer) << c.handle << " kind " << c.kind;
    }
    const int count = mapnumb;
    // After everything is freed the handle no longer exists, and mapnumb keeps its value.
    FreeAllDataStructures();
    EXPECT_EQ(Num(Call(F_DsExists, {m, 1})), 0);
    EXPECT_EQ(mapnumb, count);
}

TEST_F(DsPools, FractionalHandleAddressesItsTruncation)
{
    Val a = Call(F_DsMapCreate, {});
    Val b = Call(F_DsMapCreate, {});
    // Handle b + 0.9 truncates to b, so the add lands in b and a stays empty.
    Call(F_DsMapAdd, {Num(b) + 0.9, "k", 1});
    EXPECT_EQ(Num(Call(F_DsMapSize, {b})), 1);
    EXPECT_EQ(Num(Call(F_DsMapSize, {a})), 0);
}

TEST_F(DsPools, PrecisionIsStoredAbsolute)
{
    // The precision is stored as its absolute value, 0.5.
    Call(F_DsSetPrecision, {-0.5});
    EXPECT_EQ(theprec, 0.5);
    Call(F_DsSetPrecision, {0});
    EXPECT_EQ(theprec, 0.0);
}

TEST_F(DsPools, SizesThatCannotBeAddressedAreRefused)
{
    void** entries = nullptr;
    int32_t capacity = 0;
    // A negative size raises an error and leaves both outputs unchanged.
    EXPECT_NE(ErrorOf([&] { DS_GrowEntries(&entries, &capacity, -16); }), "<no error>");
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(capacity, 0);
}

TEST_F(DsPools, CountersSeeLiveSlots)
{
    int maxIndex = 7;
    int allocated = -7;
    // With no live maps the count is 0 and maxIndex is reset to -1.
    EXPECT_EQ(CountDsMapEntries(&maxIndex, &allocated), 0);
    EXPECT_EQ(maxIndex, -1);
    Val a = Call(F_DsMapCreate, {});
    Val b = Call(F_DsMapCreate, {});
    Call(F_DsMapDestroy, {a});
    // After a is destroyed only b counts; maxIndex is b's slot and allocated reports the pool
    // capacity.
    EXPECT_EQ(CountDsMapEntries(&maxIndex, &allocated), 1);
    EXPECT_EQ(maxIndex, Num(b));
    EXPECT_EQ(allocated, themaps.m_capacity);
    // a's freed slot is the next free one.
    EXPECT_EQ(FindFreeDsMapIndex(), Num(a));
    // The stack counter accepts null outputs.
    EXPECT_EQ(CountDsStackEntries(nullptr, nullptr), 0);
}

// ---- Services ----

TEST_F(DsPools, CreateDsMapFromTriples)
{
    // A count comes first, then key, number, string triples; a null string stores the number,
    // otherwise the string is stored.
    const int h = CreateDsMap(2, "id", 5.0, static_cast<const char*>(nullptr), "status", 0.0, "done");
    CDS_Map* map = GetDsMap(h);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {h, "id"})), 5);
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {h, "status"})), "done");
    const int dup = CreateDsMap(2, "k", 1.0, static_cast<const char*>(nullptr), "k", 2.0,
                                static_cast<const char*>(nullptr));
    // A repeated key keeps its first value.
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {dup, "k"})), 1);
    const int empty = CreateDsMap(0);
    EXPECT_EQ(Num(Call(F_DsMapSize, {empty})), 0);
    // AddToDsMap on an existing key returns true but leaves the value as done.
    EXPECT_TRUE(AddToDsMap(h, "status", "other"));
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {h, "status"})), "done");
    // A null key or an invalid handle returns false.
    EXPECT_FALSE(AddToDsMap(h, nullptr, "x"));
    EXPECT_FALSE(AddToDsMap(-1, "k", "x"));
    EXPECT_TRUE(F_DsMapAdd_Internal(h, "n", 2.5));
    // With the final flag set, the number is stored as an int64.
    EXPECT_TRUE(F_DsMapAdd_Internal(h, "big", 1LL << 40, true));
    EXPECT_EQ(Call(F_DsMapFindValue, {h, "big"}).Kind(), VALUE_INT64);
    // A numeric key, 3.0, can carry a string value.
    EXPECT_TRUE(F_DsMapAdd_Internal(h, 3.0, const_cast<char*>("three")));
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {h, 3})), "three");
    Call(F_DsMapDestroy, {h});
    // A destroyed handle gives nullptr, as does an index equal to the pool capacity.
    EXPECT_EQ(GetDsMap(h), nullptr);
    EXPECT_FALSE(AddToDsMap(h, "k", "x"));
    EXPECT_EQ(GetDsMap(themaps.m_capacity), nullptr);
    // The queue size for an invalid handle is 0.
    EXPECT_EQ(DsQueueSize(-1), 0);
}

TEST_F(DsPools, ExportedMapFunctions)
{
    int h = -1;
    EXPECT_EQ(ErrorOf([&] { h = dsMapCreate(); }), "<no error>");
    EXPECT_EQ(ErrorOf([&] { dsMapAddInt(h, "i", 3); }), "<no error>");
    dsMapAddString(h, "s", "text");
    dsMapAddInt64(h, "l", 7);
    EXPECT_EQ(Num(Call(F_DsMapSize, {h})), 3);
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {h, "s"})), "text");
    dsMapClear(h);
    EXPECT_EQ(Num(Call(F_DsMapSize, {h})), 0);
    // Clearing an unknown handle raises the missing-structure error.
    EXPECT_EQ(ErrorOf([] { dsMapClear(9999); }), "Data structure with index does not exist.");
}

TEST_F(DsPools, QueueAndListWrappers)
{
    const int q = DsQueueCreate();
    // The queue takes the same count plus triples: real 1.0, then the string text.
    DsQueueEnqueue(q, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "text");
    EXPECT_EQ(DsQueueSize(q), 2);
    HeldRValue out;
    // Dequeue is first in, first out.
    DsQueueDequeue(q, out.value);
    EXPECT_EQ(out.value.kind, VALUE_REAL);
    EXPECT_EQ(out.value.val, 1.0);
    DsQueueDequeue(q, out.value);
    // The kind is compared under KIND_MASK, which ignores flag bits.
    ASSERT_EQ(out.value.kind & KIND_MASK, VALUE_STRING);
    EXPECT_STREQ(StringText(&out.value), "text");
    DsQueueClear(q);
    // Enqueue on an invalid handle is ignored, and the cleared queue stays at size 0.
    DsQueueEnqueue(-1, 1, 1.0, static_cast<const char*>(nullptr));
    EXPECT_EQ(DsQueueSize(q), 0);

    const int list = dsListCreate();
    Call(F_DsListAdd, {list, 5, "five"});
    // The string getter returns nullptr for a numeric entry, and the double getter returns 0 past
    // the end.
    EXPECT_EQ(dsListGetValueString(list, 0), nullptr);
    EXPECT_STREQ(dsListGetValueString(list, 1), "five");
    EXPECT_EQ(dsListGetValueDouble(list, 0), 5.0);
    EXPECT_EQ(dsListGetValueDouble(list, 9), 0.0);
    const int cleared = dsListCreate();
    Call(F_DsListAdd, {cleared, 1, 2});
    dsListClear(cleared);
    EXPECT_EQ(Num(Call(F_DsListSize, {cleared})), 0);
    EXPECT_EQ(ErrorOf([&] { dsListClear(cleared + 50); }), "Data structure with index does not exist.");
    const int m = dsMapCreate();
    // dsMapAddList flags the entry as a nested list, so destroying m destroys the list too.
    dsMapAddList(m, "l", list);
    EXPECT_EQ(Num(Call(F_DsMapIsList, {m, "l"})), 1);
    Call(F_DsMapDestroy, {m});
    EXPECT_EQ(Num(Call(F_DsExists, {list, 2})), 0);
}

TEST_F(DsPools, CreateDsMapFromEightThreadsGivesDistinctHandles)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::vector<std::vector<int>> handles(kThreads);
    std::vector<std::thread> threads;
    // Eight threads create 50 maps each at the same time; all 400 handles must differ, and each
    // map must hold its own thread's number.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < kPerThread; ++i)
                handles[t].push_back(CreateDsMap(1, "thread", static_cast<double>(t), static_cast<const char*>(nullptr)));
        });
    for (std::thread& th : threads) th.join();
    std::set<int> all;
    for (int t = 0; t < kThreads; ++t)
        for (int h : handles[t]) {
            all.insert(h);
            EXPECT_EQ(Num(Call(F_DsMapFindValue, {h, "thread"})), t);
        }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

// ---- Collection ----

class DsCollect : public gctest::Heap {
protected:
    void TearDown() override
    {
        // Structures are freed first, while the heap their values live on is still set up.
        FreeAllDataStructures();
        Heap::TearDown();
    }
};

TEST_F(DsCollect, ValueHeldOnlyByAMapSurvivesUntilRemoved)
{
    Val m = Call(F_DsMapCreate, {});
    VXObjectBase* obj = gctest::NewStructObj();
    CWeakRef* weak = gctest::NewWeakRef(obj);
    // The weak reference is registered globally so the test can see when obj is collected.
    AddGlobalObject(weak);
    {
        Val value(gctest::ObjectValue(obj));
        Call(F_DsMapAdd, {m, "held", value});
        value.v.kind = VALUE_UNDEFINED;  // the raw value held no reference of its own
    }
    CDS_Map* map = DS_GetMap(static_cast<int>(Num(m)));
    // Storing an object value gives the map a collector proxy of map kind.
    ASSERT_NE(map->m_pProxy, nullptr);
    EXPECT_EQ(map->m_pProxy->m_type, DS_KIND_MAP);
    // Through generations 0 to 2, the map's hold keeps obj alive.
    for (int gen = 0; gen < 3; ++gen) {
        DoGenerationalGC(gen);
        EXPECT_EQ(weak->m_pWeakRef, obj) << gen;
    }
    Call(F_DsMapDelete, {m, "held"});
    // Once the entry is deleted, a generation 4 collection frees obj and clears the weak
    // reference.
    DoGenerationalGC(4);
    EXPECT_EQ(weak->m_pWeakRef, nullptr);
}

TEST_F(DsCollect, StructKeyMakesAProxyAndDestroyDetachesIt)
{
    Val m = Call(F_DsMapCreate, {});
    VXObjectBase* key = gctest::NewStructObj();
    Val k(gctest::ObjectValue(key));
    // A struct key also creates the proxy.
    Call(F_DsMapAdd, {m, k, 1});
    k.v.kind = VALUE_UNDEFINED;
    CDS_Map* map = DS_GetMap(static_cast<int>(Num(m)));
    DS_GCProxy* proxy = map->m_pProxy;
    ASSERT_NE(proxy, nullptr);
    // This weak reference watches the proxy, not the key.
    CWeakRef* weak = gctest::NewWeakRef(proxy);
    AddGlobalObject(weak);
    Val copy = Call(F_DsMapCreate, {});
    // The copy gets its own proxy, which points at the copied map.
    Call(F_DsMapCopy, {copy, m});
    CDS_Map* copied = DS_GetMap(static_cast<int>(Num(copy)));
    ASSERT_NE(copied->m_pProxy, nullptr);
    EXPECT_NE(copied->m_pProxy, proxy);
    EXPECT_EQ(copied->m_pProxy->m_pStructure, copied);
    Call(F_DsMapDestroy, {m});
    // Destroy marks the old proxy with type -1, and the next collection frees it.
    EXPECT_EQ(proxy->m_type, -1);
    DoGenerationalGC(4);
    EXPECT_EQ(weak->m_pWeakRef, nullptr);
}

}  // namespace
