// CHashMap against std::unordered_map: insert, find and delete with int and text keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"

namespace {

// Keys 100000 up to 100000 + n - 1, each present once. For n = 1024 they run from 100000 to
// 101023.
struct IntKeySet {
    std::vector<int> keys;
    explicit IntKeySet(size_t n)
    {
        // Variable ids: dense from 100000 up, in a scrambled order.
        for (size_t i = 0; i < n; ++i) keys.push_back(100000 + int(i));
        // The fixed seed gives the same scrambled order on every run, so the CHashMap and std
        // benchmarks insert and look up in the same sequence.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    }
};

// texts owns the characters and keys points into them. Nothing may change texts once keys is
// filled, or the pointers would dangle.
struct TextKeySet {
    std::vector<std::string> texts;
    std::vector<const char*> keys;
    explicit TextKeySet(size_t n)
    {
        char buf[32];
        for (size_t i = 0; i < n; ++i) {
            // Multiplying by 2654435761 and reducing modulo the prime 1000003 scatters the
            // numbers. i = 0 gives "var_0_name" and i = 1 gives "var_427799_name". Because the
            // multiplier is not a multiple of the prime, every i below 1000003 yields a different
            // text.
            std::snprintf(buf, sizeof buf, "var_%zu_name", i * 2654435761u % 1000003u);
            texts.emplace_back(buf);
        }
        // The shuffle runs before any pointer is taken, because moving short strings moves their
        // characters too.
        std::shuffle(texts.begin(), texts.end(), std::mt19937(2));
        // The pointers are taken after the last change to texts, so they stay valid as long as the
        // cached set lives.
        for (const auto& t : texts) keys.push_back(t.c_str());
    }
};

// Holds one key set per size for the whole process, and try_emplace builds a set only on the first
// request for that n. Elements of an unordered_map keep their address through rehashing, so a
// returned reference survives later sizes being added.
const IntKeySet& IntKeys(size_t n)
{
    static std::unordered_map<size_t, IntKeySet> sets;
    return sets.try_emplace(n, n).first->second;
}

// The same cache for text keys. This address stability matters more here, because the map's keys
// point into each set's strings.
const TextKeySet& TextKeys(size_t n)
{
    static std::unordered_map<size_t, TextKeySet> sets;
    return sets.try_emplace(n, n).first->second;
}

// Adapters: the lookup each map's users make. Int maps look up on the hash alone (exact for
// ids), text maps compare the key.
struct CIntMap {
    CHashMap<int, int, 3> m;
    void Insert(int k, int v) { m.Insert(k, v); }
    // A null result from Find means the key is absent.
    bool Find(int k) { return m.Find(k) != nullptr; }
    void Delete(int k) { m.Delete(k); }
};

struct StdIntMap {
    std::unordered_map<int, int> m;
    // operator[] inserts a new key or overwrites the value of one already there.
    void Insert(int k, int v) { m[k] = v; }
    bool Find(int k) { return m.find(k) != m.end(); }
    void Delete(int k) { m.erase(k); }
};

struct CTextMap {
    CHashMap<const char*, int, 7> m;
    void Insert(const char* k, int v) { m.Insert(k, v); }
    // A negative position means the key was not found.
    bool Find(const char* k) { return m.FindPositionCheckKey(k) >= 0; }
    void Delete(const char* k) { m.DeleteCheckKey(k); }
};

struct StdTextMap {
    // string_view keys own nothing, so they point into the TextKeySet strings, which outlive every
    // map. Hashing and equality use the characters, not the pointer.
    std::unordered_map<std::string_view, int> m;
    void Insert(const char* k, int v) { m[k] = v; }
    bool Find(const char* k) { return m.find(k) != m.end(); }
    void Delete(const char* k) { m.erase(k); }
};

template <typename Keys>
const auto& KeysFor(size_t n)
{
    // Chosen at compile time: an int key takes the int set, and any other key type takes the text
    // pointers.
    if constexpr (std::is_same_v<Keys, int>)
        return IntKeys(n).keys;
    else
        return TextKeys(n).keys;
}

template <typename Map, typename Key>
void Insert(benchmark::State& state)
{
    MemoryManager::Init();
    const auto& keys = KeysFor<Key>(size_t(state.range(0)));
    for (auto _ : state) {
        // A fresh map each iteration, so the timing includes growth from empty and destruction at
        // the end of the loop body.
        Map map;
        for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], int(i));
        benchmark::DoNotOptimize(map);
    }
    // Items are keys inserted. Size 1 << 10 over 100 iterations counts 102400.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

template <typename Map, typename Key>
void Find(benchmark::State& state)
{
    MemoryManager::Init();
    const auto& keys = KeysFor<Key>(size_t(state.range(0)));
    Map map;
    // Every other key is present: half the lookups miss.
    for (size_t i = 0; i < keys.size(); i += 2) map.Insert(keys[i], int(i));
    for (auto _ : state) {
        size_t hits = 0;
        // Each bool adds 0 or 1 to hits, so the expected count is half the keys. Passing hits to
        // DoNotOptimize keeps the lookups from being dropped.
        for (const auto& k : keys) hits += map.Find(k);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

template <typename Map, typename Key>
void Delete(benchmark::State& state)
{
    MemoryManager::Init();
    const auto& keys = KeysFor<Key>(size_t(state.range(0)));
    // A copy with the same element type (int or const char*), reshuffled with its own seed so
    // deletes run in a different order from the inserts.
    std::vector<typename std::decay_t<decltype(keys)>::value_type> order(keys.begin(), keys.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (auto _ : state) {
        state.PauseTiming();
        // The map lives on the heap so that its build and its destruction both fall inside paused
        // sections. Only the delete loop is timed.
        auto* map = new Map;
        for (size_t i = 0; i < keys.size(); ++i) map->Insert(keys[i], int(i));
        state.ResumeTiming();
        // Every key is present and deleted once, so the map ends empty.
        for (const auto& k : order) map->Delete(k);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

} // namespace

// Registers one instantiation with names such as "BM_HashMap_Insert_Int/CHashMap", run at 1024 and
// 65536 keys.
#define VX_HASHMAP_BENCH(op, map, key, label) \
    BENCHMARK_TEMPLATE(op, map, key)->Name("BM_HashMap_" #op "_" label)->Arg(1 << 10)->Arg(1 << 16)

VX_HASHMAP_BENCH(Insert, CIntMap, int, "Int/CHashMap");
VX_HASHMAP_BENCH(Insert, StdIntMap, int, "Int/std");
VX_HASHMAP_BENCH(Find, CIntMap, int, "Int/CHashMap");
VX_HASHMAP_BENCH(Find, StdIntMap, int, "Int/std");
VX_HASHMAP_BENCH(Delete, CIntMap, int, "Int/CHashMap");
VX_HASHMAP_BENCH(Delete, StdIntMap, int, "Int/std");
VX_HASHMAP_BENCH(Insert, CTextMap, const char*, "Text/CHashMap");
VX_HASHMAP_BENCH(Insert, StdTextMap, const char*, "Text/std");
VX_HASHMAP_BENCH(Find, CTextMap, const char*, "Text/CHashMap");
VX_HASHMAP_BENCH(Find, StdTextMap, const char*, "Text/std");
VX_HASHMAP_BENCH(Delete, CTextMap, const char*, "Text/CHashMap");
VX_HASHMAP_BENCH(Delete, StdTextMap, const char*, "Text/std");
