#include "ds/ds_pools.h"

#include "platform/mutex.h"

Mutex* g_DsMutex = nullptr;

DS_AutoMutex::DS_AutoMutex()
{
    if (g_DsMutex == nullptr) g_DsMutex = CreateSystemMutex("DsMutex");
    g_DsMutex->Lock();
}

DS_AutoMutex::~DS_AutoMutex()
{
    g_DsMutex->Unlock();
}

void DS_MarkAllForGC(uint32_t* /*bitmap*/, int /*bitCount*/)
{
    DS_AutoMutex lock;
    // No structure kind exists yet, so every pool is empty; each kind walks its pool here.
}
