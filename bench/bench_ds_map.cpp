// ds_map insert and find against std::unordered_map, with real keys and string keys.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>
#include "ds/ds_map.h"
#include "value/ref_string.h"

namespace {

// Builds a real RValue with flags cleared, used for both keys and values below.
RValue Real(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Builds a fresh map on every iteration, so the timing includes the map's construction and
// destruction along with n Adds of the distinct keys 0 to n-1.
void BM_DsMapInsertReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CDS_Map map;
        for (int i = 0; i < n; ++i) {
            RValue k = Real(i);
            RValue v = Real(i);
            map.Add(&k, &v);
        }
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_UnorderedMapInsertReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unordered_map<double, double> map;
        // The int keys convert to double, matching the real keys of the ds_map version.
        for (int i = 0; i < n; ++i) map.emplace(i, i);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DsMapFindReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Filled once outside the timed loop; each key is also its own value.
    CDS_Map map;
    for (int i = 0; i < n; ++i) {
        RValue k = Real(i);
        map.Add(&k, &k);
    }
    // The index cycles through 0 to n-1, so every lookup is for a present key: with n = 100 and
    // 250 iterations, each key is looked up two or three times.
    int i = 0;
    for (auto _ : state) {
        RValue k = Real(i);
        benchmark::DoNotOptimize(map.Find(&k));
        if (++i == n) i = 0;
    }
    // One item is one lookup.
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFindReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::unordered_map<double, double> map;
    for (int i = 0; i < n; ++i) map.emplace(i, i);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(i));
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DsMapFindString(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CDS_Map map;
    // Keys stay alive in the vector, so each Find uses the same string RValue that was added
    // rather than building a new one inside the timed loop.
    std::vector<RValue> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SetUndefined(&keys[i]);
        VXCreateString(&keys[i], ("key" + std::to_string(i)).c_str());
        map.Add(&keys[i], &keys[i]);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(&keys[i]));
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    // The strings are released only after timing ends, so freeing them is not measured.
    for (RValue& k : keys) FREE_RValue(&k);
}

void BM_UnorderedMapFindString(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::unordered_map<std::string, int> map;
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        // Stored beside the map, so find takes a ready std::string and builds none inside the
        // loop.
        keys.push_back("key" + std::to_string(i));
        map.emplace(keys.back(), i);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i]));
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Each pair runs at 100 and 10000 entries, for a small and a large table.
BENCHMARK(BM_DsMapInsertReal)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMapInsertReal)->Arg(100)->Arg(10000);
BENCHMARK(BM_DsMapFindReal)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMapFindReal)->Arg(100)->Arg(10000);
BENCHMARK(BM_DsMapFindString)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMapFindString)->Arg(100)->Arg(10000);
