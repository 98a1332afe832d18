#include "ds/ds_counters.h"

#include "ds/ds_pools.h"

namespace {
template <typename T> int Count(const DsPool<T>& pool, int count, int* maxIndex, int* allocated)
{
    // Maps and lists are filled from other threads too.
    DS_AutoMutex lock;
    int live = 0;
    int highest = -1;
    for (int i = 0; i < count; ++i)
        if (pool.m_pEntries[i] != nullptr) {
            ++live;
            highest = i;
        }
    if (maxIndex != nullptr) *maxIndex = highest;
    if (allocated != nullptr) *allocated = pool.m_capacity;
    return live;
}
}  // namespace

int CountDsListEntries(int* maxIndex, int* allocated) { return Count(thelists, listnumb, maxIndex, allocated); }
int CountDsMapEntries(int* maxIndex, int* allocated) { return Count(themaps, mapnumb, maxIndex, allocated); }

int CountDsQueueEntries(int* maxIndex, int* allocated)
{
    using namespace Function_Data_Structures;
    return Count(thequeues, queuenumb, maxIndex, allocated);
}

int CountDsGridEntries(int* maxIndex, int* allocated)
{
    using namespace Function_Data_Structures;
    return Count(thegrids, gridnumb, maxIndex, allocated);
}

int CountDsPrioEntries(int* maxIndex, int* allocated)
{
    using namespace Function_Data_Structures;
    return Count(theprio, prionumb, maxIndex, allocated);
}

int CountDsStackEntries(int* maxIndex, int* allocated)
{
    using namespace Function_Data_Structures;
    return Count(thestacks, stacknumb, maxIndex, allocated);
}
