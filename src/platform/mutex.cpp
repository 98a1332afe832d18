#include "platform/mutex.h"

#include <cstdlib>
#include <new>

Mutex::Mutex(const char* name)
{
    Init(name);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void Mutex::Init(const char* /*name*/)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

bool Mutex::Lock()
{
    return pthread_mutex_lock(&m_mutex) == 0;
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

Mutex* CreateSystemMutex(const char* name)
{
    // A cache line of its own, so that mutexes of different pools or stripes do not share one.
    constexpr size_t kLine = 64;
    constexpr size_t kBytes = (sizeof(Mutex) + kLine - 1) / kLine * kLine;
    void* storage = std::aligned_alloc(kLine, kBytes);
    if (!storage) std::abort();
    return new (storage) Mutex(name);
}
