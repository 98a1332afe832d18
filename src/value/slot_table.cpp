#include "value/slot_table.h"

#include <algorithm>
#include <sys/mman.h>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "value/gc.h"
#include "value/object_base.h"

namespace {
// Both arrays live in address space reserved for the most slots a table may have: growing only
// touches new pages, which read as zero (free), and never copies the slots in use.
constexpr size_t kReservedSlots = size_t{1} << 28;

void* Reserve(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        MemoryManager::ReportAllocFailure(bytes);
        VXAssertFailed("slot table address space reserved", __FILE__, __LINE__);
    }
    return p;
}
}  // namespace

template <typename T>
VXSlot<T>::VXSlot(int initialCapacity)
{
    if (initialCapacity < 1) initialCapacity = 1;
    m_pObjects = static_cast<T**>(Reserve(sizeof(T*) * kReservedSlots));
    m_pFreeSlots = static_cast<int32_t*>(Reserve(sizeof(int32_t) * kReservedSlots));
    m_capacity = initialCapacity;
    m_used = 0;
    m_hint = 0;
    m_freeDepth = 0;
}

template <typename T>
VXSlot<T>::~VXSlot()
{
    if (m_pObjects != nullptr) munmap(m_pObjects, sizeof(T*) * kReservedSlots);
    if (m_pFreeSlots != nullptr) munmap(m_pFreeSlots, sizeof(int32_t) * kReservedSlots);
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
    const int64_t wanted = (static_cast<int64_t>(oldCapacity) + rangeSize) * 3 / 2;
    if (wanted > static_cast<int64_t>(kReservedSlots)) {
        MemoryManager::ReportAllocFailure(sizeof(T*) * static_cast<size_t>(wanted));
        VXAssertFailed("slot table within its reserved size", __FILE__, __LINE__);
    }
    const int newCapacity = static_cast<int>(wanted);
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
