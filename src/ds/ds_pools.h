// Data-structure pools and the data-structure lock. The structure kinds fill the pools; other
// subsystems reach the structures through what is here.
#pragma once

#include <cstdint>

class Mutex;

// The data-structure mutex "DsMutex", null until first use; recursive.
extern Mutex* g_DsMutex;

// Scoped lock of the data-structure mutex, created on first use.
class DS_AutoMutex {
public:
    DS_AutoMutex();
    ~DS_AutoMutex();
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};

// Start of every collection: under the data-structure mutex, MarkOnlyChildren4GC of every
// structure in the pools, so that script objects held only by structures survive.
void DS_MarkAllForGC(uint32_t* bitmap, int bitCount);
