// Holds the memory manager's mutex for a scope: the statistics, the pools' creation and the
// global page list change under it.
#pragma once

#include "platform/memory_manager.h"
#include "platform/mutex.h"

class MemoryLock {
public:
    MemoryLock() : m_mutex(GetMemoryMutex()) { m_mutex->Lock(); }
    ~MemoryLock() { m_mutex->Unlock(); }
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;

private:
    Mutex* m_mutex;
};
