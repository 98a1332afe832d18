// Data-structure pools and the data-structure lock. The structure kinds fill the pools; other
// subsystems reach the structures through what is here.
#pragma once

#include <cstdint>

class Mutex;
class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Kind numbers of ds_exists and of the collection proxy.
enum DsKind : int {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// One pool: capacity and entries; its count (a high-water mark of slots ever handed out) is a
// separate global. Slots at or above the count are never read.
template <typename T> struct DsPool {
    int32_t m_capacity = 0;
    T** m_pEntries = nullptr;
};

extern DsPool<CDS_Map> themaps;
extern int mapnumb;
extern DsPool<CDS_List> thelists;
extern int listnumb;
namespace Function_Data_Structures {
extern DsPool<CDS_Stack> thestacks;
extern int stacknumb;
extern DsPool<CDS_Queue> thequeues;
extern int queuenumb;
extern DsPool<CDS_Grid> thegrids;
extern int gridnumb;
extern DsPool<CDS_Priority> theprio;
extern int prionumb;
}  // namespace Function_Data_Structures

// Tolerance of every value comparison of the structures; never negative.
extern double theprec;
// ds_set_precision: stores the absolute value.
void DS_SetPrecision(double precision);

// The data-structure mutex "DsMutex"; recursive; made once, before any thread can lock it.
extern Mutex* g_DsMutex;

// Scoped lock of the data-structure mutex, created on first use.
class DS_AutoMutex {
public:
    DS_AutoMutex();
    ~DS_AutoMutex();
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};

// Grows an entries array to newCapacity slots (new slots null); the size is computed in 64 bits.
void DS_GrowEntries(void*** entries, int32_t* capacity, int newCapacity);

// The first null slot below count, else a new slot at count (the entries growing by 16 when
// full, the count going up by one). The slot is not filled.
template <typename T> int DS_TakeSlot(DsPool<T>& pool, int& count)
{
    for (int i = 0; i < count; ++i)
        if (pool.m_pEntries[i] == nullptr) return i;
    if (count >= pool.m_capacity)
        DS_GrowEntries(reinterpret_cast<void***>(&pool.m_pEntries), &pool.m_capacity, count + 16);
    return count++;
}

// Whether handle names a live structure of the pool.
template <typename T> bool DS_ValidHandle(const DsPool<T>& pool, int count, int handle)
{
    return handle >= 0 && handle < count && pool.m_pEntries[handle] != nullptr;
}

// The slot's structure or null (no error).
CDS_Map* DS_GetMap(int handle);

// The first free slot of the map or list pool under the data-structure lock, the pool growing
// when full; the caller stores its new structure there while still holding the lock, or the slot
// may be handed out again.
int FindFreeDsMapIndex();
int FindFreeDsListIndex();

// Entry arrays and their high-water counts, for the collector, the debugger and grid users;
// callers skip null entries.
CDS_Stack** GetTheStacks(int& count);
CDS_Queue** GetTheQueues(int& count);
CDS_Priority** GetThePriorityQueues(int& count);
CDS_Grid** GetTheGrids(int& count);

// Shutdown: destroys every structure of every kind; counts and capacities stay.
void FreeAllDataStructures();

// Start of every collection: under the data-structure mutex, every structure in the pools queues
// what it holds for a whole trace, so that script objects held only by structures survive with
// everything they hold.
void DS_MarkAllForGC(uint32_t* bitmap, int bitCount);
