#include "value/slot_table.h"

#include <algorithm>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "value/gc.h"
#include "value/object_base.h"

template <typename T>
VXSlot<T>::VXSlot(int initialCapacity)
{
    if (initialCapacity < 1) initialCapacity = 1;
    m_pObjects = static_cast<T**>(VX_MM_ALLOC(sizeof(T*) * static_cast<size_t>(initialCapacity), true));
    m_pFreeSlots = static_cast<int32_t*>(VX_MM_ALLOC(sizeof(int32_t) * static_cast<size_t>(initialCapacity), true));
    m_capacity = initialCapacity;
    m_used = 0;
    m_hint = 0;
    m_freeDepth = 0;
}

template <typename T>
VXSlot<T>::~VXSlot()
{
    MemoryManager::Free(m_pObjects);
    MemoryManager::Free(m_pFreeSlots);
    m_pObjects = nullptr;
    m_pFreeSlots = nullptr;
    m_capacity = 0;
    m_used = 0;
    m_hint = 0;
    m_freeDepth = 0;
}

template <typename T>
void VXSlot<T>::Grow(int rangeSize)
{
    const int oldCapacity = m_capacity;
    const int newCapacity = (oldCapacity + rangeSize) * 3 / 2;
    // ReAlloc zero-fills the new part: the new slots read as free.
    m_pObjects = static_cast<T**>(
        MemoryManager::ReAlloc(m_pObjects, sizeof(T*) * static_cast<size_t>(newCapacity), __FILE__, __LINE__, true));
    m_pFreeSlots = static_cast<int32_t*>(
        MemoryManager::ReAlloc(m_pFreeSlots, sizeof(int32_t) * static_cast<size_t>(newCapacity), __FILE__, __LINE__, true));
    m_capacity = newCapacity;
    // Highest first, so that the lowest new slot is on top.
    for (int s = newCapacity - 1; s >= oldCapacity; --s) m_pFreeSlots[m_freeDepth++] = s;
}

// First free slot in [from, to), or -1.
template <typename T>
int VXSlot<T>::Scan(int from, int to) const
{
    for (int s = from; s < to; ++s) {
        if (m_pObjects[s] == nullptr) return s;
    }
    return -1;
}

template <typename T>
int VXSlot<T>::allocSlot(T* obj)
{
    const int S = g_GCrangestart;
    const int E = g_GCrangeend;
    const int R = std::max(0, E - S);

    // 1. Keep at least R + 1 free slots outside the collected range.
    if (m_used >= m_capacity - R) Grow(R);

    int found = -1;
    // 2. Released slots first; those inside [S, E) leave the stack (the scans find them later).
    while (m_freeDepth > 0) {
        const int s = m_pFreeSlots[--m_freeDepth];
        if (s >= S && s < E) continue;
        if (s < 0 || s >= m_capacity || m_pObjects[s] != nullptr) continue;
        found = s;
        break;
    }
    // 3. Upward from the hint, below the range.
    if (found < 0) found = Scan(m_hint, std::min(m_capacity, S));
    // 4. From above the range (or the hint), wrapping round to the range start.
    if (found < 0) {
        const int from = std::max(m_hint, E);
        const int count = m_capacity - from + S;
        for (int i = 0; i < count; ++i) {
            int s = from + i;
            if (s >= m_capacity) s -= m_capacity;
            if (m_pObjects[s] == nullptr) {
                found = s;
                break;
            }
        }
    }
    // 5. Between the range end and the hint.
    if (found < 0) found = Scan(E, std::min(m_hint, m_capacity));
    VX_ASSERT(found >= 0);

    // 6.
    m_pObjects[found] = obj;
    m_hint = found;
    ++m_used;
    return found;
}

template <typename T>
void VXSlot<T>::freeSlot(int slot)
{
    // A slot that holds nothing is not released twice.
    if (slot < 0 || slot >= m_capacity || m_pObjects[slot] == nullptr) return;
    m_pObjects[slot] = nullptr;
    // The stack never holds more entries than the table has slots; a slot that finds it full
    // stays free and is found by the scans.
    if (m_freeDepth < m_capacity) m_pFreeSlots[m_freeDepth++] = slot;
    m_hint = std::min(m_hint, slot);
    --m_used;
}

template class VXSlot<VXObjectBase>;

VXSlot<VXObjectBase> g_slotObjects(kInitialSlotObjects);
