// The instance pool: slots past a block's end, reuse after frees, freeing from another thread,
// and requests larger than a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "instance/instance.h"
#include "instance/instance_pool.h"

namespace {

constexpr size_t kSlot = sizeof(CInstance);

// Fills every byte of each slot: under the address sanitizer a slot handed out still poisoned,
// or two slots that overlap, fail here.
void Fill(const std::vector<void*>& slots)
{
    for (size_t i = 0; i < slots.size(); ++i) std::memset(slots[i], static_cast<int>(i & 0xFF), kSlot);
}

TEST(InstancePool, SlotsAreDistinctAlignedAndWholeAcrossBlocks)
{
    // More than one 2 MiB block holds.
    std::vector<void*> slots;
    for (int i = 0; i < 5000; ++i) slots.push_back(InstancePool_Alloc(kSlot));
    Fill(slots);
    std::set<uintptr_t> starts;
    for (void* p : slots) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        starts.insert(reinterpret_cast<uintptr_t>(p));
    }
    ASSERT_EQ(starts.size(), slots.size());
    uintptr_t last = 0;
    for (uintptr_t s : starts) {
        EXPECT_TRUE(last == 0 || s - last >= kSlot) << "overlapping slots";
        last = s;
    }
    // Every other one back, then as many again: the freed slots are reused and stay distinct.
    std::vector<void*> kept;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i % 2 == 0) InstancePool_Free(slots[i]);
        else kept.push_back(slots[i]);
    }
    for (int i = 0; i < 2500; ++i) kept.push_back(InstancePool_Alloc(kSlot));
    Fill(kept);
    EXPECT_EQ(std::set<void*>(kept.begin(), kept.end()).size(), kept.size());
    for (void* p : kept) InstancePool_Free(p);
}

TEST(InstancePool, SlotsFreedOnAnotherThreadComeBack)
{
    std::vector<void*> slots;
    for (int i = 0; i < 100; ++i) slots.push_back(InstancePool_Alloc(kSlot));
    std::thread([&] {
        for (void* p : slots) InstancePool_Free(p);
    }).join();
    std::vector<void*> again;
    for (int i = 0; i < 100; ++i) again.push_back(InstancePool_Alloc(kSlot));
    std::sort(slots.begin(), slots.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(slots, again);
    Fill(again);
    for (void* p : again) InstancePool_Free(p);
}

TEST(InstancePool, LargerRequestsComeFromTheHeap)
{
    void* big = InstancePool_Alloc(kSlot * 3);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
    std::memset(big, 0xAB, kSlot * 3);
    InstancePool_Free(big);
    InstancePool_Free(nullptr);
}

TEST(InstancePool, InstancesAreMadeAndDeletedThroughThePool)
{
    auto* inst = new CInstance(1.5f, 2.5f, 100777, 0, false);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inst) % 64, 0u);
    EXPECT_EQ(inst->i_xstart, 1.5f);
    EXPECT_EQ(inst->i_imagescalex, 1.0f);
    delete inst;
}

}  // namespace
