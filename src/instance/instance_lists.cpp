/*
 * Defines the step's three pending instance arrays and the two dirty flags, and implements the
 * growable pointer array they share. Membership is a linear search, appends grow the storage
 * through the memory manager by doubling, and removal keeps the order of the remaining entries.
 * RemoveFromActiveLists strips one instance from all three arrays and, when the activation queue
 * held anything on entry, also has the running room drop it.
 */
#include "instance/instance_lists.h"

#include <cstring>
#include "instance/room_instances.h"
#include "platform/memory_manager.h"

CInstanceArray g_InstanceActivateDeactive;
CInstanceArray g_InstanceChangeArray;
CInstanceArray g_InstanceChangeDepth;
bool g_ActiveListDirty = true;
bool g_DeactiveListDirty = true;

namespace {
constexpr int32_t kInitialCapacity = 32;
}

bool CInstanceArray::Contains(const CInstance* instance) const
{
    for (int32_t i = 0; i < m_Count; ++i) {
        if (m_pArray[i] == instance) return true;
    }
    return false;
}

void CInstanceArray::AddOnce(CInstance* instance)
{
    if (!Contains(instance)) Append(instance);
}

void CInstanceArray::Append(CInstance* instance)
{
    if (m_Count == m_Capacity) {
        // Growth from an empty array gives 32 slots, then 64, 128 and so on, so a run of appends
        // reallocates only when the count reaches a power of two times 32.
        const int32_t capacity = m_Capacity == 0 ? kInitialCapacity : m_Capacity * 2;
        m_pArray = static_cast<CInstance**>(MemoryManager::ReAlloc(
            m_pArray, sizeof(CInstance*) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
        m_Capacity = capacity;
    }
    m_pArray[m_Count++] = instance;
}

bool CInstanceArray::Remove(const CInstance* instance)
{
    for (int32_t i = 0; i < m_Count; ++i) {
        if (m_pArray[i] != instance) continue;
        // Shifts the tail down one slot: with 5 entries and a match at i = 1, the three pointers
        // after it (5 - 1 - 1) move.
        std::memmove(&m_pArray[i], &m_pArray[i + 1], sizeof(CInstance*) * static_cast<size_t>(m_Count - i - 1));
        --m_Count;
        return true;
    }
    return false;
}

void CInstanceArray::Free()
{
    MemoryManager::Free(m_pArray);
    m_pArray = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

void RemoveFromActiveLists(CInstance* instance)
{
    // Read before the removal: the room is told to drop the instance whenever the queue held
    // anything on entry, even when this instance was not in it.
    const bool queueWasEmpty = g_InstanceActivateDeactive.m_Count == 0;
    g_InstanceActivateDeactive.Remove(instance);
    g_InstanceChangeDepth.Remove(instance);
    g_InstanceChangeArray.Remove(instance);
    if (queueWasEmpty) return;
    if (CRoomInstances* room = RunningRoom()) room->RemoveDeadInstance(instance);
}
