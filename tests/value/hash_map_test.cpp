/*
 * Checks a Robin Hood open-addressing hash map template, CHashMap, across int, pointer, text and
 * stack-snapshot keys. WellFormed and WellFormedAround read the raw entries and check the layout
 * rules: power-of-two capacity, the mask, the 60% grow threshold, stored hashes and the
 * probe-distance order. RunDifferential drives one map and a std::unordered_map model through
 * phases of random inserts, finds and deletes, and compares the two after every operation. Every
 * delete callback goes through RecordDelete into the shared g_deleteLog, so each test or run
 * resets that log before it starts. The remaining tests pin down exact numbers: entry layout,
 * starting sizes, growth points, the stored hash of each key type, removal order, shrink targets,
 * and the memory held for snapshot key copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"
#include "platform/murmur_hash.h"
#include "sequence/seq_stack_snapshot.h"
#include "value/object_hash_keys.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Structural checker over the raw entries.

template <typename Map>
::testing::AssertionResult WellFormed(const Map& m)
{
    // A positive power of two is the only positive value for which cap & (cap - 1) is zero; for
    // example 8 & 7 = 0, but 12 & 11 = 8.
    const int cap = m.m_curSize;
    if (cap <= 0 || (cap & (cap - 1)) != 0) return ::testing::AssertionFailure() << "capacity " << cap;
    if (m.m_curMask != cap - 1) return ::testing::AssertionFailure() << "mask " << m.m_curMask;
    // The threshold is the float product truncated, so capacity 16 needs 9 (from 9.6) and capacity
    // 8 needs 4 (from 4.8).
    if (m.m_growThreshold != int(float(cap) * 0.6f))
        return ::testing::AssertionFailure() << "threshold " << m.m_growThreshold << " at capacity " << cap;
    int used = 0;
    for (int p = 0; p < cap; ++p) {
        const auto& e = m.m_elements[p];
        // A stored hash of 0 marks an empty entry. The hash tests below show that keys hashing to
        // 0 are stored under kZeroHashSubstitute instead.
        if (e.hash == 0) continue;
        ++used;
        // Recomputing the hash from the key catches an entry whose stored hash no longer belongs
        // to its key.
        if (e.hash != Map::CalculateHash(e.k))
            return ::testing::AssertionFailure() << "entry " << p << " stores a stale hash";
        // ProbeDistance is how far slot p lies past the home slot of that hash, counted with
        // wrap-around.
        const int d = m.ProbeDistance(p, e.hash);
        // The mask wraps slot 0 back to slot cap - 1, so the first and last entries of the block
        // are treated as neighbours.
        const int prev = (p - 1) & m.m_curMask;
        const auto& pe = m.m_elements[prev];
        // Robin Hood order: an entry right after an empty slot must sit at its home, and an entry
        // after a filled slot may be at most one step further from home than that one. For
        // example, after a neighbour at distance 2, this entry may be at distance 0 to 3. The prev
        // != p test covers capacity 1, where an entry is its own neighbour.
        if (pe.hash == 0) {
            if (d != 0)
                return ::testing::AssertionFailure() << "entry " << p << " at distance " << d << " follows an empty entry";
        } else if (prev != p && d > m.ProbeDistance(prev, pe.hash) + 1) {
            return ::testing::AssertionFailure() << "entry " << p << " at distance " << d << " follows one at distance "
                                                 << m.ProbeDistance(prev, pe.hash) << ": Robin Hood order broken";
        }
    }
    // The live entries counted here must equal the map's own m_numUsed, which every insert and
    // delete keeps up to date.
    if (used != m.m_numUsed)
        return ::testing::AssertionFailure() << used << " live entries, count says " << m.m_numUsed;
    return ::testing::AssertionSuccess();
}

// The same order rules over the one cluster a removal at pos can have changed: from the empty
// entry before pos to the first empty entry at or after it. Cheap enough to run after every
// removal of a long differential run; the full check above runs periodically.
template <typename Map>
::testing::AssertionResult WellFormedAround(const Map& m, int pos)
{
    // Checks only the cluster that contains pos, so the cost follows the cluster's length rather
    // than the capacity.
    const int mask = m.m_curMask;
    int start = pos;
    // Walks back from pos to the first empty slot. The walk is capped at m_curSize steps so that a
    // block with no empty slot still ends. Example: if slots 3, 4 and 5 are filled and slot 2 is
    // empty, pos 5 gives start 2.
    for (int n = 0; n < m.m_curSize && m.m_elements[start].hash != 0; ++n) start = (start - 1) & mask;
    // A removal always leaves at least one empty slot, so a full block here means the removal left
    // the map broken.
    if (m.m_elements[start].hash != 0) return ::testing::AssertionFailure() << "no empty entry after a removal";
    // reach is how many steps pos lies past start, with wrap. An empty slot ends the scan only
    // once the scan is at or past pos, so the cluster after pos is checked too.
    const int reach = (pos - start) & mask;
    int prevDist = -1;  // -1: the previous entry is empty
    for (int n = 1; n <= m.m_curSize; ++n) {
        const int p = (start + n) & mask;
        const auto& e = m.m_elements[p];
        if (e.hash == 0) {
            if (n >= reach) break;
            prevDist = -1;
            continue;
        }
        const int d = m.ProbeDistance(p, e.hash);
        // Same rule as in WellFormed: distance 0 after an empty slot, otherwise at most one more
        // than the entry before.
        if (prevDist < 0 ? d != 0 : d > prevDist + 1)
            return ::testing::AssertionFailure() << "entry " << p << " at distance " << d << " after "
                                                 << (prevDist < 0 ? "an empty entry" : "one at distance ")
                                                 << (prevDist < 0 ? std::string() : std::to_string(prevDist))
                                                 << ": Robin Hood order broken";
        prevDist = d;
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Delete-callback recorder: one per key type, reset per test.

struct DeleteLog {
    // Number of deleter calls since the last reset; tests compare it before and after an
    // operation.
    long calls = 0;
    // Value handed to the latest callback, which lets a test check that a replaced or removed
    // entry gave back its old value.
    int lastValue = 0;
    // Starts true and becomes false for good after any callback whose key differs from
    // expectedKey.
    bool keyMatched = true;
    // Key the next callback must receive; while this is null, keys are not checked.
    const void* expectedKey = nullptr;
};
// Shared by every map that uses RecordDelete, so each test or run assigns a fresh DeleteLog before
// it starts.
DeleteLog g_deleteLog;

// Installed as a map's m_deleter. It counts the call, keeps the value, and, when a key is
// expected, compares it using the map's own key equality.
template <typename K>
void RecordDelete(K* key, int* value)
{
    ++g_deleteLog.calls;
    g_deleteLog.lastValue = *value;
    if (g_deleteLog.expectedKey != nullptr)
        g_deleteLog.keyMatched = g_deleteLog.keyMatched && CHashMapCompareKeys(*key, *static_cast<const K*>(g_deleteLog.expectedKey));
}

// ---------------------------------------------------------------------------------------------
// Key pools for the differential run. Every pool holds distinct keys (by the map's equality);
// lookups use a second, equal key with its own storage wherever the key type has storage.

struct IntKeys {
    using K = int;
    // Bijection here means that Find (hash only) and FindPositionCheckKey must always agree for
    // these keys; RunDifferential relies on that.
    static constexpr bool kHashExact = true;  // non-negative ids: the 31-bit hash is a bijection
    std::vector<int> keys;
    void Build(std::mt19937& rng, size_t n)
    {
        std::set<int> seen;
        auto add = [&](int k) {
            if (seen.insert(k).second) keys.push_back(k);
        };
        // Key 0 and the key below are always in the pool, so the run covers hash inputs of zero.
        add(0);
        add(0x7174d0af);  // masked hash 0
        while (keys.size() < n) add((rng() & 1) ? int(rng() % 4096) : int(rng() & 0x7fffffff));
        // Shuffling spreads the fixed keys across pool indexes, because the small phases only use
        // the lowest activeKeys indexes.
        std::shuffle(keys.begin(), keys.end(), rng);
    }
    K InsertKey(size_t i) const { return keys[i]; }
    K LookupKey(size_t i) const { return keys[i]; }
};

template <typename P, uintptr_t kStride>
struct PointerKeys {
    using K = P;
    static constexpr bool kHashExact = false;  // addresses in one block share a hash
    std::vector<uintptr_t> addresses;
    void Build(std::mt19937& rng, size_t n)
    {
        std::set<uintptr_t> seen;
        while (addresses.size() < n) {
            // Addresses are kStride apart within a span of 4n strides from a fixed base. There are
            // four times as many candidates as keys needed, so the loop soon finds n distinct
            // ones.
            const uintptr_t a = uintptr_t(0x7f3a00001000ull) + uintptr_t(rng() % (n * 4)) * kStride;
            if (seen.insert(a).second) addresses.push_back(a);
        }
    }
    // The same address serves for both insert and lookup, since pointer keys are compared by
    // value.
    K InsertKey(size_t i) const { return reinterpret_cast<K>(addresses[i]); }
    K LookupKey(size_t i) const { return reinterpret_cast<K>(addresses[i]); }
};

struct TextKeys {
    using K = const char*;
    static constexpr bool kHashExact = false;
    std::vector<std::string> stored, probes;
    void Build(std::mt19937& rng, size_t n)
    {
        std::set<std::string> seen;
        auto add = [&](const std::string& s) {
            if (seen.insert(s).second) stored.push_back(s);
        };
        // The empty text is always in the pool; the next two entries are a known pair of texts
        // with the same 31-bit hash.
        add("");  // masked hash 0
        add("name17451");
        add("name56742");  // same 31-bit hash as the one above
        while (stored.size() < n) {
            // Random length from 0 to 11 bytes, drawn from nine bytes, two of them above 0x7f.
            // Duplicates, including repeats of the empty text, are dropped by add.
            std::string s(rng() % 12, ' ');
            for (char& c : s) c = char("abcXYZ_\xc3\xa9"[rng() % 9]);
            add(s);
        }
        std::shuffle(stored.begin(), stored.end(), rng);
        // Lookups use copies with their own storage, so a match proves the map compares text and
        // not addresses.
        probes = stored;  // equal texts at other addresses
    }
    K InsertKey(size_t i) const { return stored[i].c_str(); }
    K LookupKey(size_t i) const { return probes[i].c_str(); }
};

struct SnapshotKeys {
    using K = CSeqStackSnapshot;
    static constexpr bool kHashExact = false;  // only the low 32 bits of entries are hashed
    std::vector<std::vector<uint64_t>> stored, probes;
    void Build(std::mt19937& rng, size_t n)
    {
        std::set<std::vector<uint64_t>> seen;
        auto add = [&](const std::vector<uint64_t>& v) {
            if (seen.insert(v).second) stored.push_back(v);
        };
        add({});
        add({1, 2});  // hashes to 0
        // Paths through a few dozen objects, as the sequence stack holds; each address has a
        // twin that differs only above bit 31, so distinct paths share hashes.
        std::vector<uint64_t> objects;
        for (int i = 0; i < 48; ++i) {
            // Addresses are 16-byte aligned below a fixed high base, each paired with a twin that
            // differs only in bit 44.
            const uint64_t a = 0x7f1200000000ull | (rng() & 0xfffffff0u);
            objects.push_back(a);
            objects.push_back(a ^ (1ull << 44));
        }
        while (stored.size() < n) {
            // Paths hold 0 to 5 entries, so short paths and the empty path are common.
            std::vector<uint64_t> v(rng() % 6);
            for (auto& e : v) e = objects[rng() % objects.size()];
            add(v);
        }
        std::shuffle(stored.begin(), stored.end(), rng);
        probes = stored;
    }
    // Builds a snapshot that views the vector's storage without copying it. The const_cast is
    // needed because the snapshot type holds a non-const pointer.
    static K Of(const std::vector<uint64_t>& v)
    {
        return CSeqStackSnapshot{int32_t(v.size()), const_cast<uint64_t*>(v.data())};
    }
    K InsertKey(size_t i) const { return Of(stored[i]); }
    K LookupKey(size_t i) const { return Of(probes[i]); }
};

// One phase of the run: how many pool keys are in play and the share of each operation.
struct Phase {
    // Only pool indexes below this count are drawn, so a small value keeps the map small and gives
    // many repeats of the same keys.
    size_t activeKeys;
    int insertPercent;
    // With insertPercent 60 and findPercent 20, for example, 20% of the operations are deletes.
    int findPercent;  // the rest deletes
    // A weight, not a count: the phase receives this share of totalOps.
    int ops;
};

template <typename Pool>
void RunDifferential(uint32_t seed, int totalOps)
{
    using K = typename Pool::K;
    using Map = CHashMap<K, int, 3>;
    std::mt19937 rng(seed);
    Pool pool;
    pool.Build(rng, 4096);

    // Grow from empty, churn at several sizes, drain back to small and grow again.
    const Phase shape[] = {
        {16, 60, 20, 1}, {256, 55, 20, 2}, {4096, 60, 15, 4}, {4096, 34, 33, 4},
        {4096, 10, 20, 4}, {64, 40, 20, 2}, {1024, 50, 20, 2}, {1024, 5, 5, 2},
    };
    // The weights add up to 21, so a weight-4 phase with a million operations runs 1000000 * 4 /
    // 21 = 190476 of them.
    int shapeWeight = 0;
    for (const Phase& ph : shape) shapeWeight += ph.ops;

    Map map;
    map.m_deleter = &RecordDelete<K>;
    // The model maps a pool index to the value the map should hold for that key.
    std::unordered_map<size_t, int> ref;  // pool index -> value
    g_deleteLog = DeleteLog{};

    long op = 0;
    for (const Phase& ph : shape) {
        const long phaseOps = long(totalOps) * ph.ops / shapeWeight;
        for (long i = 0; i < phaseOps; ++i, ++op) {
            const size_t idx = rng() % ph.activeKeys;
            const int roll = int(rng() % 100);
            const auto it = ref.find(idx);
            const bool present = it != ref.end();
            // Taking the count before each operation lets every branch check how many callbacks
            // that operation caused.
            const long callsBefore = g_deleteLog.calls;

            if (roll < ph.insertPercent) {
                const K key = pool.InsertKey(idx);
                const int value = int(rng());
                // Points at the local key for the duration of the insert, so a replacement's
                // callback must receive a key equal to the new one.
                g_deleteLog.expectedKey = &key;
                map.Insert(key, value);
                g_deleteLog.expectedKey = nullptr;
                // Replacing an existing key calls the deleter exactly once, with the old value; a
                // new key causes no call.
                ASSERT_EQ(g_deleteLog.calls - callsBefore, present ? 1 : 0) << "insert, op " << op;
                if (present) {
                    ASSERT_EQ(g_deleteLog.lastValue, it->second) << "replaced value, op " << op;
                }
                ref[idx] = value;
                ASSERT_EQ(map.m_numUsed, int(ref.size())) << "op " << op;
            } else if (roll < ph.insertPercent + ph.findPercent) {
                const K key = pool.LookupKey(idx);
                // Compares full keys, so it is correct for every pool, even where different keys
                // share a hash.
                const int pos = map.FindPositionCheckKey(key);
                ASSERT_EQ(pos >= 0, present) << "find, op " << op;
                if (present) {
                    ASSERT_EQ(map.m_elements[pos].v, it->second) << "op " << op;
                    ASSERT_TRUE(CHashMapCompareKeys(map.m_elements[pos].k, key)) << "op " << op;
                }
                // Find compares hashes only, so it is checked only for pools where equal hashes
                // mean equal keys; there it must land on the same slot.
                if constexpr (Pool::kHashExact) {
                    auto* e = map.Find(key);
                    ASSERT_EQ(e != nullptr, present) << "hash-only find, op " << op;
                    if (present) {
                        ASSERT_EQ(e, &map.m_elements[pos]) << "op " << op;
                    }
                }
                ASSERT_EQ(g_deleteLog.calls, callsBefore);
            } else {
                const K key = pool.LookupKey(idx);
                // The slot is taken before the removal so that WellFormedAround can check the
                // cluster that slot belonged to.
                const int pos = map.FindPositionCheckKey(key);
                g_deleteLog.expectedKey = &key;
                bool removed;
                // For int keys, odd-numbered operations use the hash-only Delete; other pools
                // always compare keys, because a hash-only delete could remove a different key
                // with the same hash.
                if (Pool::kHashExact && (op & 1))
                    removed = map.Delete(key);
                else
                    removed = map.DeleteCheckKey(key);
                g_deleteLog.expectedKey = nullptr;
                ASSERT_EQ(removed, present) << "delete, op " << op;
                ASSERT_EQ(g_deleteLog.calls - callsBefore, present ? 1 : 0) << "delete, op " << op;
                if (present) {
                    ASSERT_EQ(g_deleteLog.lastValue, it->second) << "op " << op;
                    ref.erase(it);
                }
                ASSERT_EQ(map.m_numUsed, int(ref.size())) << "op " << op;
                if (present) {
                    // Skipped for absent keys, where pos is -1 and nothing moved.
                    ASSERT_TRUE(WellFormedAround(map, pos)) << "after delete, op " << op;
                }
                // The collector's rule for shrinking its root maps.
                if (map.m_curSize > 16 && map.m_numUsed < map.m_curSize / 16) {
                    map.Shrink();
                    // A shrink moves entries without calling the deleter, so the count must be
                    // unchanged since the delete.
                    ASSERT_EQ(g_deleteLog.calls, callsBefore + (present ? 1 : 0)) << "shrink called back, op " << op;
                    ASSERT_TRUE(WellFormed(map)) << "after shrink, op " << op;
                }
            }
            ASSERT_TRUE(g_deleteLog.keyMatched) << "callback saw another key, op " << op;

            // A full structural check every 4096 operations; the cheaper check around each removal
            // covers the steps in between.
            if ((op & 0xfff) == 0) {
                ASSERT_TRUE(WellFormed(map)) << "op " << op;
            }
            // Every 16384 operations, each key the model holds is looked up and must return the
            // model's value.
            if ((op & 0x3fff) == 0) {
                for (const auto& [k, v] : ref) {
                    const int pos = map.FindPositionCheckKey(pool.LookupKey(k));
                    ASSERT_GE(pos, 0) << "lost key, op " << op;
                    ASSERT_EQ(map.m_elements[pos].v, v);
                }
            }
        }
    }
    // After the last phase, the map is fully checked once more against the model.
    ASSERT_TRUE(WellFormed(map));
    for (const auto& [k, v] : ref) {
        const int pos = map.FindPositionCheckKey(pool.LookupKey(k));
        ASSERT_GE(pos, 0);
        ASSERT_EQ(map.m_elements[pos].v, v);
    }
}

// A million mixed operations per key type: one to four seconds each under the sanitizers.
constexpr int kOpsPerKeyType = 1000000;

// Each key type gets its own seed, so a failure can be replayed with the same sequence of
// operations.
TEST(HashMapDifferential, IntKeys)
{
    RunDifferential<IntKeys>(1, kOpsPerKeyType);
}

TEST(HashMapDifferential, VoidPointerKeys)
{
    RunDifferential<PointerKeys<void*, 40>>(2, kOpsPerKeyType);
}

TEST(HashMapDifferential, ObjectPointerKeys)
{
    RunDifferential<PointerKeys<VXObjectBase*, 24>>(3, kOpsPerKeyType);
}

TEST(HashMapDifferential, TextKeys)
{
    RunDifferential<TextKeys>(4, kOpsPerKeyType);
}

TEST(HashMapDifferential, SnapshotKeys)
{
    RunDifferential<SnapshotKeys>(5, kOpsPerKeyType);
}

// ---------------------------------------------------------------------------------------------

TEST(HashMapLayout, EntryIsValueKeyHashWithNaturalAlignment)
{
    using IntPtr = CHashMap<int, void*, 3>::Element;
    using PtrPtr = CHashMap<void*, void*, 3>::Element;
    using U64Ptr = CHashMap<unsigned long long, void*, 3>::Element;
    using IntInt = CHashMap<int, int, 7>::Element;
    // Entries store value, then key, then hash, each at its natural alignment. With an int key and
    // a pointer value that gives v at 0, k at 8 and hash at 12, for 16 bytes in total; an
    // int-to-int entry is 12 bytes.
    EXPECT_EQ(sizeof(IntPtr), 16u);
    EXPECT_EQ(sizeof(PtrPtr), 24u);
    EXPECT_EQ(sizeof(U64Ptr), 24u);
    EXPECT_EQ(sizeof(IntInt), 12u);
    EXPECT_EQ(offsetof(IntPtr, v), 0u);
    EXPECT_EQ(offsetof(IntPtr, k), 8u);
    EXPECT_EQ(offsetof(IntPtr, hash), 12u);
    EXPECT_EQ(offsetof(IntInt, k), 4u);
    EXPECT_EQ(offsetof(IntInt, hash), 8u);
}

// A map with size power N starts with 2^N empty entries, mask 2^N - 1, threshold int(2^N * 0.6),
// no entries and no deleter.
template <int N>
void ExpectFreshMap(int capacity, int threshold)
{
    CHashMap<int, int, N> m;
    EXPECT_EQ(m.m_curSize, capacity) << "N=" << N;
    EXPECT_EQ(m.m_curMask, capacity - 1) << "N=" << N;
    EXPECT_EQ(m.m_growThreshold, threshold) << "N=" << N;
    EXPECT_EQ(m.m_numUsed, 0);
    EXPECT_EQ(m.m_deleter, nullptr);
    ASSERT_NE(m.m_elements, nullptr);
    for (int i = 0; i < capacity; ++i) EXPECT_EQ(m.m_elements[i].hash, 0u);
}

TEST(HashMapConstruction, CapacityMaskAndThresholdFollowSizePower)
{
    // N = 0 gives one entry with threshold 0, and N = 7 gives 128 entries with threshold int(76.8)
    // = 76.
    ExpectFreshMap<0>(1, 0);
    ExpectFreshMap<1>(2, 1);
    ExpectFreshMap<2>(4, 2);
    ExpectFreshMap<3>(8, 4);
    ExpectFreshMap<4>(16, 9);
    ExpectFreshMap<7>(128, 76);
}

TEST(HashMapGrowth, DoublesOnTheInsertAfterMoreThanSixtyPercentFull)
{
    // Capacity after the k-th insert of distinct keys into a map that starts with one entry.
    struct Step {
        int fromInsert;
        int capacity;
    };
    // Growth happens when an insert begins with the count above the threshold. Insert 6 starts
    // with 5 entries, above 4 at capacity 8, so capacity becomes 16; insert 11 starts with 10,
    // above 9, so it becomes 32.
    const Step steps[] = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {6, 16}, {11, 32}, {21, 64}, {40, 128}, {78, 256}};
    CHashMap<int, int, 0> m;
    size_t s = 0;
    for (int k = 1; k <= 100; ++k) {
        // Keys are multiples of 7 so that they spread over different home slots.
        m.Insert(k * 7, k);
        while (s + 1 < std::size(steps) && steps[s + 1].fromInsert <= k) ++s;
        ASSERT_EQ(m.m_curSize, steps[s].capacity) << "after insert " << k;
        ASSERT_EQ(m.m_numUsed, k);
        ASSERT_TRUE(WellFormed(m));
    }
    for (int k = 1; k <= 100; ++k) {
        auto* e = m.Find(k * 7);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->v, k);
    }
}

TEST(HashMapGrowth, ReplacingAboveTheThresholdStillGrowsAndKeepsTheCount)
{
    CHashMap<int, int, 3> m;
    for (int k = 0; k < 5; ++k) m.Insert(k, k);
    // 5 entries is above the threshold of 4, but the check happens only when an insert begins.
    ASSERT_EQ(m.m_curSize, 8);  // 5 of 8 is allowed: growth waits for the next insert
    // The threshold check comes before the key lookup, so even replacing an existing key doubles
    // the capacity while the count stays at 5.
    m.Insert(3, 33);
    EXPECT_EQ(m.m_curSize, 16);
    EXPECT_EQ(m.m_numUsed, 5);
    EXPECT_EQ(m.Find(3)->v, 33);
    EXPECT_TRUE(WellFormed(m));
}

// ---------------------------------------------------------------------------------------------

uint32_t Sample(int) { return 0; }

TEST(HashMapHash, StoredHashOfEachKeyType)
{
    using MethodCache = CHashMap<int, VXObjectBase*, 3>;
    auto vp = [](uintptr_t a) { return reinterpret_cast<void*>(a); };
    auto bp = [](uintptr_t a) { return reinterpret_cast<unsigned char*>(a); };
    auto op = [](uintptr_t a) { return reinterpret_cast<VXObjectBase*>(a); };
    // The stored hash used for any key whose masked hash comes out as 0.
    const uint32_t zero = CHashMap<int, int, 3>::kZeroHashSubstitute;
    // The function pointer's expected hash depends on where the code is loaded, so it is computed
    // from the address at run time: (address >> 8) + 1, masked to 31 bits.
    const uintptr_t fn = reinterpret_cast<uintptr_t>(&Sample);

    struct Case {
        const char* what;
        uint32_t got;
        uint32_t want;
    };
    // Pointer expectations follow (address >> 8) + 1: 0x12345678 gives 0x123457, and 0xFFFFFFFF00
    // gives 0xFFFFFFFF + 1, which wraps to 0 and so becomes the substitute. Bytecode addresses use
    // the low 32 bits plus one: 0x80000005 gives 0x80000006, masked to 6.
    const Case cases[] = {
        {"int 0", CHashMap<int, int, 3>::CalculateHash(0), 1},
        {"int 1 (top bit cleared)", CHashMap<int, int, 3>::CalculateHash(1), 0x1E3779B2},
        {"int -1", CHashMap<int, int, 3>::CalculateHash(-1), 0x61C88650},
        {"int whose masked hash is 0", CHashMap<int, int, 3>::CalculateHash(0x7174d0af), zero},
        {"u64 1", CHashMap<unsigned long long, int, 3>::CalculateHash(1ull), 0x1E3779BA},
        {"u64 1<<32", CHashMap<unsigned long long, int, 3>::CalculateHash(1ull << 32), 0x7F4A7C56},
        {"method cache -1 (sign-extended 64-bit)", MethodCache::CalculateHash(-1), 0x61C88647},
        {"method cache 1", MethodCache::CalculateHash(1), 0x1E3779BA},
        {"void*", CHashMap<void*, int, 3>::CalculateHash(vp(0x12345678)), 0x123457},
        {"void* wrapping to 0", CHashMap<void*, int, 3>::CalculateHash(vp(0xFFFFFFFF00ull)), zero},
        {"function pointer", CHashMap<uint32_t (*)(int), int, 3>::CalculateHash(&Sample),
         uint32_t((fn >> 8) + 1) & 0x7FFFFFFF},
        {"bytecode address", CHashMap<unsigned char*, int, 3>::CalculateHash(bp(0x123456789ull)), 0x2345678A},
        {"bytecode address, top bit", CHashMap<unsigned char*, int, 3>::CalculateHash(bp(0x80000005)), 6},
        {"object", CHashMap<VXObjectBase*, int, 3>::CalculateHash(op(0x1000)), 0x1C1},
        {"object 2", CHashMap<VXObjectBase*, int, 3>::CalculateHash(op(0x12340)), 0x1FDC},
        {"text hello", CHashMap<const char*, int, 7>::CalculateHash("hello"), 0x248bfa47},
        {"text abc (top bit cleared)", CHashMap<const char*, int, 7>::CalculateHash("abc"), 0x33dd93fa},
        {"text empty", CHashMap<const char*, int, 7>::CalculateHash(""), zero},
        {"text null", CHashMap<const char*, int, 7>::CalculateHash(nullptr), zero},
    };
    // The label names the failing case, since all cases share one assertion.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(HashMapHash, ZeroHashKeyIsStoredFoundAndDeleted)
{
    CHashMap<int, int, 3> m;
    // Inserts the key whose masked hash is 0 first, so the slots that follow hold the substitute
    // hash and a real collision.
    m.Insert(0x7174d0af, 5);
    m.Insert(0, 6);
    m.Insert(int(0xf174d0af), 7);  // same 31-bit hash as the first: told apart by key
    EXPECT_EQ(m.m_numUsed, 3);
    EXPECT_EQ(m.Find(0x7174d0af)->v, 5);
    EXPECT_EQ(m.Find(0)->v, 6);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(int(0xf174d0af))].v, 7);
    EXPECT_TRUE(WellFormed(m));
    // DeleteCheckKey removes only the key that compares equal, and leaves the colliding key in
    // place.
    EXPECT_TRUE(m.DeleteCheckKey(0x7174d0af));
    EXPECT_EQ(m.FindPositionCheckKey(0x7174d0af), -1);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(int(0xf174d0af))].v, 7);
    EXPECT_TRUE(WellFormed(m));
}

TEST(MurmurHash3, PublishedVectors)
{
    struct Vector {
        const char* data;
        uint32_t length;
        uint32_t seed;
        uint32_t want;
    };
    // Covers empty input under three seeds, tails of one to three bytes, and longer text. The
    // expected value for "hello" equals the text-key hash checked above.
    const Vector vectors[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xffffffff, 0x81F16F39},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"\xff\xff\xff\xff", 4, 0, 0x76293B50},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516B},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634},
        {"\x21\x43", 2, 0, 0xA0F7B07A},
        {"\x21", 1, 0, 0x72661CF4},
        {"\xff", 1, 0, 0xFD6CF10D},  // tail bytes are unsigned
        {"aaaa", 4, 0x9747b28c, 0x5A97808A},
        {"hello", 5, 0, 0x248bfa47},
        {"Hello, world!", 13, 1234, 0xFAF6CDB3},
        {"The quick brown fox jumps over the lazy dog", 43, 0, 0x2e4ff723},
    };
    // The input is printed as a C string, so inputs with zero bytes show up empty in a failure
    // message.
    for (const Vector& v : vectors) EXPECT_EQ(murmurhash(v.data, v.length, v.seed), v.want) << '"' << v.data << "\" seed " << v.seed;
}

// ---------------------------------------------------------------------------------------------

class HashMapCallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_deleteLog = DeleteLog{};
        // This map starts at capacity 1, so every test here also exercises growth.
        map.m_deleter = &RecordDelete<int>;
    }
    CHashMap<int, int, 0> map;
};

TEST_F(HashMapCallback, CalledOncePerReplacedOrRemovedEntryOnly)
{
    for (int k = 1; k <= 3; ++k) map.Insert(k, k * 10);
    EXPECT_EQ(g_deleteLog.calls, 0);

    int key = 2;
    g_deleteLog.expectedKey = &key;
    // Replacing key 2 calls back once, with the old value 20 and a key equal to 2, and the count
    // stays 3.
    map.Insert(2, 21);
    EXPECT_EQ(g_deleteLog.calls, 1);
    EXPECT_EQ(g_deleteLog.lastValue, 20);
    EXPECT_EQ(map.m_numUsed, 3);
    EXPECT_EQ(map.Find(2)->v, 21);

    // Deleting a missing key returns false and causes no callback, through either delete call.
    EXPECT_FALSE(map.Delete(99));
    EXPECT_FALSE(map.DeleteCheckKey(99));
    EXPECT_EQ(g_deleteLog.calls, 1);

    EXPECT_TRUE(map.DeleteCheckKey(2));
    EXPECT_EQ(g_deleteLog.calls, 2);
    EXPECT_EQ(g_deleteLog.lastValue, 21);
    EXPECT_TRUE(g_deleteLog.keyMatched);
    g_deleteLog.expectedKey = nullptr;

    // Positions outside 0 to m_curSize - 1 are ignored, and no callback runs for them.
    map.CommonDelete(-1);
    map.CommonDelete(map.m_curSize);
    EXPECT_EQ(g_deleteLog.calls, 2);
}

TEST_F(HashMapCallback, GrowingAndShrinkingMoveEntriesWithoutCallbacks)
{
    for (int k = 0; k < 200; ++k) map.Insert(k, k);
    for (int k = 10; k < 200; ++k) map.Delete(k);
    EXPECT_EQ(g_deleteLog.calls, 190);
    // 10 entries give 10 * 5 / 3 = 16, already a power of two, so capacity becomes 16; moved
    // entries cause no callbacks.
    map.Shrink();
    EXPECT_EQ(map.m_curSize, 16);
    EXPECT_EQ(g_deleteLog.calls, 190);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(map.Find(k)->v, k);
}

TEST_F(HashMapCallback, ClearCallsBackForEveryEntryAndKeepsCapacity)
{
    for (int k = 0; k < 20; ++k) map.Insert(k, k);
    const int capacity = map.m_curSize;
    // Clear calls back once per live entry, empties the map and keeps the block at its current
    // capacity.
    map.Clear();
    EXPECT_EQ(g_deleteLog.calls, 20);
    EXPECT_EQ(map.m_numUsed, 0);
    EXPECT_EQ(map.m_curSize, capacity);
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_TRUE(WellFormed(map));
}

TEST_F(HashMapCallback, DestructorLeavesValuesAlone)
{
    {
        CHashMap<int, int, 3> local;
        local.m_deleter = &RecordDelete<int>;
        for (int k = 0; k < 20; ++k) local.Insert(k, k);
    }
    // Destroying a map with 20 entries causes no callback, so any values that need releasing must
    // be released before the map goes.
    EXPECT_EQ(g_deleteLog.calls, 0);
}

// ---------------------------------------------------------------------------------------------

// Keys of an int map whose home in a 128-entry block is the given position.
std::vector<int> KeysWithHome(int home, int count, std::set<int>& taken)
{
    // Tries k = 1, 2, ... until count keys are found whose hash has low seven bits equal to home.
    // The shared taken set keeps the keys of one run distinct.
    std::vector<int> keys;
    for (int k = 1; int(keys.size()) < count; ++k) {
        if ((CHashMap<int, int, 7>::CalculateHash(k) & 127) == uint32_t(home) && taken.insert(k).second) keys.push_back(k);
    }
    return keys;
}

TEST(HashMapDelete, RemovingFromAProbeRunKeepsTheRestFindableAndNoneFurtherAway)
{
    // Each run lists home slots in insertion order, so entries pile into one cluster at known
    // distances.
    const std::vector<std::vector<int>> runs = {
        {10, 10, 10, 11, 11, 12, 12, 14},
        {126, 126, 127, 127, 0, 0, 1},  // wraps past the end of the block
        {40, 41, 42, 42, 42},
    };
    for (const auto& homes : runs) {
        std::set<int> taken;
        std::vector<int> keys;
        for (int h : homes) keys.push_back(KeysWithHome(h, 1, taken)[0]);
        // Every entry of a run is removed once, each time in a freshly built map.
        for (size_t victim = 0; victim < keys.size(); ++victim) {
            CHashMap<int, int, 7> m;
            for (int k : keys) m.Insert(k, k);
            std::vector<int> before;
            // Records each key's distance before the removal; afterwards no key may be further
            // from home.
            for (int k : keys) {
                const int p = m.FindPositionCheckKey(k);
                before.push_back(m.ProbeDistance(p, m.m_elements[p].hash));
            }
            ASSERT_TRUE(m.Delete(keys[victim]));
            ASSERT_TRUE(WellFormed(m));
            EXPECT_EQ(m.Find(keys[victim]), nullptr);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i == victim) continue;
                const int p = m.FindPositionCheckKey(keys[i]);
                ASSERT_GE(p, 0) << "run " << homes.front() << ", victim " << victim << ", key " << i;
                EXPECT_EQ(m.Find(keys[i]), &m.m_elements[p]);
                // A removal may move keys closer to home but never further away.
                EXPECT_LE(m.ProbeDistance(p, m.m_elements[p].hash), before[i]) << "key " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(HashMapShrink, TargetIsFiveThirdsOfTheCountRoundedUpToAPowerOfTwoAtLeastEight)
{
    struct Case {
        int entries;
        int capacity;
    };
    // The target is 5/3 of the count in integer division, rounded up to a power of two and at
    // least 8. For example, 20 entries give 33, which rounds up to 64, and 3 entries give 5, which
    // is raised to 8.
    const Case cases[] = {{10, 16}, {3, 8}, {0, 8}, {5, 8}, {9, 16}, {20, 64}, {600, 1024}};
    for (const Case& c : cases) {
        // Starting at 1024 entries, even 600 keys fit without growth, so every case shrinks from
        // the same capacity.
        CHashMap<int, int, 10> m;
        for (int k = 0; k < c.entries; ++k) m.Insert(k, -k);
        m.Shrink();
        EXPECT_EQ(m.m_curSize, c.capacity) << c.entries << " entries";
        EXPECT_TRUE(WellFormed(m));
        for (int k = 0; k < c.entries; ++k) {
            auto* e = m.Find(k);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->v, -k);
        }
    }
}

TEST(HashMapShrink, RebuildsAtEqualCapacityButNotBelowTheTarget)
{
    CHashMap<int, int, 4> equal;  // 10 entries: target 16, the capacity it has
    for (int k = 0; k < 10; ++k) equal.Insert(k, k);
    // The old block address, kept to show whether Shrink built a new one.
    const auto* block = equal.m_elements;
    equal.Shrink();
    EXPECT_EQ(equal.m_curSize, 16);
    // A target equal to the current capacity still rebuilds into a new block.
    EXPECT_NE(equal.m_elements, block);
    EXPECT_TRUE(WellFormed(equal));

    CHashMap<int, int, 1> small;  // target 8 exceeds capacity 2
    small.Insert(1, 1);
    small.Insert(2, 2);
    const auto* smallBlock = small.m_elements;
    // A target larger than the current capacity leaves the map and its block untouched.
    small.Shrink();
    EXPECT_EQ(small.m_curSize, 2);
    EXPECT_EQ(small.m_elements, smallBlock);
}

// ---------------------------------------------------------------------------------------------

TEST(HashMapText, KeysWithEqualMaskedHashAreBothStoredButHashOnlyDeleteTakesTheFirst)
{
    // The test depends on these two texts sharing a 31-bit hash, so that is asserted first.
    ASSERT_EQ(murmurhash("name17451", 9, 0) & 0x7FFFFFFF, murmurhash("name56742", 9, 0) & 0x7FFFFFFF);
    std::string a = "name17451", b = "name56742";
    std::string aProbe = a, bProbe = b;  // other storage: keys are compared by text
    CHashMap<const char*, int, 7> m;
    m.Insert(a.c_str(), 1);
    m.Insert(b.c_str(), 2);
    EXPECT_EQ(m.m_numUsed, 2);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(aProbe.c_str())].v, 1);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(bProbe.c_str())].v, 2);
    // The hash-only Find stops at the first entry with that hash, which is a's, even though the
    // probe is b.
    EXPECT_EQ(m.Find(bProbe.c_str())->v, 1);

    // The hash-only Delete likewise removes a's entry, leaving b in place.
    EXPECT_TRUE(m.Delete(bProbe.c_str()));
    EXPECT_EQ(m.FindPositionCheckKey(aProbe.c_str()), -1);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(bProbe.c_str())].v, 2);

    m.Insert(a.c_str(), 3);
    // DeleteCheckKey removes b and leaves the newly inserted a alone.
    EXPECT_TRUE(m.DeleteCheckKey(bProbe.c_str()));
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(aProbe.c_str())].v, 3);
    EXPECT_TRUE(WellFormed(m));
}

TEST(HashMapText, NullKeyIsAnOrdinaryKeyDistinctFromTheEmptyText)
{
    CHashMap<const char*, int, 3> m;
    // Both keys hash to the substitute, as the hash cases show, so the key comparison alone has to
    // tell null from the empty text.
    m.Insert(nullptr, 1);
    m.Insert("", 2);
    EXPECT_EQ(m.m_numUsed, 2);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(nullptr)].v, 1);
    EXPECT_EQ(m.m_elements[m.FindPositionCheckKey("")].v, 2);
    EXPECT_TRUE(m.DeleteCheckKey(nullptr));
    EXPECT_EQ(m.FindPositionCheckKey(nullptr), -1);
    EXPECT_GE(m.FindPositionCheckKey(""), 0);
}

// ---------------------------------------------------------------------------------------------

CSeqStackSnapshot Snap(std::vector<uint64_t>& v)
{
    // A view over the vector's storage; the vector must outlive any use of the snapshot.
    return CSeqStackSnapshot{int32_t(v.size()), v.data()};
}

TEST(SeqStackSnapshot, HashTurnsEachEntryByItsOwnAmount)
{
    using SnapMap = CHashMap<CSeqStackSnapshot, int, 3>;
    std::vector<uint64_t> z25(26, 0);
    // Sets only the 26th entry, so the hash shows how the last position is rotated.
    z25[25] = 3;  // turn 0: the left part shifts by 31
    struct Case {
        std::vector<uint64_t> entries;
        uint32_t raw;
    };
    const Case cases[] = {
        {{}, 0},
        {{1}, 0x01000000},
        {{0x100000001ull}, 0x01000000},  // only the low 32 bits count
        {{0xFFFFFFFF}, 0xFFFFFFFF},
        {{1, 2}, 0},
        {{0x12345678, 0x9abcdef0, 0x0fedcba9}, 0xeaf92297},
        {z25, 0x80000003},
    };
    for (Case c : cases) {
        EXPECT_EQ(CHashMapCalculateHash(Snap(c.entries)), c.raw) << c.entries.size() << " entries";
        const uint32_t stored = c.raw & 0x7FFFFFFF;
        // The stored hash is the raw hash masked to 31 bits, with 0 replaced by the substitute.
        EXPECT_EQ(SnapMap::CalculateHash(Snap(c.entries)), stored ? stored : SnapMap::kZeroHashSubstitute);
    }
    // A negative count or a null pointer hashes to 0, without reading any entries.
    EXPECT_EQ(CHashMapCalculateHash(CSeqStackSnapshot{-3, nullptr}), 0u);
    EXPECT_EQ(CHashMapCalculateHash(CSeqStackSnapshot{4, nullptr}), 0u);
}

TEST(SeqStackSnapshot, EqualWhenCountsAndAllEntriesMatch)
{
    std::vector<uint64_t> a{1, 2, 3}, a2{1, 2, 3}, shorter{1, 2}, high{1, 2, 0x100000003ull};
    EXPECT_TRUE(CHashMapCompareKeys(Snap(a), Snap(a2)));
    EXPECT_FALSE(CHashMapCompareKeys(Snap(a), Snap(shorter)));
    // Equality compares all 64 bits, so keys that differ only above bit 31 share a hash but are
    // different keys.
    EXPECT_FALSE(CHashMapCompareKeys(Snap(a), Snap(high)));
    // With a count of 0 the pointer is never read, so null and non-null snapshots compare equal.
    EXPECT_TRUE(CHashMapCompareKeys(CSeqStackSnapshot{0, nullptr}, CSeqStackSnapshot{0, a.data()}));
    EXPECT_FALSE(CHashMapCompareKeys(CSeqStackSnapshot{3, nullptr}, Snap(a)));
}

// Bytes the manager has handed out through its system-heap route.
class SnapshotMapMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The byte count is exact only when small blocks go through the system heap, so the test
        // skips otherwise.
        if (!bucketAllocatorDisabled) GTEST_SKIP() << "pooled small blocks are not counted in m_InUse";
        MemoryManager::Init();
    }
};

TEST_F(SnapshotMapMemory, MapHoldsExactlyOneCopyOfEachLiveKey)
{
    using SnapMap = CHashMap<CSeqStackSnapshot, int, 3>;
    // Memory in use before the map exists; the end of the test must come back to this.
    const uint64_t baseline = MemoryManager::m_InUse;
    std::mt19937 rng(7);
    std::vector<std::vector<uint64_t>> keys;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint64_t> v(1 + i % 5);
        for (auto& e : v) e = rng();
        keys.push_back(v);
    }
    std::unordered_map<int, bool> live;
    {
        SnapMap m;
        // The expected total is the baseline, plus the entry block, plus one copy of each live
        // key's entries.
        auto expected = [&] {
            uint64_t bytes = uint64_t(m.m_curSize) * sizeof(SnapMap::Element);
            for (const auto& [i, on] : live)
                if (on) bytes += keys[i].size() * sizeof(uint64_t);
            return baseline + bytes;
        };
        for (int op = 0; op < 20000; ++op) {
            const int i = int(rng() % keys.size());
            // Each operation passes a fresh copy of the key, so the count shows whether the map
            // copies keys on insert and frees the copy on delete or replacement.
            std::vector<uint64_t> probe = keys[i];
            if (rng() % 2) {
                m.Insert(Snap(probe), op);
                live[i] = true;
            } else {
                m.DeleteCheckKey(Snap(probe));
                live[i] = false;
            }
            // Same shrink rule as in the differential run, so rebuilt blocks must release their
            // old storage.
            if (m.m_curSize > 16 && m.m_numUsed < m.m_curSize / 16) m.Shrink();
            ASSERT_EQ(MemoryManager::m_InUse, expected()) << "op " << op;
        }
        ASSERT_TRUE(WellFormed(m));

        // The map's keys are its own: changing the caller's entries changes nothing.
        std::vector<uint64_t> src{11, 22, 33};
        m.Insert(Snap(src), 42);
        const int pos = m.FindPositionCheckKey(Snap(src));
        ASSERT_GE(pos, 0);
        // The stored key points to the map's own copy, not to the caller's vector.
        EXPECT_NE(m.m_elements[pos].k.m_pStack, src.data());
        src[1] = 99;
        std::vector<uint64_t> again{11, 22, 33};
        EXPECT_EQ(m.m_elements[m.FindPositionCheckKey(Snap(again))].v, 42);
        // After the caller changes its vector, the changed path is not found; the original path
        // still is.
        EXPECT_EQ(m.FindPositionCheckKey(Snap(src)), -1);

        m.Init();  // releases the old block and its key copies
        live.clear();
        // After Init only the new empty block remains, and no key copies.
        EXPECT_EQ(MemoryManager::m_InUse, expected());
        m.Insert(Snap(again), 1);
    }
    // Destroying the map frees its block and its key copies, returning memory to the baseline.
    EXPECT_EQ(MemoryManager::m_InUse, baseline);
}

} // namespace
