#include "value/value_mutex.h"

#include "platform/mutex.h"

Mutex* RValueMutex()
{
    // Made on first use with the system allocator: the memory manager may itself be releasing
    // string records when it is first needed. Never destroyed, so late exit handlers can still lock it.
    static Mutex* const s_mutex = CreateSystemMutex("MemoryManagerMutex");
    return s_mutex;
}

void LOCK_RVALUE_MUTEX()
{
    RValueMutex()->Lock();
}

void UNLOCK_RVALUE_MUTEX()
{
    RValueMutex()->Unlock();
}
