// The step's pending arrays of instances: those whose activation changes, those whose object
// changes and those whose depth changes. Each holds an instance at most once.
#pragma once

#include <cstdint>

class CInstance;

struct CInstanceArray {
    CInstance** m_pArray = nullptr;
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;  // 32 at first, doubled when full

    bool Contains(const CInstance* instance) const;
    // Appends the instance unless it is already there.
    void AddOnce(CInstance* instance);
    void Append(CInstance* instance);
    // Removes the instance, keeping the order of the others; false when it was not there.
    bool Remove(const CInstance* instance);
    // Empties the array, keeping its storage.
    void Clear() { m_Count = 0; }
    // Frees the storage.
    void Free();
};

extern CInstanceArray g_InstanceActivateDeactive;
extern CInstanceArray g_InstanceChangeArray;
extern CInstanceArray g_InstanceChangeDepth;

// The room's active and deactivated lists may have changed since the deactivated list was built.
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;
inline void MarkInstanceListsDirty()
{
    g_ActiveListDirty = true;
    g_DeactiveListDirty = true;
}

// Takes an instance out of the activation queue, the depth-change array and the changed-instances
// array; every path that unlinks or destroys an instance calls it.
void RemoveFromActiveLists(CInstance* instance);
