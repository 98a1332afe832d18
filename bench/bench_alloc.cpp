// Memory manager against the system allocator: pooled small blocks and heap-path blocks,
// on one and on four threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/memory_manager.h"

namespace {

constexpr int kBatch = 64;
// Small request sizes cycled through (all pooled: 8 to 512 bytes).
constexpr size_t kSmallSizes[8] = {8, 16, 24, 48, 64, 100, 200, 480};

void EnablePools()
{
    MemoryManager::Init();
    bucketAllocatorDisabled = false;
}

// kBatch allocations then kBatch frees per iteration; items = allocation/free pairs.
void BM_PooledAlloc(benchmark::State& state)
{
    EnablePools();
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = MemoryManager::Alloc(kSmallSizes[i & 7], "bench", __LINE__, false);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i) MemoryManager::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PooledAlloc)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocAlloc(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = std::malloc(kSmallSizes[i & 7]);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i) std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocAlloc)->Threads(1)->Threads(4)->UseRealTime();

// Blocks above 512 bytes take the heap path with the 64-byte header.
void BM_HeapPathAlloc(benchmark::State& state)
{
    EnablePools();
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = MemoryManager::Alloc(1024 + 16 * (i & 7), "bench", __LINE__, false);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i) MemoryManager::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_HeapPathAlloc)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocLargeAlloc(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = std::malloc(1024 + 16 * (i & 7));
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i) std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocLargeAlloc)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
