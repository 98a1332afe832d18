// The collector's object slot table: every collected object has an index in it, and the mark
// bitmap of a collection has one bit per index.
#pragma once

#include <cstdint>

class VXObjectBase;

template <typename T>
class VXSlot {
public:
    // Fields in their fixed order; both arrays sit in address space reserved for 2^28 slots.
    T** m_pObjects = nullptr;   // object by slot; null where the slot is free
    int32_t m_capacity = 0;     // slots the table holds
    int32_t m_used = 0;         // slots holding an object
    int32_t m_hint = 0;         // last slot handed out, lowered to any slot released
    int32_t* m_pFreeSlots = nullptr;  // stack of released slots (capacity entries)
    int32_t m_freeDepth = 0;

    // A table of initialCapacity empty slots; the free-slot stack starts empty.
    explicit VXSlot(int initialCapacity);
    // Frees both arrays; capacity, used count, hint and depth become 0.
    ~VXSlot();
    VXSlot(const VXSlot&) = delete;
    VXSlot& operator=(const VXSlot&) = delete;

    // Stores obj in a free slot outside the collected range [g_GCrangestart, g_GCrangeend) and
    // returns its index (GC slot allocation).
    int allocSlot(T* obj);
    // Releases slot i: entry null, i pushed on the free-slot stack, hint lowered, used count - 1.
    void freeSlot(int slot);
    // The object in slot i, or null (also for an index outside the table).
    T* Get(int slot) const { return slot >= 0 && slot < m_capacity ? m_pObjects[slot] : nullptr; }

private:
    void Grow(int rangeSize);
    int Scan(int from, int to) const;
};

// The global table; starts with 128 slots .
extern VXSlot<VXObjectBase> g_slotObjects;
constexpr int kInitialSlotObjects = 128;
