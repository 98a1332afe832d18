// The collector's object slot table (GC slot allocation).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include "value/gc.h"
#include "value/object_base.h"
#include "value/slot_table.h"

namespace {

// The table stores the pointers only; these never get dereferenced.
VXObjectBase* Fake(int n)
{
    return reinterpret_cast<VXObjectBase*>(uintptr_t(0x10000) + uintptr_t(n) * 64);
}

class SlotTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_GCrangestart = 0;
        g_GCrangeend = 0;
    }
    void SetRange(int start, int end)
    {
        g_GCrangestart = start;
        g_GCrangeend = end;
    }
};

} // namespace

TEST_F(SlotTable, GlobalTableStartsWith128Slots)
{
    EXPECT_EQ(kInitialSlotObjects, 128);
    EXPECT_GE(g_slotObjects.m_capacity, 128);
    VXSlot<VXObjectBase> fresh(kInitialSlotObjects);
    EXPECT_EQ(fresh.m_capacity, 128);
    EXPECT_EQ(fresh.m_used, 0);
    EXPECT_EQ(fresh.m_hint, 0);
    EXPECT_EQ(fresh.m_freeDepth, 0);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(fresh.Get(i), nullptr);
}

TEST_F(SlotTable, HandsOutTheLowestSlotsFirst)
{
    VXSlot<VXObjectBase> t(8);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.allocSlot(Fake(i)), i);
        EXPECT_EQ(t.Get(i), Fake(i));
        EXPECT_EQ(t.m_hint, i);
    }
    EXPECT_EQ(t.m_used, 5);
}

TEST_F(SlotTable, ReleasedSlotsAreReusedFromTheStack)
{
    VXSlot<VXObjectBase> t(8);
    for (int i = 0; i < 6; ++i) t.allocSlot(Fake(i));
    t.freeSlot(4);
    EXPECT_EQ(t.Get(4), nullptr);
    EXPECT_EQ(t.m_hint, 4);
    EXPECT_EQ(t.m_used, 5);
    t.freeSlot(1);
    EXPECT_EQ(t.m_hint, 1);
    EXPECT_EQ(t.m_freeDepth, 2);
    t.freeSlot(1);  // already free: nothing
    EXPECT_EQ(t.m_freeDepth, 2);
    EXPECT_EQ(t.m_used, 4);
    // Last released, first reused.
    EXPECT_EQ(t.allocSlot(Fake(10)), 1);
    EXPECT_EQ(t.allocSlot(Fake(11)), 4);
    EXPECT_EQ(t.m_freeDepth, 0);
    // Then on from the hint.
    EXPECT_EQ(t.allocSlot(Fake(12)), 6);
    t.freeSlot(99);  // outside the table: nothing
    t.freeSlot(-1);
    EXPECT_EQ(t.m_used, 7);
}

TEST_F(SlotTable, GrowsByHalfAndPushesTheNewSlotsLowestOnTop)
{
    VXSlot<VXObjectBase> t(8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.allocSlot(Fake(i)), i);
    EXPECT_EQ(t.m_capacity, 8);
    EXPECT_EQ(t.allocSlot(Fake(8)), 8);
    EXPECT_EQ(t.m_capacity, 12);
    // 11, 10, 9 remain on the stack, 9 on top.
    ASSERT_EQ(t.m_freeDepth, 3);
    EXPECT_EQ(t.m_pFreeSlots[2], 9);
    EXPECT_EQ(t.m_pFreeSlots[0], 11);
    for (int i = 9; i < 12; ++i) EXPECT_EQ(t.allocSlot(Fake(i)), i);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(t.Get(i), Fake(i));
    EXPECT_EQ(t.allocSlot(Fake(12)), 12);
    EXPECT_EQ(t.m_capacity, 18);
}

TEST_F(SlotTable, NeverReturnsASlotInsideTheCollectedRange)
{
    VXSlot<VXObjectBase> t(16);
    for (int i = 0; i < 12; ++i) t.allocSlot(Fake(i));
    // Free slots inside and outside [4, 10) go on the stack.
    t.freeSlot(11);
    t.freeSlot(2);
    t.freeSlot(5);
    t.freeSlot(7);
    SetRange(4, 10);
    // 7 and 5 are on top but inside the range: discarded; 2 is taken.
    EXPECT_EQ(t.allocSlot(Fake(20)), 2);
    EXPECT_EQ(t.m_freeDepth, 1);  // 11 left
    EXPECT_EQ(t.allocSlot(Fake(21)), 11);
    // The discarded slots stay free and are not handed out while the range holds.
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        const int s = t.allocSlot(Fake(30 + i));
        EXPECT_TRUE(s < 4 || s >= 10) << s;
        EXPECT_TRUE(seen.insert(s).second) << s;
    }
    EXPECT_EQ(t.Get(5), nullptr);
    EXPECT_EQ(t.Get(7), nullptr);
    // Once the range has moved, the scans find them again (from the hint, lowered by a release),
    // when the stack has nothing (a collection's compaction empties it).
    SetRange(0, 0);
    t.m_freeDepth = 0;
    t.freeSlot(0);
    EXPECT_EQ(t.allocSlot(Fake(100)), 0);
    EXPECT_EQ(t.allocSlot(Fake(101)), 5);
    EXPECT_EQ(t.allocSlot(Fake(102)), 7);
}

TEST_F(SlotTable, GrowthKeepsRoomOutsideTheRange)
{
    VXSlot<VXObjectBase> t(8);
    for (int i = 0; i < 5; ++i) t.allocSlot(Fake(i));
    // Range of 4 slots: used (5) >= capacity (8) - 4, so the table grows to (8 + 4) * 3 / 2.
    SetRange(0, 4);
    const int s = t.allocSlot(Fake(5));
    EXPECT_EQ(t.m_capacity, 18);
    EXPECT_GE(s, 4);
    for (int i = 0; i < 20; ++i) {
        const int slot = t.allocSlot(Fake(50 + i));
        EXPECT_GE(slot, 4);
    }
}

TEST_F(SlotTable, ScansWrapAroundTheRange)
{
    VXSlot<VXObjectBase> t(16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.allocSlot(Fake(i)), i);
    EXPECT_EQ(t.m_capacity, 16);
    // Free 1 and the whole range [5, 9) without the stack knowing (as after compaction emptied
    // it), with the hint above the range.
    for (int s : {1, 5, 6, 7, 8}) t.freeSlot(s);
    t.m_freeDepth = 0;
    t.m_hint = 12;
    SetRange(5, 9);
    // From max(hint, E) = 12 upward (all taken), wrapping round to below S: slot 1.
    EXPECT_EQ(t.allocSlot(Fake(40)), 1);
    EXPECT_EQ(t.m_capacity, 16);
    // Now only the range is free: the table grows to (16 + 4) * 3 / 2 and the lowest new slot comes.
    EXPECT_EQ(t.allocSlot(Fake(41)), 16);
    EXPECT_EQ(t.m_capacity, 30);
    EXPECT_EQ(t.Get(5), nullptr);
}

TEST_F(SlotTable, GrowthNeverMovesTheSlotsInUse)
{
    // Objects held under a collection that is freeing or packing refer to the table by address:
    // growing it from 128 slots to over a million keeps the array where it is and every entry.
    VXSlot<VXObjectBase> t(128);
    VXObjectBase** const objects = t.m_pObjects;
    const int32_t* const freeSlots = t.m_pFreeSlots;
    constexpr int kCount = 1 << 20;
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(t.allocSlot(Fake(i)), i);
    EXPECT_GT(t.m_capacity, kCount);
    EXPECT_EQ(t.m_pObjects, objects);
    EXPECT_EQ(t.m_pFreeSlots, freeSlots);
    for (int i = 0; i < kCount; i += 4099) ASSERT_EQ(t.Get(i), Fake(i)) << i;
    // Slots past the capacity read as free, never as stale entries.
    EXPECT_EQ(t.Get(t.m_capacity - 1), nullptr);
    EXPECT_EQ(t.Get(t.m_capacity), nullptr);
}
