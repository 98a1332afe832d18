/*
 * Reports, for each structure pool, how many handles are live, the highest live handle and the
 * allocated length of the pool, for the debugger's resource counters. Each public function
 * forwards its pool and its handle count to one templated helper.
 */
#include "ds/ds_counters.h"

#include "ds/ds_pools.h"
#include "platform/slot_count.h"

namespace {
// count is the number of handles handed out so far; only the first count entries are examined.
template <typename T> int Count(const DsPool<T>& pool, int count, int* maxIndex, int* allocated)
{
    // Maps and lists are filled from other threads too.
    DS_AutoMutex lock;
    // The allocated length is the pool's capacity, which can exceed count.
    if (allocated != nullptr) *allocated = pool.m_capacity;
    // A slot is live when its entry is non-null; CountLiveSlots also fills maxIndex when it is
    // given.
    return CountLiveSlots(count, [&](int i) { return pool.m_pEntries[i] != nullptr; }, maxIndex);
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
