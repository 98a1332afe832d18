/*
 * Owns the six structure pools with their high-water counts, the comparison tolerance and the
 * data-structure lock. New map and list slots are taken under the lock, and shutdown and the start
 * of each collection walk every pool under it. Pools grow through DS_GrowEntries, which sets new
 * slots to null, so the null checks of lookups and walks hold for slots never filled.
 */
#include "ds/ds_pools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/error_raise.h"

DsPool<CDS_Map> themaps;
int mapnumb = 0;
DsPool<CDS_List> thelists;
int listnumb = 0;
namespace Function_Data_Structures {
DsPool<CDS_Stack> thestacks;
int stacknumb = 0;
DsPool<CDS_Queue> thequeues;
int queuenumb = 0;
DsPool<CDS_Grid> thegrids;
int gridnumb = 0;
DsPool<CDS_Priority> theprio;
int prionumb = 0;
}  // namespace Function_Data_Structures

// Default tolerance of value comparisons; DS_SetPrecision replaces it.
double theprec = 1e-8;

void DS_SetPrecision(double precision)
{
    // A negative precision is stored as its magnitude: -0.001 becomes 0.001, so the tolerance is
    // never negative.
    theprec = std::fabs(precision);
}

Mutex* g_DsMutex = nullptr;

namespace {
std::once_flag g_DsMutexOnce;
}

DS_AutoMutex::DS_AutoMutex()
{
    // Made once under a guard: two threads taking the lock for the first time get one mutex.
    std::call_once(g_DsMutexOnce, [] { g_DsMutex = CreateSystemMutex("DsMutex"); });
    g_DsMutex->Lock();
}

DS_AutoMutex::~DS_AutoMutex()
{
    g_DsMutex->Unlock();
}

void DS_GrowEntries(void*** entries, int32_t* capacity, int newCapacity)
{
    // Handles are 32-bit: a pool never passes INT32_MAX slots.
    if (newCapacity <= *capacity || newCapacity < 0) {
        VXError("%s", "Data structure pool is full.");
        return;
    }
    // Widening to 64 bits before multiplying keeps the byte count from overflowing int; growing
    // from 16 to 32 slots asks for 32 pointers and sets slots 16 to 31 to null.
    const size_t bytes = sizeof(void*) * static_cast<size_t>(static_cast<int64_t>(newCapacity));
    auto* grown = static_cast<void**>(VX_MM_REALLOC(*entries, bytes));
    for (int i = *capacity; i < newCapacity; ++i) grown[i] = nullptr;
    *entries = grown;
    *capacity = newCapacity;
}

CDS_Map* DS_GetMap(int handle)
{
    // Unlike the natives' lookup, a bad handle yields null without raising an error.
    return DS_ValidHandle(themaps, mapnumb, handle) ? themaps.m_pEntries[handle] : nullptr;
}

int FindFreeDsMapIndex()
{
    DS_AutoMutex lock;
    // The lock is recursive, so a caller already holding it keeps the returned slot from being
    // handed out again until it stores its structure there.
    return DS_TakeSlot(themaps, mapnumb);
}

int FindFreeDsListIndex()
{
    DS_AutoMutex lock;
    return DS_TakeSlot(thelists, listnumb);
}

CDS_Stack** GetTheStacks(int& count)
{
    count = Function_Data_Structures::stacknumb;
    return Function_Data_Structures::thestacks.m_pEntries;
}

CDS_Queue** GetTheQueues(int& count)
{
    count = Function_Data_Structures::queuenumb;
    return Function_Data_Structures::thequeues.m_pEntries;
}

CDS_Priority** GetThePriorityQueues(int& count)
{
    count = Function_Data_Structures::prionumb;
    return Function_Data_Structures::theprio.m_pEntries;
}

CDS_Grid** GetTheGrids(int& count)
{
    count = Function_Data_Structures::gridnumb;
    return Function_Data_Structures::thegrids.m_pEntries;
}

namespace {
template <typename T> void DestroyAll(DsPool<T>& pool, int count)
{
    for (int i = 0; i < count; ++i) {
        T* s = pool.m_pEntries[i];
        // The slot is cleared before the delete, so no pool entry points at a structure being
        // destroyed.
        pool.m_pEntries[i] = nullptr;
        delete s;
    }
}
}  // namespace

void FreeAllDataStructures()
{
    DS_AutoMutex lock;
    // Maps are deleted directly; lists go through DS_DestroyNestedList, which applies the clear
    // stamps and cycle guard and skips empty slots.
    for (int i = 0; i < mapnumb; ++i) {
        CDS_Map* map = themaps.m_pEntries[i];
        if (map == nullptr) continue;
        delete map;
        themaps.m_pEntries[i] = nullptr;
    }
    for (int i = 0; i < listnumb; ++i) DS_DestroyNestedList(i);
    DestroyAll(Function_Data_Structures::thestacks, Function_Data_Structures::stacknumb);
    DestroyAll(Function_Data_Structures::thequeues, Function_Data_Structures::queuenumb);
    DestroyAll(Function_Data_Structures::thegrids, Function_Data_Structures::gridnumb);
    DestroyAll(Function_Data_Structures::theprio, Function_Data_Structures::prionumb);
    // The asynchronous-load map index goes back to -1 here once HTTP loading exists.
}

namespace {
template <typename T> void MarkPool(DsPool<T>& pool, int count, uint32_t* bitmap, int bitCount)
{
    for (int i = 0; i < count; ++i)
        if (T* s = pool.m_pEntries[i]) s->Mark4GC(bitmap, bitCount);
}
}  // namespace

void DS_MarkAllForGC(uint32_t* bitmap, int bitCount)
{
    DS_AutoMutex lock;
    // Held objects are queued for a whole trace: stamping them alone (marking only the children)
    // would leave what they hold unmarked, and it would be freed while still reachable.
    // Maps, lists, stacks, queues, grids, priority queues, in that order.
    for (int i = 0; i < mapnumb; ++i)
        if (CDS_Map* map = themaps.m_pEntries[i]) map->Mark4GC(bitmap, bitCount);
    // Lists and the later kinds share MarkPool, which skips null slots as the map loop does.
    MarkPool(thelists, listnumb, bitmap, bitCount);
    using namespace Function_Data_Structures;
    MarkPool(thestacks, stacknumb, bitmap, bitCount);
    MarkPool(thequeues, queuenumb, bitmap, bitCount);
    MarkPool(thegrids, gridnumb, bitmap, bitCount);
    MarkPool(theprio, prionumb, bitmap, bitCount);
}

